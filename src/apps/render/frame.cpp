#include "apps/render/frame.h"

#include "apps/render/canvas.h"
#include "apps/render/hud.h"
#include "apps/render/view.h"

namespace app::render {

void render_frame(Picture& picture, engine::World& world, TextRenderer& text, float touch_opacity) {
    if (!draw_world_view(picture, world)) picture.clear(kBackdrop);
    draw_hud_under_screens(picture, world, text);
    const std::vector<UiBox> boxes = layout_ui(world, picture.width(), picture.height());
    draw_ui(picture, boxes, text, map_canvas(picture.width(), picture.height()).scale, touch_opacity);
    draw_hud_over_screens(picture, world, text);
}

}  // namespace app::render
