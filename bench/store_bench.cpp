// What the store costs a frame, and how soon a frame's writes are on disk.
//
// Main thread: a frame of the busiest mission (World::tick on level 10, whose step 7 commits the
// store) with ten store writes, against the same frame without writes, timed in alternating
// blocks in the same run so that machine noise falls on both sides. The store is a file in /tmp,
// written by the store's writer thread with every commit synced; the frames run back to back, far
// faster than 60 a second, so the writer is always behind and frames merge while they wait: the
// hardest case for the main thread's hand-over. Goal: ratio at most 1.2. Beside it: the main
// thread's own cost of ten writes and the commit, and of an empty frame's commit.
//
// Latency: a frame's writes from the end of the frame until the writer reports them on disk,
// for frames far enough apart that none waits for another, against the same ten upserts done by
// hand in one synced transaction with the same settings, the two taking turns.

#include "apps/render/shot.h"
#include "engine/log.h"
#include "engine/session.h"
#include "engine/store.h"
#include "engine/world.h"
#include "game/data/SceneName.h"
#include "game/mission/GameManager.h"
#include "game/mission/mission_hooks.h"
#include "game/modules.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int writes_per_frame = 10;

const std::array<std::string, writes_per_frame>& frame_keys() {
    static const std::array<std::string, writes_per_frame> keys = [] {
        std::array<std::string, writes_per_frame> out;
        for (int i = 0; i < writes_per_frame; ++i) out[i] = "level" + std::to_string(i) + "_best";
        return out;
    }();
    return keys;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "store_bench: %s\n", what);
    std::abort();
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

class TempDir {
public:
    TempDir() {
        std::string pattern = "/tmp/sortie-store-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a folder in /tmp");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

engine::SessionOptions on_file(const fs::path& path) {
    engine::SessionOptions options;
    options.store = engine::StorePolicy::file(path.string());
    return options;
}

// The game with the mission scene set up at level 10 and the objective panel dismissed, its
// store a file of its own.
class MissionOnFile {
public:
    MissionOnFile() : session_(game::modules(), on_file(dir_.path() / "progress.db")) {
        world_ = &session_.world();
        if (error_ = app::render::bring_to_scene(session_, game::SceneName::Game, "10", 0); !error_.empty()) return;
        manager_ = game::find_mission(*world_);
        if (manager_ == nullptr) {
            error_ = "no GameManager in the scene Game";
            return;
        }
        manager_->ObjectiveContinue();
        session_.driver().run(10);
        if (!session_.store().read_only_reason().empty()) error_ = "the store file cannot be written";
    }

    [[nodiscard]] const std::string& error() const { return error_; }
    engine::World& world() { return *world_; }
    engine::FrameDriver& driver() { return session_.driver(); }
    engine::Store& store() { return session_.store(); }
    // Keeps the clock far from running out, so the mission never ends under the benchmark.
    void keep_clock_running() {
        if (manager_->timeLeft < 100.0f) manager_->timeLeft = 230.5f;
    }

private:
    TempDir dir_;
    engine::Session session_;
    engine::World* world_ = nullptr;
    game::GameManager* manager_ = nullptr;
    std::string error_;
};

// The baseline of the latency: what a careful hand-written SQLite caller would do in one synced
// transaction. The schema, pragmas and statements are those of the store's SQLite backend.
class RawFrames {
public:
    RawFrames() {
        const std::string path = (dir_.path() / "raw.db").string();
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) fail("cannot open the raw database");
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec(
            "CREATE TABLE store (key TEXT PRIMARY KEY NOT NULL, "
            "value NOT NULL CHECK (typeof(value) IN ('integer', 'text'))) WITHOUT ROWID");
        begin_ = prepare("BEGIN IMMEDIATE");
        commit_ = prepare("COMMIT");
        upsert_ = prepare(
            "INSERT INTO store (key, value) VALUES (?1, ?2) "
            "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    }
    ~RawFrames() {
        sqlite3_finalize(begin_);
        sqlite3_finalize(commit_);
        sqlite3_finalize(upsert_);
        sqlite3_close(db_);
    }
    RawFrames(const RawFrames&) = delete;
    RawFrames& operator=(const RawFrames&) = delete;

    void frame() {
        step(begin_);
        for (const std::string& key : frame_keys()) {
            sqlite3_bind_text64(upsert_, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
            sqlite3_bind_int(upsert_, 2, ++counter_);
            step(upsert_);
        }
        step(commit_);
    }

private:
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db_));
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
            fail(sqlite3_errmsg(db_));
        }
        return stmt;
    }
    void step(sqlite3_stmt* stmt) {
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE) fail(sqlite3_errmsg(db_));
    }

    TempDir dir_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    std::int32_t counter_ = 0;
};

