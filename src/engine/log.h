#pragma once
// The engine log: one line per call, to a sink chosen by the program.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// Receives whole log lines; a line never contains the trailing newline, nor any other control
/// character (the log escapes them before a sink sees the line).
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(std::string_view line) = 0;
    /// A line that carries what an outside `source` sent; a sink may fold a run of identical
    /// ones from the same source. Written as any other line unless the sink says otherwise.
    virtual void write_from(std::string_view source, std::string_view line) {
        (void)source;
        write(line);
    }
};

/// The log of one world. Writes go to the sink and, when recording is on, to memory too, so
/// tests and scripts can compare lines whole. Every line is made safe first (see log_line in
/// engine/text.h): a text from outside cannot start a line of its own, move a terminal's cursor
/// or make one line of a megabyte.
class Log {
public:
    /// A longer line is cut: the longest result message of the host, with a prefix, still fits.
    static constexpr std::size_t kMaxLineBytes = 80 * 1024;

    /// A log that writes to standard error.
    Log();
    explicit Log(std::unique_ptr<LogSink> sink);

    /// Writes one line.
    void write(std::string_view line);
    /// Writes one line that carries what an outside `source` sent (a host's result message): a
    /// source that repeats itself costs the terminal and the file one line and a count. The
    /// game's own lines (write) are never folded, so a marker line written four times in a row
    /// stays four lines. Recorded like any other line.
    void write_from(std::string_view source, std::string_view line);

    /// Replaces the sink; the recorded lines are kept.
    void set_sink(std::unique_ptr<LogSink> sink);
    /// Keeps every line in memory from now on (off by default).
    void set_recording(bool on) { recording_ = on; }

    /// Lines recorded since recording was switched on, oldest first.
    [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }
    void clear_recorded() { lines_.clear(); }

    /// Sinks the apps and tests choose from. The terminal and the file fold a run of identical
    /// lines from one outside source (write_from): the first is written, and the next other line
    /// (or the end) is preceded by "… repeated N times", N counting the lines left out.
    static std::unique_ptr<LogSink> stderr_sink();
    /// Appends to the file at `path`; falls back to standard error when it cannot be opened.
    static std::unique_ptr<LogSink> file_sink(const std::string& path);
    /// Drops every line (tests that record only).
    static std::unique_ptr<LogSink> null_sink();

private:
    // Both writes: made safe once, then to the sink (as from `source` when there is one) and the
    // record, which takes the line itself.
    void put(const std::string_view* source, std::string_view line);

    std::unique_ptr<LogSink> sink_;
    bool recording_ = false;
    std::vector<std::string> lines_;
};

}  // namespace engine
