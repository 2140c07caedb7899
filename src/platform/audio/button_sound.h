#pragma once
// A button's own click: scene data puts it on a button whose handlers play no sound of their own
// (the head-up display's pause, objective, store, reload, switch and health-pack buttons) and
// binds its handler first in the button's click, so the tap is heard through the interface
// volume like every other button of the game.

#include <string>
#include <string_view>

#include "engine/object.h"

namespace audio {

class ButtonSound final : public engine::Component {
public:
    static constexpr std::string_view kType = "ButtonSound";
    std::string clip = "click";  ///< set in the scene file; a clip of assets/sounds/
    float volume = 1.0f;         ///< 0..1

    void visit_fields(engine::FieldVisitor& v) override {
        v.field("clip", clip);
        v.field("volume", volume);
    }
    /// "Play": the clip as an interface sound (the audio manager logs a clip it cannot play).
    void visit_handlers(engine::Handlers& h) override;
};

}  // namespace audio
