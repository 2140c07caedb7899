#include "apps/render/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "apps/render/canvas.h"
#include "apps/render/hud_cues.h"
#include "apps/render/view.h"
#include "game/mission/DestinationPoint.h"
#include "game/mission/GameManager.h"
#include "game/mission/mission_hooks.h"
#include "platform/fps/fps.h"

namespace app::render {

namespace {

constexpr float kRadPerDeg = std::numbers::pi_v<float> / 180.0f;

// The hit points read-out: a bar under the clock, clear of the kill read-out below it and of the
// clock above it (canvas units, centre and size).
constexpr float kHealthY = 268, kHealthWidth = 260, kHealthHeight = 30;
// The hit points that fill the bar: the controller's full health, what regeneration restores. A
// heal above it (a health pack's) fills a second layer over the bar, read against what heals may
// reach at most.
constexpr float kFullHealth = fps::PlayerController::kRegenerationCap;
constexpr Rgba kOverchargeColour{90, 200, 255, 255};

// The head-up display is up: the crosshair's screen is shown (the screens of the mission hide it
// when they open), or there is no crosshair to tell by.
bool hud_shown(const fps::PlayerController& player) {
    const engine::GameObject* cross = player.crosshair.get();
    if (cross == nullptr) return true;
    const engine::GameObject* hud = cross->parent();
    return hud == nullptr || hud->active_in_hierarchy();
}

// Hit points above full: a layer over the full bar from its left, its length the share of what
// lies between full and the most a heal gives; its upper edge bright, so the green shows below.
// Returns whether there is any.
bool draw_overcharge(Picture& picture, const fps::PlayerController& player, const Box& bar, const CanvasMapping& m) {
    const float above = player.hitPoints - kFullHealth;
    if (!(above > 0)) return false;
    const float room = std::max(1.0f, player.maxHitPoints - kFullHealth);
    const float share = std::clamp(above / room, 0.0f, 1.0f);
    const float x1 = bar.x0 + std::max(2 * m.scale, bar.width() * share);
    picture.fill_rect(bar.x0, bar.y0, x1, bar.y1, shade(kOverchargeColour, 1.0f, 0.85f));
    picture.fill_rect(bar.x0, bar.y0, x1, bar.y0 + bar.height() * 0.3f, {220, 245, 255, 230});
    return true;
}

void draw_health(Picture& picture, const fps::PlayerController& player, TextRenderer& text, const CanvasMapping& m) {
    const float hp = std::max(0.0f, player.hitPoints);
    const float share = std::clamp(hp / kFullHealth, 0.0f, 1.0f);
    const float x0 = m.x(-kHealthWidth / 2), x1 = m.x(kHealthWidth / 2);
    const float y0 = m.y(kHealthY + kHealthHeight / 2), y1 = m.y(kHealthY - kHealthHeight / 2);
    const float pad = std::max(1.0f, 3 * m.scale);
    picture.fill_rect(x0, y0, x1, y1, {10, 12, 16, 170});
    // Green when healthy, through amber to red when low; a fresh hurt flashes the bar white.
    Rgba fill = share > 0.5f ? mix(Rgba{230, 190, 40, 255}, Rgba{70, 200, 90, 255}, (share - 0.5f) * 2)
                             : mix(Rgba{220, 40, 30, 255}, Rgba{230, 190, 40, 255}, share * 2);
    if (const double hurt = player.hurt_real_time(); hurt >= 0) {
        const double since = player.world().time().real_time - hurt;
        if (since >= 0 && since < 0.15) fill = mix(fill, Rgba{255, 255, 255, 255}, 0.6f);
    }
    const float cross = y1 - y0;
    // The cross of a medic at the left, then the bar, then the number.
    const float cx = x0 + pad + cross * 0.45f, cy = (y0 + y1) / 2, arm = cross * 0.32f, bar = cross * 0.11f;
    picture.fill_rect(cx - bar, cy - arm, cx + bar, cy + arm, {235, 60, 50, 255});
    picture.fill_rect(cx - arm, cy - bar, cx + arm, cy + bar, {235, 60, 50, 255});
    const float bx0 = cx + arm + pad * 2, bx1 = x1 - 64 * m.scale;
    const Box track{bx0, y0 + pad * 1.5f, bx1, y1 - pad * 1.5f};
    picture.fill_rect(track.x0, track.y0, track.x1, track.y1, {40, 40, 44, 220});
    picture.fill_rect(track.x0, track.y0, track.x0 + track.width() * share, track.y1, fill);
    const bool over = draw_overcharge(picture, player, track, m);
    picture.frame_rect(x0, y0, x1, y1, std::max(1.0f, 1.5f * m.scale),
                       over ? kOverchargeColour : Rgba{200, 204, 210, 200});
    const std::string number = std::to_string(static_cast<int>(std::ceil(hp)));
    text.draw_in_box(picture, number, Box{bx1, y0, x1 - pad, y1}, static_cast<int>(22 * m.scale), {250, 250, 246, 255},
                     {0, 0, 0, 170});
}

// A scope: the view shows only inside a circle, with fine cross hairs and range marks.
void draw_scope(Picture& picture) {
    const float W = static_cast<float>(picture.width()), H = static_cast<float>(picture.height());
    const float cx = W / 2, cy = H / 2, r = H * 0.46f;
    const Rgba black{0, 0, 0, 255};
    picture.fill_rect(0, 0, cx - r, H, black);
    picture.fill_rect(cx + r, 0, W, H, black);
    const int y0 = static_cast<int>(std::floor(cy - r)), y1 = static_cast<int>(std::ceil(cy + r));
    picture.fill_rect(cx - r, 0, cx + r, static_cast<float>(std::max(0, y0)), black);
    picture.fill_rect(cx - r, static_cast<float>(std::min(picture.height(), y1)), cx + r, H, black);
    for (int y = std::max(0, y0); y < std::min(picture.height(), y1); ++y) {
        const float dy = static_cast<float>(y) + 0.5f - cy;
        const float half = std::sqrt(std::max(0.0f, r * r - dy * dy));
        picture.fill_rect(cx - r, static_cast<float>(y), cx - half, static_cast<float>(y + 1), black);
        picture.fill_rect(cx + half, static_cast<float>(y), cx + r, static_cast<float>(y + 1), black);
    }
    const float line = std::max(1.0f, H / 720.0f);
    const Rgba ink{10, 10, 10, 230};
    picture.fill_rect(cx - r, cy - line / 2, cx - r * 0.06f, cy + line / 2, ink);
    picture.fill_rect(cx + r * 0.06f, cy - line / 2, cx + r, cy + line / 2, ink);
    picture.fill_rect(cx - line / 2, cy - r, cx + line / 2, cy - r * 0.06f, ink);
    picture.fill_rect(cx - line / 2, cy + r * 0.06f, cx + line / 2, cy + r, ink);
    for (int i = 1; i <= 4; ++i) {
        const float y = cy + r * 0.12f * static_cast<float>(i), w = r * 0.03f * static_cast<float>(5 - i);
        picture.fill_rect(cx - w, y - line / 2, cx + w, y + line / 2, ink);
    }
    picture.fill_ellipse(cx, cy, line * 1.5f, line * 1.5f, {200, 20, 20, 255});
}

// Where the exit of an escape level lies: a marker over it when it is ahead on the picture
// (seen through walls, as a goal marker is), else an arrow at the picture's edge turned towards
// it, each with the distance.
void draw_exit_marker(Picture& picture, engine::World& world, const fps::PlayerController& player, TextRenderer& text,
                      const CanvasMapping& m) {
    const game::DestinationPoint* exit = nullptr;
    for (const game::DestinationPoint* d : world.view<game::DestinationPoint>()) {
        if (d->object().active_in_hierarchy()) {
            exit = d;
            break;
        }
    }
    if (exit == nullptr) return;
    const Eye eye = player_eye(player);
    const engine::Vec3 target = exit->object().position() + engine::Vec3{0, 1.2f, 0};
    const engine::Vec3 rel = target - eye.position;
    const float distance = std::hypot(rel.x, rel.z);
    const float yaw = eye.yaw * kRadPerDeg;
    const engine::Vec3 forward{std::sin(yaw), 0, std::cos(yaw)}, right{std::cos(yaw), 0, -std::sin(yaw)};
    const float W = static_cast<float>(picture.width()), H = static_cast<float>(picture.height());
    const float focal = H / 2.0f / std::tan(std::clamp(eye.field_of_view, 10.0f, 150.0f) * kRadPerDeg / 2.0f);
    const float horizon = H / 2.0f + std::tan(std::clamp(eye.pitch, -80.0f, 80.0f) * kRadPerDeg) * focal;
    const float depth = rel.dot(forward), side = rel.dot(right);
    const Rgba green{80, 240, 110, 255};
    char label[32];
    std::snprintf(label, sizeof label, "出口 %d 米", static_cast<int>(std::lround(distance)));
    const float margin = 60 * m.scale;
    float x = 0, y = 0;
    if (depth > 0.2f) {
        x = W / 2 + side / depth * focal;
        y = horizon - rel.y / depth * focal;
    }
    const bool on_picture = depth > 0.2f && x > margin && x < W - margin && y > margin && y < H - margin;
    const float s = 16 * m.scale;
    if (on_picture) {
        const engine::Vec3 diamond[] = {{x, y - s, 0}, {x + s * 0.7f, y, 0}, {x, y + s, 0}, {x - s * 0.7f, y, 0}};
        picture.fill_convex(diamond, green);
        const engine::Vec3 inner[] = {
            {x, y - s * 0.5f, 0}, {x + s * 0.35f, y, 0}, {x, y + s * 0.5f, 0}, {x - s * 0.35f, y, 0}};
        picture.fill_convex(inner, {20, 90, 40, 255});
        text.draw_in_box(picture, label, Box{x - 90 * m.scale, y + s, x + 90 * m.scale, y + s + 30 * m.scale},
                         static_cast<int>(18 * m.scale), green, {0, 0, 0, 200});
        return;
    }
    // Off the picture: an arrow on a ring round the crosshair, pointing the way to turn.
    const float angle = std::atan2(side, depth);  // 0 ahead, positive to the right
    const float ring = 150 * m.scale;
    const float ax = W / 2 + std::sin(angle) * ring, ay = H / 2 - std::cos(angle) * ring;
    const float ux = std::sin(angle), uy = -std::cos(angle);  // outwards
    const float px = -uy, py = ux;
    const engine::Vec3 arrow[] = {{ax + ux * s * 1.2f, ay + uy * s * 1.2f, 0},
                                  {ax - ux * s * 0.6f + px * s * 0.8f, ay - uy * s * 0.6f + py * s * 0.8f, 0},
                                  {ax - ux * s * 0.6f - px * s * 0.8f, ay - uy * s * 0.6f - py * s * 0.8f, 0}};
    picture.fill_convex(arrow, green);
    const float lx = ax - ux * 40 * m.scale, ly = ay - uy * 30 * m.scale;
    text.draw_in_box(picture, label, Box{lx - 90 * m.scale, ly - 14 * m.scale, lx + 90 * m.scale, ly + 14 * m.scale},
                     static_cast<int>(18 * m.scale), green, {0, 0, 0, 200});
}

// A death: the picture washes red and darkens as the view falls.
void draw_death(Picture& picture, const fps::PlayerController& player) {
    const double died = player.death_real_time();
    if (died < 0) return;
    const double since = player.world().time().real_time - died;
    const auto t = static_cast<float>(std::clamp(since / (kDeathFallSeconds * 1.5), 0.0, 1.0));
    const auto alpha = static_cast<std::uint8_t>(60 + 130 * t);
    picture.fill_rect(0, 0, static_cast<float>(picture.width()), static_cast<float>(picture.height()),
                      {150, 0, 0, alpha});
}

}  // namespace

void draw_hud_under_screens(Picture& picture, engine::World& world, TextRenderer& text) {
    const fps::PlayerController* player = world.find_component<fps::PlayerController>();
    if (player == nullptr || fps::FloorPlan::active(world) == nullptr) return;
    const CanvasMapping m = map_canvas(picture.width(), picture.height());
    if (player->zoom_field_of_view() > 0) draw_scope(picture);
    const bool hud = hud_shown(*player);
    if (hud && !player->dead()) draw_exit_marker(picture, world, *player, text, m);
    if (hud) draw_low_health(picture, *player);
    if (hud) draw_hurt_arcs(picture, *player, m);
    if (hud) draw_health(picture, *player, text, m);
    draw_death(picture, *player);
}

void draw_hud_over_screens(Picture& picture, engine::World& world, TextRenderer& text) {
    const game::GameManager* mission = game::find_mission(world);
    if (mission == nullptr) return;
    const engine::GameObject* failed = mission->levelFaildScreen.get();
    if (failed == nullptr || !failed->active_in_hierarchy()) return;
    const game::MissionOutcome outcome = mission->outcome();
    if (outcome != game::MissionOutcome::lost_time && outcome != game::MissionOutcome::lost_killed) return;
    const CanvasMapping m = map_canvas(picture.width(), picture.height());
    // Under the title (canvas y 130..210) and above the buttons (below -105).
    const Box box{m.x(-300), m.y(110), m.x(300), m.y(50)};
    const bool time = outcome == game::MissionOutcome::lost_time;
    text.draw_in_box(picture, time ? kLostOnTime : kLostKilled, box, static_cast<int>(40 * m.scale),
                     time ? Rgba{250, 200, 80, 255} : Rgba{250, 90, 70, 255}, {0, 0, 0, 200});
}

}  // namespace app::render
