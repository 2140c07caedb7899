#pragma once
// Scene data that keeps one object shown exactly while another is: a look that belongs to a
// state some behaviour already shows and hides (a shade over a store's level lamps while its buy
// button is up), without that behaviour knowing of it.

#include <string_view>

#include "engine/object.h"

namespace engine {

class ShowWith final : public Component {
public:
    static constexpr std::string_view kType = "ShowWith";

    // ---- Set in the scene file ----
    ObjectRef source;     ///< the object whose state is followed (active in the hierarchy)
    ObjectRef target;     ///< the object shown and hidden
    bool invert = false;  ///< shows `target` while `source` is hidden instead

    void visit_fields(FieldVisitor& v) override;
    /// Follows at once, and then once a frame while this component is active and enabled.
    void on_enable() override { follow(); }
    void update() override { follow(); }

private:
    void follow();
};

}  // namespace engine
