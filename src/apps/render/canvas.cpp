#include "apps/render/canvas.h"

#include <algorithm>
#include <optional>
#include <cmath>
#include <numbers>
#include <iterator>
#include <string>
#include <vector>

namespace app::render {

namespace {

bool shown(const engine::Component* c) { return c != nullptr && c->is_active_and_enabled(); }

// What lay_out hands down the tree. It describes the nearest ancestor that has a RectTransform,
// which need not be the direct parent.
struct Place {
    float ox = 0, oy = 0;  ///< where its children's anchored positions count from: its pivot, canvas units
    float sx = 1, sy = 1;  ///< the product of the local scales so far
};

// Boxes that do not overlap give an empty box, not an inverted one: x from 0 to 10 met with x from
// 20 to 30 gives x0 = 20 and x1 = 10, and x1 is then raised to 20.
Box meet(const Box& a, const Box& b) {
    Box m{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    m.x1 = std::max(m.x0, m.x1);
    m.y1 = std::max(m.y0, m.y1);
    return m;
}

// An inactive object ends the walk for everything below it. An object without a RectTransform adds
// no box and passes its parent's Place on unchanged, so its own position and scale do not count.
// `clip` is a copy, so a scroll view narrows it for its descendants and not for its siblings.
void lay_out(engine::GameObject& o, const Place* parent, Box clip, const CanvasMapping& m, std::vector<UiBox>& out) {
    if (!o.active_in_hierarchy()) return;
    Place here;
    const Place* next = parent;
    if (const auto* rect = o.get<engine::RectTransform>()) {
        const Place base = parent != nullptr ? *parent : Place{};
        const engine::Vec3 local = o.local_position();
        const engine::Vec3 scale = o.local_scale();
        here.sx = base.sx * scale.x;
        here.sy = base.sy * scale.y;
        // The pivot sits at the anchored position from the parent's pivot, as the transforms
        // place it in the world.
        const float px = base.ox + local.x * base.sx;
        // Only the parent's scale stretches the offset; the element's own scale changes just its
        // size. With base.sy = 2 and local.y = 30 the pivot lies 60 canvas units above the
        // parent's.
        const float py = base.oy + local.y * base.sy;
        const float w = rect->size.x * here.sx, h = rect->size.y * here.sy;
        // The pivot is a fraction of the size, counted from the left and bottom edges: at 0.5 a
        // width of 100 puts the left edge 50 before the pivot.
        const float left = px - rect->pivot.x * w, bottom = py - rect->pivot.y * h;
        here.ox = px;
        here.oy = py;
        Box b{m.x(left), m.y(bottom + h), m.x(left + w), m.y(bottom)};
        // A negative scale turns the edges round. They are put back in order because width,
        // clipping and hit tests count on x0 <= x1 and y0 <= y1.
        if (b.x1 < b.x0) std::swap(b.x0, b.x1);
        if (b.y1 < b.y0) std::swap(b.y0, b.y1);
        // Stored before the children are visited, which is what puts a parent under its children
        // when drawn.
        out.push_back({&o, b, clip});
        next = &here;
        // The view's own box was stored with the outer clip; from here on its descendants get the
        // narrower one, and nested views narrow it further.
        if (shown(o.get<engine::ScrollView>())) clip = meet(clip, b);
    }
    for (engine::GameObject* child : o.children()) lay_out(*child, next, clip, m, out);
}

// Multiplies two colours channel by channel, alpha too, with 255 standing for one. Adding 127
// rounds to nearest: 128 and 127 give 16256, then 16383 / 255 = 64, where plain division would
// give 63. White leaves the other colour unchanged.
Rgba times(Rgba a, Rgba b) {
    auto ch = [](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>((x * y + 127) / 255); };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

// Looks at direct children only; a text further down does not count.
bool has_text_child(const engine::GameObject& o) {
    for (const engine::GameObject* c : o.children()) {
        if (c->active_in_hierarchy() && shown(c->get<engine::Text>())) return true;
    }
    return false;
}

// Weapon pictures of the store, in a design space of 250 × 90 units (x right, y up, centred),
// each a few convex parts. Metal is dark steel, furniture is wood or polymer.
struct GunPart {
    enum Kind { polygon, stroke } kind = polygon;
    std::vector<engine::Vec3> points;  ///< corners, or the stroke's two ends
    float radius = 0;                  ///< a stroke's half width
    Rgba colour;
};

constexpr Rgba kSteel{46, 50, 58, 255};
constexpr Rgba kDarkSteel{28, 30, 36, 255};
constexpr Rgba kWood{128, 84, 46, 255};
constexpr Rgba kPolymer{62, 66, 60, 255};
constexpr Rgba kGlass{90, 150, 190, 255};

GunPart box(float x0, float y0, float x1, float y1, Rgba c) {
    return {GunPart::polygon, {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}, 0, c};
}
// The corners must follow the outline round, in either direction but without crossing, since they
// are filled as one convex shape.
GunPart quad(engine::Vec3 a, engine::Vec3 b, engine::Vec3 c, engine::Vec3 d, Rgba colour) {
    return {GunPart::polygon, {a, b, c, d}, 0, colour};
}
GunPart stroke(float ax, float ay, float bx, float by, float radius, Rgba c) {
    return {GunPart::stroke, {{ax, ay, 0}, {bx, by, 0}}, radius, c};
}

std::vector<GunPart> shotgun() {
    return {quad({-40, 18, 0}, {-110, 10, 0}, {-110, -22, 0}, {-40, -6, 0}, kWood),
            box(-42, -6, 2, 20, kSteel),
            quad({-36, -6, 0}, {-22, -6, 0}, {-28, -30, 0}, {-42, -28, 0}, kWood),
            box(0, 12, 112, 19, kSteel),
            box(0, 3, 92, 10, kDarkSteel),
            box(26, -1, 62, 12, kWood),
            box(106, 19, 110, 23, kSteel)};
}

std::vector<GunPart> mp5() {
    return {box(-92, -4, -84, 18, kDarkSteel),
            box(-86, 12, -40, 16, kDarkSteel),
            box(-86, 0, -40, 4, kDarkSteel),
            box(-42, 0, 44, 20, kSteel),
            box(20, -4, 48, 10, kPolymer),
            box(44, 8, 82, 13, kDarkSteel),
            box(76, 13, 80, 20, kDarkSteel),
            quad({6, 0, 0}, {20, 0, 0}, {28, -38, 0}, {14, -40, 0}, kDarkSteel),
            quad({-30, 0, 0}, {-16, 0, 0}, {-22, -30, 0}, {-36, -29, 0}, kPolymer),
            box(-32, 20, -24, 25, kSteel)};
}

std::vector<GunPart> ak47_rifle() {
    return {quad({-36, 16, 0}, {-108, 6, 0}, {-108, -20, 0}, {-36, 0, 0}, kWood),
            box(-38, 0, 38, 18, kSteel),
            box(36, 2, 74, 13, kWood),
            box(36, 14, 72, 19, kSteel),
            box(72, 9, 116, 13, kDarkSteel),
            box(108, 13, 112, 21, kDarkSteel),
            quad({10, 0, 0}, {26, 0, 0}, {40, -36, 0}, {24, -42, 0}, kDarkSteel),
            quad({-22, 0, 0}, {-9, 0, 0}, {-15, -28, 0}, {-30, -26, 0}, kWood)};
}

std::vector<GunPart> m4() {
    return {quad({-100, 18, 0}, {-68, 18, 0}, {-68, -6, 0}, {-100, -16, 0}, kPolymer),
            box(-70, 5, -30, 12, kDarkSteel),
            box(-32, 0, 38, 17, kSteel),
            box(-26, 17, 32, 23, kDarkSteel),
            box(36, 2, 84, 16, kPolymer),
            box(84, 7, 118, 11, kDarkSteel),
            box(76, 16, 80, 24, kDarkSteel),
            quad({6, 0, 0}, {22, 0, 0}, {25, -34, 0}, {9, -34, 0}, kDarkSteel),
            quad({-18, 0, 0}, {-5, 0, 0}, {-11, -28, 0}, {-26, -26, 0}, kPolymer)};
}

std::vector<GunPart> sniper_rifle() {
    return {quad({-30, 14, 0}, {-115, 8, 0}, {-115, -22, 0}, {-30, -2, 0}, kPolymer),
            box(-32, -2, 44, 14, kSteel),
            box(40, 8, 128, 12, kDarkSteel),
            box(-6, 14, -1, 21, kDarkSteel),
            box(26, 14, 31, 21, kDarkSteel),
            stroke(-18, 27, 44, 27, 7, kDarkSteel),
            stroke(40, 27, 46, 27, 9, kDarkSteel),
            stroke(44, 27, 47, 27, 5, kGlass),
            box(2, -14, 16, -2, kDarkSteel),
            stroke(10, 14, 18, 4, 2.5f, kSteel),
            stroke(84, 6, 74, -22, 2, kDarkSteel),
            stroke(84, 6, 96, -22, 2, kDarkSteel)};
}

// Draws a weapon picture into `b`.
void draw_gun(Picture& picture, const std::vector<GunPart>& parts, const Box& b, Rgba tint) {
    const float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
    const float k = std::min(b.width() * 0.88f / 250.0f, b.height() * 0.8f / 90.0f);
    // The design is centred a little above the middle: magazines and grips hang lower.
    auto map = [&](engine::Vec3 p) { return engine::Vec3{cx + p.x * k, cy - (p.y + 6) * k, 0}; };
    for (const GunPart& part : parts) {
        const Rgba c = times(tint, part.colour);
        if (part.kind == GunPart::stroke) {
            const engine::Vec3 a = map(part.points[0]), z = map(part.points[1]);
            picture.fill_capsule(a.x, a.y, z.x, z.y, part.radius * k, c);
            continue;
        }
        std::vector<engine::Vec3> corners;
        corners.reserve(part.points.size());
        for (const engine::Vec3& p : part.points) corners.push_back(map(p));
        picture.fill_convex(corners, c);
    }
}

// A bevelled button face in a colour of its own (the label is drawn over it).
void draw_face(Picture& picture, const Box& b, Rgba top, Rgba bottom, Rgba edge, float scale) {
    const int y0 = static_cast<int>(std::round(b.y0)), y1 = static_cast<int>(std::round(b.y1));
    const float h = b.height();
    // The gradient is made of rectangles one pixel high, each in a single mixed colour. With b.y0
    // = 10 and h = 40, row 30 gets t = 0.5, halfway between the two colours.
    for (int y = y0; y < y1; ++y) {
        const float t = h > 0 ? (static_cast<float>(y) - b.y0) / h : 0;
        picture.fill_rect(b.x0, static_cast<float>(y), b.x1, static_cast<float>(y + 1), mix(top, bottom, t));
    }
    // The edge is painted last so that the rows do not cover it, and it keeps at least one pixel
    // at small scales.
    picture.frame_rect(b.x0, b.y0, b.x1, b.y1, std::max(1.0f, 2.0f * scale), edge);
}

// The stand-in of a picture that fills the screen: a dark yard at dusk, the outline of its sheds
// and cranes low across it; the splash adds the game's emblem and name.
void draw_backdrop(Picture& picture, TextRenderer& text, std::string_view sprite, const Box& b, Rgba c, float scale) {
    const Rgba top = times(c, {58, 64, 74, 255}), bottom = times(c, {18, 20, 26, 255});
    const int y0 = static_cast<int>(std::round(b.y0)), y1 = static_cast<int>(std::round(b.y1));
    const float h = b.height(), w = b.width();
    for (int y = y0; y < y1; ++y) {
        const float t = h > 0 ? (static_cast<float>(y) - b.y0) / h : 0;
        picture.fill_rect(b.x0, static_cast<float>(y), b.x1, static_cast<float>(y + 1), mix(top, bottom, t));
    }
    // The skyline: sheds of a few heights, a chimney and a crane, in one shade darker than the sky.
    const Rgba shape = times(c, {24, 27, 33, 255});
    // With a box 1000 high starting at 0, the ground line lies at 880, and a shed of height 0.22
    // starts at 660. The shed table holds fractions of the box, so the skyline stretches with it.
    const float ground = b.y1 - h * 0.12f;
    struct Shed {
        float x0, x1, height;
    };
    constexpr Shed sheds[] = {{0.00f, 0.14f, 0.16f}, {0.12f, 0.30f, 0.22f}, {0.30f, 0.41f, 0.13f},
                              {0.41f, 0.62f, 0.19f}, {0.62f, 0.74f, 0.26f}, {0.74f, 1.00f, 0.15f}};
    for (const Shed& sh : sheds) {
        picture.fill_rect(b.x0 + w * sh.x0, ground - h * sh.height, b.x0 + w * sh.x1, b.y1, shape);
    }
    picture.fill_rect(b.x0 + w * 0.35f, ground - h * 0.36f, b.x0 + w * 0.37f, ground, shape);
    const float mast = b.x0 + w * 0.84f;
    picture.fill_rect(mast - w * 0.006f, ground - h * 0.42f, mast + w * 0.006f, ground, shape);
    picture.fill_rect(mast - w * 0.09f, ground - h * 0.42f, mast + w * 0.05f, ground - h * 0.405f, shape);
    // The sheds were filled right down to the bottom edge; this strip covers their feet, so no sky
    // can show between them and the ground.
    picture.fill_rect(b.x0, ground, b.x1, b.y1, times(c, {14, 15, 19, 255}));
    // Any other sprite that fills the screen ends here with the plain yard.
    if (sprite != "splash") return;
    // The emblem: a sight's ring and cross, with the name under it.
    const float cx = (b.x0 + b.x1) / 2, cy = b.y0 + h * 0.42f, r = h * 0.16f;
    const Rgba gold = times(c, {236, 196, 72, 255});
    picture.fill_ellipse(cx, cy, r, r, gold);
    // The ring is a gold disc with a smaller disc of sky painted over it. The 0.42 has to match
    // the one in cy: it picks the gradient's colour at the height of the centre.
    picture.fill_ellipse(cx, cy, r * 0.86f, r * 0.86f, mix(top, bottom, 0.42f));
    const float line = std::max(2.0f, 5.0f * scale);
    // Each arm runs from 0.3 to 1.25 of the radius, so it crosses the ring and leaves the middle
    // free for the dot.
    picture.fill_capsule(cx - r * 1.25f, cy, cx - r * 0.3f, cy, line, gold);
    picture.fill_capsule(cx + r * 0.3f, cy, cx + r * 1.25f, cy, line, gold);
    picture.fill_capsule(cx, cy - r * 1.25f, cx, cy - r * 0.3f, line, gold);
    picture.fill_capsule(cx, cy + r * 0.3f, cx, cy + r * 1.25f, line, gold);
    picture.fill_ellipse(cx, cy, line * 1.4f, line * 1.4f, times(c, {220, 60, 50, 255}));
    const Box name{b.x0, cy + r * 1.4f, b.x1, cy + r * 1.4f + 90 * scale};
    text.draw_in_box(picture, "SORTIE", name, static_cast<int>(72 * scale), times(c, {240, 240, 236, 255}),
                     {0, 0, 0, 160});
}

}  // namespace

// The smaller ratio is taken so that the whole canvas fits. A picture twice as wide as the canvas
// but just as high gets scale 1, with the spare width left at the sides. A negative size gives
// scale 0 instead of a mirrored layout.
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
    const Box whole{0, 0, static_cast<float>(width), static_cast<float>(height)};
    // Each root starts with no parent place and the whole picture as its clip; roots that come
    // later lie over earlier ones.
    for (engine::GameObject* root : world.roots()) lay_out(*root, nullptr, whole, m, out);
    return out;
}

namespace {

// Moves the content of the topmost scroll view shown at (x, y) along its one scrolling direction
// by what `along` gives for that direction (true: across), in canvas units; the content's
// anchored position grows to the right and up.
template <typename Along>
engine::ScrollView* move_content_at(const std::vector<UiBox>& boxes, float x, float y, Along along_by) {
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        if (!it->shows(x, y)) continue;
        auto* view = it->object->get<engine::ScrollView>();
        const auto* frame = it->object->get<engine::RectTransform>();
        if (!shown(view) || frame == nullptr) continue;
        engine::RectTransform* content = view->content.get();
        if (content == nullptr) return nullptr;
        // In the view's own units: the content's anchored position is its pivot from the view's
        // pivot, and its extent is its size times its local scale.
        const engine::Vec3 scale = content->object().local_scale();
        const float w = content->size.x * std::abs(scale.x), h = content->size.y * std::abs(scale.y);
        const float vw = frame->size.x, vh = frame->size.y;
        const bool across = w > vw;
        const float extent = across ? w : h, room = across ? vw : vh;
        if (!(extent > room)) return nullptr;  // it all shows already
        const float pivot = across ? content->pivot.x : content->pivot.y;
        const float view_pivot = across ? frame->pivot.x : frame->pivot.y;
        engine::Vec3 at = content->anchored_position();
        float& along = across ? at.x : at.y;
        const float moved = along + along_by(across);
        // The content's near edge stays at or before the view's, its far edge at or past the other.
        const float lo = (1 - view_pivot) * room - (1 - pivot) * extent, hi = pivot * extent - view_pivot * room;
        along = std::clamp(moved, lo, hi);
        content->set_anchored_position(at.x, at.y);
        return view;
    }
    return nullptr;
}

}  // namespace

engine::ScrollView* scroll_at(const std::vector<UiBox>& boxes, float x, float y, float notches_x, float notches_y) {
    // Turned up, the wheel brings what lies before into view (to the left, or above); tilted
    // right, what lies to the right.
    return move_content_at(boxes, x, y,
                           [&](bool across) { return (across ? notches_y - notches_x : -notches_y) * kWheelStep; });
}

engine::ScrollView* drag_at(const std::vector<UiBox>& boxes, float x, float y, float dx, float dy) {
    // The content follows the finger: canvas y points up, the picture's down.
    return move_content_at(boxes, x, y, [&](bool across) { return across ? dx : -dy; });
}

// The topmost element that counts as a target settles the answer. on_ui tells that something was
// hit, and button is set only when it can be pressed: a disabled button gives on_ui without a
// button, so the click does not reach what lies behind it.
UiHit hit_test(const std::vector<UiBox>& boxes, float x, float y, bool buttons_only) {
    UiHit hit;
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        if (!it->shows(x, y)) continue;
        engine::GameObject* o = it->object;
        // With buttons_only an image does not block the point. An icon lying on its button is then
        // passed over, and the button's own box is met later in the backward walk.
        const bool target = shown(o->get<engine::Button>()) || (!buttons_only && shown(o->get<engine::Image>()));
        if (!target) continue;
        hit.on_ui = true;
        // Starting at the hit object itself, the climb lets an image inside a button press that
        // button. It stops at the first shown button even if that one is disabled, so an outer
        // button is not pressed through it.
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

// Judges by what is already painted inside the box, so it has to run after the background is
// drawn. A bright ground gets dark ink and a fully transparent shadow; anything else gets light
// ink over a dark shadow.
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

namespace {

// One stand-in being painted: the box with its centre and extent, the image's colour, and the
// line width that goes with the canvas scale. Each painter is one of its members.
struct StandIn {
    Picture& picture;
    TextRenderer& text;
    std::string_view sprite;
    const Box& b;
    Rgba c;
    float scale;
    float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
    float w = b.width(), h = b.height();
    float r = std::min(w, h) / 2;
    float line = std::max(1.5f, 2.5f * scale);
    double seconds = 0;  ///< the world's scaled clock, for the few stand-ins that move

    [[nodiscard]] Rgba ink() const { return times(c, {236, 238, 240, 255}); }

    // ---- Drawn on their own ----

    void crosshair() const {
        const float gap = r * 0.3f, len = r * 0.85f;
        picture.fill_capsule(cx - len, cy, cx - gap, cy, line / 2, c);
        picture.fill_capsule(cx + gap, cy, cx + len, cy, line / 2, c);
        picture.fill_capsule(cx, cy - len, cx, cy - gap, line / 2, c);
        picture.fill_capsule(cx, cy + gap, cx, cy + len, line / 2, c);
        picture.fill_ellipse(cx, cy, line * 0.6f, line * 0.6f, c);
    }
    void hit_marker() const {
        const float a = r * 0.35f, z = r * 0.85f;
        picture.fill_capsule(cx - z, cy - z, cx - a, cy - a, line / 2, c);
        picture.fill_capsule(cx + a, cy + a, cx + z, cy + z, line / 2, c);
        picture.fill_capsule(cx + a, cy - a, cx + z, cy - z, line / 2, c);
        picture.fill_capsule(cx - z, cy + z, cx - a, cy + a, line / 2, c);
    }
    // An indicator of the store's level bar: a lamp in the colour the store gives it.
    void level_pip() const {
        const float rr = h / 2;
        picture.fill_capsule(b.x0 + rr, cy, b.x1 - rr, cy, rr, times(c, {255, 255, 255, 255}));
        picture.fill_capsule(b.x0 + rr, cy - rr * 0.35f, b.x1 - rr, cy - rr * 0.35f, rr * 0.3f,
                             Rgba{255, 255, 255, static_cast<std::uint8_t>(c.a / 4)});
    }
    void buy_button() const {
        draw_face(picture, b, times(c, {86, 178, 92, 255}), times(c, {38, 110, 52, 255}),
                  times(c, {190, 240, 190, 255}), scale);
    }
    void upgrade_button() const {
        draw_face(picture, b, times(c, {232, 164, 52, 255}), times(c, {160, 92, 22, 255}),
                  times(c, {255, 226, 160, 255}), scale);
    }
    // Three dots that swell one after another: something is on its way (the start-up's wait
    // for the menu). On the scaled clock, so they stand still while the game waits for a tap.
    void busy() const {
        const float step = w / 3;
        for (int i = 0; i < 3; ++i) {
            const double phase = seconds * 2.4 - i * 0.33;
            const auto swell = static_cast<float>(0.5 + 0.5 * std::sin(phase * 2 * std::numbers::pi));
            const float dot = std::min(step, h) * (0.22f + 0.16f * swell);
            const Rgba ink_now = times(c, {static_cast<std::uint8_t>(120 + 120 * swell),
                                           static_cast<std::uint8_t>(124 + 118 * swell),
                                           static_cast<std::uint8_t>(130 + 112 * swell), 255});
            picture.fill_ellipse(b.x0 + step * (static_cast<float>(i) + 0.5f), cy, dot, dot, ink_now);
        }
    }
    void joystick() const {
        picture.fill_ellipse(cx, cy, r, r, times(c, {150, 160, 170, 110}));
        picture.fill_ellipse(cx, cy, r * 0.94f, r * 0.94f, times(c, {40, 44, 50, 110}));
        picture.fill_ellipse(cx, cy, r * 0.4f, r * 0.4f, times(c, {210, 214, 220, 200}));
    }
    // A glowing frame: what it surrounds stays visible.
    void level_open() const {
        const float t = std::max(2.0f, 5.0f * scale);
        picture.frame_rect(b.x0, b.y0, b.x1, b.y1, t, c);
        picture.frame_rect(b.x0 + t, b.y0 + t, b.x1 - t, b.y1 - t, std::max(1.0f, 2.0f * scale),
                           times(c, {255, 255, 255, 110}));
    }
    void lock(bool open) const {
        const float bw = w * 0.42f, top = cy - h * 0.02f;
        const float sx = open ? cx + bw * 0.55f : cx;  // an open shackle swings aside
        const float arm = bw * 0.62f, rise = h * 0.3f;
        const Rgba steel = times(c, {200, 204, 212, 255});
        picture.fill_capsule(sx - arm, top, sx - arm, top - rise, line, steel);
        picture.fill_capsule(sx + arm, top - (open ? rise * 0.35f : 0), sx + arm, top - rise, line, steel);
        picture.fill_capsule(sx - arm, top - rise, sx + arm, top - rise, line, steel);
        picture.fill_rect(cx - bw, top, cx + bw, cy + h * 0.45f, times(c, {226, 178, 60, 255}));
        picture.frame_rect(cx - bw, top, cx + bw, cy + h * 0.45f, std::max(1.0f, 1.5f * scale),
                           times(c, {120, 90, 30, 255}));
        picture.fill_ellipse(cx, top + h * 0.2f, bw * 0.18f, bw * 0.18f, times(c, {60, 44, 20, 255}));
    }
    void closed_lock() const { lock(false); }
    void open_lock() const { lock(true); }
    void coin(bool plus) const {
        picture.fill_ellipse(cx, cy, r * 0.92f, r * 0.92f, times(c, {230, 180, 40, 255}));
        picture.fill_ellipse(cx, cy, r * 0.68f, r * 0.68f, times(c, {255, 214, 90, 255}));
        const Rgba mark = times(c, {150, 104, 20, 255});
        if (plus) {
            picture.fill_capsule(cx - r * 0.38f, cy, cx + r * 0.38f, cy, line * 0.8f, mark);
            picture.fill_capsule(cx, cy - r * 0.38f, cx, cy + r * 0.38f, line * 0.8f, mark);
        } else {
            picture.fill_rect(cx - r * 0.12f, cy - r * 0.42f, cx + r * 0.12f, cy + r * 0.42f, mark);
        }
    }
    void plain_coin() const { coin(false); }
    void coin_plus() const { coin(true); }
    void video() const {
        picture.fill_rect(b.x0, b.y0 + h * 0.12f, b.x1, b.y1 - h * 0.12f, times(c, {200, 40, 40, 255}));
        const engine::Vec3 play[] = {
            {cx - r * 0.3f, cy - r * 0.4f, 0}, {cx + r * 0.42f, cy, 0}, {cx - r * 0.3f, cy + r * 0.4f, 0}};
        picture.fill_convex(play, times(c, {250, 250, 250, 255}));
    }
    // A rifle side on, muzzle to the right: stock, body, magazine, barrel.
    void ak47() const {
        const Rgba wood = times(c, {150, 96, 50, 255}), metal = times(c, {70, 74, 82, 255});
        const float u = w / 20;
        const float mid = cy - h * 0.08f;
        const engine::Vec3 stock[] = {{b.x0 + u, mid - u * 0.6f, 0},
                                      {b.x0 + 5 * u, mid - u * 1.0f, 0},
                                      {b.x0 + 5 * u, mid + u * 1.2f, 0},
                                      {b.x0 + u, mid + u * 2.2f, 0}};
        picture.fill_convex(stock, wood);
        picture.fill_rect(b.x0 + 5 * u, mid - u * 1.1f, b.x0 + 12 * u, mid + u * 0.9f, metal);
        const engine::Vec3 mag[] = {{b.x0 + 9 * u, mid + u * 0.9f, 0},
                                    {b.x0 + 11 * u, mid + u * 0.9f, 0},
                                    {b.x0 + 12 * u, mid + u * 3.6f, 0},
                                    {b.x0 + 10.2f * u, mid + u * 3.9f, 0}};
        picture.fill_convex(mag, metal);
        picture.fill_rect(b.x0 + 12 * u, mid - u * 0.9f, b.x0 + 15 * u, mid + u * 0.6f, wood);
        picture.fill_rect(b.x0 + 15 * u, mid - u * 0.5f, b.x1 - u * 0.5f, mid + u * 0.1f, metal);
        picture.fill_rect(b.x0 + 7 * u, mid + u * 0.9f, b.x0 + 8 * u, mid + u * 2.2f, metal);
    }

    // ---- The tile under everything else ----

    // A tile, shaded top to bottom like a bevelled picture; a large one darker, as a backdrop.
    // False for a backdrop, which takes no symbol.
    [[nodiscard]] bool tile() const {
        const bool backdrop = w * h > 0.8f * kCanvasWidth * kCanvasHeight * scale * scale;
        if (backdrop) {
            draw_backdrop(picture, text, sprite, b, c, scale);
            return false;
        }
        // A panel is the ground of a screen opened over another: it hides what lies under it.
        const std::uint8_t alpha = sprite == "panel" ? 255 : 235;
        const Rgba top = times(c, Rgba{104, 118, 134, alpha});
        const Rgba bottom = times(c, Rgba{58, 66, 78, alpha});
        const int y0 = static_cast<int>(std::round(b.y0)), y1 = static_cast<int>(std::round(b.y1));
        for (int y = y0; y < y1; ++y) {
            const float t = h > 0 ? (static_cast<float>(y) - b.y0) / h : 0;
            picture.fill_rect(b.x0, static_cast<float>(y), b.x1, static_cast<float>(y + 1), mix(top, bottom, t));
        }
        picture.frame_rect(b.x0, b.y0, b.x1, b.y1, std::max(1.0f, 1.5f * scale), times(c, {190, 200, 212, 230}));
        return true;
    }

    // ---- Symbols on a tile ----

    void grenade() const {
        picture.fill_ellipse(cx, cy + r * 0.1f, r * 0.5f, r * 0.58f, times(c, {70, 110, 60, 255}));
        picture.fill_rect(cx - r * 0.18f, cy - r * 0.62f, cx + r * 0.18f, cy - r * 0.4f,
                          times(c, {170, 170, 160, 255}));
    }
    void healthpack() const {
        const Rgba red = times(c, {214, 40, 40, 255});
        picture.fill_rect(cx - r * 0.16f, cy - r * 0.55f, cx + r * 0.16f, cy + r * 0.55f, red);
        picture.fill_rect(cx - r * 0.55f, cy - r * 0.16f, cx + r * 0.55f, cy + r * 0.16f, red);
    }
    void enemy() const {
        picture.fill_ellipse(cx, cy - r * 0.25f, r * 0.28f, r * 0.3f, ink());
        picture.fill_ellipse(cx, cy + r * 0.55f, r * 0.6f, r * 0.4f, ink());
    }
    void pause() const {
        picture.fill_rect(cx - r * 0.4f, cy - r * 0.45f, cx - r * 0.12f, cy + r * 0.45f, ink());
        picture.fill_rect(cx + r * 0.12f, cy - r * 0.45f, cx + r * 0.4f, cy + r * 0.45f, ink());
    }
    void gun(const std::vector<GunPart>& parts) const { draw_gun(picture, parts, b, c); }
    void shotgun_picture() const { gun(shotgun()); }
    void mp5_picture() const { gun(mp5()); }
    void ak47_picture() const { gun(ak47_rifle()); }
    void m4_picture() const { gun(m4()); }
    void sniper_picture() const { gun(sniper_rifle()); }
    void arrow(float d) const {
        const engine::Vec3 tri[] = {{cx + d * r * 0.45f, cy, 0},
                                    {cx - d * r * 0.3f, cy - r * 0.55f, 0},
                                    {cx - d * r * 0.3f, cy + r * 0.55f, 0}};
        picture.fill_convex(tri, ink());
    }
    void arrow_left() const { arrow(-1.0f); }
    void arrow_right() const { arrow(1.0f); }
    void close() const {
        picture.fill_capsule(cx - r * 0.4f, cy - r * 0.4f, cx + r * 0.4f, cy + r * 0.4f, line / 2, ink());
        picture.fill_capsule(cx - r * 0.4f, cy + r * 0.4f, cx + r * 0.4f, cy - r * 0.4f, line / 2, ink());
    }
    void hot_game() const {
        const engine::Vec3 gem[] = {
            {cx, cy - r * 0.55f, 0}, {cx + r * 0.45f, cy, 0}, {cx, cy + r * 0.55f, 0}, {cx - r * 0.45f, cy, 0}};
        picture.fill_convex(gem, ink());
        picture.fill_ellipse(cx, cy, r * 0.16f, r * 0.16f, times(c, {90, 100, 120, 255}));
    }
    // A loudspeaker: with waves when the tap turns sound on, struck through when it turns it off.
    void sound(bool on) const {
        const Rgba pen = ink();
        const float s0 = cx - r * 0.55f;
        picture.fill_rect(s0, cy - r * 0.2f, s0 + r * 0.3f, cy + r * 0.2f, pen);
        const engine::Vec3 cone[] = {{s0 + r * 0.25f, cy - r * 0.2f, 0},
                                     {s0 + r * 0.65f, cy - r * 0.55f, 0},
                                     {s0 + r * 0.65f, cy + r * 0.55f, 0},
                                     {s0 + r * 0.25f, cy + r * 0.2f, 0}};
        picture.fill_convex(cone, pen);
        const float x0 = s0 + r * 0.85f;
        if (on) {
            picture.fill_capsule(x0, cy - r * 0.18f, x0, cy + r * 0.18f, line * 0.6f, pen);
            picture.fill_capsule(x0 + r * 0.22f, cy - r * 0.36f, x0 + r * 0.22f, cy + r * 0.36f, line * 0.6f, pen);
            picture.fill_capsule(x0 + r * 0.44f, cy - r * 0.52f, x0 + r * 0.44f, cy + r * 0.52f, line * 0.6f, pen);
        } else {
            const Rgba red = times(c, {224, 60, 50, 255});
            picture.fill_capsule(x0, cy - r * 0.3f, x0 + r * 0.5f, cy + r * 0.3f, line * 0.7f, red);
            picture.fill_capsule(x0, cy + r * 0.3f, x0 + r * 0.5f, cy - r * 0.3f, line * 0.7f, red);
        }
    }
    void sound_on() const { sound(true); }
    void sound_off() const { sound(false); }
    // A target: a ring, the crosshair through it and a bright centre.
    void fire() const {
        const Rgba red = times(c, {236, 70, 56, 255});
        picture.fill_ellipse(cx, cy, r * 0.62f, r * 0.62f, red);
        picture.fill_ellipse(cx, cy, r * 0.5f, r * 0.5f, times(c, {60, 68, 80, 235}));
        picture.fill_ellipse(cx, cy, r * 0.16f, r * 0.16f, red);
        for (const float d : {-1.0f, 1.0f}) {
            picture.fill_capsule(cx + d * r * 0.3f, cy, cx + d * r * 0.78f, cy, line * 0.6f, ink());
            picture.fill_capsule(cx, cy + d * r * 0.3f, cx, cy + d * r * 0.78f, line * 0.6f, ink());
        }
    }
    // A circular arrow: three quarters of a ring and its head.
    void reload() const {
        const float rr = r * 0.48f;
        const int steps = 18;
        for (int i = 0; i < steps; ++i) {
            const float a0 = 0.6f + 4.6f * static_cast<float>(i) / steps,
                        a1 = 0.6f + 4.6f * static_cast<float>(i + 1) / steps;
            picture.fill_capsule(cx + rr * std::cos(a0), cy - rr * std::sin(a0), cx + rr * std::cos(a1),
                                 cy - rr * std::sin(a1), line * 0.8f, ink());
        }
        const float a = 0.6f;
        const float hx = cx + rr * std::cos(a), hy = cy - rr * std::sin(a);
        const engine::Vec3 head[] = {{hx - r * 0.26f, hy - r * 0.02f, 0},
                                     {hx + r * 0.2f, hy - r * 0.08f, 0},
                                     {hx + r * 0.02f, hy + r * 0.3f, 0}};
        picture.fill_convex(head, ink());
    }
    // Two arrows that pass each other: one weapon out, the next in.
    void switch_weapon() const {
        for (const float d : {-1.0f, 1.0f}) {
            const float y = cy + d * r * 0.22f;
            picture.fill_capsule(cx - r * 0.5f, y, cx + r * 0.5f, y, line * 0.8f, ink());
            const float tip = cx + d * r * 0.62f;
            const engine::Vec3 head[] = {
                {tip, y, 0}, {tip - d * r * 0.26f, y - r * 0.18f, 0}, {tip - d * r * 0.26f, y + r * 0.18f, 0}};
            picture.fill_convex(head, ink());
        }
    }
    // A flag on its pole.
    void objective() const {
        picture.fill_capsule(cx - r * 0.32f, cy - r * 0.6f, cx - r * 0.32f, cy + r * 0.62f, line * 0.6f, ink());
        const engine::Vec3 flag[] = {
            {cx - r * 0.28f, cy - r * 0.6f, 0}, {cx + r * 0.5f, cy - r * 0.36f, 0}, {cx - r * 0.28f, cy - r * 0.1f, 0}};
        picture.fill_convex(flag, times(c, {236, 196, 72, 255}));
    }
    // A rifle over a coin: weapons for cash.
    void weapon_store() const {
        const Box gun{b.x0 + w * 0.06f, b.y0 + h * 0.12f, b.x1 - w * 0.06f, b.y0 + h * 0.56f};
        draw_gun(picture, m4(), gun, times(c, {255, 255, 255, 255}));
        const float cr = r * 0.3f, ccy = cy + r * 0.4f;
        picture.fill_ellipse(cx, ccy, cr, cr, times(c, {230, 180, 40, 255}));
        picture.fill_ellipse(cx, ccy, cr * 0.72f, cr * 0.72f, times(c, {255, 214, 90, 255}));
        picture.fill_rect(cx - cr * 0.13f, ccy - cr * 0.45f, cx + cr * 0.13f, ccy + cr * 0.45f,
                          times(c, {150, 104, 20, 255}));
    }
};

// How a sprite's stand-in is painted: on its own (instead of a tile), or as a symbol over the
// tile, which a tile that carries its own label leaves out. A sprite not in the table is a plain
// tile: a stand-in says nothing a player could read as a label.
struct Painter {
    std::string_view sprite;
    enum Ground { alone, on_tile } ground;
    void (StandIn::*paint)() const;
};

constexpr Painter kPainters[] = {
    {"crosshair", Painter::alone, &StandIn::crosshair},
    {"hit_marker", Painter::alone, &StandIn::hit_marker},
    {"level_pip", Painter::alone, &StandIn::level_pip},
    {"buy_button", Painter::alone, &StandIn::buy_button},
    {"upgrade_button", Painter::alone, &StandIn::upgrade_button},
    {"joystick", Painter::alone, &StandIn::joystick},
    {"busy", Painter::alone, &StandIn::busy},
    {"level_open", Painter::alone, &StandIn::level_open},
    {"lock", Painter::alone, &StandIn::closed_lock},
    {"lock_open", Painter::alone, &StandIn::open_lock},
    {"coin", Painter::alone, &StandIn::plain_coin},
    {"coin_plus", Painter::alone, &StandIn::coin_plus},
    {"video", Painter::alone, &StandIn::video},
    {"ak47", Painter::alone, &StandIn::ak47},
    {"grenade_icon", Painter::on_tile, &StandIn::grenade},
    {"grenade_throw", Painter::on_tile, &StandIn::grenade},
    {"healthpack_icon", Painter::on_tile, &StandIn::healthpack},
    {"healthpack_offer", Painter::on_tile, &StandIn::healthpack},
    {"enemy_icon", Painter::on_tile, &StandIn::enemy},
    {"pause", Painter::on_tile, &StandIn::pause},
    {"weapon_shotgun", Painter::on_tile, &StandIn::shotgun_picture},
    {"weapon_mp5", Painter::on_tile, &StandIn::mp5_picture},
    {"weapon_ak47", Painter::on_tile, &StandIn::ak47_picture},
    {"weapon_m4", Painter::on_tile, &StandIn::m4_picture},
    {"weapon_sniper", Painter::on_tile, &StandIn::sniper_picture},
    {"arrow_left", Painter::on_tile, &StandIn::arrow_left},
    {"arrow_right", Painter::on_tile, &StandIn::arrow_right},
    {"close", Painter::on_tile, &StandIn::close},
    {"hot_game", Painter::on_tile, &StandIn::hot_game},
    {"sound_on", Painter::on_tile, &StandIn::sound_on},
    {"sound_off", Painter::on_tile, &StandIn::sound_off},
    {"fire", Painter::on_tile, &StandIn::fire},
    {"reload", Painter::on_tile, &StandIn::reload},
    {"switch_weapon", Painter::on_tile, &StandIn::switch_weapon},
    {"objective", Painter::on_tile, &StandIn::objective},
    {"weapon_store", Painter::on_tile, &StandIn::weapon_store},
};

const Painter* find_painter(std::string_view sprite) {
    const auto* it = std::find_if(std::begin(kPainters), std::end(kPainters),
                                  [sprite](const Painter& p) { return p.sprite == sprite; });
    return it != std::end(kPainters) ? it : nullptr;
}

}  // namespace

std::vector<std::string_view> stand_in_sprites() {
    std::vector<std::string_view> out;
    for (const Painter& p : kPainters) out.push_back(p.sprite);
    return out;
}

void draw_sprite_stand_in(Picture& picture, TextRenderer& text, std::string_view sprite, const Box& b, Rgba colour,
                          float scale, bool labelled, double seconds) {
    StandIn s{picture, text, sprite, b, colour, scale};
    s.seconds = seconds;
    const Painter* painter = find_painter(sprite);
    if (painter != nullptr && painter->ground == Painter::alone) {
        (s.*painter->paint)();
        return;
    }
    if (!s.tile() || !labelled || painter == nullptr) return;
    (s.*painter->paint)();
}

bool is_touch_only(const engine::GameObject& object) {
    const auto* image = object.get<engine::Image>();
    return image != nullptr && (image->sprite == "joystick" || image->sprite == "fire");
}

namespace {

// The pixels of a box as they were before a faded element was drawn over them, to mix back.
struct Underneath {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::vector<std::uint8_t> bytes;

    Underneath(const Picture& p, const Box& b)
        : x0(std::clamp(static_cast<int>(b.x0), 0, p.width())),
          y0(std::clamp(static_cast<int>(b.y0), 0, p.height())),
          x1(std::clamp(static_cast<int>(std::ceil(b.x1)), 0, p.width())),
          y1(std::clamp(static_cast<int>(std::ceil(b.y1)), 0, p.height())) {
        for (int y = y0; y < y1; ++y) {
            const auto row = p.bytes().begin() + (static_cast<std::ptrdiff_t>(y) * p.width() + x0) * 4;
            bytes.insert(bytes.end(), row, row + static_cast<std::ptrdiff_t>(x1 - x0) * 4);
        }
    }
    // What was drawn since counts `opacity`, what lay under it the rest.
    void mix_back(Picture& p, float opacity) const {
        const auto keep = static_cast<int>(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 256.0f));
        std::size_t i = 0;
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* row = p.bytes().data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width()) +
                                                    static_cast<std::size_t>(x0)) * 4;
            for (int k = 0; k < (x1 - x0) * 4; ++k, ++i) {
                row[k] = static_cast<std::uint8_t>((row[k] * keep + bytes[i] * (256 - keep) + 128) >> 8);  // rounded: a fade must not darken
            }
        }
    }
};

}  // namespace

