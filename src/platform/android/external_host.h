#pragma once
// The external host: a child process that plays the host application. The command line is the
// user's own (`--host-command`), split into words here and started without a shell. Each command
// message goes to the child's standard input as one line; its standard output is read on a
// reader thread, one result message a line, and handed to the main thread through a queue that
// the host's frame step drains, kLinesPerFrame lines a frame at most, so a host that writes
// without pause costs a frame a small fixed share of its time. Lines past the backlog are dropped
// and counted. A line longer than kMaxMessageBytes is refused with a log line. A child that dies,
// or closes its output, is logged once. The child leads a process group of its own; at the end
// its input is closed, and whatever of the group is still there is terminated and the child
// reaped.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/android/host.h"

namespace android {

/// The words of a command line, split the way a shell splits plain words and quotes, with no
/// expansion of any kind: blanks separate words; '...' keeps what it holds as written; "..."
/// keeps blanks, a backslash there escaping only " and \; a backslash outside quotes keeps the
/// next character as it is. `error` is set for an unclosed quote or a line with no word.
struct CommandWords {
    std::vector<std::string> words;
    std::string error;
};
[[nodiscard]] CommandWords split_command(std::string_view line);

/// Cuts a byte stream into lines. A line is what comes before "\n", with one "\r" before the
/// "\n" removed, or what is left at the end of the stream; a line longer than `max_bytes` is not
/// kept but reported by its length.
class LineSplitter {
public:
    struct Line {
        std::string text;
        std::size_t refused_bytes = 0;  ///< for a refused line: its length; 0 for a kept one
        [[nodiscard]] bool refused() const { return refused_bytes != 0; }
    };

    explicit LineSplitter(std::size_t max_bytes = kMaxMessageBytes) : max_(max_bytes) {}
    /// Adds bytes; every line they complete goes to `out`.
    void feed(std::string_view bytes, std::vector<Line>& out);
    /// The end of the stream: a last line without its "\n" goes to `out` too.
    void finish(std::vector<Line>& out);

private:
    void complete(std::vector<Line>& out, bool at_break);
    std::size_t max_;
    std::string partial_;
    std::size_t partial_bytes_ = 0;  ///< bytes of the current line so far, kept or not
    bool overlong_ = false;          ///< the current line passed max_ and is being skipped
};

/// The log's words for a result line refused for its length, and for lines dropped past a full
/// backlog, from the host `who` (its describe()): the same for every host that reads lines.
[[nodiscard]] std::string refused_line_note(std::size_t bytes, const std::string& who);
[[nodiscard]] std::string dropped_lines_note(std::uint64_t lines, const std::string& who);

/// Ends the process group of every host this process still runs: SIGTERM, a tenth of a second,
/// then SIGKILL. Safe to call from a signal handler, so that a game stopped by a signal it does
/// not handle (Ctrl+C in a headless run) does not leave what its hosts started behind; hosts that
/// end the ordinary way do not need it.
void end_host_groups_from_signal() noexcept;

class ExternalHost final : public HostApplication {
public:
    /// The frame step hands on at most this many lines a frame, and no more than
    /// kLinesPerSecond of real time allows (kLineBurst at once at most): frames that run faster
    /// than the game's own rate (a script, a test) are not each given a share of a flood. The
    /// rest wait for later frames. A host answers one request at a time, so this is far more than
    /// one that behaves needs.
    static constexpr std::size_t kLinesPerFrame = 8;
    static constexpr double kLinesPerSecond = 600;
    static constexpr double kLineBurst = 64;
    /// At most this many lines, and bytes of them, wait for the main thread; lines past either
    /// are dropped, counted, and the count logged now and then (kDropNoteFrames).
    static constexpr std::size_t kInboxLines = 1024;
    static constexpr std::size_t kInboxBytes = 4 * 1024 * 1024;
    static constexpr std::uint64_t kDropNoteFrames = 300;
    /// How long the reader rests, in milliseconds, when the backlog is full.
    static constexpr int kFullRestMs = 10;
    /// At the end, how long the child has to end once its input is closed, and how long the
    /// group has after SIGTERM before SIGKILL, in seconds.
    static constexpr double kEndSeconds = 2.0;
    static constexpr double kTermSeconds = 1.0;
    /// At most this many bytes of commands wait for the child to read them; a command that
    /// does not fit is dropped with a log line.
    static constexpr std::size_t kOutboxBytes = 1024 * 1024;

    /// Starts the child for `command_line`; a command that cannot be split or started is logged
    /// and leaves a host that records commands and answers nothing.
    ExternalHost(engine::World& world, std::string command_line);
    ~ExternalHost() override;

    void frame() override;
    /// A result line waits for the main thread, or an answer to a video or interstitial request
    /// is outstanding while the child can still send it.
    [[nodiscard]] bool pending() const override;
    [[nodiscard]] std::string describe() const override;

    /// True while the child runs as far as this host knows (started, not seen to end).
    [[nodiscard]] bool running() const { return pid_ > 0 && !exited_; }
    /// The child's process id; -1 when it could not be started.
    [[nodiscard]] int pid() const { return pid_; }
    /// Requests answered by no result yet (video and interstitial requests count).
    [[nodiscard]] int outstanding() const { return outstanding_; }

private:
    void on_command(const std::string& message, std::optional<std::int32_t> command) override;
    bool start(std::string& error);
    void read_loop();
    void flush_outbox();
    /// Notes the child's end if it has ended; logs it once. The child is not reaped before the
    /// end, so its process id, and with it the group's, cannot go to another process meanwhile.
    void check_child();
    void note_dropped(bool now);
    void stop();
    /// Ends the rest of the child's group once the child itself is reaped.
    void end_group();

    std::string command_line_;
    int pid_ = -1;
    bool exited_ = false;  ///< the child has ended (not reaped until the end)
    bool reaped_ = false;
    int to_child_ = -1;                     ///< our end of the child's standard input (a socket)
    int from_child_ = -1;                   ///< our end of the child's standard output (a pipe)
    int wake_read_ = -1, wake_write_ = -1;  ///< wakes the reader thread to stop
    std::string outbox_;
    bool input_closed_ = false;  ///< the child no longer reads its input
    bool output_ended_ = false;  ///< the main thread has seen the end of the child's output
    int outstanding_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t dropped_noted_ = 0;  ///< dropped lines the log has been told of
    std::uint64_t dropped_note_frame_ = 0;
    std::deque<LineSplitter::Line> taken_;  ///< reused each frame
    double line_allowance_ = kLineBurst;    ///< lines real time allows now
    std::chrono::steady_clock::time_point allowance_at_ = std::chrono::steady_clock::now();

    // Shared with the reader thread; everything below is under mutex_.
    mutable std::mutex mutex_;
    std::deque<LineSplitter::Line> inbox_;
    std::size_t inbox_bytes_ = 0;
    std::uint64_t dropped_ = 0;
    bool ended_ = false;  ///< the reader reached the end of the output (or a read error)
    int read_errno_ = 0;
    bool stopping_ = false;
    std::thread reader_;
};

}  // namespace android
