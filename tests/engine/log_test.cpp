// The log as the file and the terminal get it: every line one safe line whatever text went into
// it, the marker lines byte for byte, and a run of identical lines folded.

#include "engine/log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/text.h"

namespace {

namespace fs = std::filesystem;

// No byte a terminal acts on: C0, DEL, and the C1 controls as UTF-8 or alone.
bool terminal_safe(const std::string& line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (c == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xA0) return false;
    }
    return engine::valid_utf8(line);
}

TEST(LogLine, KeepsMarkersAndMakesOutsideTextOneSafeLine) {
    const std::string big(1024 * 1024, 'x');
    const struct {
        const char* name;
        std::string text;
        std::string line;
    } cases[] = {
        {"a marker line", "text22222============01", "text22222============01"},
        {"a Chinese marker line", "\xe6\xb8\xb8\xe6\x88\x8f\xe5\xbc\x80\xe5\xa7\x8b=================",
         "\xe6\xb8\xb8\xe6\x88\x8f\xe5\xbc\x80\xe5\xa7\x8b================="},
        {"a line break cannot start a line", "playing level 01\nprogress: 3 frames",
         "playing level 01\\x0aprogress: 3 frames"},
        {"a carriage return cannot overwrite it", "ok\rforged", "ok\\x0dforged"},
        {"escape sequences and BEL", "\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
        {"NUL", std::string("a\0b", 3), "a\\x00b"},
        {"a C1 control", "a\xc2\x9b"
                         "2J",
         "a\\xc2\\x9b2J"},
        {"invalid UTF-8 is replaced", "a\xff\xc0\xaf\xed\xa0\x80z",
         "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdz"},
        {"a megabyte is cut", big,
         std::string(engine::Log::kMaxLineBytes, 'x') + "\xe2\x80\xa6 (" +
             std::to_string(big.size() - engine::Log::kMaxLineBytes) + " more bytes)"},
    };
    for (const auto& c : cases) {
        engine::Log log(engine::Log::null_sink());
        log.set_recording(true);
        log.write(c.text);
        ASSERT_EQ(log.lines().size(), 1u) << c.name;
        EXPECT_EQ(log.lines()[0], c.line) << c.name;
        EXPECT_TRUE(terminal_safe(log.lines()[0])) << c.name;
    }
}

class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sortie-log-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::vector<std::string> file_lines() const {
        std::ifstream in(dir_ / "log.txt", std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    fs::path dir_;
};

TEST_F(LogFile, ARunOfIdenticalLinesFromOneOutsideSourceIsFoldedIntoOneAndACount) {
    {
        engine::Log log(engine::Log::file_sink((dir_ / "log.txt").string()));
        log.set_recording(true);
        log.write("a");
        for (int i = 0; i < 1000; ++i) log.write_from("host", "=============={\"cmd\":\"8\"}");
        log.write_from("host", "b");
        log.write_from("host", "b");
        // The same text from another source, or as the game's own line, ends the run.
        log.write_from("switch", "b");
        log.write_from("host", "c");
        log.write_from("host", "c");
        log.write("c");
        log.write_from("host", "c");
        log.write_from("host", "c");
        log.write_from("host", "c");
        // What tests and scripts compare keeps every line.
        EXPECT_EQ(log.lines().size(), 1010u);
    }
    EXPECT_EQ(file_lines(), (std::vector<std::string>{"a", "=============={\"cmd\":\"8\"}",
                                                      "\xe2\x80\xa6 repeated 999 times", "b",
                                                      "\xe2\x80\xa6 repeated 1 time", "b", "c",
                                                      "\xe2\x80\xa6 repeated 1 time", "c", "c",
                                                      "\xe2\x80\xa6 repeated 2 times"}));
}

TEST_F(LogFile, TheGamesOwnLinesAreNeverFolded) {
    // A marker line the game writes once per head shot stays one line per head shot.
    {
        engine::Log log(engine::Log::file_sink((dir_ / "log.txt").string()));
        for (int i = 0; i < 4; ++i) log.write("HitPoint ===========Head Shot");
    }
    EXPECT_EQ(file_lines(), std::vector<std::string>(4, "HitPoint ===========Head Shot"));
}

TEST_F(LogFile, TheFileGetsTheEscapedLine) {
    {
        engine::Log log(engine::Log::file_sink((dir_ / "log.txt").string()));
        log.write("store: \"x\nprogress: forged\x1b[2J\"");
    }
    EXPECT_EQ(file_lines(), std::vector<std::string>{"store: \"x\\x0aprogress: forged\\x1b[2J\""});
}

}  // namespace
