#pragma once
// A timeline: scene data that plays for a set time from the moment its object is shown and then
// runs its bindings, as an animation's end event would. It carries short-lived displays (a read-out
// that hides itself) without a line of code in the behaviour it hides.

#include <string_view>

#include "engine/object.h"

namespace engine {

class Timeline final : public Component {
public:
    static constexpr std::string_view kType = "Timeline";

    // ---- Set in the scene file ----
    float seconds = 1.0f;  ///< how long it plays, in scaled time (it stands still at time scale 0)
    Bindings onEnd;        ///< "Object.Handler", run once when it has played `seconds`

    void visit_fields(FieldVisitor& v) override;
    /// "Restart": plays again from its start when it is playing; nothing while it is not.
    void visit_handlers(Handlers& h) override;

    /// Each showing plays from the start.
    void on_enable() override;
    void on_disable() override;
    void update() override;

    /// Plays again from the start; nothing when it is not playing (hidden or ended).
    void Restart();

    [[nodiscard]] bool playing() const { return playing_; }
    /// Seconds played since it was shown or restarted.
    [[nodiscard]] float elapsed() const { return elapsed_; }

private:
    float elapsed_ = 0.0f;
    bool playing_ = false;
};

}  // namespace engine
