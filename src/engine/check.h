#pragma once
// Contract checks that stay on in every build.
//
// Two tiers of errors, kept apart on purpose:
//
// - SORTIE_CHECK(condition, "message") guards an invariant of our own code: a caller that
//   broke the documented contract of an engine, platform or game function (a template index
//   outside its catalogue, a type registered twice, lo > hi). Such a break means the program is
//   already wrong, so the check writes "check failed: message [condition] at file:line" to
//   stderr and calls std::abort, in every build type. `assert` would not do: the `default`
//   preset is RelWithDebInfo, which defines NDEBUG and compiles asserts out.
//
// - A refusal answers misuse that the engine can turn down safely and that game code may well
//   commit while it runs (a scene built at once during a frame step, an object re-parented under
//   its own child). The engine writes one line to the world's log, changes nothing and returns
//   false (or the error text); the program goes on. Refusals never abort, so a release run and
//   the tests that pin them behave alike. Bad outside data (scene files, stored values, host
//   messages) is refused the same way, never checked.

namespace engine::detail {

/// Reports a failed SORTIE_CHECK on stderr and aborts. Never returns.
[[noreturn]] void check_failed(const char* condition, const char* message, const char* file, int line) noexcept;

}  // namespace engine::detail

/// Aborts with `message` (a string literal) when `condition` is false; on in every build type.
#define SORTIE_CHECK(condition, message)                                             \
    do {                                                                             \
        if (!(condition)) [[unlikely]]                                               \
            ::engine::detail::check_failed(#condition, message, __FILE__, __LINE__); \
    } while (false)
