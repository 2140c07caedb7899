#pragma once
// A scratch folder for one fuzz process, under the system's temporary folder and removed at exit.
// The inputs run one after another, so each clears what the one before left.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

inline const std::filesystem::path& scratch_dir() {
    // Never destroyed: the clean-up at exit runs after the destructors of function statics made
    // before it was registered, and still needs the path.
    static const std::filesystem::path* const dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "sortie-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return new std::filesystem::path(pattern);
    }();
    static const bool cleaned_at_exit = [] {
        return std::atexit([] {
                   std::error_code ec;
                   std::filesystem::remove_all(*dir, ec);
               }) == 0;
    }();
    (void)cleaned_at_exit;
    return *dir;
}

/// Removes everything inside `dir`, keeping the folder.
inline void clear(const std::filesystem::path& dir) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        std::filesystem::remove_all(entry.path(), ec);
}

}  // namespace fuzz
