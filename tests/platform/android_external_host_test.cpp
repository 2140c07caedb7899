// The external host: a command line split into words without a shell, lines cut from the child's
// output with the length limit, and real child processes: results handed from the reader thread
// to the main thread in order, a few a frame, over-long lines refused, a flood dropped and counted,
// a death and a closed output logged once, the child's whole group ended when the world ends.
// Under the tsan preset these runs are the reader thread's race check.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/host_world.h"
#include "platform/android/external_host.h"

namespace {

using android::ExternalHost;
using android::LineSplitter;
using android_test::HostWorld;

// The string goes through the same word splitting as any command line and the path stands unquoted
// in it, so SORTIE_TEST_DIR must hold no blanks, quotes or backslashes.
const std::string kExampleHost = std::string("python3 ") + SORTIE_TEST_DIR + "/hosts/example_host.py";

const std::string kForkingHost = std::string("python3 ") + SORTIE_TEST_DIR + "/hosts/forking_host.py";

// A process that is not there or has ended (a zombie its new parent has yet to reap).
bool gone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const auto close = text.rfind(')');
    return close == std::string::npos || text.compare(close, 3, ") Z") == 0 || text.compare(close, 3, ") X") == 0;
}

// Gives the tests the members that only ExternalHost has, such as pid() and outstanding(). The
// reference belongs to the world and must not outlive it.
ExternalHost& external(HostWorld& w) {
    auto* host = dynamic_cast<ExternalHost*>(&w.host());
    EXPECT_NE(host, nullptr);
    return *host;
}

// Shell signs such as $, ;, | and * come through as plain text, and quoted pieces that touch join
// into one word: 'it''s' gives its. Inside double quotes a backslash is dropped before a quote or
// another backslash but kept before b, so "a\\b" and "a\b" both give a\b. Inside single quotes it
// is always kept.
TEST(SplitCommand, SplitsWordsAndQuotesWithoutExpandingAnything) {
    const struct {
        const char* line;
        std::vector<std::string> words;
        const char* error;
    } cases[] = {
        {"python3 host.py", {"python3", "host.py"}, ""},
        {"  cat\t ", {"cat"}, ""},
        {"prog 'a b' \"c d\"", {"prog", "a b", "c d"}, ""},
        {"prog 'it''s'", {"prog", "its"}, ""},
        {"prog '$HOME' \"$HOME\" `id` ~ *", {"prog", "$HOME", "$HOME", "`id`", "~", "*"}, ""},
        {"prog a;rm b|c && d", {"prog", "a;rm", "b|c", "&&", "d"}, ""},
        {R"(prog "say \"hi\"" "a\\b" "a\b")", {"prog", "say \"hi\"", "a\\b", "a\\b"}, ""},
        {R"(prog 'no \escape')", {"prog", "no \\escape"}, ""},
        {R"(prog a\ b \'c)", {"prog", "a b", "'c"}, ""},
        {"prog ''", {"prog", ""}, ""},
        {"prog 'open", {}, "a ' quote is not closed"},
        {"prog \"open", {}, "a \" quote is not closed"},
        {"prog \\", {}, "the line ends in a backslash"},
        {"   ", {}, "the command line names no program"},
        {"", {}, "the command line names no program"},
    };
    for (const auto& c : cases) {
        const android::CommandWords got = android::split_command(c.line);
        EXPECT_EQ(got.error, c.error) << c.line;
        // The rows that expect an error leave their words empty as a filler, so words are compared
        // only after a successful split.
        if (got.error.empty()) {
            EXPECT_EQ(got.words, c.words) << c.line;
        }
    }
}

// Feeds the bytes in pieces of at most chunk bytes and collects the lines of all the feeds in one
// vector. The small default limit lets the table reach the boundary with short strings. Empty
// input never enters the loop, so only finish() runs.
std::vector<LineSplitter::Line> cut(const std::string& bytes, std::size_t chunk, std::size_t max = 8) {
    LineSplitter splitter(max);
    std::vector<LineSplitter::Line> out;
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        splitter.feed(std::string_view(bytes).substr(at, chunk), out);
    // A last line without a break can't be known to be complete until the input ends, so this call
    // has to come after the last feed.
    splitter.finish(out);
    return out;
}

