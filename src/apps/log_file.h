#pragma once
// The window's log: the game's lines go to a file in the user's state folder rather than over the
// terminal that started the game, which sees them only when asked (--verbose). The headless
// commands keep writing to standard error, where their callers read them.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/log.h"

namespace app::log_file {

/// `$XDG_STATE_HOME/sortie/log.txt`, else `$HOME/.local/state/sortie/log.txt` (an unset, empty or
/// relative variable counts as absent); empty when neither gives a folder.
[[nodiscard]] std::filesystem::path path_from(const char* xdg_state_home, const char* home);
[[nodiscard]] std::filesystem::path default_path();

/// The file's previous run, and what a file that grows past its cap is moved to: "log.1.txt".
[[nodiscard]] std::filesystem::path previous_of(const std::filesystem::path& file);

/// A file that never grows past about `cap_bytes`: the run before this one, and a run that writes
/// past the cap, move to previous_of(file) (one such file is kept) and the file starts empty.
/// The folder is made when missing. A file that cannot be opened falls back to standard error,
/// with a line saying so, as the engine's file sink does; `on_file`, when given, says which of the
/// two it writes to, so that nobody is told to look for a file that was never written.
[[nodiscard]] std::unique_ptr<engine::LogSink> rotating_sink(const std::filesystem::path& file,
                                                             std::uintmax_t cap_bytes, bool* on_file = nullptr);
/// Every line to both.
[[nodiscard]] std::unique_ptr<engine::LogSink> both(std::unique_ptr<engine::LogSink> a,
                                                    std::unique_ptr<engine::LogSink> b);

/// The cap of the window's log file.
inline constexpr std::uintmax_t kCapBytes = 4 * 1024 * 1024;

}  // namespace app::log_file
