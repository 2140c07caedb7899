#include "apps/render/canvas.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace app::render {

namespace {

struct Place {
    float cx = 0, cy = 0;  ///< the rectangle's centre, canvas units
    float sx = 1, sy = 1;  ///< the product of the local scales so far
};

void lay_out(engine::GameObject& o, const Place* parent, const CanvasMapping& m, std::vector<UiBox>& out) {
    if (!o.active_in_hierarchy()) return;
    Place here;
    const Place* next = parent;
    if (const auto* rect = o.get<engine::RectTransform>()) {
        const Place base = parent != nullptr ? *parent : Place{};
        const engine::Vec3 local = o.local_position();
        const engine::Vec3 scale = o.local_scale();
        here.sx = base.sx * scale.x;
        here.sy = base.sy * scale.y;
        // The pivot sits at the anchored position from the parent's centre.
        const float px = base.cx + local.x * base.sx;
        const float py = base.cy + local.y * base.sy;
        const float w = rect->size.x * here.sx, h = rect->size.y * here.sy;
        const float left = px - rect->pivot.x * w, bottom = py - rect->pivot.y * h;
        here.cx = left + w / 2;
        here.cy = bottom + h / 2;
        Box b{m.x(left), m.y(bottom + h), m.x(left + w), m.y(bottom)};
        if (b.x1 < b.x0) std::swap(b.x0, b.x1);
        if (b.y1 < b.y0) std::swap(b.y0, b.y1);
        out.push_back({&o, b});
        next = &here;
    }
    for (engine::GameObject* child : o.children()) lay_out(*child, next, m, out);
}

bool shown(const engine::Component* c) { return c != nullptr && c->is_active_and_enabled(); }

Rgba times(Rgba a, Rgba b) {
    auto ch = [](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>((x * y + 127) / 255); };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

std::string label_of(std::string_view sprite) {
    std::string s(sprite);
    std::replace(s.begin(), s.end(), '_', ' ');
    return s;
}

bool has_text_child(const engine::GameObject& o) {
    for (const engine::GameObject* c : o.children()) {
        if (c->active_in_hierarchy() && shown(c->get<engine::Text>())) return true;
    }
    return false;
}

}  // namespace

CanvasMapping map_canvas(int width, int height) {
    CanvasMapping m;
    m.scale =
        std::max(0.0f, std::min(static_cast<float>(width) / kCanvasWidth, static_cast<float>(height) / kCanvasHeight));
    m.centre_x = static_cast<float>(width) / 2;
    m.centre_y = static_cast<float>(height) / 2;
    return m;
}

std::vector<UiBox> layout_ui(const engine::World& world, int width, int height) {
    const CanvasMapping m = map_canvas(width, height);
    std::vector<UiBox> out;
    for (engine::GameObject* root : world.roots()) lay_out(*root, nullptr, m, out);
    return out;
}

UiHit hit_test(const std::vector<UiBox>& boxes, float x, float y, bool buttons_only) {
    UiHit hit;
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        if (!it->box.contains(x, y)) continue;
        engine::GameObject* o = it->object;
        const bool target = shown(o->get<engine::Button>()) || (!buttons_only && shown(o->get<engine::Image>()));
        if (!target) continue;
        hit.on_ui = true;
        for (engine::GameObject* p = o; p != nullptr; p = p->parent()) {
            if (auto* b = p->get<engine::Button>(); shown(b)) {
                if (b->interactable) hit.button = b;
                break;
            }
        }
        return hit;
    }
    return hit;
}

void readable_colours(const Picture& picture, const Box& box, Rgba& colour, Rgba& shadow) {
    const Rgba under = picture.average(box.x0, box.y0, box.x1, box.y1);
    if (luminance(under) > 0.58f) {
        colour = {24, 26, 30, 255};
        shadow = {0, 0, 0, 0};
    } else {
        colour = {250, 250, 246, 255};
        shadow = {0, 0, 0, 170};
    }
}

