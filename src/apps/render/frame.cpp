#include "apps/render/frame.h"

#include "apps/render/canvas.h"
#include "apps/render/view.h"

namespace app::render {

void render_frame(Picture& picture, engine::World& world, TextRenderer& text) {
    if (!draw_world_view(picture, world)) picture.clear(kBackdrop);
    const std::vector<UiBox> boxes = layout_ui(world, picture.width(), picture.height());
    draw_ui(picture, boxes, text, map_canvas(picture.width(), picture.height()).scale);
}

}  // namespace app::render
