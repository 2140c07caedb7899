// A writer killed at random moments must leave whole frames behind: each commit lands entirely
// or not at all, and a landed commit is never lost to a later crash.

#include "engine/store.h"

#include "engine/log.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
    void SetUp() override {
        std::string pattern = "/tmp/sortie-store-crash-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path dir_;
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
        EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos)
            << entry.path();
    }
}

}  // namespace
