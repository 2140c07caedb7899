#include "platform/android/external_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "engine/log.h"
#include "engine/text.h"
#include "engine/world.h"

extern char** environ;

namespace android {

namespace {

// A fixed set of characters, so the result does not depend on the locale, and a negative char is
// simply not blank.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Leaves -1 behind, so a second call on the same variable does nothing and later tests for >= 0
// see it as closed.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string errno_text(int error) { return std::strerror(error); }

std::string status_text(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) return "exit status " + std::to_string(info.si_status);
    if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) return "signal " + std::to_string(info.si_status);
    return "status " + std::to_string(info.si_status);
}

// Whether the child has ended, leaving it unreaped. Empty when it has not; else what ended it.
std::optional<std::string> exit_of(int pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
        if (errno != EINTR) return errno_text(errno);  // not ours to wait for any more
    }
    if (info.si_pid != pid) return std::nullopt;
    return status_text(info);
}

// Polls `done` every 2 ms for up to `seconds`; true once it holds.
template <class Done>
bool wait_until(double seconds, Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        ::usleep(2000);
    }
    return true;
}

// The groups of the hosts running in this process. A signal handler can reach nothing that
// belongs to a world, so each host notes its group here while it runs; a process runs one host
// per world and few worlds, and a host that finds no free slot is ended the ordinary way only.
std::array<std::atomic<pid_t>, 16> g_running_groups{};

void note_running_group(pid_t group) {
    for (auto& slot : g_running_groups) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, group)) return;
    }
}

void forget_running_group(pid_t group) {
    for (auto& slot : g_running_groups) {
        pid_t noted = group;
        if (slot.compare_exchange_strong(noted, 0)) return;
    }
}

// True while any process of the group is left (a zombie not yet reaped by its new parent too).
bool group_left(int pgid) { return ::kill(-pgid, 0) == 0 || errno == EPERM; }

}  // namespace

void end_host_groups_from_signal() noexcept {
    static_assert(std::atomic<pid_t>::is_always_lock_free, "a signal handler reads the table");
    bool any = false;
    for (auto& slot : g_running_groups) {
        if (const pid_t group = slot.load(); group > 0) {
            ::kill(-group, SIGTERM);
            any = true;
        }
    }
    if (!any) return;
    timespec grace{0, 100 * 1000 * 1000};
    while (::nanosleep(&grace, &grace) != 0 && errno == EINTR) {
    }
    for (auto& slot : g_running_groups) {
        if (const pid_t group = slot.load(); group > 0) ::kill(-group, SIGKILL);
    }
}

std::string refused_line_note(std::size_t bytes, const std::string& who) {
    return "android: a line of " + std::to_string(bytes) + " bytes from " + who +
           " is refused: a result message is at most " + std::to_string(kMaxMessageBytes) + " bytes";
}

std::string dropped_lines_note(std::uint64_t lines, const std::string& who) {
    return "android: " + std::to_string(lines) + " lines from " + who +
           " are dropped: it writes faster than the game reads (" + std::to_string(ExternalHost::kLinesPerFrame) +
           " lines a frame, " + std::to_string(ExternalHost::kInboxLines) + " waiting at most)";
}

// ---- Splitting a command line ----

CommandWords split_command(std::string_view line) {
    CommandWords out;
    std::string word;
    // Kept apart from word.empty() so that an empty pair of quotes still makes a word: a '' b
    // gives three words, the middle one empty.
    bool in_word = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (blank(c)) {
            if (in_word) out.words.push_back(std::move(word));
            word.clear();
            in_word = false;
            continue;
        }
        // Quotes do not end a word, so adjoining pieces run together: a"b c"'d' becomes the one
        // word ab cd.
        in_word = true;
        if (c == '\'') {
            const std::size_t close = line.find('\'', i + 1);
            if (close == std::string_view::npos) {
                // Words found before the error stay in the result, so a caller has to test error
                // before it uses words.
                out.error = "a ' quote is not closed";
                return out;
            }
            word.append(line.substr(i + 1, close - i - 1));
            i = close;
        } else if (c == '"') {
            std::size_t j = i + 1;
            for (; j < line.size() && line[j] != '"'; ++j) {
                // Steps over the backslash only before a quote or another backslash: "a\"b" gives
                // a"b, while "a\nb" keeps both the backslash and the n.
                if (line[j] == '\\' && j + 1 < line.size() && (line[j + 1] == '"' || line[j + 1] == '\\')) ++j;
                word += line[j];
            }
            if (j == line.size()) {
                out.error = "a \" quote is not closed";
                return out;
            }
            i = j;
        } else if (c == '\\') {
            if (i + 1 == line.size()) {
                out.error = "the line ends in a backslash";
                return out;
            }
            word += line[++i];
        } else {
            word += c;
        }
    }
    if (in_word) out.words.push_back(std::move(word));
    if (out.words.empty()) out.error = "the command line names no program";
    return out;
}

