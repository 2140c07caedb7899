// The `sortie` program as a whole: options, commands, exit statuses, where the assets are found.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "apps/options.h"
#include "apps/program.h"
#include "game/ads/RemoteConfig.h"
#include "probe.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the command-line program inside the test process and checks its exit status and the text it
// writes to its two streams. Options are first parsed on their own, without starting anything, and
// then whole runs go through a helper that captures both streams in a Ran. Tests that need real
// scripts, logs or asset folders use a fixture with a fresh temporary directory. Each run gets its
// own word list and an in-memory store, so no case depends on an earlier one.
struct Ran {
    int status;
    std::string out;
    std::string err;
};

// Every run keeps its store in memory and its log out of the test's output.
Ran sortie(std::vector<std::string> words, const fs::path& exe_dir = {}) {
    // The words go in front of the caller's, so a case with an empty list still reaches the
    // program with no command at all. The vector is a copy, which leaves the caller's table
    // unchanged.
    words.insert(words.begin(), {"--store", ":memory:", "--log", "/dev/null"});
    std::ostringstream out, err;
    const int status = app::run_program(words, exe_dir, out, err);
    return {status, out.str(), err.str()};
}

// The option between the two script names must be taken out with its value, while the names left
// over keep their order as arguments.
TEST(ParseOptions, ReadsOptionsBeforeAndAfterTheCommand) {
    const app::Options o = app::parse_options({"--seed", "7", "script", "a.sortie", "--store", ":memory:", "b.sortie"});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.command, "script");
    EXPECT_EQ(o.args, (std::vector<std::string>{"a.sortie", "b.sortie"}));
    EXPECT_EQ(o.seed, 7u);
    EXPECT_EQ(o.store, ":memory:");
    EXPECT_FALSE(o.check);
    EXPECT_EQ(o.host_command, std::nullopt);
    // Neither the seed nor the store counts as a world setting, so this map stays empty although
    // both options were given.
    EXPECT_TRUE(app::world_settings(o).empty());
    EXPECT_TRUE(app::parse_options({"play", "--check"}).check);

    // The command line is a single word here and must come through with its space and quotes
    // intact. The word after it is an argument again.
    const app::Options hosted = app::parse_options({"script", "--host-command", "python3 'my host.py'", "a.sortie"});
    EXPECT_EQ(hosted.error, "");
    EXPECT_EQ(hosted.args, std::vector<std::string>{"a.sortie"});
    EXPECT_EQ(hosted.host_command, "python3 'my host.py'");
    EXPECT_EQ(app::world_settings(hosted).at("host-command"), "python3 'my host.py'");
}

TEST(ParseOptions, RefusesWhatItCannotRead) {
    const struct {
        std::vector<std::string> words;
        const char* error;
    } cases[] = {
        {{"--seed", "x", "demo"}, "--seed takes a whole number, not \"x\""},
        {{"--seed", "-1", "demo"}, "--seed takes a whole number"},
        {{"demo", "--store"}, "--store needs a value"},
        {{"script", "--store", "", "a.sortie"}, "--store needs a path; \"\" is empty"},
        {{"demo", "--config-url"}, "--config-url needs a value"},
        {{"demo", "--config-ca"}, "--config-ca needs a value"},
        {{"demo", "--fast"}, "unknown option --fast"},
        {{"script", "a.sortie", "--host-command"}, "--host-command needs a value"},
        {{"--host-command", " \t", "demo"}, "--host-command needs a command line"},
    };
    for (const auto& c : cases) {
        const std::string error = app::parse_options(c.words).error;
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << error;
    }
}

// The option wins over the environment, and an empty environment value counts the same as an unset
// one: neither puts an entry in the map.
TEST(WorldSettings, TheConfigurationServiceComesFromItsOptionElseFromTheEnvironment) {
    using Settings = std::map<std::string, std::string, std::less<>>;
    const std::string url(game::kConfigUrlSetting);
    const std::string ca(game::kConfigCaSetting);
    const struct {
        std::vector<std::string> words;
        std::optional<std::string> env;
        Settings settings;
    } cases[] = {
        {{"demo"}, std::nullopt, {}},
        {{"demo"}, "", {}},
        {{"demo"}, "https://env.example", {{url, "https://env.example"}}},
        {{"--config-url", "https://opt.example", "demo"}, "https://env.example", {{url, "https://opt.example"}}},
        {{"demo", "--config-ca", "ca.pem"}, std::nullopt, {{ca, "ca.pem"}}},
        {{"--config-ca", "ca.pem", "script", "a.sortie", "--config-url", "http://127.0.0.1:9"},
         std::nullopt,
         {{url, "http://127.0.0.1:9"}, {ca, "ca.pem"}}},
    };
    for (const auto& c : cases) {
        const app::Options o = app::parse_options(c.words);
        // A word list that does not parse ends the whole test here, since settings read from a
        // refused command line would prove nothing.
        ASSERT_EQ(o.error, "");
        EXPECT_EQ(app::world_settings(o, c.env), c.settings) << c.words.front();
    }
}

