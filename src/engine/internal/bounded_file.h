#pragma once
// Files that come from outside the program (scene files, templates, scenario scripts) are read
// through one door: a regular file only, and never more than a limit. A directory, a FIFO or a
// device (/dev/zero, a terminal) is refused with a reason instead of reading as empty, blocking
// for a writer, or reading until memory runs out.

#include <cstddef>
#include <string>

namespace engine {

/// The bytes of the regular file at `path`, at most `limit` of them. On failure returns false
/// and `why` says what is wrong without naming the file ("cannot be read", "is a directory, not
/// a regular file", "is larger than 1 MiB"); `text` is then empty. Never reads more than
/// `limit + 1` bytes, whatever the file claims its size is.
[[nodiscard]] bool read_bounded_file(const std::string& path, std::size_t limit, std::string& text, std::string& why);

/// A byte count for messages: "1 MiB" when it is a whole number of MiB, else "N bytes".
[[nodiscard]] std::string describe_size(std::size_t bytes);

}  // namespace engine
