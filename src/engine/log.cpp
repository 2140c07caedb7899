/*
 * Writes each log line to a replaceable sink and, while recording is on, also to memory. The two
 * paths are independent, so lines are still recorded when the sink drops them.
 */
#include "engine/log.h"

#include <cstdio>
#include <fstream>

namespace engine {

namespace {

class StderrSink final : public LogSink {
public:
    void write(std::string_view line) override {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
};

class FileSink final : public LogSink {
public:
    explicit FileSink(std::ofstream out) : out_(std::move(out)) {}
    void write(std::string_view line) override {
        out_ << line << '\n';
        // Flushed per line, so lines already written are not lost in the stream's buffer if the
        // program aborts.
        out_.flush();
    }

private:
    std::ofstream out_;
};

class NullSink final : public LogSink {
public:
    void write(std::string_view) override {}
};

}  // namespace

Log::Log() : sink_(stderr_sink()) {}
Log::Log(std::unique_ptr<LogSink> sink) : sink_(std::move(sink)) {}

void Log::write(std::string_view line) {
    // A null sink is allowed and simply writes nothing.
    if (sink_) sink_->write(line);
    if (recording_) lines_.emplace_back(line);
}

void Log::set_sink(std::unique_ptr<LogSink> sink) { sink_ = std::move(sink); }

std::unique_ptr<LogSink> Log::stderr_sink() { return std::make_unique<StderrSink>(); }

std::unique_ptr<LogSink> Log::file_sink(const std::string& path) {
    std::ofstream out(path, std::ios::app);
    // The caller gets a working sink either way; the fallback's first line tells why the file
    // stays empty.
    if (!out) {
        auto fallback = stderr_sink();
        fallback->write("log: cannot open " + path + ", writing to standard error");
        return fallback;
    }
    return std::make_unique<FileSink>(std::move(out));
}

std::unique_ptr<LogSink> Log::null_sink() { return std::make_unique<NullSink>(); }

}  // namespace engine
