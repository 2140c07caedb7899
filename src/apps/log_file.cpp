#include "apps/log_file.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace app::log_file {

namespace {

bool usable(const char* folder) { return folder != nullptr && *folder == '/'; }

// Moves the file aside to its previous name, replacing the one there.
void rotate(const std::filesystem::path& file) {
    std::error_code ec;
    if (std::filesystem::exists(file, ec) && std::filesystem::file_size(file, ec) > 0 && !ec) {
        std::filesystem::rename(file, previous_of(file), ec);
    }
}

class RotatingSink final : public engine::LogSink {
public:
    RotatingSink(std::filesystem::path file, std::uintmax_t cap) : file_(std::move(file)), cap_(cap) { open(); }

    [[nodiscard]] bool on_file() const { return on_file_; }

    void write(std::string_view line) override {
        make_room(line.size());
        inner_->write(line);
    }
    void write_from(std::string_view source, std::string_view line) override {
        // A folded repeat costs the file nothing, but counting it keeps the cap a bound.
        make_room(line.size());
        inner_->write_from(source, line);
    }

private:
    void open() {
        std::error_code ec;
        std::filesystem::create_directories(file_.parent_path(), ec);
        // Asked the same way the engine's sink opens it, just before: its fallback says nothing
        // to its caller.
        on_file_ = static_cast<bool>(std::ofstream(file_, std::ios::app));
        inner_ = engine::Log::file_sink(file_.string());
        written_ = 0;
    }
    // A line that would take the file past its cap starts the next file; only a line longer
    // than the cap by itself makes a file larger.
    void make_room(std::size_t bytes) {
        if (written_ > 0 && written_ + bytes + 1 > cap_) {
            inner_.reset();  // closes the file before it moves
            rotate(file_);
            open();
        }
        written_ += bytes + 1;
    }

    std::filesystem::path file_;
    std::uintmax_t cap_;
    std::unique_ptr<engine::LogSink> inner_;
    std::uintmax_t written_ = 0;
    bool on_file_ = false;
};

class BothSinks final : public engine::LogSink {
public:
    BothSinks(std::unique_ptr<engine::LogSink> a, std::unique_ptr<engine::LogSink> b)
        : a_(std::move(a)), b_(std::move(b)) {}
    void write(std::string_view line) override {
        a_->write(line);
        b_->write(line);
    }
    void write_from(std::string_view source, std::string_view line) override {
        a_->write_from(source, line);
        b_->write_from(source, line);
    }

private:
    std::unique_ptr<engine::LogSink> a_, b_;
};

}  // namespace

std::filesystem::path path_from(const char* xdg_state_home, const char* home) {
    if (usable(xdg_state_home)) return std::filesystem::path(xdg_state_home) / "sortie" / "log.txt";
    if (usable(home)) return std::filesystem::path(home) / ".local" / "state" / "sortie" / "log.txt";
    return {};
}

std::filesystem::path default_path() { return path_from(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")); }

std::filesystem::path previous_of(const std::filesystem::path& file) {
    std::filesystem::path p = file;
    p.replace_extension();
    return p.string() + ".1" + file.extension().string();
}

std::unique_ptr<engine::LogSink> rotating_sink(const std::filesystem::path& file, std::uintmax_t cap_bytes, bool* on_file) {
    // The run before this one is kept whole beside the new file.
    rotate(file);
    auto sink = std::make_unique<RotatingSink>(file, cap_bytes);
    if (on_file != nullptr) *on_file = sink->on_file();
    return sink;
}

std::unique_ptr<engine::LogSink> both(std::unique_ptr<engine::LogSink> a, std::unique_ptr<engine::LogSink> b) {
    return std::make_unique<BothSinks>(std::move(a), std::move(b));
}

}  // namespace app::log_file
