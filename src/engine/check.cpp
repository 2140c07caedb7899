#include "engine/check.h"

#include <cstdio>
#include <cstdlib>

namespace engine::detail {

void check_failed(const char* condition, const char* message, const char* file, int line) noexcept {
    // stdio, not the world's log: a broken invariant may have no world to write to, and the line
    // must be out before the abort.
    std::fprintf(stderr, "check failed: %s [%s] at %s:%d\n", message, condition, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace engine::detail
