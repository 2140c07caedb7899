// What the store adds on top of SQLite for one frame: ten integer writes and the commit, against
// the same ten upserts done by hand in one transaction with the same settings. Both use a file
// in /tmp. The ratio benchmark times the two alternately in the same run, so that disk and
// machine noise fall on both sides; a ratio near 1 means the memory map and the change list
// cost little next to the transaction itself.

#include "engine/log.h"
#include "engine/store.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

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

// The store as the game uses it.
class StoreFrames {
public:
    StoreFrames() : store_(engine::Store::sqlite_backend(dir_.path() / "progress.db", log_)) {
        if (!fs::exists(dir_.path() / "progress.db")) fail("the store did not open its file");
    }
    void frame() {
        for (const std::string& key : frame_keys()) store_.set_int(key, ++counter_);
        if (!store_.commit()) fail("store commit refused");
    }

private:
    TempDir dir_;
    engine::Log log_{engine::Log::null_sink()};
    engine::Store store_;
    std::int32_t counter_ = 0;
};

// The baseline: what a careful hand-written SQLite caller would do. The schema, pragmas and
// statements are those of the store's SQLite backend.
class RawFrames {
public:
    RawFrames() {
        const std::string path = (dir_.path() / "raw.db").string();
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) fail("cannot open the raw database");
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("CREATE TABLE store (key TEXT PRIMARY KEY NOT NULL, "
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
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK) {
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

void BM_StoreFrameCommit10(benchmark::State& state) {
    StoreFrames store;
    for (auto _ : state) store.frame();
    state.SetItemsProcessed(state.iterations() * writes_per_frame);
}
BENCHMARK(BM_StoreFrameCommit10);

void BM_RawSqliteTxn10(benchmark::State& state) {
    RawFrames raw;
    for (auto _ : state) raw.frame();
    state.SetItemsProcessed(state.iterations() * writes_per_frame);
}
BENCHMARK(BM_RawSqliteTxn10);

// Store time over raw time for the same frames, measured side by side. Goal: at most 1.5.
void BM_StoreVsRawRatio(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    constexpr int frames_per_block = 20;
    StoreFrames store;
    RawFrames raw;
    for (int i = 0; i < frames_per_block; ++i) {
        store.frame();
        raw.frame();
    }
    clock::duration store_time{};
    clock::duration raw_time{};
    auto time_block = [](auto& frames) {
        const auto start = clock::now();
        for (int i = 0; i < frames_per_block; ++i) frames.frame();
        return clock::now() - start;
    };
    bool store_first = true;
    for (auto _ : state) {
        // Taking turns at going first keeps any cost that follows the other side (a checkpoint
        // it triggered, a cold cache) from falling on one side only.
        if (store_first) {
            store_time += time_block(store);
            raw_time += time_block(raw);
        } else {
            raw_time += time_block(raw);
            store_time += time_block(store);
        }
        store_first = !store_first;
    }
    const double frames = static_cast<double>(state.iterations()) * frames_per_block;
    const double store_us = std::chrono::duration<double, std::micro>(store_time).count();
    const double raw_us = std::chrono::duration<double, std::micro>(raw_time).count();
    state.counters["ratio"] = raw_us > 0 ? store_us / raw_us : 0;
    state.counters["store_us_per_frame"] = store_us / frames;
    state.counters["raw_us_per_frame"] = raw_us / frames;
}
BENCHMARK(BM_StoreVsRawRatio)->MinTime(1.0);

}  // namespace
