// Outside text: which bytes are UTF-8, and the one-line form of any bytes for the log.

#include "engine/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ValidUtf8, AcceptsEveryScalarValueAndNothingElse) {
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ASCII \x7f", true},
        {"\xc2\x80", true},                  // U+0080, the first two-byte value
        {"\xdf\xbf", true},                  // U+07FF
        {"\xe0\xa0\x80", true},              // U+0800
        {"\xed\x9f\xbf", true},              // U+D7FF, just below the surrogates
        {"\xee\x80\x80", true},              // U+E000, just above them
        {"\xef\xbf\xbd", true},              // U+FFFD
        {"\xf0\x90\x80\x80", true},          // U+10000
        {"\xf4\x8f\xbf\xbf", true},          // U+10FFFF, the last
        {"\xe6\xb8\xb8\xe6\x88\x8f", true},  // two CJK characters
        {"\x80", false},                     // a continuation byte alone
        {"\xc0\x80", false},                 // an overlong NUL
        {"\xc1\xbf", false},                 // overlong
        {"\xe0\x9f\xbf", false},             // overlong three-byte form
        {"\xf0\x8f\xbf\xbf", false},         // overlong four-byte form
        {"\xed\xa0\x80", false},             // U+D800, a surrogate
        {"\xed\xbf\xbf", false},             // U+DFFF
        {"\xf4\x90\x80\x80", false},         // U+110000
        {"\xf5\x80\x80\x80", false},
        {"\xff", false},
        {"\xe6\xb8", false},  // cut short
        {"a\xc2", false},
        {"\xc2\x41", false},  // a lead byte followed by ASCII
    };
    for (const auto& c : cases) EXPECT_EQ(engine::valid_utf8(c.bytes), c.valid) << engine::log_excerpt(c.bytes);
}

TEST(LogExcerpt, KeepsOneReadableLineAndSaysWhenItIsCut) {
    const struct {
        std::string bytes;
        std::size_t max;
        std::string line;
    } cases[] = {
        {R"({"cmd":"8","flag":"1"})", 256, R"({"cmd":"8","flag":"1"})"},
        {"a\nb\rc\td\\e", 256, "a\\x0ab\\x0dc\\x09d\\e"},
        {std::string("nul\0bell\x07"
                     "del\x7f",
                     13),
         256, "nul\\x00bell\\x07del\\x7f"},
        {"\xe6\xb8\xb8 \xff\xc0\xaf", 256, "\xe6\xb8\xb8 \\xff\\xc0\\xaf"},
        {"abcdefghij", 4, "abcd\xe2\x80\xa6 (6 more bytes)"},
        {"\x1b[2Jabc", 4, "\\x1b\xe2\x80\xa6 (6 more bytes)"},
        {"abcd", 4, "abcd"},
        {"", 4, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::log_excerpt(c.bytes, c.max), c.line);
}

}  // namespace
