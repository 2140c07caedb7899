/*
 * Supplies the categories' text names and an output whose calls do nothing, so the manager can
 * keep its record without a sound device.
 */
#include "platform/audio/output.h"

namespace audio {

std::string_view to_string(Category category) {
    switch (category) {
        case Category::music:
            return "music";
        case Category::sound_effect:
            return "sound_effect";
        case Category::ui:
            return "ui";
    }
    // Reached only by a value outside the three enumerators, such as one cast from a number.
    return "?";
}

namespace {

class SilentOutput final : public AudioOutput {
public:
    void start(const PlayingClip& /*clip*/, const ClipInfo& /*file*/) override {}
    void set_volume(int /*id*/, float /*output*/) override {}
    void stop(int /*id*/) override {}
};

}  // namespace

std::unique_ptr<AudioOutput> silent_output() { return std::make_unique<SilentOutput>(); }

}  // namespace audio
