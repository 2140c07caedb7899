#pragma once
// Small helpers for text that comes from outside (a host's messages, a file's bytes): whether it
// is UTF-8, and a form of it that is safe to put on one log line.

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

/// True when `text` is well-formed UTF-8: no stray continuation bytes, no overlong forms, no
/// surrogates, nothing above U+10FFFF.
[[nodiscard]] bool valid_utf8(std::string_view text);

/// `text` as one printable log line of at most about `max_bytes` bytes: valid UTF-8 is kept,
/// control characters and invalid bytes are written as \n, \t, \r or \xNN, and a text cut
/// short ends with "... (N bytes)".
[[nodiscard]] std::string log_excerpt(std::string_view text, std::size_t max_bytes = 256);

}  // namespace engine
