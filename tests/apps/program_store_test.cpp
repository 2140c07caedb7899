// The program and a store that cannot save: `sortie script` and `sortie demo` say which frames of
// writes were lost, on standard error and in the log, and exit non-zero; a store that saves
// everything says nothing and changes no status.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "apps/program.h"
#include "engine/log.h"
#include "engine/store.h"
#include "engine/store_test_files.h"
#include "probe.h"

namespace {

namespace fs = std::filesystem;

// Runs the whole program inside the test through app::run_program and keeps what a user would see
// of it: exit status, both output streams and the log file. The fixture's sortie() points each run
// at a chosen store, which is a named pipe, a locked file or a plain new file, and the tests
// compare the reports with what the file holds afterwards. The final test calls the program
// directly, because it must run without a --store option.
struct Ran {
    int status;
    std::string out;
    std::string err;
    std::string log;
};

class ProgramStore : public ::testing::Test {
protected:
    // Removes the previous log first, so the returned text belongs to this run alone. The options
    // go in front of the command word, and words is taken by value so that the caller's list stays
    // as it was.
    Ran sortie(const fs::path& store, std::vector<std::string> words) {
        const fs::path log = dir_.path() / "game.log";
        fs::remove(log);
        words.insert(words.begin(), {"--store", store.string(), "--log", log.string()});
        std::ostringstream out, err;
        const int status = app::run_program(words, {}, out, err);
        return {status, out.str(), err.str(), store_test::read_bytes(log)};
    }
    fs::path script(const std::string& text) {
        const fs::path file = dir_.path() / "s.sortie";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the program opens it. A second call in one test replaces the first script.
        std::ofstream(file) << text;
        return file;
    }

    store_test::TempDir dir_;
};

// The value can be read back within the run even though it cannot be saved, so expect-key is the
// one pass and the lost frame is the one failure. The same line must appear in all three places,
// with the script's path in front on standard output only.
TEST_F(ProgramStore, AScriptWhoseStoreCouldNotSaveFailsAndSaysWhy) {
    const fs::path pipe = dir_.path() / "pipe.db";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const fs::path file = script("store int coins 7\nexpect-key coins 7\n");
    const Ran r = sortie(pipe, {"--assets", apps_test::plain_assets().string(), "script", file.string()});

    const std::string line = "progress: 1 frame of writes could not be saved to " + pipe.string() +
                             ": the file could not be used: it is a named pipe, not a store file";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, file.string() + ": " + line + "\n1 passed, 1 failed\n");
    EXPECT_EQ(r.err, line + "\n");
    EXPECT_NE(r.log.find(line + "\n"), std::string::npos) << r.log;
}

TEST_F(ProgramStore, AScriptOnAFileLockedByAnotherProgramReadsItAndFails) {
    const fs::path store = dir_.path() / "progress.db";
    {
        // The scope closes this store before the lock is taken, and saved() confirms that 12500
        // reached the file.
        engine::Log quiet(engine::Log::null_sink());
        auto saved = engine::Store::open(store.string(), quiet);
        saved->set_int("GameCash", 12500);
        saved->commit();
        ASSERT_TRUE(saved->close().saved());
    }
    store_test::LockHolder holder(store);
    ASSERT_TRUE(holder.holding());
    const fs::path file = script("expect-key GameCash 12500\nstore int GameCash 12745\n");
    const Ran r = sortie(store, {"--assets", apps_test::plain_assets().string(), "script", file.string()});
    // Released only after the run has ended, so the lock covers the program's opening, reading and
    // attempted save.
    holder.release();

    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("1 passed, 1 failed"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("progress: 1 frame of writes could not be saved to " + store.string() +
                         ": another program holds a lock on it"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.log.find("store: this run's progress will not be saved to " + store.string()), std::string::npos)
        << r.log;
    // The file still holds the old amount, not the 12745 that the script wrote.
    EXPECT_EQ(store_test::raw_sql(store, "SELECT value FROM store WHERE key = 'GameCash'"), "12500");
}

TEST_F(ProgramStore, AStoreThatSavesEverythingChangesNothing) {
    const fs::path store = dir_.path() / "progress.db";
    const fs::path file = script("store int coins 7\n");
    const Ran r = sortie(store, {"--assets", apps_test::plain_assets().string(), "script", file.string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // A store command counts as neither a pass nor a failure, hence two zeros.
    EXPECT_EQ(r.out, "0 passed, 0 failed\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.log.find("progress:"), std::string::npos) << r.log;
    EXPECT_EQ(store_test::raw_sql(store, "SELECT value FROM store WHERE key = 'coins'"), "7");
}

TEST_F(ProgramStore, ADemoWhoseStoreCouldNotSaveExitsNonZero) {
    const fs::path pipe = dir_.path() / "pipe.db";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const Ran r = sortie(pipe, {"--seed", "7", "demo", "--level", "01"});
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 tests for a prefix. The demo still wins its level, and only the lost
    // writes make the status 1. The number of frames is not fixed here, so the message is matched
    // in pieces around it.
    EXPECT_EQ(r.out.rfind("demo: completed; levels won 01, ", 0), 0u) << r.out;
    EXPECT_EQ(r.err.rfind("progress: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" of writes could not be saved to " + pipe.string() + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.log.find(r.err), std::string::npos) << r.log;
}

}  // namespace

namespace {

// A player's progress is touched only where --store names it: the demo and scripts play on a
// store of their own even when the environment points at the player's file.
TEST(PlayersStore, DemoAndScriptsNeverWriteThePlayersSave) {
    store_test::TempDir home;
    const fs::path players = home.path() / "progress.db";
    const char* old_store = std::getenv("SORTIE_STORE");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string saved_store = old_store != nullptr ? old_store : "";
    ::setenv("SORTIE_STORE", players.c_str(), 1);
    const fs::path log = home.path() / "game.log";
    const fs::path file = home.path() / "s.sortie";
    std::ofstream(file) << "store int GameCash 9\nexpect-key GameCash 9\n";
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"--log", log.string(), "--seed", "7", "demo", "--level", "01"},
          std::vector<std::string>{"--log", log.string(), "script", file.string()}}) {
        std::ostringstream out, err;
        // EXPECT rather than ASSERT lets the test go on after a failure and reach the code that
        // restores the environment.
        EXPECT_EQ(app::run_program(words, {}, out, err), 0) << out.str() << err.str();
    }
    EXPECT_FALSE(fs::exists(players)) << "the player's save was created";
    // Both runs share one log and the script runs second, so the demo's line is found only if the
    // later run keeps the earlier text.
    EXPECT_NE(store_test::read_bytes(log).find("demo: playing on a store in memory"), std::string::npos);
    // A variable that was unset before is removed again, not left as an empty string.
    if (old_store != nullptr) {
        ::setenv("SORTIE_STORE", saved_store.c_str(), 1);
    } else {
        ::unsetenv("SORTIE_STORE");
    }
}

}  // namespace