// ---- Cutting lines ----

void LineSplitter::feed(std::string_view bytes, std::vector<Line>& out) {
    while (!bytes.empty()) {
        const std::size_t nl = bytes.find('\n');
        const std::string_view part = bytes.substr(0, nl);
        // Counted even for a line that is being skipped, so that a refusal can report the full
        // length.
        partial_bytes_ += part.size();
        if (!overlong_) {
            // One byte over the limit is kept so that a "\r" before the "\n" can still go.
            if (partial_bytes_ > max_ + 1) {
                overlong_ = true;
                // The limit is tested before the append, so partial_ never holds more than max_ +
                // 1 bytes, however long the child goes on without a newline.
                partial_.clear();
                partial_.shrink_to_fit();
            } else {
                partial_.append(part);
            }
        }
        if (nl == std::string_view::npos) return;
        complete(out, true);
        bytes.remove_prefix(nl + 1);
    }
}

void LineSplitter::finish(std::vector<Line>& out) {
    // A stream that ends right after a newline has nothing pending and yields no extra empty line.
    if (partial_bytes_ > 0 || overlong_) complete(out, false);
}

void LineSplitter::complete(std::vector<Line>& out, bool at_break) {
    // With max_ at 4, "abcd\r\n" counts 5 bytes, loses the "\r" and is kept as 4; "abcde\n" also
    // counts 5 but stays at 5 and is refused. For an overlong line a "\r" remains in the count,
    // since its bytes were not kept.
    std::size_t length = partial_bytes_;
    if (at_break && !overlong_ && !partial_.empty() && partial_.back() == '\r') {
        partial_.pop_back();
        --length;
    }
    Line line;
    if (overlong_ || length > max_) {
        // The length is above max_ here and so at least 1, which leaves 0 free to mark a kept
        // line.
        line.refused_bytes = length;
    } else {
        line.text = std::move(partial_);
    }
    out.push_back(std::move(line));
    // A moved-from string has an unspecified value, so it is cleared before the next line is built
    // in it.
    partial_.clear();
    partial_bytes_ = 0;
    overlong_ = false;
}

// ---- ExternalHost ----

ExternalHost::ExternalHost(engine::World& world, std::string command_line)
    : HostApplication(world), command_line_(std::move(command_line)) {
    std::string error;
    if (!start(error)) {
        log().write("android: the host command " + engine::log_excerpt(command_line_) + " cannot be started: " + error +
                    "; commands go nowhere");
        // A failed start can leave descriptors open. stop() closes them and sets to_child_ to -1,
        // which on_command takes as the sign to send nothing.
        stop();
        return;
    }
    log().write("android: the host is the process " + engine::log_excerpt(command_line_) + " (pid " +
                std::to_string(pid_) + ")");
}

// The reader thread uses this object's members, so it must be joined before they go. After a
// failed start this is a second stop(), which finds nothing left to do.
ExternalHost::~ExternalHost() { stop(); }

std::string ExternalHost::describe() const { return "the host process " + engine::log_excerpt(command_line_); }

