// A writer killed at random moments must leave whole frames behind: each commit lands entirely
// or not at all, and a landed commit is never lost to a later crash. The same holds when the kill
// comes while the writer thread is busy with a slow disk, and while another program holds the
// file's lock; and a frame the store reported on disk is there after the crash.

#include "engine/store.h"

#include "engine/log.h"
#include "store_fault_vfs.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using engine::Log;
using engine::Store;

// The exit codes of a child that stopped on its own, which the parent reports.
constexpr int exit_no_store = 2;
constexpr int exit_commit_refused = 3;
constexpr int exit_exception = 4;
constexpr int exit_read_only = 5;

// Runs in the forked child until it is killed. It never returns: returning would run the rest
// of the test program a second time in the child.
[[noreturn]] void write_frames_until_killed(const fs::path& path) {
    try {
        Log log(Log::null_sink());
        auto backend = Store::sqlite_backend(path, log);
        if (!backend) _exit(exit_no_store);
        Store store(std::move(backend));
        // One frame holds the same counter three times; a torn frame would show as a mismatch.
        for (std::int32_t k = store.get_int("a", 0) + 1;; ++k) {
            store.set_int("a", k);
            store.set_string("frame", std::to_string(k));
            store.set_int("b", k);
            if (!store.commit()) _exit(exit_commit_refused);
        }
    } catch (...) {
        _exit(exit_exception);
    }
}

class StoreCrashTest : public ::testing::Test {
protected:
    sortie_test::ScratchDir scratch_{"sortie-store-crash"};
    fs::path dir_ = scratch_.root();
};

TEST_F(StoreCrashTest, KilledWriterLeavesWholeFramesThatNeverGoBack) {
    const fs::path path = dir_ / "progress.db";
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Mostly in the middle of the writing; the first kill often comes while the child is still
    // creating the file, before any frame was committed.
    std::uniform_int_distribution<int> first_sleep_us(0, 6000);
    std::uniform_int_distribution<int> sleep_us(200, 4000);

    constexpr int rounds = 150;
    // On a loaded machine (or under the sanitizers) the child may not even finish opening the
    // file within the window; each round that saw no new frame widens the window for the next.
    constexpr int max_stretch = 16;
    int stretch = 1;
    std::int32_t last_seen = 0;
    int rounds_with_progress = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int sleep = stretch * (round == 0 ? first_sleep_us(rng) : sleep_us(rng));

        // No connection of the parent is open here: SQLite connections must not cross a fork.
        const pid_t child = fork();
        ASSERT_NE(child, -1) << "fork failed";
        if (child == 0) write_frames_until_killed(path);

        std::this_thread::sleep_for(std::chrono::microseconds(sleep));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        pid_t waited = 0;
        do {
            waited = waitpid(child, &status, 0);
        } while (waited == -1 && errno == EINTR);
        ASSERT_EQ(waited, child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer stopped by itself: "
            << (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                  : "signal " + std::to_string(WTERMSIG(status)));

        Log log(Log::null_sink());
        log.set_recording(true);
        auto backend = Store::sqlite_backend(path, log);
        ASSERT_NE(backend, nullptr) << (log.lines().empty() ? "" : log.lines().back());
        Store store(std::move(backend));
        // A killed writer must never make its file look damaged.
        ASSERT_TRUE(log.lines().empty()) << log.lines().front();

        std::int32_t a = 0;
        if (store.has_key("a")) {
            a = store.get_int("a", -1);
            ASSERT_EQ(store.get_int("b", -1), a) << "half a frame landed";
            ASSERT_EQ(store.get_string("frame", ""), std::to_string(a)) << "half a frame landed";
        } else {
            EXPECT_FALSE(store.has_key("b")) << "half a frame landed";
            EXPECT_FALSE(store.has_key("frame")) << "half a frame landed";
        }
        ASSERT_GE(a, last_seen) << "the counter went backwards";
        if (a > last_seen) {
            ++rounds_with_progress;
            stretch = std::max(1, stretch / 2);
        } else {
            stretch = std::min(max_stretch, stretch * 2);
        }
        last_seen = a;
    }
    // Without commits between the kills the checks above would pass on a store that never
    // writes at all.
    EXPECT_GT(rounds_with_progress, rounds / 4) << "last counter " << last_seen;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos) << entry.path();
    }
}

// ---- with the writer thread busy, or the file locked -------------------------------------------

