#include "engine/text.h"

#include <algorithm>
#include <cstdint>
#include <utility>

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

namespace {

enum class BadBytes { hex, replace };

// The one escaper every outside text goes through on its way to a log line or a terminal: C0
// controls, DEL and the C1 controls (as their two UTF-8 bytes, U+0080..U+009F) become \xNN;
// a byte of no well-formed sequence becomes \xNN or U+FFFD. Stops once `out` holds `max_bytes`
// or more and returns how many bytes of `text` it used.
std::size_t escape_into(std::string& out, std::string_view text, BadBytes bad, std::size_t max_bytes) {
    std::size_t i = 0;
    while (i < text.size() && out.size() < max_bytes) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            append_hex(out, c);
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (const std::size_t n = sequence_length(text, i); n == 0) {
            if (bad == BadBytes::hex) {
                append_hex(out, c);
            } else {
                out += "\xef\xbf\xbd";
            }
            ++i;
        } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            append_hex(out, c);
            append_hex(out, static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return i;
}

std::string cut(std::string_view text, BadBytes bad, std::size_t max_bytes) {
    std::string out;
    out.reserve(std::min(text.size(), max_bytes) + 32);
    const std::size_t used = escape_into(out, text, bad, max_bytes);
    if (used < text.size()) out += "\xe2\x80\xa6 (" + std::to_string(text.size() - used) + " more bytes)";
    return out;
}

}  // namespace

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    escape_into(out, text, BadBytes::hex, std::string::npos);
    return out;
}

std::string log_excerpt(std::string_view text, std::size_t max_bytes) { return cut(text, BadBytes::hex, max_bytes); }

std::string log_line(std::string_view text, std::size_t max_bytes) {
    // Most lines need nothing done: they are passed on as they are.
    bool plain = text.size() <= max_bytes;
    for (std::size_t i = 0; plain && i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        plain = c >= 0x20 && c < 0x7F;
    }
    if (plain) return std::string(text);
    return cut(text, BadBytes::replace, max_bytes);
}

EscapingBuffer::int_type EscapingBuffer::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) put(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
}

std::streamsize EscapingBuffer::xsputn(const char* s, std::streamsize n) {
    for (std::streamsize i = 0; i < n; ++i) put(s[i]);
    return n;
}

int EscapingBuffer::sync() {
    if (!line_.empty()) target_ << escape_controls(std::exchange(line_, {}));
    target_.flush();
    return target_ ? 0 : -1;
}

void EscapingBuffer::put(char c) {
    if (c != '\n') {
        line_ += c;
        return;
    }
    target_ << escape_controls(line_) << '\n';
    line_.clear();
}

}  // namespace engine
