// The host and bridge script commands, run through the runner over the game's own first scene:
// what each does when it can, and the failure it reports when it cannot.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/script.h"
#include "game/modules.h"
#include "platform/android/host.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class HostCommands : public ::testing::Test {
protected:
    void SetUp() override {
        options_.modules = game::modules();
    }

    /// Runs `script` as the file NAME in the test's folder; the runner's output.
    std::string run(const std::string& script, engine::Tally& tally, const std::string& name = "t.sortie") {
        const fs::path file = dir_ / name;
        std::ofstream(file, std::ios::binary) << script;
        std::ostringstream out;
        const engine::ScriptCommands commands = engine::script_commands(options_.modules);
        tally = engine::run_script(file.string(), script, options_, commands, out);
        return out.str();
    }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }

    engine::ScriptOptions options_;
    sortie_test::ScratchDir scratch_{"sortie-host-commands"};
    fs::path dir_ = scratch_.root();
};

TEST_F(HostCommands, EachCommandRunsOrSaysWhyNot) {
    write("watched.json", R"({"cmd":"8","flag":"1"})");
    write("big.json", std::string(1024 * 1024 + 1, ' '));
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string script;
        int passed;
        int failed;
        std::string output;  // a part of the output, or "" for none at all
    } cases[] = {
        {"policies",
         "host video watched\nhost video skipped\nhost video silent\n"
         "host interstitial closed\nhost interstitial failed\nhost interstitial silent\n",
         0, 0, ""},
        {"a video word it does not know", "host video maybe\n", 0, 1,
         "host video maybe: expected watched, skipped or silent, not \"maybe\""},
        {"an interstitial word it does not know", "host interstitial open\n", 0, 1,
         "expected closed, failed or silent, not \"open\""},
        {"a reply before the bridge listens", "host reply {\"cmd\":\"8\"}\n", 0, 1,
         "the host has no listener yet: the bridge sets one when it starts"},
        {"a reply runs the action",
         "start\nbridge PlayAdsVideo r\nhost reply {\"cmd\": \"8\", \"flag\": \"1\"}\n"
         "expect-log \"bridge action r ran\"\n",
         1, 0, ""},
        {"a reply written as one JSON string",
         "start\nbridge PlayAdsVideo r\nhost reply \"{\\\"cmd\\\":\\\"8\\\",\\\"flag\\\":\\\"1\\\"}\"\n"
         "expect-log \"bridge action r ran\"\n",
         1, 0, ""},
        {"a reply file next to the script",
         "start\nbridge PlayAdsVideo r\nhost reply-file watched.json\n"
         "expect-log \"bridge action r ran\"\n",
         1, 0, ""},
        {"a reply file that is not there", "start\nhost reply-file missing.json\n", 0, 1,
         "missing.json: No such file or directory"},
        {"a reply file that is a folder", "start\nhost reply-file .\n", 0, 1, "is not a regular file"},
        {"a reply file that is a pipe", "start\nhost reply-file fifo\n", 0, 1, "fifo is not a regular file"},
        {"a reply file too big", "start\nhost reply-file big.json\n", 0, 1, "holds 1048577 bytes, more than 1048576"},
        {"nothing sent yet", "expect-host-sent {\"cmd\":\"2\",\"exit\":\"0\"}\n", 0, 1,
         "expected the host to have received {\"cmd\":\"2\",\"exit\":\"0\"}, found nothing"},
        {"the init command", "start\nexpect-host-sent {\"cmd\":\"2\",\"exit\":\"0\"}\nexpect-host-none\n", 2, 0, ""},
        {"compared as text", "start\nexpect-host-sent {\"cmd\": \"2\", \"exit\": \"0\"}\n", 0, 1,
         "expected the host to have received {\"cmd\": \"2\", \"exit\": \"0\"}, found {\"cmd\":\"2\",\"exit\":\"0\"}"},
        {"compared one at a time", "start\nbridge ShowBanner b\nexpect-host-sent {\"cmd\":\"10\"}\n", 0, 1,
         "found {\"cmd\":\"2\",\"exit\":\"0\"}"},
        {"a command not checked", "start\nbridge ShowBanner b\nexpect-host-none\n", 0, 1,
         "expected no further command to the host, found {\"cmd\":\"2\",\"exit\":\"0\"} and 1 more"},
        {"a request before the game starts", "bridge PlayAdsVideo r\n", 0, 1,
         "no bridge is registered: start the game first"},
        {"an interstitial request names its mode",
         "start\nbridge AddInsertScreenAds 1 r\n"
         "expect-host-sent {\"cmd\":\"2\",\"exit\":\"0\"}\n"
         "expect-host-sent {\"cmd\":\"7\",\"name\":\"1\"}\n",
         2, 0, ""},
    };
    for (const auto& c : cases) {
        engine::Tally tally;
        const std::string out = run(c.script, tally);
        EXPECT_EQ(tally.passed, c.passed) << c.name << "\n" << out;
        EXPECT_EQ(tally.failed, c.failed) << c.name << "\n" << out;
        if (c.output.empty()) {
            EXPECT_EQ(out, "") << c.name;
        } else {
            EXPECT_NE(out.find(c.output), std::string::npos) << c.name << "\nwanted: " << c.output << "\ngot: " << out;
        }
    }
}

TEST_F(HostCommands, AnExternalHostKeepsItsAnswersToItself) {
    options_.settings.emplace(std::string(android::kHostCommandSetting), "cat");
    engine::Tally tally;
    const std::string out = run("host video watched\nhost interstitial closed\n", tally);
    EXPECT_EQ(tally.failed, 2) << out;
    EXPECT_NE(
        out.find("host video watched: the host is the host process cat (--host-command); its answers are its own"),
        std::string::npos)
        << out;
}

}  // namespace