// What a killed child told its parent, in memory both share.
struct Told {
    std::atomic<std::int32_t> durable{0};  // the last counter the store reported on disk
    std::atomic<std::int32_t> ended{0};    // the last counter whose frame the child ended
    std::atomic<int> locked{0};            // the locking program holds its lock now
};
static_assert(std::atomic<std::int32_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the atomics are shared between processes");

class SharedTold {
public:
    SharedTold() {
        void* memory = mmap(nullptr, sizeof(Told), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            ADD_FAILURE() << "mmap failed";
            memory = nullptr;
        }
        told_ = memory != nullptr ? new (memory) Told : nullptr;
    }
    ~SharedTold() {
        if (told_ != nullptr) munmap(told_, sizeof(Told));
    }
    SharedTold(const SharedTold&) = delete;
    SharedTold& operator=(const SharedTold&) = delete;
    Told& operator*() const { return *told_; }
    Told* operator->() const { return told_; }

private:
    Told* told_ = nullptr;
};

// Ten texts a frame writes besides the counter, long enough that a transaction takes a while.
constexpr int pad_keys = 10;
std::string pad_key(int i) { return "pad" + std::to_string(i); }
std::string pad_value(std::int32_t k, int i) {
    return std::to_string(k) + ":" + std::string(200, static_cast<char>('a' + i));
}

// Runs in the forked child until it is killed: one frame after another, as a game would end
// them, telling the parent which counters the store reported on disk.
[[noreturn]] void write_frames_telling(const fs::path& path, Told& told, const engine::StoreSettings& settings,
                                       int frame_pause_us) {
    try {
        Log log(Log::null_sink());
        auto backend = Store::sqlite_backend(path, log, settings);
        if (!backend) _exit(exit_no_store);
        Store store(std::move(backend), nullptr, settings);
        if (!store.read_only_reason().empty()) _exit(exit_read_only);
        const std::int32_t first = store.get_int("a", 0) + 1;
        for (std::int32_t k = first;; ++k) {
            store.set_int("a", k);
            for (int i = 0; i < pad_keys; ++i) store.set_string(pad_key(i), pad_value(k, i));
            store.set_string("frame", std::to_string(k));
            store.set_int("b", k);
            // Told before the commit: the writer thread may land the frame before commit returns,
            // and a kill just then must not find a landed frame that was never told as ended.
            told.ended.store(k);
            // A refusal (the other program's lock) is retried by the writer; the game goes on.
            store.commit();
            // Frame n of this run is counter first + n - 1.
            if (const std::uint64_t durable = store.durable_frame(); durable > 0) {
                told.durable.store(first - 1 + static_cast<std::int32_t>(durable));
            }
            if (frame_pause_us > 0) usleep(static_cast<useconds_t>(frame_pause_us));
        }
    } catch (...) {
        _exit(exit_exception);
    }
}

// Runs in a second forked child until it is killed: takes the file's write lock again and again,
// for a few milliseconds each time, as another program using the file would.
[[noreturn]] void lock_again_and_again(const fs::path& path, Told& told, unsigned seed) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) _exit(exit_no_store);
    sqlite3_busy_timeout(db, 1000);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> hold_us(0, 8000);
    std::uniform_int_distribution<int> gap_us(0, 2000);
    for (;;) {
        if (sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK) {
            told.locked.store(1);
            usleep(static_cast<useconds_t>(hold_us(rng)));
            told.locked.store(0);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        usleep(static_cast<useconds_t>(gap_us(rng)));
    }
}

void kill_and_reap(pid_t child, bool expect_killed = true) {
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    pid_t waited = 0;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited == -1 && errno == EINTR);
    ASSERT_EQ(waited, child);
    if (expect_killed) {
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child stopped by itself: "
            << (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                  : "signal " + std::to_string(WTERMSIG(status)));
    }
}

// Reopens the file after a crash and returns its counter; fails the test on a torn frame.
std::int32_t whole_frame_counter(const fs::path& path) {
    Log log(Log::null_sink());
    log.set_recording(true);
    auto backend = Store::sqlite_backend(path, log);
    EXPECT_NE(backend, nullptr) << (log.lines().empty() ? "" : log.lines().back());
    if (!backend) return -1;
    Store store(std::move(backend));
    EXPECT_TRUE(store.read_only_reason().empty()) << store.read_only_reason();
    EXPECT_TRUE(log.lines().empty()) << "a killed writer made its file look damaged: " << log.lines().front();
    if (!store.has_key("a")) {
        EXPECT_FALSE(store.has_key("b")) << "half a frame landed";
        EXPECT_FALSE(store.has_key("frame")) << "half a frame landed";
        return 0;
    }
    const std::int32_t a = store.get_int("a", -1);
    EXPECT_EQ(store.get_int("b", -1), a) << "half a frame landed";
    EXPECT_EQ(store.get_string("frame", ""), std::to_string(a)) << "half a frame landed";
    for (int i = 0; i < pad_keys; ++i)
        EXPECT_EQ(store.get_string(pad_key(i), ""), pad_value(a, i)) << "half a frame landed";
    return a;
}

