#pragma once
// Small helpers for text that comes from outside (a host's messages, a file's bytes): whether it
// is UTF-8, and a form of it that is safe to put on one log line.

#include <cstddef>
#include <ostream>
#include <streambuf>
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

/// `text` with every byte a terminal would act on written as \xNN: C0 controls (tab and newline
/// too: what is echoed is one line), DEL, the C1 controls U+0080..U+009F (as their two UTF-8
/// bytes, \xc2\x9b), and bytes of no well-formed UTF-8 sequence (a lone 0x9b is CSI to some
/// terminals). Other text, Chinese included, is kept as it is; backslashes are kept, so escaping
/// twice changes nothing.
[[nodiscard]] std::string escape_controls(std::string_view text);

/// `text` escaped as escape_controls does, cut once it reaches about `max_bytes` bytes; a cut
/// text ends with "… (N more bytes)".
[[nodiscard]] std::string log_excerpt(std::string_view text, std::size_t max_bytes = 256);

/// An outside text (an option, a path, a name) as a program message on the terminal shows it:
/// escaped as escape_controls does and cut as log_excerpt cuts, past 4 KiB.
[[nodiscard]] inline std::string shown(std::string_view text) { return log_excerpt(text, 4096); }

/// `text` as the log writes it: control characters escaped as escape_controls does, invalid
/// UTF-8 replaced by U+FFFD, cut past about `max_bytes` as log_excerpt cuts. A printable ASCII
/// line that fits is kept byte for byte.
[[nodiscard]] std::string log_line(std::string_view text, std::size_t max_bytes);

/// Passes whole lines on to `target` with escape_controls applied to each; a newline ends a
/// line, and a flush passes on what there is so far.
class EscapingBuffer final : public std::streambuf {
public:
    explicit EscapingBuffer(std::ostream& target) : target_(target) {}

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    void put(char c);
    std::ostream& target_;
    std::string line_;
};

/// An output stream over `target` whose lines go out escaped (EscapingBuffer); what is left
/// goes out when it ends.
class EscapingStream final : public std::ostream {
public:
    explicit EscapingStream(std::ostream& target) : std::ostream(nullptr), buffer_(target) { rdbuf(&buffer_); }
    ~EscapingStream() override { flush(); }
    EscapingStream(const EscapingStream&) = delete;
    EscapingStream& operator=(const EscapingStream&) = delete;

private:
    EscapingBuffer buffer_;
};

}  // namespace engine