TEST(LineSplitter, CutsLinesAndRefusesThoseOverTheLimitWhateverTheChunks) {
    // Each line is a kept text, or "!N" for a refused line of N bytes.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"two lines", "ab\ncd\n", {"ab", "cd"}},
        {"a last line without its break", "ab\ncd", {"ab", "cd"}},
        {"a carriage return before the break goes", "ab\r\ncd\r\n", {"ab", "cd"}},
        {"a carriage return elsewhere stays", "a\rb\n\r", {"a\rb", "\r"}},
        {"blank lines are lines", "\n\nx\n", {"", "", "x"}},
        {"exactly at the limit", "12345678\n", {"12345678"}},
        {"at the limit with a carriage return", "12345678\r\n", {"12345678"}},
        {"one over the limit", "123456789\nok\n", {"!9", "ok"}},
        {"far over the limit", std::string(100, 'x') + "\nok\n", {"!100", "ok"}},
        {"over the limit at the end", "ok\n" + std::string(20, 'y'), {"ok", "!20"}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        // Small chunks part a carriage return from its break. In chunks of 3, "12345678\r\n"
        // arrives as 123, 456, 78\r and \n: nine bytes are in before the break shows that the
        // ninth doesn't count against the limit of 8.
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
            std::vector<std::string> got;
            for (const LineSplitter::Line& line : cut(c.bytes, chunk)) {
                // The count covers the whole refused line, not just the part up to the limit: 100
                // bytes give "!100" even when they came in many chunks.
                got.push_back(line.refused() ? "!" + std::to_string(line.refused_bytes) : line.text);
            }
            EXPECT_EQ(got, c.lines) << c.what << ", chunks of " << chunk;
        }
    }
}

TEST(ExternalHost, TheExampleHostAnswersAndEachResultReachesTheListenerOnTheMainThread) {
    HostWorld w(kExampleHost);
    ExternalHost& host = external(w);
    ASSERT_TRUE(host.running());
    const auto listener = w.listen();
    (void)host.receiveVelmMessage(R"({"cmd":"2","exit":"0"})");
    (void)host.receiveVelmMessage(R"({"cmd":"6"})");
    // Two commands have been sent but only one of them is waiting for a result.
    EXPECT_EQ(host.outstanding(), 1);
    ASSERT_TRUE(w.settle());
    (void)host.receiveVelmMessage(R"({"cmd":"7","name":"1"})");
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(listener->messages, (std::vector<std::string>{R"({"cmd":"8","flag":"1"})", R"({"cmd":"9","flag":"1"})"}));
    // One thread id is recorded per message, and both must be the test's own; a listener called
    // straight from the reader thread would fail here.
    EXPECT_EQ(listener->threads, std::vector<std::thread::id>(2, std::this_thread::get_id()));
    // This counts the commands passed in, not the results: three went in, two messages came back.
    EXPECT_EQ(host.received_total(), 3u);
    EXPECT_EQ(w.count_log("=============="), 0);  // the listener is the test's, not the game's
}

TEST(ExternalHost, EveryLineIsHandedOverInOrder) {
    HostWorld w("cat");
    ExternalHost& host = external(w);
    const auto listener = w.listen();
    std::vector<std::string> sent;
    for (int i = 0; i < 300; ++i) {
        sent.push_back(R"({"cmd":"6","n":")" + std::to_string(i) + R"("})");
        (void)host.receiveVelmMessage(sent.back());
        // Running a frame at every seventh command mixes delivery with sending, so the order is
        // checked while both are under way and not just in one final batch.
        if (i % 7 == 0) w.frames(1);
    }
    ASSERT_TRUE(w.settle());
    // cat echoes its input, so the sent lines are also the expected results; the running number
    // makes each one distinct, and a swap, loss or repeat would show.
    EXPECT_EQ(listener->messages, sent);
    EXPECT_EQ(host.outstanding(), 0);
}

