// The host and bridge script commands, run through the runner over the game's own first scene:
// what each does when it can, and the failure it reports when it cannot.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/log.h"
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
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete on disk before the runner starts. The file's path goes to the runner along with
        // the text, and "host reply-file watched.json" is looked up next to it.
        std::ofstream(file, std::ios::binary) << script;
        std::ostringstream out;
        const engine::ScriptCommands commands = engine::script_commands(options_.modules);
        // Replaces the caller's tally instead of adding to it, so the counts belong to this script
        // alone.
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

// Each row runs one script from a fresh start. Only expectations count as passed: the six policy
// lines give 0 passed and 0 failed, while "start" followed by two met expectations gives 2. A
// command that can't do its work counts as failed, whether it is an expectation or not.
TEST_F(HostCommands, EachCommandRunsOrSaysWhyNot) {
    write("watched.json", R"({"cmd":"8","flag":"1"})");
    // One byte over the limit: 1024 * 1024 + 1 is 1048577, the size the message must name beside
    // the 1048576 allowed.
    write("big.json", std::string(1024 * 1024 + 1, ' '));
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. The
    // command has to refuse it by its file type, or the test would hang rather than fail.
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
    // The case's name and the full output go with every check, since all rows share the same few
    // lines of code and a failure would not say which row it came from.
    for (const auto& c : cases) {
        engine::Tally tally;
        const std::string out = run(c.script, tally);
        EXPECT_EQ(tally.passed, c.passed) << c.name << "\n" << out;
        EXPECT_EQ(tally.failed, c.failed) << c.name << "\n" << out;
        // Silence needs a check of its own: searching for an empty string succeeds in any output,
        // so the other branch would let unexpected messages through.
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

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The fastest of the samples: what the frames cost when nothing else on the machine took the
// core from them (a loaded machine slows whole stretches of a run, and either kind of host).
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// A host that writes result lines as fast as it can, against one that says nothing, over the
// same mission frames in the same run: the flood costs the frames little, and neither the log
// file nor the runner's window of lines grows with it.
TEST_F(HostCommands, AFloodingHostCostsTheFramesLittleAndKeepsTheLogAndTheWindowSmall) {
    engine::ScriptCommands commands = engine::script_commands(options_.modules);
    std::vector<double>* timings = nullptr;
    std::size_t window = 0;
    commands.add({"timed-frames", "N", engine::ScriptCommands::Kind::action,
                  [&](engine::ScriptRun& run, std::span<const engine::Word> args, const engine::ScriptLine&) {
                      const auto start = std::chrono::steady_clock::now();
                      engine::CommandResult r = run.run_frames(std::stoull(args[0].text));
                      timings->push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                      window = std::max(window, run.log_lines().size());
                      return r;
                  }});
    const std::string script =
        "store string LevelToPlay \"01\"\nstart-at Game\ntap Canvas/LevelObjective/Panel/ContinueButton\nframes 30\n"
        "timed-frames 600\ntimed-frames 600\ntimed-frames 600\n";
    const fs::path log_file = dir_ / "log.txt";
    options_.log_sink = engine::Log::file_sink(log_file.string());
    const std::string quiet = "python3 -c 'import sys; sys.stdin.read()'";
    const std::string flood = "yes '{\"cmd\":\"8\",\"flag\":\"1\"}'";
    std::vector<double> quiet_s;
    std::vector<double> flood_s;
    for (int round = 0; round < 5; ++round) {
        for (const auto& [host, into] : {std::pair{quiet, &quiet_s}, std::pair{flood, &flood_s}}) {
            options_.settings[std::string(android::kHostCommandSetting)] = host;
            timings = into;
            std::ostringstream out;
            const engine::Tally tally = engine::run_script("flood.sortie", script, options_, commands, out);
            ASSERT_EQ(tally.failed, 0) << out.str();
        }
    }
    options_.log_sink.reset();
    // Ten runs of 1830 frames each, five of them flooded.
    EXPECT_LT(fs::file_size(log_file), 3u * 1024 * 1024);
    EXPECT_LE(window, engine::ScriptRun::kLogWindowLines);
    if (kSanitized) {
        std::cout << "the speed ratio is not checked under a sanitizer\n";
        return;
    }
    // 90 % of the quiet speed at least: the flooded frames take at most 1/0.9 of the quiet ones.
    EXPECT_LE(fastest(flood_s), fastest(quiet_s) / 0.9)
        << "flooded " << fastest(flood_s) << " s, quiet " << fastest(quiet_s) << " s for 600 frames";
}

}  // namespace
