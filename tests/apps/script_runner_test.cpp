// The runner around the commands: line numbers, counting, the closing line and exit status,
// files, the store and log each file gets, and commands added from outside the runner.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/background.h"
#include "engine/script.h"
#include "probe.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Keeps every log line as a string of its own: write() is handed a view, which need not outlive
// the call, so the characters are copied.
class RecordingSink final : public engine::LogSink {
public:
    std::vector<std::string> lines;
    void write(std::string_view line) override { lines.emplace_back(line); }
};

class ScriptRunner : public ::testing::Test {
protected:
    void SetUp() override {
        options_.modules = apps_test::test_modules();
        options_.assets = apps_test::fixture_assets();
    }

    std::string file(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the path is returned. Binary mode keeps the bytes as given, which the size
        // limit test counts on.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // Replaces out with the output of this run alone and returns the exit status.
    int run(const std::vector<std::string>& files, std::string& out) {
        std::ostringstream s;
        const int status = engine::run_scripts(files, options_, commands_, s);
        out = s.str();
        return status;
    }

    engine::ScriptOptions options_;
    engine::ScriptCommands commands_ = engine::script_commands(apps_test::test_modules());
    sortie_test::ScratchDir scratch_{"sortie-script-test"};
    fs::path dir_ = scratch_.root();
};

TEST_F(ScriptRunner, AFailingLineIsReportedWithItsNumberAndTheScriptGoesOn) {
    const std::string a = file("a.sortie",
                               "start\n"
                               "call Controller.AddCoin\n"
                               "expect-key coins 2\n"
                               "tap Canvas/PauseButton\n"
                               "call Controller.AddCoin\n"
                               "expect-key coins 2\n");
    std::string out;
    EXPECT_EQ(run({a}, out), 1);
    EXPECT_EQ(out, a + ":3: expect-key coins 2: expected coins = 2, found 1\n" + a +
                       ":4: tap Canvas/PauseButton: the button Canvas/PauseButton is not interactable\n"
                       "1 passed, 2 failed\n");
}

TEST_F(ScriptRunner, ClosingLineSumsEveryFileAndTheStatusSaysWhetherAnyFailed) {
    const std::string good = file("good.sortie", "start\nexpect-scene Startup\nexpect-timescale 1\n");
    const std::string bad = file("bad.sortie", "start\nexpect-scene Mission\n");
    struct Case {
        std::vector<std::string> files;
        int status;
        std::string closing;
    };
    // good.sortie holds two checks that pass and bad.sortie one that fails. Listing good twice
    // runs it twice, hence 4 passed; a missing file counts as one failure and does not keep the
    // next file from running; no files at all is a success with zero counts.
    const Case cases[] = {
        {{good}, 0, "2 passed, 0 failed\n"},
        {{good, bad}, 1, "2 passed, 1 failed\n"},
        {{bad, good}, 1, "2 passed, 1 failed\n"},
        {{good, good}, 0, "4 passed, 0 failed\n"},
        {{}, 0, "0 passed, 0 failed\n"},
        {{(dir_ / "missing.sortie").string(), good}, 1, "2 passed, 1 failed\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(run(c.files, out), c.status) << out;
        // Guards the subtraction below: with output shorter than the closing line the unsigned
        // difference would wrap around and substr would throw.
        ASSERT_GE(out.size(), c.closing.size());
        // Only the end is compared, as the failure lines printed before it hold paths and differ
        // from case to case.
        EXPECT_EQ(out.substr(out.size() - c.closing.size()), c.closing) << out;
    }
}

// The message has no line number, since no line was ever read, and the file itself is the one
// failure counted.
TEST_F(ScriptRunner, AFileThatCannotBeReadIsNamed) {
    std::string out;
    const std::string missing = (dir_ / "missing.sortie").string();
    EXPECT_EQ(run({missing}, out), 1);
    EXPECT_EQ(out, missing + ": cannot be read\n0 passed, 1 failed\n");
}

// Only a regular file of at most 1 MiB is run: a directory once ran as an empty script that
// passed, and /dev/zero was read until memory ran out.
TEST_F(ScriptRunner, WhatIsNoRegularFileOrTooLargeIsRefusedAsAFailure) {
    const std::string good = file("good.sortie", "start\nexpect-scene Startup\n");
    struct Case {
        const char* name;
        // A function rather than a ready path, so each file or FIFO is made only when its own case
        // comes up.
        std::function<std::string()> make;  ///< the path to run
        const char* why;
    };
    const Case cases[] = {
        {"directory", [&] { return dir_.string(); }, "is a directory, not a regular file"},
        {"fifo",
         [&] {
             const fs::path p = dir_ / "fifo.sortie";
             // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait
             // forever; the refusal has to come without one.
             EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
             return p.string();
         },
         "is a FIFO, not a regular file"},
        {"endless device", [] { return std::string("/dev/zero"); }, "is a device, not a regular file"},
        {"one byte over 1 MiB", [&] { return file("big.sortie", std::string(engine::kMaxScriptBytes + 1, '\n')); },
         "is larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        const std::string path = c.make();
        std::string out;
        EXPECT_EQ(run({path, good}, out), 1) << c.name;
        // The refused path is the one failure and good.sortie the one pass, which shows that a
        // refusal does not stop the files after it.
        EXPECT_EQ(out, path + ": " + c.why + "\n1 passed, 1 failed\n") << c.name;
    }
    // At the limit it runs: the checks after a long comment still count.
    const std::string head = "start\nexpect-scene Startup\n#";
    // The 21 is the length of the tail: a newline plus the 20 characters of "expect-scene
    // Startup". The head ends in '#', so the dots that fill the space are one long comment. If the
    // tail changes, the number must change with it, or the size check below fails.
    const std::string full = file(
        "full.sortie", head + std::string(engine::kMaxScriptBytes - head.size() - 21, '.') + "\nexpect-scene Startup");
    ASSERT_EQ(fs::file_size(full), engine::kMaxScriptBytes);
    std::string out;
    // One check stands before the comment and one after it, so 2 passed proves the file was read
    // to its last byte.
    EXPECT_EQ(run({full}, out), 0);
    EXPECT_EQ(out, "2 passed, 0 failed\n");
}

// A script line, a decoded word or a file name echoed raw could retitle or clear the terminal.
TEST_F(ScriptRunner, ControlCharactersInWhatIsEchoedAreEscaped) {
    const std::string a = file("a.sortie",
                               "start\n"
                               "tap Canvas/\x1b]0;owned\x07\n"
                               "fly\x1b[2J away\n"
                               "expect-key \"\\u001b[H\\nx\" 1\n"
                               "print-key \"\\u009b2J\"\n"
                               "expect-text Canvas/Title \"\\u0007\"\n");
    const std::string named = (dir_ / "b\x1b[2J.sortie").string();
    std::string out;
    EXPECT_EQ(run({a, named}, out), 1);
    EXPECT_EQ(out, a +
                       ":2: tap Canvas/\\x1b]0;owned\\x07: no object at Canvas/\\x1b]0;owned\\x07: Canvas has no child "
                       "\"\\x1b]0;owned\\x07\"\n" +
                       a + ":3: fly\\x1b[2J away: unknown command \"fly\\x1b[2J\"\n" + a +
                       ":4: expect-key \"\\u001b[H\\nx\" 1: expected \\x1b[H\\x0ax = 1, found absent\n"
                       "key \\xc2\\x9b2J = absent\n" +
                       a + ":6: expect-text Canvas/Title \"\\u0007\": expected \"\\u0007\", found \"Welcome\"\n" +
                       dir_.string() +
                       "/b\\x1b[2J.sortie: cannot be read\n"
                       "0 passed, 5 failed\n");
}

// The lines a check can still look at are those since the last match: older ones go, so a long
// script does not keep its whole log.
TEST_F(ScriptRunner, KeepsOnlyTheLogLinesSinceTheLastMatch) {
    commands_.add({"log", "LINE...", engine::ScriptCommands::Kind::action,
                   [](engine::ScriptRun& run, std::span<const engine::Word> args, const engine::ScriptLine&) {
                       for (const engine::Word& w : args) run.log().write(w.text);
                       return engine::CommandResult::pass();
                   }});
    commands_.add({"log-many", "N", engine::ScriptCommands::Kind::action,
                   [](engine::ScriptRun& run, std::span<const engine::Word> args, const engine::ScriptLine&) {
                       const int n = std::stoi(args[0].text);
                       for (int i = 0; i < n; ++i) run.log().write("line " + std::to_string(i));
                       return engine::CommandResult::pass();
                   }});
    commands_.add({"print-kept", "", engine::ScriptCommands::Kind::action,
                   [](engine::ScriptRun& run, std::span<const engine::Word>, const engine::ScriptLine&) {
                       run.out() << "kept " << run.log_lines().size() << '\n';
                       return engine::CommandResult::pass();
                   }});
    struct Case {
        const char* name;
        std::string script;
        std::string out;
    };
    const Case cases[] = {
        {"a match drops the lines up to it", "log x y x z\nexpect-log y\nprint-kept\n", "kept 2\n"},
        {"repeats are found in turn",
         "log x y x z\nexpect-log x\nexpect-log x\nexpect-no-log x\nexpect-log x\nprint-kept\n",
         "t:5: expect-log x: expected a log line \"x\", found none among the 1 lines since the last match (the latest: "
         "\"z\")\nkept 1\n"},
        {"no-log looks after the mark", "log x y x z\nexpect-log y\nexpect-no-log x\nexpect-log z\nexpect-no-log x\n",
         "t:3: expect-no-log x: expected no log line \"x\" since the last match, found 1\n"},
        {"a failed match moves nothing", "log x y\nexpect-log q\nexpect-no-log x\nexpect-log x\nprint-kept\n",
         "t:2: expect-log q: expected a log line \"q\", found none among the 2 lines since the last match (the latest: "
         "\"y\")\nt:3: expect-no-log x: expected no log line \"x\" since the last match, found 1\nkept 1\n"},
        {"the last line matched leaves none", "log x y\nexpect-log y\nprint-kept\nexpect-log y\n",
         "kept 0\nt:4: expect-log y: expected a log line \"y\", found none among the 0 lines since the last match\n"},
        {"a long run keeps only what follows each match",
         "log-many 5000\nexpect-log \"line 4999\"\nprint-kept\nlog-many 5000\nexpect-log \"line 4000\"\nprint-kept\n",
         "kept 0\nkept 999\n"},
        // A world that logs without pause: the window keeps the latest lines, and a check that
        // cannot see what fell out says so.
        {"the window keeps the latest lines",
         "log-many 25000\nprint-kept\nexpect-log \"line 24999\"\nprint-kept\n",
         "kept 20000\nkept 0\n"},
        {"a line that fell out of the window is not found, and the check says why",
         "log-many 25000\nexpect-log \"line 3\"\nexpect-no-log \"line 4\"\nexpect-log \"line 24999\"\n"
         "expect-no-log \"line 4\"\n",
         "t:2: expect-log \"line 3\": expected a log line \"line 3\", found none among the 20000 lines since the last "
         "match (the latest: \"line 24999\"); 5000 earlier lines fell out of the window (the latest 20000 lines, 8 MiB at the most) before a "
         "check looked at them\n"
         "t:3: expect-no-log \"line 4\": cannot tell whether a log line \"line 4\" came since the last match; 5000 "
         "earlier lines fell out of the window (the latest 20000 lines, 8 MiB at the most) before a check looked at them\n"},
    };
    static_assert(engine::ScriptRun::kLogWindowLines == 20000);
    for (const Case& c : cases) {
        std::ostringstream out;
        (void)engine::run_script("t", c.script, options_, commands_, out);
        EXPECT_EQ(out.str(), c.out) << c.name;
    }
}

// The first file leaves a coin in its store and a line in its log. The second finds neither, so
// those two checks pass, and its scene check fails because it never ran start and has no scene.
// With the first file's one check that makes 3 passed and 1 failed.
TEST_F(ScriptRunner, EachFileGetsAFreshWorldStoreAndLog) {
    const std::string first = file("first.sortie", "start\ncall Controller.AddCoin\nexpect-log \"coin added\"\n");
    const std::string second = file("second.sortie",
                                    "expect-no-key coins\n"
                                    "expect-scene Startup\n"
                                    "expect-no-log \"coin added\"\n");
    std::string out;
    EXPECT_EQ(run({first, second}, out), 1);
    EXPECT_EQ(out, second + ":2: expect-scene Startup: expected the scene Startup, found none\n3 passed, 1 failed\n");
}

TEST_F(ScriptRunner, AStoreNamedInTheOptionsCarriesFromFileToFile) {
    // With a store path in the options both files open the same store, so what the first writes
    // the second can read. The blank at the end of "Ann " must survive the trip as well. The file
    // lies in the test's directory and goes with it in TearDown.
    options_.store = (dir_ / "progress.db").string();
    const std::string first = file("first.sortie", "store int coins 7\nstore string name \"Ann \"\n");
    const std::string second = file("second.sortie", "expect-key coins 7\nexpect-key name \"Ann \"\n");
    std::string out;
    EXPECT_EQ(run({first, second}, out), 0) << out;
    EXPECT_EQ(out, "2 passed, 0 failed\n");
}

TEST_F(ScriptRunner, TheGameLogGoesToTheSinkNotToTheResults) {
    // The test keeps its own shared pointer, so the recorded lines can still be read once the run
    // is over.
    auto sink = std::make_shared<RecordingSink>();
    options_.log_sink = sink;
    std::string out;
    EXPECT_EQ(run({file("a.sortie", "start\ncall Controller.AddCoin\nprint-key coins\n")}, out), 0);
    EXPECT_EQ(out, "key coins = 1\n0 passed, 0 failed\n");
    // Compares the whole list: the sink gets the game's line exactly once and nothing of what the
    // script printed.
    EXPECT_EQ(sink->lines, std::vector<std::string>{"coin added"});
}

// The seed line comes before anything has asked for the world, so the world is made with 99. Once
// the world exists, "seed 5" restarts its generator but leaves options().seed alone, which is why
// the last line still prints 99 next to a number drawn from seed 5.
TEST_F(ScriptRunner, SeedBeforeTheWorldIsTheWorldsSeed) {
    commands_.add({"print-seed", "", engine::ScriptCommands::Kind::action,
                   [](engine::ScriptRun& run, std::span<const engine::Word>, const engine::ScriptLine&) {
                       run.out() << run.world().options().seed << ' ' << run.world().random().range(0, 1000000) << '\n';
                       return engine::CommandResult::pass();
                   }});
    // The expected numbers come from separate generators with the same seeds. The order of draws
    // counts: the second print-seed continues the sequence, so it must match the second draw from
    // 99, not the first again.
    engine::Random expected(99);
    const int first = expected.range(0, 1000000);
    const int second = expected.range(0, 1000000);
    engine::Random reseeded(5);
    const int after_reseed = reseeded.range(0, 1000000);
    // Differs from both seeds in the script, so the output would show it if the option won over
    // the script's own line.
    options_.seed = 3;
    std::string out;
    EXPECT_EQ(run({file("a.sortie", "seed 99\nprint-seed\nprint-seed\nseed 5\nprint-seed\n")}, out), 0);
    EXPECT_EQ(out, "99 " + std::to_string(first) + "\n99 " + std::to_string(second) + "\n99 " +
                       std::to_string(after_reseed) + "\n0 passed, 0 failed\n");
}

// The way game code extends the language: commands of its own, one- and two-word, with state
// kept per file and a set-up run for each file's world.
TEST_F(ScriptRunner, CommandsAddedFromOutsideRunLikeTheEngineOnes) {
    // State is looked up by this type and starts at zero for each file: the two hits in a.sortie
    // are not seen by b.sortie, whose "expect-hits 0" passes.
    struct Hits {
        int count = 0;
    };
    int worlds = 0;
    // Counts how often a world is set up. The counter is captured by reference, so it has to
    // outlive every run that uses these commands.
    commands_.add_setup([&worlds](engine::ScriptRun&) { ++worlds; });
    commands_.add({"hit", "N", engine::ScriptCommands::Kind::action,
                   [](engine::ScriptRun& run, std::span<const engine::Word> args, const engine::ScriptLine&) {
                       // Refuses before touching the state, so the failed "hit 2" leaves the count
                       // at 2.
                       if (args[0].text != "1")
                           return engine::CommandResult::fail("one hit at a time, not " + args[0].text);
                       ++run.state<Hits>().count;
                       return engine::CommandResult::pass();
                   }});
    // Being a check, it adds to the passed count when it succeeds; hit, an action, does not.
    commands_.add({"expect-hits", "N", engine::ScriptCommands::Kind::check,
                   [](engine::ScriptRun& run, std::span<const engine::Word> args, const engine::ScriptLine&) {
                       const std::string have = std::to_string(run.state<Hits>().count);
                       if (have == args[0].text) return engine::CommandResult::pass();
                       return engine::CommandResult::fail("expected " + args[0].text + " hits, found " + have);
                   }});
    commands_.add({"probe reply", "JSON...", engine::ScriptCommands::Kind::action,
                   [](engine::ScriptRun& run, std::span<const engine::Word>, const engine::ScriptLine& line) {
                       // Index 2 skips the two words of the command's name. The rest comes back as
                       // it was typed, with its double blank and the '#' inside the string, but
                       // without the trailing comment.
                       run.out() << "reply " << line.raw_from(2) << '\n';
                       return engine::CommandResult::pass();
                   }});
    const std::string a = file("a.sortie",
                               "start\nhit 1\nhit 1\nhit 2\nexpect-hits 2\n"
                               "probe reply {\"ok\": true,  \"t\": \"# x\"} # note\n"
                               "probe reply\nprobe wave\n");
    const std::string b = file("b.sortie", "expect-hits 0\n");
    std::string out;
    EXPECT_EQ(run({a, b}, out), 1);
    EXPECT_EQ(out, a +
                       ":4: hit 2: one hit at a time, not 2\n"
                       "reply {\"ok\": true,  \"t\": \"# x\"}\n" +
                       a + ":7: probe reply: usage: probe reply JSON...\n" + a +
                       ":8: probe wave: unknown command \"probe wave\"\n"
                       "2 passed, 3 failed\n");
    EXPECT_EQ(worlds, 1);  // b.sortie never needed its world
}

// find tries the first two words as a name, then the first alone, and reports through used how
// many words the name took. "ads video completed" uses 2 and leaves completed as the argument;
// "ads rewarded ready" matches no two-word name, so it uses 1 and leaves both other words as
// arguments.
TEST(ScriptCommands, FindsTwoWordNamesBeforeOneWordNames) {
    engine::ScriptCommands commands;
    auto handler = [](engine::ScriptRun&, std::span<const engine::Word>, const engine::ScriptLine&) {
        return engine::CommandResult::pass();
    };
    commands.add({"ads", "WORDS...", engine::ScriptCommands::Kind::action, handler});
    commands.add({"ads video", "completed|skipped", engine::ScriptCommands::Kind::action, handler});
    std::size_t used = 0;
    const auto words = [](const char* line) { return engine::split_words(line).words; };
    ASSERT_NE(commands.find(words("ads video completed"), used), nullptr);
    EXPECT_EQ(commands.find(words("ads video completed"), used)->name, "ads video");
    EXPECT_EQ(used, 2u);
    EXPECT_EQ(commands.find(words("ads rewarded ready"), used)->name, "ads");
    EXPECT_EQ(used, 1u);
    // A quoted second word is an argument, never part of a name.
    EXPECT_EQ(commands.find(words("ads \"video\" x"), used)->name, "ads");
    // The second half of a two-word name is not a name by itself.
    EXPECT_EQ(commands.find(words("video"), used), nullptr);
    EXPECT_TRUE(commands.is_family("ads"));
    // The whole first word has to match; sharing its first letters is not enough.
    EXPECT_FALSE(commands.is_family("ad"));
}

}  // namespace

namespace {

// `settle` runs frames until the world's background work is done, or fails once real time runs out.
TEST_F(ScriptRunner, SettleRunsFramesUntilNoBackgroundWorkIsPending) {
    // The function returns true while the work is pending, here until the world reaches frame 5,
    // so settle can succeed only by running frames. The closing count of 1 passed shows that a
    // settle that succeeds is counted like a check.
    commands_.add_setup([](engine::ScriptRun& run) {
        engine::World& w = run.world();
        engine::BackgroundWork::of(w).add("soon", [&w] { return w.time().frame < 5; });
    });
    std::string out;
    EXPECT_EQ(run({file("a.sortie", "settle\nstore int seen 0\nprint-key seen\n")}, out), 0) << out;
    EXPECT_EQ(out, "key seen = 0\n1 passed, 0 failed\n");

    // Set-ups add up, so the world of b.sortie gets both pieces of work, and this one never ends.
    // The wait is 0.05 s of real time, which keeps the expected timeout short.
    commands_.add_setup(
        [](engine::ScriptRun& run) { engine::BackgroundWork::of(run.world()).add("forever", [] { return true; }); });
    EXPECT_EQ(run({file("b.sortie", "settle 0.05\nsettle 1 2\nsettle soon\n")}, out), 1);
    // The messages start with the path of the temporary directory and the first one goes on to
    // list pending work, so only fixed parts are searched for. "forever" followed by a newline
    // means that it closes its line.
    EXPECT_NE(out.find("b.sortie:1: settle 0.05: still pending after 0.05 s: "), std::string::npos) << out;
    EXPECT_NE(out.find("forever\n"), std::string::npos) << out;
    EXPECT_NE(out.find("b.sortie:2: settle 1 2: usage: settle [SECONDS]"), std::string::npos) << out;
    EXPECT_NE(out.find("b.sortie:3: settle soon: settle waits a number of real seconds"), std::string::npos) << out;
}

}  // namespace
