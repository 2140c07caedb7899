#include "engine/log.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/text.h"

namespace engine {

namespace {

// A source that repeats itself (a host writing the same line without pause) costs the file and
// the terminal one line and a count, not one line each time.
class FoldingSink : public LogSink {
public:
    void write(std::string_view line) override {
        say_repeats();
        put(line);
        written_ = false;
    }
    void write_from(std::string_view source, std::string_view line) override {
        if (written_ && line == last_ && source == last_source_) {
            ++repeats_;
            return;
        }
        say_repeats();
        put(line);
        last_.assign(line);
        last_source_.assign(source);
        written_ = true;
    }

protected:
    virtual void put(std::string_view line) = 0;
    // Called by the destructor of each kind, while its put() still works.
    void say_repeats() {
        if (repeats_ == 0) return;
        put("\xe2\x80\xa6 repeated " + std::to_string(repeats_) + (repeats_ == 1 ? " time" : " times"));
        repeats_ = 0;
    }

private:
    std::string last_;
    std::string last_source_;
    bool written_ = false;  ///< the last line came from an outside source and may be repeated
    std::uint64_t repeats_ = 0;
};

class StderrSink final : public FoldingSink {
public:
    ~StderrSink() override { say_repeats(); }

private:
    void put(std::string_view line) override {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
};

class FileSink final : public FoldingSink {
public:
    explicit FileSink(std::ofstream out) : out_(std::move(out)) {}
    ~FileSink() override { say_repeats(); }

private:
    void put(std::string_view line) override {
        out_ << line << '\n';
        out_.flush();
    }
    std::ofstream out_;
};

class NullSink final : public LogSink {
public:
    void write(std::string_view) override {}
};

}  // namespace

Log::Log() : sink_(stderr_sink()) {}
Log::Log(std::unique_ptr<LogSink> sink) : sink_(std::move(sink)) {}

void Log::write(std::string_view line) { put(nullptr, line); }

void Log::write_from(std::string_view source, std::string_view line) { put(&source, line); }

void Log::put(const std::string_view* source, std::string_view line) {
    std::string safe = log_line(line, kMaxLineBytes);
    if (sink_) {
        if (source != nullptr) {
            sink_->write_from(*source, safe);
        } else {
            sink_->write(safe);
        }
    }
    if (recording_) lines_.push_back(std::move(safe));
}

void Log::set_sink(std::unique_ptr<LogSink> sink) { sink_ = std::move(sink); }

std::unique_ptr<LogSink> Log::stderr_sink() { return std::make_unique<StderrSink>(); }

std::unique_ptr<LogSink> Log::file_sink(const std::string& path) {
    std::ofstream out(path, std::ios::app);
    if (!out) {
        auto fallback = stderr_sink();
        fallback->write(log_line("log: cannot open " + path + ", writing to standard error", Log::kMaxLineBytes));
        return fallback;
    }
    return std::make_unique<FileSink>(std::move(out));
}

std::unique_ptr<LogSink> Log::null_sink() { return std::make_unique<NullSink>(); }

}  // namespace engine