TEST(Program, AnswersEachCommandWithItsStatus) {
    // Whatever display this machine has, the cases below are about a machine without one: a
    // driver that does not exist makes SDL refuse video, as no display does.
    ::setenv("SDL_VIDEODRIVER", "sortie-test-no-video", 1);
    const std::string plain = apps_test::plain_assets().string();
    const struct {
        std::vector<std::string> words;
        int status;
        const char* out;  // a part of standard output, or ""
        const char* err;  // a part of standard error, or ""
    } cases[] = {
        {{"--help"}, 0, "usage: sortie", ""},
        {{}, 2, "", "usage: sortie"},
        {{"fly"}, 2, "", "unknown command \"fly\""},
        {{"--seed", "x", "demo"}, 2, "", "--seed takes a whole number"},
        {{"shot", "Title", "out.png"}, 1, "", "not available"},
        {{"--assets", plain, "play", "--check"}, 1, "", "no video display here"},
        {{"--assets", plain, "demo", "--check"}, 2, "", "--check goes with play only"},
        {{"--assets", plain, "--verbose", "demo"}, 2, "", "--verbose goes with play only"},
        {{"--assets", plain, "demo"}, 1, "", "did not reach the menu \"MainMenu\""},
        {{"--assets", plain, "play"}, 1, "", "running the headless demo instead"},
        {{"--assets", plain, "demo", "extra"}, 2, "", "takes no arguments"},
        {{"--assets", "/nonexistent/assets", "demo"}, 1, "", "/nonexistent/assets/game.json: cannot be read"},
        {{"script"}, 2, "", "name one or more scenario files"},
    };
    for (const auto& c : cases) {
        const Ran r = sortie(c.words);
        std::string shown;
        for (const auto& w : c.words) shown += w + " ";
        EXPECT_EQ(r.status, c.status) << shown << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << shown << "\n" << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << shown << "\n" << r.err;
    }
}

class ProgramFiles : public ::testing::Test {
protected:
    sortie_test::ScratchDir scratch_{"sortie-program-test"};
    fs::path dir_ = scratch_.root();
};

TEST_F(ProgramFiles, ScriptRunsTheFilesAndEndsWithTheClosingLine) {
    const fs::path ok = dir_ / "ok.sortie";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the program opens it. Of the four script lines only the two expectations are
    // counted in the closing line.
    std::ofstream(ok) << "start\nexpect-scene Title\nexpect-text Canvas/Heading Sortie\nprint-text Heading\n";
    const fs::path bad = dir_ / "bad.sortie";
    std::ofstream(bad) << "start\nexpect-text Canvas/Heading Other\n";
    const std::string plain = apps_test::plain_assets().string();

    Ran r = sortie({"script", ok.string(), "--assets", plain});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "text Heading = \"Sortie\"\n2 passed, 0 failed\n");

    // The counts are added up over both files: two passes from the first and one failure from the
    // second. The 2 after the file name is the script line of the failed expectation, and one
    // failure is enough for status 1.
    r = sortie({"--assets", plain, "script", ok.string(), bad.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "text Heading = \"Sortie\"\n" + bad.string() +
                         ":2: expect-text Canvas/Heading Other: expected \"Other\", found \"Sortie\"\n"
                         "2 passed, 1 failed\n");
}

TEST_F(ProgramFiles, TheHostCommandReachesEachScriptsWorld) {
    const fs::path script = dir_ / "s.sortie";
    std::ofstream(script) << "host video watched\n";
    // The same script passes without the option, so the failure of the next run comes from the
    // host command alone.
    Ran r = sortie({"script", script.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    r = sortie({"--host-command", "cat", "script", script.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("the host is the host process cat (--host-command)"), std::string::npos) << r.out;
}

TEST_F(ProgramFiles, TheLogGoesToTheFileNamedByLog) {
    const fs::path script = dir_ / "s.sortie";
    std::ofstream(script) << "start-at Nowhere\n";
    const fs::path log = dir_ / "game.log";
    // The program is called directly because the helper would put its own --log in front.
    std::ostringstream out, err;
    const int status = app::run_program({"--store", ":memory:", "--log", log.string(), "--assets",
                                         apps_test::plain_assets().string(), "script", script.string()},
                                        {}, out, err);
    EXPECT_EQ(status, 1);
    std::ifstream in(log);
    // The extra parentheses round the first iterator keep this from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("scenes/Nowhere.json: cannot be read"), std::string::npos) << text;
    EXPECT_EQ(err.str(), "");
}

TEST_F(ProgramFiles, AssetsComeFromTheOptionThenTheInstalledCopyThenTheSourceTree) {
    const fs::path exe_dir = dir_ / "bin";
    fs::create_directories(exe_dir);
    app::Options none;
    // The share directory does not exist yet, so the default assets are chosen, with or without a
    // program directory.
    EXPECT_EQ(app::choose_assets(none, exe_dir), engine::WorldOptions{}.assets);
    EXPECT_EQ(app::choose_assets(none, {}), engine::WorldOptions{}.assets);

    fs::create_directories(dir_ / "share/sortie/assets");
    // The installed copy is looked for beside bin, not in it. Paths are compared by their parts,
    // so the expected one is normalised and the chosen one must hold no "..".
    EXPECT_EQ(app::choose_assets(none, exe_dir), (dir_ / "share/sortie/assets").lexically_normal());

    app::Options given;
    given.assets = "/somewhere/assets";
    // The installed copy still exists at this point, so this shows that the option comes before
    // it.
    EXPECT_EQ(app::choose_assets(given, exe_dir), fs::path("/somewhere/assets"));
}

}  // namespace
