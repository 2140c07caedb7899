// A sound file, as any bytes: reading its header and decoding its samples never crashes or
// throws; a refusal says why in one line; decoded samples stay within -1..1, come in whole frames
// of the header's channel count and at its rate.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/fuzz_dir.h"
#include "platform/audio/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = fuzz::scratch_dir() / "clip.wav";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string header_error;
    const auto header = audio::read_wav_header(file, header_error);
    std::string error;
    const auto clip = audio::read_wav_samples(file, error);
    if (!header) {
        if (header_error.empty() || header_error.find('\n') != std::string::npos) std::abort();
        if (clip) std::abort();  // what the header refuses, decoding refuses too
        return 0;
    }
    if (!clip) {
        if (error.empty() || error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    if (clip->channels == 0 || clip->samples.size() % clip->channels != 0) std::abort();
    if (clip->channels != header->channels || clip->sample_rate != header->sample_rate) std::abort();
    for (const float s : clip->samples) {
        if (!(s >= -1.0f && s <= 1.0f)) std::abort();
    }
    return 0;
}
