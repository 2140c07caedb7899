/*
 * Checks how a script line is cut into words, why a malformed line is refused, and how text is
 * made fit to echo. Good lines and bad lines each have a table that feeds a parameterised test:
 * the first demands an empty error and exact words, the second only that the error contains a
 * given phrase. The remaining tests cover control byte escaping and the link from a word back to
 * its place in the line.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/script.h"

namespace {

using engine::split_words;

// One line and the words it must give. texts and quoted run in parallel and need the same length,
// because the test indexes both with one counter. quoted is true only for a word that is a JSON
// string as a whole: "a"b stays bare and keeps its quote marks.
struct WordCase {
    const char* name;
    std::string line;
    std::vector<std::string> texts;
    std::vector<bool> quoted;
};

// GoogleTest finds this through the type's namespace and prints the case's name in place of its
// bytes.
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

class SplitWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(SplitWords, YieldsTheWordsAsWritten) {
    const WordCase& c = GetParam();
    const engine::SplitLine split = split_words(c.line);
    ASSERT_EQ(split.error, "");
    // Stops the test on a wrong count, so the loop never reads past the words that were found.
    ASSERT_EQ(split.words.size(), c.texts.size());
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
        EXPECT_EQ(split.words[i].text, c.texts[i]) << "word " << i;
        EXPECT_EQ(split.words[i].quoted, c.quoted[i]) << "word " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SplitWords,
    ::testing::Values(
        WordCase{"empty", "", {}, {}}, WordCase{"blanks_only", " \t \r", {}, {}},
        WordCase{"bare_words", "store int coins 5", {"store", "int", "coins", "5"}, {false, false, false, false}},
        WordCase{"tabs_and_runs_of_blanks", "\tframes \t  10  ", {"frames", "10"}, {false, false}},
        WordCase{"json_string_keeps_blanks",
                 "expect-text A/B \"01:30 \"",
                 {"expect-text", "A/B", "01:30 "},
                 {false, false, true}},
        WordCase{"escapes",
                 R"(x "a\"b\\c\n\t\u00e9\ud83d\ude00")",
                 {"x", "a\"b\\c\n\t\xC3\xA9\xF0\x9F\x98\x80"},
                 {false, true}},
        WordCase{
            "empty_json_string", R"(store string k "")", {"store", "string", "k", ""}, {false, false, false, true}},
        WordCase{"whole_line_comment", "# nothing here", {}, {}},
        WordCase{"comment_after_words", "frames 3 # three frames", {"frames", "3"}, {false, false}},
        WordCase{"comment_right_after_a_word", "frames 3#three", {"frames", "3"}, {false, false}},
        WordCase{"comment_right_after_a_string", "expect-log \"done\"# note", {"expect-log", "done"}, {false, true}},
        WordCase{"hash_inside_a_json_string",
                 "expect-log \"# not a comment\" # but this is",
                 {"expect-log", "# not a comment"},
                 {false, true}},
        WordCase{"quoted_stretch_inside_a_bare_word",
                 R"(host reply {"a":"b c # d"} # end)",
                 {"host", "reply", R"({"a":"b c # d"})"},
                 {false, false, false}},
        WordCase{
            "text_glued_to_a_string_is_a_bare_word", R"(tap "a"b "c")", {"tap", R"("a"b)", "c"}, {false, false, true}},
        WordCase{"json_with_blanks_keeps_its_spelling_word_by_word",
                 R"(host reply {"a": "b c", "d": 1})",
                 {"host", "reply", R"({"a":)", R"("b c",)", R"("d":)", "1}"},
                 {false, false, false, false, false, false}},
        WordCase{"utf8_bare_word",
                 "expect-text T \xE4\xBD\xA0\xE5\xA5\xBD",
                 {"expect-text", "T", "\xE4\xBD\xA0\xE5\xA5\xBD"},
                 {false, false, false}}),
    [](const ::testing::TestParamInfo<WordCase>& info) { return std::string(info.param.name); });

struct BadLine {
    const char* name;
    std::string line;
    std::string error;
};

void PrintTo(const BadLine& c, std::ostream* os) { *os << c.name; }

class SplitWordsRefuses : public ::testing::TestWithParam<BadLine> {};

TEST_P(SplitWordsRefuses, SaysWhy) {
    const engine::SplitLine split = split_words(GetParam().line);
    EXPECT_NE(split.error.find(GetParam().error), std::string::npos) << split.error;
}

// In "abc\" the last quote is escaped and belongs to the string, so nothing closes it. A raw tab
// inside quotes is refused because JSON wants control characters written as escapes.
INSTANTIATE_TEST_SUITE_P(Lines, SplitWordsRefuses,
                         ::testing::Values(BadLine{"unclosed_string", "tap \"Canvas/Button", "not closed"},
                                           BadLine{"string_ending_in_an_escaped_quote", R"(tap "abc\")", "not closed"},
                                           BadLine{"unclosed_stretch_in_a_bare_word", R"(host reply {"a)",
                                                   "not closed"},
                                           BadLine{"bad_escape", R"(tap "a\qb")", "not a valid JSON string"},
                                           BadLine{"raw_control_character", "tap \"a\tb\"", "not a valid JSON string"}),
                         [](const ::testing::TestParamInfo<BadLine>& info) { return std::string(info.param.name); });

// What a script echoes must not act on the terminal that shows it.
TEST(EscapeControls, WritesEveryByteATerminalWouldActOnAsHex) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    // The C0 case passes its length, as the zero byte would otherwise end the text. Some literals
    // are split because a hex escape takes in every hex digit after it, so the 2 of "2J" would
    // join \x9b. C2 80 to C2 9F are the C1 controls and get escaped; C2 A0 is the first character
    // past them and stays. Bytes that form no valid UTF-8 are shown one by one.
    const Case cases[] = {
        {"plain text stays", "tap Canvas/Button \"a b\\\"", "tap Canvas/Button \"a b\\\""},
        {"retitle sequence", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"clear screen", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
        {"every C0 byte, tab and newline too", std::string("\x00\x01\t\n\r\x1f", 6), "\\x00\\x01\\x09\\x0a\\x0d\\x1f"},
        {"delete", "a\x7f", "a\\x7f"},
        {"C1 control as UTF-8",
         "a\xc2\x9b"
         "2Jb\xc2\x80\xc2\x9f",
         "a\\xc2\\x9b2Jb\\xc2\\x80\\xc2\\x9f"},
        {"lone C1 byte",
         "a\x9b"
         "2J",
         "a\\x9b2J"},
        {"letters past the C1 block stay", "\xc2\xa0\xc3\xa9t\xc3\xa9", "\xc2\xa0\xc3\xa9t\xc3\xa9"},
        {"Chinese and emoji stay", "\xe4\xbd\xa0\xe5\xa5\xbd \xf0\x9f\x98\x80",
         "\xe4\xbd\xa0\xe5\xa5\xbd \xf0\x9f\x98\x80"},
        {"overlong encoding", "\xc0\xafx", "\\xc0\\xafx"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"sequence cut short by the end", "ok\xe4\xbd", "ok\\xe4\\xbd"},
        {"sequence cut short by a control", "\xe4\x1b[2J", "\\xe4\\x1b[2J"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::escape_controls(c.text), c.shown) << c.name;
        // Holds because a backslash is left alone, so text that was already escaped can pass
        // through again without its escapes doubling.
        EXPECT_EQ(engine::escape_controls(c.shown), c.shown) << c.name << ": escaping twice changes nothing";
    }
}

TEST(ScriptLine, RawFromKeepsTheSpellingBetweenWords) {
    const std::string text = R"(host reply {"a": 1,  "b": "x"}   # trailing)";
    engine::ScriptLine line{"f", 1, text, split_words(text).words};
    // The two blanks inside the JSON stay; the comment and the blanks before it go.
    EXPECT_EQ(line.raw_from(2), R"({"a": 1,  "b": "x"})");
    EXPECT_EQ(line.raw_from(0), R"(host reply {"a": 1,  "b": "x"})");
    // The line has six words, so index 9 is past the end and gives an empty string.
    EXPECT_EQ(line.raw_from(9), "");
}

TEST(SplitWords, RecordsWhereEachWordStands) {
    const std::string text = "  tap \"a b\"  x";
    const engine::SplitLine split = split_words(text);
    ASSERT_EQ(split.words.size(), 3u);
    // begin and end are offsets into the original line, with end one past the last character. The
    // quoted word runs from 6 to 11 and takes in its quote marks, which its text does not have.
    EXPECT_EQ(text.substr(split.words[1].begin, split.words[1].end - split.words[1].begin), "\"a b\"");
    EXPECT_EQ(text.substr(split.words[2].begin, split.words[2].end - split.words[2].begin), "x");
}

}  // namespace
