#include "engine/internal/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace engine {

namespace {

// Closes the descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "is a directory";
    if (S_ISFIFO(mode)) return "is a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
    if (S_ISSOCK(mode)) return "is a socket";
    return "is no regular file";
}

}  // namespace

std::string describe_size(std::size_t bytes) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    if (bytes != 0 && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
    return std::to_string(bytes) + " bytes";
}

bool read_bounded_file(const std::string& path, std::size_t limit, std::string& text, std::string& why) {
    text.clear();
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come; the kind is
    // checked on the open descriptor, so the file cannot be swapped between the check and the read.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        why = "cannot be read";
        return false;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        why = "cannot be read";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        why = std::string(kind_of(info.st_mode)) + ", not a regular file";
        return false;
    }
    const std::string too_big = "is larger than " + describe_size(limit);
    if (info.st_size > 0 && static_cast<unsigned long long>(info.st_size) > limit) {
        why = too_big;
        return false;
    }
    // The size a file reports is only a hint (files under /proc report 0): the read itself stops
    // one byte past the limit, and the buffer grows only as bytes arrive.
    const std::size_t cap = limit + 1;
    std::string buffer;
    buffer.resize(std::min(cap, static_cast<std::size_t>(info.st_size) + 1));
    std::size_t have = 0;
    while (have < cap) {
        if (have == buffer.size()) buffer.resize(std::min(cap, std::max<std::size_t>(4096, buffer.size() * 2)));
        const ssize_t n = ::read(fd.get(), buffer.data() + have, buffer.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = "cannot be read";
            return false;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    if (have > limit) {
        why = too_big;
        return false;
    }
    buffer.resize(have);
    text = std::move(buffer);
    return true;
}

}  // namespace engine
