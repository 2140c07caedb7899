#pragma once
// Small helpers for text that comes from outside (a host's messages, a file's bytes): whether it
// is UTF-8, and a form of it that is safe to put on one log line.

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

/// The length in bytes of the well-formed UTF-8 sequence that starts at byte `at` of `text` (1 to
/// 4), or 0 when none starts there (a stray continuation byte, an overlong form, a surrogate, a
/// sequence cut short, or `at` past the end).
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

/// True when `text` is well-formed UTF-8: no stray continuation bytes, no overlong forms, no
/// surrogates, nothing above U+10FFFF.
[[nodiscard]] bool valid_utf8(std::string_view text);

/// `text` as one printable log line of at most about `max_bytes` bytes: valid UTF-8 is kept,
/// control characters and invalid bytes are written as \n, \t, \r or \xNN, and a text cut
/// short ends with "... (N bytes)".
[[nodiscard]] std::string log_excerpt(std::string_view text, std::size_t max_bytes = 256);

}  // namespace engine
