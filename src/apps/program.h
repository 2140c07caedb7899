#pragma once
// The `sortie` program behind main(): reads the words, picks the command and runs it. Kept out
// of main.cpp so that tests can run it whole.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "apps/options.h"

namespace app {

/// Runs `sortie WORDS...` (the words after the program's name). `exe_dir` is the folder of the
/// running program, where an installed copy finds its assets. Results go to `out`, messages
/// about the run to `err`; the game log goes to standard error or to --log PATH. Returns the
/// exit status.
int run_program(const std::vector<std::string>& words, const std::filesystem::path& exe_dir, std::ostream& out,
                std::ostream& err);

/// The assets folder: --assets when given, else the installed program's
/// `<exe_dir>/../share/sortie/assets` when it exists, else the source tree's.
[[nodiscard]] std::filesystem::path choose_assets(const Options& options, const std::filesystem::path& exe_dir);

/// Frames the headless demo runs (ten seconds of game time).
inline constexpr int kDemoFrames = 600;

}  // namespace app
