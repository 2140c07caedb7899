// The scenario-script commands that play the host application's part: how the simulated host
// answers, result messages delivered as the host delivers them (to its listener, on the main
// thread, between frames), and checks of the command messages the host received.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>

#include "engine/script.h"
#include "engine/text.h"
#include "platform/android/host.h"

namespace android {

namespace {

using namespace engine::script_api;

/// The largest file `host reply-file` reads: well past the longest message the bridge takes, so
/// that a script can show an over-long one refused.
constexpr std::size_t kMaxReplyFile = 1024 * 1024;

// The JSON argument of a line: one word written as a JSON string is its decoded text (as for
// every word of a script); anything else is the line's own text from the first argument on.
std::string json_argument(const ScriptLine& line, Args a) {
    if (a.size() == 1 && a[0].quoted) return a[0].text;
    return std::string(line.raw_from(line.words.size() - a.size()));
}

SimulatedHost* simulated_or(HostApplication& host, CommandResult& fail) {
    SimulatedHost* sim = host.simulated();
    if (sim == nullptr) {
        fail = CommandResult::fail("the host is " + host.describe() + " (--host-command); its answers are its own");
    }
    return sim;
}

// The file's bytes as they are; "" in `error` on success.
std::string read_reply_file(const std::filesystem::path& path, std::string& error) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the check below turns it down.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return {};
    }
    std::string bytes;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = "cannot read " + path.string() + ": " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = path.string() + " is not a regular file";
    } else if (static_cast<std::uintmax_t>(st.st_size) > kMaxReplyFile) {
        error = path.string() + " holds " + std::to_string(st.st_size) + " bytes, more than " +
                std::to_string(kMaxReplyFile);
    } else {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got != bytes.size()) error = path.string() + " changed while it was read";
    }
    ::close(fd);
    return error.empty() ? bytes : std::string();
}

CommandResult deliver(ScriptRun& run, const std::string& message) {
    HostApplication& host = HostApplication::of(run.world());
    if (!host.has_listener()) {
        return CommandResult::fail("the host has no listener yet: the bridge sets one when it starts");
    }
    (void)host.deliver(message);
    return CommandResult::pass();
}

}  // namespace

void add_script_commands(engine::ScriptCommands& c) {
    c.add({"host video", "watched|skipped|silent", Kind::action, [](ScriptRun& run, Args a, const ScriptLine&) {
               const auto answer = parse_video_answer(a[0].text);
               if (!answer)
                   return CommandResult::fail("expected watched, skipped or silent, not " + engine::quote(a[0].text));
               CommandResult fail = CommandResult::pass();
               SimulatedHost* sim = simulated_or(HostApplication::of(run.world()), fail);
               if (sim == nullptr) return fail;
               sim->set_video_answer(*answer);
               return CommandResult::pass();
           }});
    c.add({"host interstitial", "closed|failed|silent", Kind::action, [](ScriptRun& run, Args a, const ScriptLine&) {
               const auto answer = parse_interstitial_answer(a[0].text);
               if (!answer)
                   return CommandResult::fail("expected closed, failed or silent, not " + engine::quote(a[0].text));
               CommandResult fail = CommandResult::pass();
               SimulatedHost* sim = simulated_or(HostApplication::of(run.world()), fail);
               if (sim == nullptr) return fail;
               sim->set_interstitial_answer(*answer);
               return CommandResult::pass();
           }});
    c.add({"host reply", "JSON...", Kind::action,
           [](ScriptRun& run, Args a, const ScriptLine& line) { return deliver(run, json_argument(line, a)); }});
    c.add({"host reply-file", "PATH", Kind::action, [](ScriptRun& run, Args a, const ScriptLine& line) {
               // A relative path starts at the script's own folder.
               std::filesystem::path path(a[0].text);
               if (path.is_relative()) path = std::filesystem::path(line.file).parent_path() / path;
               std::string error;
               const std::string bytes = read_reply_file(path, error);
               if (!error.empty()) return CommandResult::fail(error);
               return deliver(run, bytes);
           }});
    c.add({"expect-host-sent", "JSON...", Kind::check, [](ScriptRun& run, Args a, const ScriptLine& line) {
               const std::string expected = json_argument(line, a);
               const std::optional<std::string> sent = HostApplication::of(run.world()).take_received();
               if (!sent)
                   return CommandResult::fail("expected the host to have received " + expected + ", found nothing");
               if (*sent != expected) {
                   return CommandResult::fail("expected the host to have received " + expected + ", found " +
                                              engine::log_excerpt(*sent));
               }
               return CommandResult::pass();
           }});
    c.add({"expect-host-none", "", Kind::check, [](ScriptRun& run, Args, const ScriptLine&) {
               const HostApplication& host = HostApplication::of(run.world());
               if (host.received().empty()) return CommandResult::pass();
               return CommandResult::fail(
                   "expected no further command to the host, found " + engine::log_excerpt(host.received().front()) +
                   (host.received().size() > 1 ? " and " + std::to_string(host.received().size() - 1) + " more"
                                               : std::string()));
           }});
}

}  // namespace android
