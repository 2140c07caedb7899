/*
 * Decodes UTF-8 by hand, one sequence at a time, keeping no state between calls. A single decoder
 * decides what is well formed. The validity test steps through a text by the lengths it returns,
 * and the log form uses them to choose between copying bytes and escaping them.
 */
#include "engine/text.h"

#include <cstdint>

namespace engine {

namespace {

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0 when none does.
std::size_t sequence_length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t n = 0;
    std::uint32_t min = 0;
    std::uint32_t code = 0;
    // `min` is the smallest code point that needs this length. It exposes overlong forms after
    // decoding: E0 80 80 gives 0, below 0x800.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        min = 0x80;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        min = 0x800;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        min = 0x10000;
        code = lead & 0x07u;
    } else {
        return 0;  // a continuation byte, an overlong two-byte lead (C0, C1) or F5..FF
    }
    // Must come before the loop, which reads the following bytes unchecked. The subtraction cannot
    // wrap, since callers pass `at` below the size.
    if (text.size() - at < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        const unsigned char c = byte(at + i);
        if ((c & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (c & 0x3Fu);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

void append_hex(std::string& out, unsigned char c) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 0x0F];
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
    return at < text.size() ? sequence_length(text, at) : 0;
}

bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sequence_length(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string log_excerpt(std::string_view text, std::size_t max_bytes) {
    std::string out;
    std::size_t i = 0;
    // The limit is tested before each piece, so a sequence or escape is never split, and the
    // output may pass `max_bytes` by up to three bytes before the suffix.
    while (i < text.size() && out.size() < max_bytes) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            append_hex(out, c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const std::size_t n = sequence_length(text, i); n > 0) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        } else {
            // Only this byte is escaped and decoding resumes at the next, so E2 41 becomes \xe2A.
            append_hex(out, c);
        }
        ++i;
    }
    if (i < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace engine
