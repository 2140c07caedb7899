// `sortie [options] COMMAND`: see program.h.

#include <signal.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "apps/program.h"
#include "platform/android/external_host.h"

namespace {

// A signal that no command handles (Ctrl+C in a headless run) ends the program where it stands,
// and a host that leads a group of its own would not hear it: its group is ended first, then the
// signal does what it would have done. The window installs its own way out over this one.
extern "C" void end_hosts_then_stop(int signal) {
    android::end_host_groups_from_signal();
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
    raise(signal);
}

void end_hosts_on_stop_signals() {
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        sigaction(s, nullptr, &old);
        // A signal the caller chose to ignore (nohup, a background job) stays ignored.
        if (old.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = end_hosts_then_stop;
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    end_hosts_on_stop_signals();
    const std::vector<std::string> words(argv + 1, argv + argc);
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec && argc > 0) exe = std::filesystem::absolute(argv[0], ec);
    return app::run_program(words, ec ? std::filesystem::path() : exe.parent_path(), std::cout, std::cerr);
}
