// The browser build's C library has no processes to start: a host command (--host-command) is
// refused there the way a system without the call would refuse it, and the page's JavaScript
// plays the host instead.

#include <spawn.h>

#include <cerrno>

extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                            char* const*, char* const*) {
    return ENOSYS;
}
