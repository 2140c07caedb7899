#pragma once
// Scrolls the level list so that a chosen button comes to the scroll view's origin.

#include "engine/object.h"
#include "engine/ui.h"

namespace game {

class ScrollRectFocus final : public engine::Component {
public:
    static constexpr std::string_view kType = "ScrollRectFocus";

    engine::Ref<engine::ScrollView> scrollRect;       ///< the scroll view
    engine::Ref<engine::RectTransform> contentPanel;  ///< the scrolled content, parent of the buttons

    void visit_fields(engine::FieldVisitor& v) override {
        v.field("scrollRect", scrollRect);
        v.field("contentPanel", contentPanel);
    }

    /// Moves the content so that `target` sits at the scroll view's origin.
    void SnapTo(engine::RectTransform& target);
};

}  // namespace game