void draw_sprite_stand_in(Picture& picture, TextRenderer& text, std::string_view sprite, const Box& b, Rgba colour,
                          float scale, bool labelled) {
    const float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
    const float w = b.width(), h = b.height();
    const float r = std::min(w, h) / 2;
    const float line = std::max(1.5f, 2.5f * scale);
    const Rgba c = colour;
    if (sprite == "crosshair") {
        const float gap = r * 0.3f, len = r * 0.85f;
        picture.fill_capsule(cx - len, cy, cx - gap, cy, line / 2, c);
        picture.fill_capsule(cx + gap, cy, cx + len, cy, line / 2, c);
        picture.fill_capsule(cx, cy - len, cx, cy - gap, line / 2, c);
        picture.fill_capsule(cx, cy + gap, cx, cy + len, line / 2, c);
        picture.fill_ellipse(cx, cy, line * 0.6f, line * 0.6f, c);
        return;
    }
    if (sprite == "hit_marker") {
        const float a = r * 0.35f, z = r * 0.85f;
        picture.fill_capsule(cx - z, cy - z, cx - a, cy - a, line / 2, c);
        picture.fill_capsule(cx + a, cy + a, cx + z, cy + z, line / 2, c);
        picture.fill_capsule(cx + a, cy - a, cx + z, cy - z, line / 2, c);
        picture.fill_capsule(cx - z, cy + z, cx - a, cy + a, line / 2, c);
        return;
    }
    if (sprite == "joystick") {
        picture.fill_ellipse(cx, cy, r, r, times(c, {150, 160, 170, 110}));
        picture.fill_ellipse(cx, cy, r * 0.94f, r * 0.94f, times(c, {40, 44, 50, 110}));
        picture.fill_ellipse(cx, cy, r * 0.4f, r * 0.4f, times(c, {210, 214, 220, 200}));
        return;
    }

    // A tile, shaded top to bottom like a bevelled picture; a large one darker, as a backdrop.
    const bool backdrop = w * h > 0.8f * kCanvasWidth * kCanvasHeight * scale * scale;
    const Rgba top = times(c, backdrop ? Rgba{58, 64, 74, 255} : Rgba{104, 118, 134, 235});
    const Rgba bottom = times(c, backdrop ? Rgba{18, 20, 26, 255} : Rgba{58, 66, 78, 235});
    const int y0 = static_cast<int>(std::round(b.y0)), y1 = static_cast<int>(std::round(b.y1));
    for (int y = y0; y < y1; ++y) {
        const float t = h > 0 ? (static_cast<float>(y) - b.y0) / h : 0;
        picture.fill_rect(b.x0, static_cast<float>(y), b.x1, static_cast<float>(y + 1), mix(top, bottom, t));
    }
    if (!backdrop)
        picture.frame_rect(b.x0, b.y0, b.x1, b.y1, std::max(1.0f, 1.5f * scale), times(c, {190, 200, 212, 230}));

    // A tile that carries its own label shows nothing more.
    if (!labelled) return;
    const Rgba ink = times(c, {236, 238, 240, 255});
    if (sprite == "grenade_icon" || sprite == "grenade_throw") {
        picture.fill_ellipse(cx, cy + r * 0.1f, r * 0.5f, r * 0.58f, times(c, {70, 110, 60, 255}));
        picture.fill_rect(cx - r * 0.18f, cy - r * 0.62f, cx + r * 0.18f, cy - r * 0.4f,
                          times(c, {170, 170, 160, 255}));
        return;
    }
    if (sprite == "healthpack_icon" || sprite == "healthpack_offer") {
        const Rgba red = times(c, {214, 40, 40, 255});
        picture.fill_rect(cx - r * 0.16f, cy - r * 0.55f, cx + r * 0.16f, cy + r * 0.55f, red);
        picture.fill_rect(cx - r * 0.55f, cy - r * 0.16f, cx + r * 0.55f, cy + r * 0.16f, red);
        return;
    }
    if (sprite == "enemy_icon") {
        picture.fill_ellipse(cx, cy - r * 0.25f, r * 0.28f, r * 0.3f, ink);
        picture.fill_ellipse(cx, cy + r * 0.55f, r * 0.6f, r * 0.4f, ink);
        return;
    }
    if (sprite == "pause") {
        picture.fill_rect(cx - r * 0.4f, cy - r * 0.45f, cx - r * 0.12f, cy + r * 0.45f, ink);
        picture.fill_rect(cx + r * 0.12f, cy - r * 0.45f, cx + r * 0.4f, cy + r * 0.45f, ink);
        return;
    }
    if (sprite == "close") {
        picture.fill_capsule(cx - r * 0.4f, cy - r * 0.4f, cx + r * 0.4f, cy + r * 0.4f, line / 2, ink);
        picture.fill_capsule(cx - r * 0.4f, cy + r * 0.4f, cx + r * 0.4f, cy - r * 0.4f, line / 2, ink);
        return;
    }
    if (sprite.empty()) return;
    // The sprite's name, so the tile says what it stands for.
    const float pad = 4.0f * scale;
    if (backdrop) {
        const Box corner{b.x0 + pad, b.y1 - 24 * scale, b.x0 + 320 * scale, b.y1 - pad};
        text.draw_in_box(picture, label_of(sprite), corner, static_cast<int>(14 * scale),
                         times(c, {120, 126, 136, 255}), {0, 0, 0, 0}, Align::left);
        return;
    }
    const Box inner{b.x0 + pad, b.y0 + pad, b.x1 - pad, b.y1 - pad};
    text.draw_in_box(picture, label_of(sprite), inner, static_cast<int>(std::min(22 * scale, h * 0.3f)), ink,
                     {0, 0, 0, 140});
}