TEST(ExternalHost, LinesLongerThanTheLimitAreRefusedAndTheNextOneStillComes) {
    // The first line is one byte over the limit and the second exactly at it. The single quotes
    // keep the script one word and leave its \n for Python to read. The final read keeps the child
    // alive until its input closes, so its death doesn't mix into the test.
    const std::string program =
        "python3 -c 'import sys; "
        "sys.stdout.write(\"x\" * 65537 + \"\\n\" + \"y\" * 65536 + \"\\n\" + \"{}\\n\"); "
        "sys.stdout.flush(); sys.stdin.read()'";
    HostWorld w(program);
    const auto listener = w.listen();
    // No command is sent, so the wait is for the messages themselves. The refused line was written
    // first and must not count as one of the two.
    ASSERT_TRUE(w.frames_until([&] { return listener->messages.size() == 2; }));
    EXPECT_EQ(listener->messages, (std::vector<std::string>{std::string(65536, 'y'), "{}"}));
    EXPECT_EQ(w.count_log("android: a line of 65537 bytes from the host process"), 1);
    EXPECT_EQ(w.count_log("is refused: a result message is at most 65536 bytes"), 1);
}

TEST(ExternalHost, AChildThatDiesIsLoggedOnceAndLaterCommandsAreDropped) {
    HostWorld w("python3 -c 'import sys; sys.exit(3)'");
    ExternalHost& host = external(w);
    ASSERT_TRUE(w.frames_until([&] { return !host.running(); }));
    // The extra frames give a repeated death message the chance to appear before the count is
    // taken.
    w.frames(10);
    EXPECT_EQ(w.count_log("ended (exit status 3)"), 1);
    // Its input is gone: the write fails without a signal, is said once, and nothing waits.
    for (int i = 0; i < 3; ++i) (void)host.receiveVelmMessage(R"({"cmd":"6"})");
    w.frames(2);
    EXPECT_EQ(w.count_log("no longer reads its input"), 1);
    EXPECT_FALSE(host.pending());
    // Commands that could not be written still count as received.
    EXPECT_EQ(host.received_total(), 3u);
}

// The first row splits well and fails when the program is looked up; the second already fails in
// the splitting, so the reason is the splitter's own error text.
TEST(ExternalHost, ACommandLineThatCannotStartIsLoggedAndAnswersNothing) {
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"/nonexistent/sortie-host --flag", "cannot be started: No such file or directory; commands go nowhere"},
        {"python3 'unclosed", "cannot be started: a ' quote is not closed"},
    };
    for (const auto& c : cases) {
        HostWorld w(c.line);
        ExternalHost& host = external(w);
        EXPECT_FALSE(host.running());
        EXPECT_EQ(w.count_log(c.why), 1) << c.line;
        (void)host.receiveVelmMessage(R"({"cmd":"6"})");
        EXPECT_FALSE(host.pending());
        // The command is still recorded for the caller to take, though there is no child to write
        // it to.
        EXPECT_EQ(host.take_received(), R"({"cmd":"6"})");
        w.frames(2);
    }
}

TEST(ExternalHost, ACommandWithALineBreakIsNotWritten) {
    HostWorld w("cat");
    ExternalHost& host = external(w);
    const auto listener = w.listen();
    (void)host.receiveVelmMessage("{\"cmd\":\"6\",\n\"x\":\"y\"}");
    EXPECT_EQ(w.count_log("a command with a line break cannot go to the host process cat as one line"), 1);
    // A command that was never written must not be counted as waiting, or it would wait for an
    // answer that can't come.
    EXPECT_EQ(host.outstanding(), 0);
    (void)host.receiveVelmMessage(R"({"cmd":"6"})");
    ASSERT_TRUE(w.settle());
    // Had the first command been written, cat would have sent it back as two more lines.
    EXPECT_EQ(listener->messages, std::vector<std::string>{R"({"cmd":"6"})"});
}

TEST(ExternalHost, TheChildIsReapedWhenItsWorldEnds) {
    const struct {
        std::string line;
        bool terminated;  ///< it ignores its input closing, so it has to be stopped
    } cases[] = {
        {kExampleHost, false},
        {"sleep 60", true},
    };
    for (const auto& c : cases) {
        // The pid and the log are kept outside the block because they are checked after the world
        // is gone.
        int pid = -1;
        std::vector<std::string> log;
        {
            HostWorld w(c.line);
            pid = external(w).pid();
            // With a pid of -1, waitpid below would ask about any child and could report ECHILD
            // for one that never started.
            ASSERT_GT(pid, 0);
            w.frames(2);
            w.session().close();
            // The copy is taken after close(), so that it holds what was logged while the child
            // was stopped, and before the world that owns the log ends.
            log = w.log();
        }
        int status = 0;
        // -1 with ECHILD means that the child has already been waited for. A child still running
        // would give 0, and one that ended but was not reaped would give its pid.
        EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1) << c.line;
        EXPECT_EQ(errno, ECHILD) << c.line;
        bool said = false;
        for (const std::string& line : log)
            said = said || line.find("did not end when its input closed") != std::string::npos;
        // The message must appear for sleep, which doesn't read its input, and must be absent for
        // the example host, which ends by itself when its input closes.
        EXPECT_EQ(said, c.terminated) << c.line;
    }
}

