// `sortie [options] COMMAND`: see program.h.

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "apps/program.h"

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    std::error_code ec;
    // Names the running binary even when argv[0] is a bare name found through PATH.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Success clears ec, so an empty folder is passed on only when both attempts fail.
    if (ec && argc > 0) exe = std::filesystem::absolute(argv[0], ec);
    return app::run_program(words, ec ? std::filesystem::path() : exe.parent_path(), std::cout, std::cerr);
}
