#include "game/frontend/ScrollRectFocus.h"

#include "engine/world.h"

namespace game {

void ScrollRectFocus::SnapTo(engine::RectTransform& target) {
    engine::ScrollView* view = scrollRect.get();
    engine::RectTransform* content = contentPanel.get();
    if (view == nullptr || content == nullptr) {
        world().log().write("ScrollRectFocus on \"" + object().path() +
                            "\": " + (view == nullptr ? "no scroll view (scrollRect)" : "no content (contentPanel)") +
                            "; the list is not scrolled");
        return;
    }
    // No layout to bring up to date first: the engine lays nothing out behind the scenes, and a
    // world position is worked out from the transforms when it is asked for.
    const engine::GameObject& space = view->object();
    const engine::Vec3 a = space.world_to_local(content->object().position());
    const engine::Vec3 b = space.world_to_local(target.object().position());
    // Moving the content by a - b in the view's space brings the target to the view's origin;
    // the content's own parent is the view (or shares its space), so that is its anchored position.
    content->set_anchored_position(a.x - b.x, a.y - b.y);
}

}  // namespace game
