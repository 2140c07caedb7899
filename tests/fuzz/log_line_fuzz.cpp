// Any bytes as a log line: what the log writes is valid UTF-8 with no byte a terminal acts on (C0,
// DEL, the C1 controls), at most the cap and its "… (N more bytes)" long, and a printable ASCII
// line that fits is kept byte for byte; escaping the result again for the script results changes
// nothing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/text.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "log_line_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t max = 1 + data[0] % 64;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string line = engine::log_line(text, max);

    if (!engine::valid_utf8(line)) broken("the line is not valid UTF-8");
    bool plain = text.size() <= max;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c == 0x7F) broken("a control byte is left");
        if (c == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xA0) {
            broken("a C1 control is left");
        }
    }
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        plain = plain && c >= 0x20 && c < 0x7F;
    }
    if (plain && line != text) broken("a plain line that fits was changed");
    // The longest escape is \xc2\x9b (8 bytes) past the cap, then the cut's note.
    if (line.size() > max + 8 + 40) broken("the line is longer than the cap allows");
    if (engine::escape_controls(line) != line) broken("escaping the line again changed it");
    return 0;
}
