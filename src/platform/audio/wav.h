#pragma once
// WAV files: the header, enough to know how long a clip plays without decoding it, and the
// samples themselves for an output that plays them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace audio {

/// What the manager knows of a clip file.
struct ClipInfo {
    std::filesystem::path file;
    double length = 0;              ///< seconds of sound in the data chunk
    std::uint32_t sample_rate = 0;  ///< frames per second
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;  ///< per sample
};

/// Reads the RIFF/WAVE header of `file`: the format chunk and the size of the data chunk (PCM,
/// float or extensible). A data chunk that claims more bytes than the file holds counts only the
/// bytes present. Returns nullopt with `error` set to one line naming the file when the file
/// cannot be read or is not a WAV file this manager can play.
[[nodiscard]] std::optional<ClipInfo> read_wav_header(const std::filesystem::path& file, std::string& error);

/// A clip's sound, decoded.
struct ClipSamples {
    std::uint32_t sample_rate = 0;  ///< frames per second
    std::uint16_t channels = 0;
    std::vector<float> samples;  ///< -1..1, interleaved: frame after frame, each `channels` long
    [[nodiscard]] std::size_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

/// More sample bytes than this are refused rather than held in memory: minutes of CD sound.
inline constexpr std::uint64_t kMaxSampleBytes = 64ULL << 20;

/// Reads and decodes the samples of `file`: 8-, 16-, 24- and 32-bit PCM, 32- and 64-bit float,
/// plain or extensible. Nullopt with `error` set to one line naming the file when the header is
/// refused (as read_wav_header refuses it), the samples are of another kind, or the data is
/// larger than kMaxSampleBytes. A float sample that is not a number is read as silence, and
/// every sample is kept within -1..1.
[[nodiscard]] std::optional<ClipSamples> read_wav_samples(const std::filesystem::path& file, std::string& error);

}  // namespace audio
