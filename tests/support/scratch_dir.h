#pragma once
// A folder of its own under the system's temporary folder, removed with everything in it when the
// test is done: assets and sound files that a case writes for itself.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace sortie_test {

class ScratchDir {
public:
    /// `stem` names the folder ("sortie-audio" makes "/tmp/sortie-audio-XXXXXX").
    explicit ScratchDir(const std::string& stem) {
        std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        root_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }
    /// Writes `bytes` to `relative` below the folder, making the folders between; its path.
    std::filesystem::path write(const std::string& relative, const std::string& bytes) const {
        const auto path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

private:
    std::filesystem::path root_;
};

}  // namespace sortie_test
