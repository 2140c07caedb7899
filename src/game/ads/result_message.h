#pragma once
// Reading a result message from the host: a JSON object whose members are all strings, as the
// host sends it. Anything else is outside input the bridge refuses, with the reason for its one
// log line; nothing here throws.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace game {

/// The longest result message the bridge reads, in bytes.
inline constexpr std::size_t kMaxResultMessageBytes = 64 * 1024;

struct ResultMessage {
    enum class Kind {
        members,  ///< an object of strings: `members` holds them
        null,     ///< the JSON null literal, or no value at all (blanks only)
        refused,  ///< anything else: `why` says what is wrong, in a few words
    };
    Kind kind = Kind::refused;
    std::map<std::string, std::string, std::less<>> members;
    std::string why;
};

/// Reads `text`: at most kMaxResultMessageBytes of valid UTF-8 without NUL bytes, holding one JSON
/// object whose members are strings, each name once; blanks around it are allowed.
[[nodiscard]] ResultMessage read_result_message(std::string_view text);

/// How a "cmd" member reads as a command number.
struct CommandNumber {
    std::optional<std::int32_t> value;
    std::string why;  ///< when there is no value
};
/// Decimal text: an optional "-" and one or more digits 0-9, nothing else, in the 32-bit range.
[[nodiscard]] CommandNumber parse_command_number(std::string_view text);

}  // namespace game
