#pragma once
// Contract checks on our own code. They stay on in every build we run (the optimised preset
// defines NDEBUG, which would compile `assert` out): a broken invariant stops the program at the
// place it was found, with a message, instead of corrupting what follows.
//
// Bad data from outside (scene files, stored values, script lines) and misuse that the engine
// can refuse (a scene switch asked for in the middle of a step) are not contract breaks: those
// are reported through the world's log and refused, and the program goes on.

#include <cstdio>
#include <cstdlib>

namespace engine::detail {
[[noreturn]] inline void check_failed(const char* condition, const char* message, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: contract broken: %s (%s)\n", file, line, message, condition);
    std::fflush(stderr);
    std::abort();
}
}  // namespace engine::detail

/// Stops the program with `message` when `condition` is false, in every build.
#define SORTIE_CHECK(condition, message)                                                  \
    do {                                                                                  \
        if (!(condition)) ::engine::detail::check_failed(#condition, message, __FILE__, __LINE__); \
    } while (false)
