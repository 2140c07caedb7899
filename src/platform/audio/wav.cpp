/*
 * Reads WAV files in two depths: the header alone, for a clip's format and length, or all samples
 * as floats. Both go through read_layout, which walks the chunks until it reaches the data and
 * returns where the samples lie. Decoding then picks a reader function for the sample format,
 * loads the data in one piece and converts it frame by frame. Failures come back as nullopt with a
 * message in `error` that begins with the file's name.
 */
#include "platform/audio/wav.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace audio {

namespace {

// Builds the value from bytes, lowest first, so the result does not depend on the machine's byte
// order: 44 AC 00 00 in hex is 44100. The casts come before the shifts because a top byte of 128
// or more would not fit a signed int.
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

namespace {

// Where a clip's samples are and how they are written, as the header says.
struct Layout {
    ClipInfo info;
    std::uint16_t format = 0;  ///< PCM or float, an extensible file's sub-format resolved
    // Bytes from one frame to the next, all channels together; never 0 in a layout that
    // read_layout returns.
    std::uint16_t block_align = 0;
    std::uint64_t data_at = 0;     ///< byte offset of the samples
    std::uint64_t data_bytes = 0;  ///< present in the file, whole frames only
};

// Walks the chunks by their stated sizes, with `at` as the only record of the place in the file,
// and returns at the first data chunk. The format chunk must have come before it, since the frame
// size is needed to count frames. Sample widths are not judged here; that is left to
// sample_reader.
std::optional<Layout> read_layout(std::ifstream& in, const std::filesystem::path& file, std::string& error) {
    const std::string name = file.string();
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

    Layout layout;
    ClipInfo& info = layout.info;
    info.file = file;
    bool have_format = false;
    std::uint64_t at = riff.size();
    // Chunks may come in any order; the data chunk is only useful once the format is known.
    while (at + 8 <= file_size) {
        std::array<unsigned char, 8> head{};
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) break;
        const std::uint32_t size = le32(head.data() + 4);
        // From here `at` is the start of the chunk's body, and the loop condition ensures it is
        // not past the end of the file.
        at += head.size();
        if (std::memcmp(head.data(), "fmt ", 4) == 0) {
            std::array<unsigned char, 40> fmt{};
            // Longer format chunks are read only this far; the next turn seeks by the stated size,
            // so the unread rest is skipped.
            const std::size_t wanted = std::min<std::size_t>(size, fmt.size());
            if (size < 16 || !in.read(reinterpret_cast<char*>(fmt.data()), static_cast<std::streamsize>(wanted))) {
                error = name + ": format chunk too short";
                return std::nullopt;
            }
            std::uint16_t format = le16(fmt.data());
            info.channels = le16(fmt.data() + 2);
            info.sample_rate = le32(fmt.data() + 4);
            layout.block_align = le16(fmt.data() + 12);
            info.bits = le16(fmt.data() + 14);
            if (format != kFormatPcm && format != kFormatFloat && format != kFormatExtensible) {
                error = name + ": unsupported sample format " + std::to_string(format);
                return std::nullopt;
            }
            // An extensible file names its real format in the first two bytes of its sub-format.
            if (format == kFormatExtensible) format = wanted >= 26 ? le16(fmt.data() + 24) : 0;
            // An extensible chunk too short to hold a sub-format leaves 0 here. Its header still
            // gives a length, but sample_reader refuses the format.
            layout.format = format;
            // The rate and the frame size are divisors further down, so zeros must be turned away
            // here.
            if (info.channels == 0 || info.sample_rate == 0 || layout.block_align == 0) {
                error = name + ": format chunk names no channels, rate or frame size";
                return std::nullopt;
            }
            have_format = true;
        } else if (std::memcmp(head.data(), "data", 4) == 0) {
            if (!have_format) {
                error = name + ": data chunk before the format chunk";
                return std::nullopt;
            }
            // The stated size may exceed what a cut-off file holds, so the smaller of the two
            // counts. With 402 bytes present and frames of 4, data_bytes becomes 400, which is 100
            // frames.
            const std::uint64_t present = std::min<std::uint64_t>(size, file_size - at);
            layout.data_at = at;
            layout.data_bytes = present / layout.block_align * layout.block_align;
            // Whole frames over the rate: 88200 frames at 44100 Hz last 2 seconds.
            info.length = static_cast<double>(present / layout.block_align) / static_cast<double>(info.sample_rate);
            return layout;
        }
        // Chunks are padded to an even size.
        at += static_cast<std::uint64_t>(size) + (size & 1U);
    }
    error = name + (have_format ? ": no data chunk" : ": no format chunk");
    return std::nullopt;
}

// One sample as -1..1 from its bytes; false for a sample layout this reader does not decode.
bool sample_reader(std::uint16_t format, std::uint16_t bits, float (*&read)(const unsigned char*)) {
    // Integer samples are divided by the size of their most negative value, so that one becomes
    // -1; a 16-bit 16384 becomes 0.5.
    if (format == kFormatPcm) {
        switch (bits) {
            case 8:  // unsigned, centred on 128
                read = [](const unsigned char* p) { return (static_cast<float>(p[0]) - 128.0f) / 128.0f; };
                return true;
            case 16:
                read = [](const unsigned char* p) {
                    return static_cast<float>(static_cast<std::int16_t>(le16(p))) / 32768.0f;
                };
                return true;
            case 24:
                read = [](const unsigned char* p) {
                    // The three bytes go into the top of a 32-bit value, which puts their sign bit
                    // in the right place and lets the 32-bit divisor serve. Bytes 00 00 40 in hex
                    // give 0x40000000, which is 0.5.
                    const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                                             static_cast<std::uint32_t>(p[1]) << 16 |
                                                             static_cast<std::uint32_t>(p[2]) << 24);
                    return static_cast<float>(v) / 2147483648.0f;
                };
                return true;
            case 32:
                read = [](const unsigned char* p) {
                    return static_cast<float>(static_cast<std::int32_t>(le32(p))) / 2147483648.0f;
                };
                return true;
            default:
                return false;
        }
    }
    if (format == kFormatFloat) {
        if (bits == 32) {
            read = [](const unsigned char* p) {
                const std::uint32_t u = le32(p);
                float f = 0;
                // Copying the bits reinterprets them as a float without breaking the aliasing
                // rules.
                std::memcpy(&f, &u, sizeof f);
                return f;
            };
            return true;
        }
        if (bits == 64) {
            read = [](const unsigned char* p) {
                // The low half comes first in the file, and the high half is widened before it is
                // shifted.
                const std::uint64_t u = static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4))
                                                                                  << 32;
                double d = 0;
                std::memcpy(&d, &u, sizeof d);
                return static_cast<float>(d);
            };
            return true;
        }
    }
    return false;
}

}  // namespace