void write_frame(engine::Store& store, std::int32_t& counter) {
    for (const std::string& key : frame_keys()) store.set_int(key, ++counter);
}

// Frame end to "on disk" for frames that do not wait for one another, against the same ten
// upserts by hand, taking turns so that the state of the disk falls on both sides.
struct Latency {
    double mean_us = 0;
    double max_us = 0;
    double raw_mean_us = 0;
};

Latency measure_latency(engine::Store& store, std::int32_t& counter, RawFrames& raw, int frames) {
    // The raw log grows until it wraps around first, as the store's has: a log that still grows
    // costs every sync an update of the file's size.
    for (int i = 0; i < 1500; ++i) raw.frame();
    Latency out;
    double total = 0;
    double raw_total = 0;
    auto store_frame = [&] {
        write_frame(store, counter);
        store.commit();
        const auto ended = Clock::now();
        if (!store.wait_idle(std::chrono::seconds(10))) fail("the writer did not put a frame on disk");
        const double us = micros(Clock::now() - ended);
        total += us;
        out.max_us = std::max(out.max_us, us);
    };
    auto raw_frame = [&] {
        const auto start = Clock::now();
        raw.frame();
        raw_total += micros(Clock::now() - start);
    };
    for (int i = 0; i < frames; ++i) {
        // A sync that follows another at once may cost more; each side goes first in turn.
        if (i % 2 == 0) {
            store_frame();
            raw_frame();
        } else {
            raw_frame();
            store_frame();
        }
    }
    out.mean_us = frames > 0 ? total / frames : 0;
    out.raw_mean_us = frames > 0 ? raw_total / frames : 0;
    return out;
}

void BM_StoreWritesInAMissionFrame(benchmark::State& state) {
    MissionOnFile mission;
    if (!mission.error().empty()) {
        state.SkipWithError(mission.error().c_str());
        return;
    }
    engine::FrameDriver& driver = mission.driver();
    engine::Store& store = mission.store();
    std::int32_t counter = 0;

    constexpr int frames_per_block = 50;
    Clock::duration plain{}, with_writes{}, writes_and_commit{}, empty_commit{};
    std::uint64_t blocks = 0;
    bool plain_first = true;
    auto plain_block = [&] {
        const auto start = Clock::now();
        for (int i = 0; i < frames_per_block; ++i) driver.frame();
        plain += Clock::now() - start;
    };
    auto writing_block = [&] {
        const auto start = Clock::now();
        for (int i = 0; i < frames_per_block; ++i) {
            write_frame(store, counter);
            driver.frame();
        }
        with_writes += Clock::now() - start;
    };
    for (auto _ : state) {
        mission.keep_clock_running();
        // Taking turns at going first keeps a cost that follows the other side (the writer
        // waking, a cold cache) from falling on one side only.
        if (plain_first) {
            plain_block();
            writing_block();
        } else {
            writing_block();
            plain_block();
        }
        plain_first = !plain_first;

        // The store alone, the same way: ten writes and the commit, and a commit with nothing.
        auto start = Clock::now();
        for (int i = 0; i < frames_per_block; ++i) {
            write_frame(store, counter);
            store.commit();
        }
        writes_and_commit += Clock::now() - start;
        start = Clock::now();
        for (int i = 0; i < frames_per_block; ++i) benchmark::DoNotOptimize(store.commit());
        empty_commit += Clock::now() - start;
        ++blocks;
    }
    const double frames = static_cast<double>(blocks) * frames_per_block;
    state.counters["ratio"] = micros(plain) > 0 ? micros(with_writes) / micros(plain) : 0;
    state.counters["frame_us"] = micros(plain) / frames;
    state.counters["frame_with_writes_us"] = micros(with_writes) / frames;
    state.counters["writes_commit_ns"] = micros(writes_and_commit) * 1000 / frames;
    state.counters["empty_commit_ns"] = micros(empty_commit) * 1000 / frames;

    // The writer catches up, then frames come one at a time.
    if (!store.wait_idle(std::chrono::seconds(30))) {
        state.SkipWithError("the writer did not catch up");
        return;
    }
    const int latency_frames = std::clamp(static_cast<int>(blocks), 5, 200);
    RawFrames raw;
    const Latency latency = measure_latency(store, counter, raw, latency_frames);
    state.counters["commit_latency_us"] = latency.mean_us;
    state.counters["commit_latency_max_us"] = latency.max_us;
    state.counters["raw_txn_us"] = latency.raw_mean_us;
    state.counters["latency_vs_raw"] = latency.raw_mean_us > 0 ? latency.mean_us / latency.raw_mean_us : 0;
    if (!store.unsaved().saved()) state.SkipWithError(store.unsaved().message().c_str());
}
BENCHMARK(BM_StoreWritesInAMissionFrame)->MinTime(1.0)->Unit(benchmark::kMicrosecond);

}  // namespace
