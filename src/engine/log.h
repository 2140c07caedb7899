#pragma once
// The engine log: one line per call, to a sink chosen by the program.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// Receives whole log lines; a line never contains the trailing newline.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(std::string_view line) = 0;
};

/// The log of one world. Writes go to the sink and, when recording is on, to memory too, so
/// tests and scripts can compare lines whole.
class Log {
public:
    /// A log that writes to standard error.
    Log();
    explicit Log(std::unique_ptr<LogSink> sink);

    /// Writes one line.
    void write(std::string_view line);

    /// Replaces the sink; the recorded lines are kept.
    void set_sink(std::unique_ptr<LogSink> sink);
    /// Keeps every line in memory from now on (off by default).
    void set_recording(bool on) { recording_ = on; }

    /// Lines recorded since recording was switched on, oldest first.
    [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }
    void clear_recorded() { lines_.clear(); }

    /// Sinks the apps and tests choose from.
    static std::unique_ptr<LogSink> stderr_sink();
    /// Appends to the file at `path`; falls back to standard error when it cannot be opened.
    static std::unique_ptr<LogSink> file_sink(const std::string& path);
    /// Drops every line (tests that record only).
    static std::unique_ptr<LogSink> null_sink();

private:
    std::unique_ptr<LogSink> sink_;
    bool recording_ = false;
    std::vector<std::string> lines_;
};

}  // namespace engine
