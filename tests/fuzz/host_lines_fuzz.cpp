// Bytes from an external host's standard output, cut into result lines in chunks of any size.
// Whatever the bytes and the chunks: a kept line is at most the limit and holds no line break,
// there is one line for each line break (and one for a last unfinished line), and the chunks
// change nothing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/android/external_host.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "host_lines_fuzz: %s\n", what);
    std::abort();
}

std::vector<android::LineSplitter::Line> cut(std::string_view bytes, std::size_t chunk, std::size_t max) {
    android::LineSplitter splitter(max);
    std::vector<android::LineSplitter::Line> out;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) splitter.feed(bytes.substr(at, chunk), out);
    splitter.finish(out);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t chunk = 1 + data[0] % 17;
    const std::size_t max = data[1] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    const auto whole = cut(bytes, bytes.size() + 1, max);
    const auto pieces = cut(bytes, chunk, max);
    if (whole.size() != pieces.size()) broken("the chunks changed the number of lines");
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (whole[i].text != pieces[i].text || whole[i].refused_bytes != pieces[i].refused_bytes) {
            broken("the chunks changed a line");
        }
        if (whole[i].text.size() > max) broken("a kept line is over the limit");
        if (whole[i].text.find('\n') != std::string_view::npos) broken("a kept line holds a line break");
        if (whole[i].refused() && whole[i].refused_bytes <= max) broken("a refused line is within the limit");
    }
    std::size_t breaks = 0;
    for (const char c : bytes) breaks += c == '\n' ? 1 : 0;
    const bool unfinished = !bytes.empty() && bytes.back() != '\n';
    if (whole.size() != breaks + (unfinished ? 1 : 0)) broken("not one line for each line break");
    return 0;
}