// Succeeds for some files that read_wav_samples refuses, because neither the sample width nor the
// amount of data is checked here.
std::optional<ClipInfo> read_wav_header(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    std::optional<Layout> layout = read_layout(in, file, error);
    if (!layout) return std::nullopt;
    return layout->info;
}

std::optional<ClipSamples> read_wav_samples(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    const std::optional<Layout> layout = read_layout(in, file, error);
    if (!layout) return std::nullopt;
    const std::string name = file.string();
    float (*read)(const unsigned char*) = nullptr;
    const std::uint16_t bits = layout->info.bits;
    if (!sample_reader(layout->format, bits, read)) {
        error = name + ": cannot decode " + std::to_string(bits) + "-bit samples of format " +
                std::to_string(layout->format);
        return std::nullopt;
    }
    // Exact, because sample_reader accepts only widths that are multiples of 8.
    const std::size_t bytes_per_sample = bits / 8;
    const std::uint16_t channels = layout->info.channels;
    // Keeps the reads below inside their frame. A frame wider than its samples is accepted, and
    // the extra bytes are skipped.
    if (static_cast<std::size_t>(layout->block_align) < bytes_per_sample * channels) {
        error = name + ": a frame of " + std::to_string(layout->block_align) + " bytes cannot hold " +
                std::to_string(channels) + " samples of " + std::to_string(bits) + " bits";
        return std::nullopt;
    }
    // Checked before the buffer is allocated, so a huge file costs no memory.
    if (layout->data_bytes > kMaxSampleBytes) {
        error = name + ": more than " + std::to_string(kMaxSampleBytes >> 20) + " MiB of samples";
        return std::nullopt;
    }
    std::vector<unsigned char> data(static_cast<std::size_t>(layout->data_bytes));
    in.seekg(static_cast<std::streamoff>(layout->data_at));
    // An empty data chunk passes, since reading zero bytes succeeds; the clip then has no frames.
    if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()))) {
        error = name + ": the samples cannot be read";
        return std::nullopt;
    }
    ClipSamples out;
    out.sample_rate = layout->info.sample_rate;
    out.channels = channels;
    const std::size_t frames = data.size() / layout->block_align;
    out.samples.resize(frames * channels);
    for (std::size_t f = 0; f < frames; ++f) {
        // Input advances by the file's frame size and output by the channel count, so padding
        // drops out. In 16-bit stereo with 4-byte frames, channel 1 of frame 3 is read at byte 14
        // and stored at index 7.
        const unsigned char* frame = data.data() + f * layout->block_align;
        for (std::size_t c = 0; c < channels; ++c) {
            const float v = read(frame + c * bytes_per_sample);
            // A float file may hold anything; what is not a sound is silence.
            out.samples[f * channels + c] = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        }
    }
    return out;
}

}  // namespace audio
