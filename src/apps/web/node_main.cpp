// `sortie` under Node: the native program's commands, on the host's files (NODERAWFS).

#include <iostream>
#include <string>
#include <vector>

#include "apps/program.h"

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    return app::run_program(words, {}, std::cout, std::cerr);
}
