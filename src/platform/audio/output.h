#pragma once
// What is playing, and where it goes: the per-clip state the manager keeps, and the output seam
// that turns it into sound. The manager is silent by default; a real output (a sound device)
// plugs in behind AudioOutput without touching the manager.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/audio/wav.h"

namespace audio {

/// Each clip plays in one category; each category has a global volume.
enum class Category : std::uint8_t { music, sound_effect, ui };

[[nodiscard]] std::string_view to_string(Category category);

/// Returned instead of an id when nothing was played.
inline constexpr int kNoAudio = -1;

/// One clip that is playing (or fading out after a stop).
struct PlayingClip {
    std::string clip;  ///< the name it was played by
    Category category = Category::music;
    int id = kNoAudio;    ///< unique within its manager; never reused
    float volume = 0;     ///< own volume, 0..1, moving towards `target`
    float target = 0;     ///< where the own volume is heading
    float fade_rate = 0;  ///< own-volume change per second of real time while it moves
    float output = 0;     ///< volume × category volume × master, as of the last frame step or the start
    float fade_out = 0;   ///< seconds a stop of all music takes to silence it
    float pan = 0;        ///< -1 (left only) .. 0 (both sides alike) .. 1 (right only); fixed at the start
    bool loop = false;
    bool persist = false;   ///< music only: survives scene changes
    bool stopping = false;  ///< fading out after a stop; removed when the own volume reaches 0
    double position = 0;    ///< seconds into the clip, real time
    double length = 0;      ///< seconds, from the file's header
};

/// Where playing clips become sound. Called on the main thread by the manager: `start` once per
/// clip, `set_volume` after every frame step, and once at the end either `stop` (the clip is
/// stopped, faded out or dropped) or `finish` (it has played to its end by the manager's clock).
/// Implementations must not call back into the manager.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void start(const PlayingClip& clip, const ClipInfo& file) = 0;
    virtual void set_volume(int id, float output) = 0;
    virtual void stop(int id) = 0;
    /// A device that runs a little behind the frame loop lets the clip's last moments play out
    /// rather than cut them; by default the same as stop.
    virtual void finish(int id) { stop(id); }
};

/// An output that plays nothing; the manager's own record (`AudioManager::playing`) is all there
/// is to hear.
[[nodiscard]] std::unique_ptr<AudioOutput> silent_output();

}  // namespace audio
