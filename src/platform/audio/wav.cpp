#include "platform/audio/wav.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

namespace audio {

namespace {

std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

std::optional<ClipInfo> read_wav_header(const std::filesystem::path& file, std::string& error) {
    const std::string name = file.string();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = name + ": cannot be read";
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const auto file_size = static_cast<std::uint64_t>(in.tellg());
    in.seekg(0, std::ios::beg);

    std::array<unsigned char, 12> riff{};
    if (!in.read(reinterpret_cast<char*>(riff.data()), riff.size()) || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
        std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
        error = name + ": not a WAV file";
        return std::nullopt;
    }

    ClipInfo info;
    info.file = file;
    std::uint16_t block_align = 0;
    bool have_format = false;
    std::uint64_t at = riff.size();
    // Chunks may come in any order; the data chunk is only useful once the format is known.
    while (at + 8 <= file_size) {
        std::array<unsigned char, 8> head{};
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) break;
        const std::uint32_t size = le32(head.data() + 4);
        at += head.size();
        if (std::memcmp(head.data(), "fmt ", 4) == 0) {
            std::array<unsigned char, 16> fmt{};
            if (size < fmt.size() || !in.read(reinterpret_cast<char*>(fmt.data()), fmt.size())) {
                error = name + ": format chunk too short";
                return std::nullopt;
            }
            const std::uint16_t format = le16(fmt.data());
            info.channels = le16(fmt.data() + 2);
            info.sample_rate = le32(fmt.data() + 4);
            block_align = le16(fmt.data() + 12);
            info.bits = le16(fmt.data() + 14);
            if (format != kFormatPcm && format != kFormatFloat && format != kFormatExtensible) {
                error = name + ": unsupported sample format " + std::to_string(format);
                return std::nullopt;
            }
            if (info.channels == 0 || info.sample_rate == 0 || block_align == 0) {
                error = name + ": format chunk names no channels, rate or frame size";
                return std::nullopt;
            }
            have_format = true;
        } else if (std::memcmp(head.data(), "data", 4) == 0) {
            if (!have_format) {
                error = name + ": data chunk before the format chunk";
                return std::nullopt;
            }
            const std::uint64_t present = std::min<std::uint64_t>(size, file_size - at);
            info.length = static_cast<double>(present / block_align) / static_cast<double>(info.sample_rate);
            return info;
        }
        // Chunks are padded to an even size.
        at += static_cast<std::uint64_t>(size) + (size & 1U);
    }
    error = name + (have_format ? ": no data chunk" : ": no format chunk");
    return std::nullopt;
}

}  // namespace audio