bool ExternalHost::start(std::string& error) {
    const CommandWords words = split_command(command_line_);
    if (!words.error.empty()) {
        error = words.error;
        return false;
    }
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int wake[2] = {-1, -1};
    // The child's input is a socket so that a write after the child has gone fails with EPIPE
    // (MSG_NOSIGNAL) instead of raising SIGPIPE in the game.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(wake, O_CLOEXEC) != 0) {
        error = errno_text(errno);
        for (int* fd : {&in[0], &in[1], &out[0], &out[1], &wake[0], &wake[1]}) close_fd(*fd);
        return false;
    }
    to_child_ = in[0];
    from_child_ = out[0];
    wake_read_ = wake[0];
    wake_write_ = wake[1];

    std::vector<char*> argv;
    std::vector<std::string> owned = words.words;
    for (std::string& w : owned) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, in[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // A group of its own, so that what the host starts ends with it at the game's end.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close_fd(in[1]);
    close_fd(out[1]);
    if (rc != 0) {
        error = errno_text(rc);
        return false;
    }
    pid_ = pid;
    note_running_group(pid_);
    (void)::fcntl(to_child_, F_SETFL, ::fcntl(to_child_, F_GETFL) | O_NONBLOCK);
    reader_ = std::thread([this] { read_loop(); });
    return true;
}

void ExternalHost::read_loop() {
    LineSplitter splitter;
    std::vector<LineSplitter::Line> lines;
    std::vector<char> buffer(64 * 1024);
    bool ended = false;
    int error = 0;
    while (!ended) {
        pollfd fds[2] = {{from_child_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (fds[1].revents != 0) return;  // asked to stop
        if (fds[0].revents == 0) continue;
        const ssize_t n = ::read(from_child_, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            error = errno;
            break;
        }
        if (n == 0) {
            splitter.finish(lines);
            ended = true;
        } else {
            splitter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), lines);
        }
        std::size_t kept = 0;
        {
            // Past a full backlog what comes is dropped. The lock is held for what fits only: a
            // flood must not keep the frame step waiting for it.
            const std::lock_guard lock(mutex_);
            if (stopping_) return;
            for (; kept < lines.size() && inbox_.size() < kInboxLines; ++kept) {
                const std::size_t bytes = lines[kept].text.size() + sizeof(LineSplitter::Line);
                if (inbox_bytes_ + bytes > kInboxBytes) break;
                inbox_bytes_ += bytes;
                inbox_.push_back(std::move(lines[kept]));
            }
            dropped_ += lines.size() - kept;
        }
        const bool full = kept < lines.size();
        lines.clear();
        // With the backlog full, reading on at the host's pace would only burn a core to drop
        // lines: the reader rests a moment (the host waits on its full pipe meanwhile).
        if (full) {
            pollfd wake{wake_read_, POLLIN, 0};
            if (::poll(&wake, 1, kFullRestMs) > 0) return;  // asked to stop
        }
    }
    const std::lock_guard lock(mutex_);
    ended_ = true;
    read_errno_ = error;
}

void ExternalHost::on_command(const std::string& message, std::optional<std::int32_t> command) {
    if (to_child_ < 0 || input_closed_) return;  // said once already, when it started or stopped reading
    if (message.find('\n') != std::string::npos || message.find('\r') != std::string::npos) {
        log().write("android: a command with a line break cannot go to " + describe() +
                    " as one line; dropped: " + engine::log_excerpt(message));
        return;
    }
    if (outbox_.size() + message.size() + 1 > kOutboxBytes) {
        log().write("android: " + describe() + " is not reading its input; dropped: " + engine::log_excerpt(message));
        return;
    }
    outbox_ += message;
    outbox_ += '\n';
    // Counted when queued, not when sent, so pending() holds from the request on. A dropped
    // command returned earlier and is not counted.
    if (command == kVideo || command == kVideoFail || command == kInterstitial) ++outstanding_;
    flush_outbox();
}

void ExternalHost::flush_outbox() {
    while (!outbox_.empty() && to_child_ >= 0 && !input_closed_) {
        const ssize_t n = ::send(to_child_, outbox_.data(), outbox_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            // send may take just a part: of 10 queued bytes it takes 4, say, and the loop offers
            // the other 6 again.
            outbox_.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) return;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;  // the rest goes next frame
        input_closed_ = true;
        log().write("android: " + describe() + " no longer reads its input (" + errno_text(errno) +
                    "); commands to it are dropped");
        outbox_.clear();
    }
}

void ExternalHost::check_child() {
    if (pid_ <= 0 || exited_) return;
    const std::optional<std::string> how = exit_of(pid_);
    if (!how) return;
    exited_ = true;
    outstanding_ = 0;
    log().write("android: " + describe() + " ended (" + *how + ")");
}

