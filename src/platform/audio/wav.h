#pragma once
// The header of a WAV file: enough to know how long a clip plays without decoding it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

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

}  // namespace audio