TEST(ExternalHost, TheWholeGroupEndsWithTheWorldEvenWhatIgnoresSigterm) {
    const struct {
        std::string line;
        bool host_stays;  ///< the host itself ignores SIGTERM and its input closing
    } cases[] = {
        {kForkingHost, false},
        {kForkingHost + " stubborn", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        int pid = -1;
        int child = -1;
        std::vector<std::string> log;
        {
            HostWorld w(c.line);
            const auto listener = w.listen();
            pid = external(w).pid();
            ASSERT_GT(pid, 0);
            ASSERT_TRUE(w.frames_until([&] { return !listener->messages.empty(); }));
            child = std::stoi(nlohmann::json::parse(listener->messages[0]).at("child").get<std::string>());
            ASSERT_FALSE(gone(child));
            w.session().close();
            log = w.log();
        }
        EXPECT_TRUE(gone(pid));
        EXPECT_TRUE(gone(child));
        if (!gone(child)) ::kill(child, SIGKILL);
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
        int terminated = 0;
        int left = 0;
        for (const std::string& line : log) {
            terminated += line.find("did not end when its input closed") != std::string::npos ? 1 : 0;
            left += line.find("are still there; they are terminated") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(terminated, c.host_stays ? 1 : 0);
        // A host that ends by itself leaves its child for the group's end to find. A stubborn
        // one is killed with its whole group, so whether the child is still found afterwards
        // depends only on how soon its new parent reaps it.
        if (c.host_stays) {
            EXPECT_LE(left, 1);
        } else {
            EXPECT_EQ(left, 1);
        }
    }
}

TEST(ExternalHost, AFloodIsHandedOnAFewLinesAFrameAndWhatThePileCannotHoldIsDroppedAndCounted) {
    HostWorld w("yes '{\"cmd\":\"8\",\"flag\":\"1\"}'");
    const auto listener = w.listen();
    // Let the pile fill while no frame runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Frames at the game's own pace get their full share; frames run flat out share what real
    // time allows.
    constexpr int kFrames = 700;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        const std::size_t before = listener->messages.size();
        w.frames(1);
        if (i < 300) std::this_thread::sleep_for(std::chrono::milliseconds(1000 / 60));
        ASSERT_LE(listener->messages.size() - before, ExternalHost::kLinesPerFrame);
        if (i == 299) {
            EXPECT_EQ(listener->messages.size(), 300 * ExternalHost::kLinesPerFrame);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(static_cast<double>(listener->messages.size()),
              ExternalHost::kLineBurst + seconds * ExternalHost::kLinesPerSecond + 1);
    // Said at once, then once in a while: not a line per dropped line.
    const int notes = w.count_log(" are dropped: it writes faster than the game reads (8 lines a frame, 1024 waiting at most)");
    EXPECT_GE(notes, 2);
    EXPECT_LE(notes, 1 + kFrames / static_cast<int>(ExternalHost::kDropNoteFrames));
    EXPECT_LE(w.log().size(), 10u);
}

TEST(ExternalHost, AHostThatClosesItsOutputIsSaidOnce) {
    HostWorld w("python3 -c 'import os, sys; os.close(1); sys.stdin.read()'");
    ExternalHost& host = external(w);
    ASSERT_TRUE(w.frames_until([&] {
        return w.count_log("closed its output; requests will not be answered") > 0;
    }));
    (void)host.receiveVelmMessage(R"({"cmd":"6"})");
    w.frames(20);
    EXPECT_TRUE(host.running());
    EXPECT_FALSE(host.pending());
    EXPECT_EQ(w.count_log("host: the host process python3 -c"), 1);
    EXPECT_EQ(w.count_log("closed its output; requests will not be answered"), 1);
}

}  // namespace
