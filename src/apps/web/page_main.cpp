// The page's program: the game's files packed at /assets, the headless bot played in the page
// on the page's request (?demo in its address), its summary handed back to the page's script.

#include <emscripten/emscripten.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/program.h"

namespace {

std::string last_summary;

}  // namespace

// `sortie demo --level LEVEL --seed SEED` on the packed files; returns its exit status, and its
// summary line stays readable through sortie_summary until the next run.
extern "C" EMSCRIPTEN_KEEPALIVE int sortie_demo(const char* level, const char* seed) {
    std::ostringstream out;
    std::vector<std::string> words{"demo", "--assets", "/assets", "--level", level};
    if (seed != nullptr && seed[0] != '\0') {
        words.emplace_back("--seed");
        words.emplace_back(seed);
    }
    const int status = app::run_program(words, {}, out, std::cerr);
    last_summary = out.str();
    while (!last_summary.empty() && last_summary.back() == '\n') last_summary.pop_back();
    return status;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* sortie_summary() { return last_summary.c_str(); }

int main() { return 0; }