void ExternalHost::note_dropped(bool now) {
    std::uint64_t dropped = 0;
    {
        const std::lock_guard lock(mutex_);
        dropped = dropped_;
    }
    if (dropped == dropped_noted_) return;
    // The first drop is told at once, later ones once in a while, in one line each time.
    if (!now && dropped_noted_ != 0 && frames_ - dropped_note_frame_ < kDropNoteFrames) return;
    log().write(dropped_lines_note(dropped - dropped_noted_, describe()));
    dropped_noted_ = dropped;
    dropped_note_frame_ = frames_;
}

void ExternalHost::frame() {
    ++frames_;
    flush_outbox();
    std::deque<LineSplitter::Line>& lines = taken_;
    lines.clear();
    const auto now = std::chrono::steady_clock::now();
    line_allowance_ = std::min(
        kLineBurst, line_allowance_ + std::chrono::duration<double>(now - allowance_at_).count() * kLinesPerSecond);
    allowance_at_ = now;
    const auto allowed = std::min(kLinesPerFrame, static_cast<std::size_t>(line_allowance_));
    bool ended = false;
    int error = 0;
    {
        const std::lock_guard lock(mutex_);
        while (!inbox_.empty() && lines.size() < allowed) {
            inbox_bytes_ -= inbox_.front().text.size() + sizeof(LineSplitter::Line);
            lines.push_back(std::move(inbox_.front()));
            inbox_.pop_front();
        }
        ended = ended_ && inbox_.empty();
        error = read_errno_;
    }
    line_allowance_ -= static_cast<double>(lines.size());
    for (LineSplitter::Line& line : lines) {
        if (line.refused()) {
            log().write(refused_line_note(line.refused_bytes, describe()));
            continue;
        }
        if (line.text.empty()) continue;  // a blank line carries no message
        if (outstanding_ > 0) --outstanding_;
        (void)deliver(line.text);
    }
    note_dropped(false);
    if (ended && !output_ended_) {
        output_ended_ = true;
        outstanding_ = 0;  // nothing more can come
        if (error != 0) {
            log().write("android: reading " + describe() + " failed: " + errno_text(error));
        } else {
            log().write("host: " + describe() + " closed its output; requests will not be answered");
        }
    }
    check_child();
}

bool ExternalHost::pending() const {
    {
        const std::lock_guard lock(mutex_);
        if (!inbox_.empty()) return true;
        if (ended_) return false;
    }
    return outstanding_ > 0 && running();
}

void ExternalHost::end_group() {
    // The child is reaped: while anything of its group is left the group's id stays taken, so
    // the signals reach only what the host started.
    if (!group_left(pid_)) return;
    log().write("android: processes that " + describe() + " started are still there; they are terminated");
    ::kill(-pid_, SIGTERM);
    const auto gone = [this] { return !group_left(pid_); };
    if (wait_until(kTermSeconds, gone)) return;
    ::kill(-pid_, SIGKILL);
    // Their new parent reaps them; a moment is enough.
    (void)wait_until(kTermSeconds, gone);
}

void ExternalHost::stop() {
    // Its input closes first, so a well-behaved child ends by itself.
    if (to_child_ >= 0) {
        if (!input_closed_) flush_outbox();
        (void)::shutdown(to_child_, SHUT_WR);
    }
    if (reader_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        const char byte = 1;
        while (::write(wake_write_, &byte, 1) < 0 && errno == EINTR) {
        }
        reader_.join();
    }
    // With its output closed too, a child still writing gets EPIPE (or SIGPIPE) and ends.
    close_fd(from_child_);
    if (pid_ > 0 && !reaped_) {
        note_dropped(true);
        const auto ended = [this] { return exit_of(pid_).has_value(); };
        if (!wait_until(kEndSeconds, ended)) {
            log().write("android: " + describe() + " did not end when its input closed; it is terminated");
            ::kill(-pid_, SIGTERM);
            if (!wait_until(kTermSeconds, ended)) ::kill(-pid_, SIGKILL);
        }
        // Once the host is reaped its group's id may go to another process: a handler must not
        // signal it from here on.
        forget_running_group(pid_);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        end_group();
    }
    close_fd(to_child_);
    close_fd(wake_read_);
    close_fd(wake_write_);
}

}  // namespace android