void draw_ui(Picture& picture, const std::vector<UiBox>& boxes, TextRenderer& text, float scale) {
    for (const UiBox& e : boxes) {
        const engine::GameObject& o = *e.object;
        const Box& b = e.box;
        const auto* image = o.get<engine::Image>();
        const auto* button = o.get<engine::Button>();
        const auto* slider = o.get<engine::Slider>();
        const auto* label = o.get<engine::Text>();
        if (shown(image)) {
            const Rgba c = to_rgba(image->color);
            if (image->sprite.empty()) {
                picture.fill_rect(b.x0, b.y0, b.x1, b.y1, c);
            } else {
                // A button that carries its own label needs no sprite name on it.
                draw_sprite_stand_in(picture, text, image->sprite, b, c, scale, !has_text_child(o));
            }
        }
        if (shown(button)) {
            if (!shown(image)) picture.fill_rect(b.x0, b.y0, b.x1, b.y1, {52, 62, 76, 230});
            if (button->interactable) {
                picture.frame_rect(b.x0, b.y0, b.x1, b.y1, std::max(1.0f, 2.0f * scale), {236, 200, 96, 220});
            } else {
                picture.fill_rect(b.x0, b.y0, b.x1, b.y1, {0, 0, 0, 110});
                picture.frame_rect(b.x0, b.y0, b.x1, b.y1, std::max(1.0f, 2.0f * scale), {120, 120, 120, 200});
            }
        }
        if (shown(slider)) {
            const float v = std::clamp(slider->value, 0.0f, 1.0f);
            picture.fill_rect(b.x0, b.y0, b.x1, b.y1, {28, 30, 36, 230});
            picture.fill_rect(b.x0, b.y0, b.x0 + b.width() * v, b.y1, {240, 168, 40, 255});
            picture.frame_rect(b.x0, b.y0, b.x1, b.y1, std::max(1.0f, 1.5f * scale), {200, 204, 210, 230});
        }
        if (shown(label) && !label->text.empty()) {
            Rgba colour, shadow;
            readable_colours(picture, b, colour, shadow);
            const int size = static_cast<int>(std::min(b.height() * 0.62f, 46.0f * scale));
            text.draw_in_box(picture, label->text, b, size, colour, shadow);
        }
    }
}

}  // namespace app::render