struct CrashRun {
    bool slow_disk = false;      // every sync takes a while: the writer is busy most of the time
    bool other_program = false;  // another program takes the file's lock again and again
};

void crash_rounds(const fs::path& dir, const CrashRun& run) {
    const fs::path path = dir / "progress.db";
    {
        // The file exists before the other program first opens it, so that its lock never meets
        // a file in the middle of being made.
        Log quiet(Log::null_sink());
        auto store = Store::open(path.string(), quiet);
        ASSERT_TRUE(store->read_only_reason().empty());
    }
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> sleep_us(500, 8000);
    engine::StoreSettings settings;
    settings.retry_first = std::chrono::milliseconds(1);
    settings.retry_longest = std::chrono::milliseconds(4);
    if (run.slow_disk) settings.vfs = store_test::kFaultVfsName;

    // At least `rounds` rounds, and more (up to `max_rounds`) until the kills have come at the
    // moments the test is about often enough: a loaded machine shifts when they land.
    constexpr int rounds = 100;
    constexpr int max_rounds = 400;
    constexpr int max_stretch = 16;
    int stretch = 1;
    std::int32_t last_seen = whole_frame_counter(path);
    int rounds_with_progress = 0;
    int rounds_behind = 0;  // the writer had frames on their way when the kill came
    int rounds_locked = 0;  // the other program held its lock when the kill came
    SharedTold told;
    auto covered = [&] {
        return rounds_with_progress > rounds / 4 && (!run.slow_disk || rounds_behind > rounds / 4) &&
               (!run.other_program || rounds_locked > rounds / 10);
    };
    for (int round = 0; round < max_rounds && (round < rounds || !covered()); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        told->durable = last_seen;
        told->ended = last_seen;
        told->locked = 0;
        // No connection of the parent is open here: SQLite connections must not cross a fork.
        pid_t locker = -1;
        if (run.other_program) {
            const unsigned locker_seed = static_cast<unsigned>(rng());
            locker = fork();
            ASSERT_NE(locker, -1) << "fork failed";
            if (locker == 0) lock_again_and_again(path, *told, locker_seed);
        }
        const pid_t writer = fork();
        ASSERT_NE(writer, -1) << "fork failed";
        if (writer == 0) {
            // A disk whose every sync takes half a millisecond.
            if (run.slow_disk) store_test::fault_vfs().sync_delay_us = 500;
            write_frames_telling(path, *told, settings, run.other_program ? 200 : 0);
        }

        std::this_thread::sleep_for(std::chrono::microseconds(stretch * sleep_us(rng)));
        const bool locked_at_kill = told->locked.load() != 0;
        kill_and_reap(writer);
        const std::int32_t durable = told->durable.load();
        const std::int32_t ended = told->ended.load();
        if (locker > 0) kill_and_reap(locker);

        const std::int32_t a = whole_frame_counter(path);
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_GE(a, durable) << "a frame reported on disk is missing";
        ASSERT_GE(a, last_seen) << "the counter went backwards";
        ASSERT_LE(a, ended) << "a frame that never ended landed";
        if (ended > a) ++rounds_behind;
        if (locked_at_kill) ++rounds_locked;
        if (a > last_seen) {
            ++rounds_with_progress;
            stretch = std::max(1, stretch / 2);
        } else {
            stretch = std::min(max_stretch, stretch * 2);
        }
        last_seen = a;
    }
    // Without commits between the kills the checks above would pass on a store that never writes.
    EXPECT_GT(rounds_with_progress, rounds / 4) << "last counter " << last_seen;
    // And without kills amid the writer's work or the other program's lock they would not try
    // what they are about.
    if (run.slow_disk) {
        EXPECT_GT(rounds_behind, rounds / 4);
    }
    if (run.other_program) {
        EXPECT_GT(rounds_locked, rounds / 10);
    }
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos) << entry.path();
    }
}

TEST_F(StoreCrashTest, KilledWhileTheWriterThreadIsBusyLeavesEveryFrameReportedOnDisk) {
    crash_rounds(dir_, CrashRun{true, false});
}

TEST_F(StoreCrashTest, KilledWhileAnotherProgramHoldsTheLockLeavesWholeFrames) {
    crash_rounds(dir_, CrashRun{false, true});
}

}  // namespace