namespace {

// "Label      :": what comes before the last run of blanks at the box's left edge and what
// follows it at the right edge, so that a column of such labels lines up at both ends whatever
// number of blanks each text carries. One size for both, that of the two with one blank between:
// the blanks do not shrink the words.
void draw_at_both_ends(Picture& picture, TextRenderer& text, std::string_view line, const Box& b, int size, Rgba colour,
                       Rgba shadow) {
    const std::size_t gap_end = line.find_last_of(' ');
    const std::size_t gap_start = gap_end == std::string_view::npos ? gap_end : line.find_last_not_of(' ', gap_end);
    if (gap_end == std::string_view::npos || gap_start == std::string_view::npos || gap_end + 1 == line.size()) {
        text.draw_in_box(picture, line, b, size, colour, shadow, Align::left);
        return;
    }
    const std::string_view head = line.substr(0, gap_start + 1), tail = line.substr(gap_end + 1);
    const int fitted = text.fit(std::string(head) + " " + std::string(tail), b.width(), b.height(), size).size;
    text.draw_in_box(picture, head, b, fitted, colour, shadow, Align::left);
    text.draw_in_box(picture, tail, b, fitted, colour, shadow, Align::right);
}

}  // namespace

void draw_ui(Picture& picture, const std::vector<UiBox>& boxes, TextRenderer& text, float scale, float touch_opacity) {
    for (const UiBox& e : boxes) {
        const engine::GameObject& o = *e.object;
        const Box& b = e.box;
        std::optional<Underneath> faded;
        if (touch_opacity < 1.0f && is_touch_only(o)) {
            if (touch_opacity <= 0.0f) continue;
            faded.emplace(picture, b);
        }
        picture.set_clip(e.clip.x0, e.clip.y0, e.clip.x1, e.clip.y1);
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
                draw_sprite_stand_in(picture, text, image->sprite, b, c, scale, !has_text_child(o), o.world().time().time);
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
            if (label->alignment == "ends") {
                draw_at_both_ends(picture, text, label->text, b, size, colour, shadow);
                continue;
            }
            const Align align = label->alignment == "left"    ? Align::left
                                : label->alignment == "right" ? Align::right
                                                              : Align::centre;
            text.draw_in_box(picture, label->text, b, size, colour, shadow, align);
        }
        if (faded) faded->mix_back(picture, touch_opacity);
    }
    picture.reset_clip();
}

}  // namespace app::render
