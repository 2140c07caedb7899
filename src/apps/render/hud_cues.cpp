#include "apps/render/hud_cues.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "apps/render/view.h"
#include "engine/world.h"
#include "platform/fps/cues.h"

namespace app::render {

namespace {

// An arc spans this many radians either side of its bearing.
constexpr float kArcHalfWidth = 0.38f;
// The vignette's pulse: beats per second, and its strength at the picture's edge between beats
// and at a beat.
constexpr double kPulseRate = 1.4;
constexpr float kVignetteLow = 0.28f, kVignetteHigh = 0.6f;

// Where on the ring round the picture's centre an arc for a hit from `from` stands: 0 ahead,
// positive to the right, in radians (-pi..pi).
float hurt_bearing(const fps::PlayerController& player, engine::Vec3 from) {
    const Eye eye = player_eye(player);
    const engine::Vec3 rel = from - eye.position;
    const float yaw = eye.yaw * std::numbers::pi_v<float> / 180.0f;
    const float depth = rel.x * std::sin(yaw) + rel.z * std::cos(yaw);
    const float side = rel.x * std::cos(yaw) - rel.z * std::sin(yaw);
    return std::atan2(side, depth);
}

}  // namespace

void draw_hurt_arcs(Picture& picture, const fps::PlayerController& player, const CanvasMapping& m) {
    if (player.dead()) return;
    const engine::World& world = player.world();
    const double now = world.time().real_time;
    const float W = static_cast<float>(picture.width()), H = static_cast<float>(picture.height());
    const float cx = W / 2, cy = H / 2;
    // An ellipse just inside the picture's edge, so the arcs ring the view, not the crosshair.
    const float rx = W / 2 - 6 * m.scale, ry = H / 2 - 6 * m.scale;
    const float thick = 28 * m.scale;
    for (const fps::Hurt& hurt : fps::recent_hurts(world)) {
        const auto age = static_cast<float>(std::clamp((now - hurt.real_time) / fps::kHurtMemorySeconds, 0.0, 1.0));
        const float fade = 1.0f - age;
        if (fade <= 0) continue;
        const float bearing = hurt_bearing(player, hurt.from);
        constexpr int kSteps = 18;
        for (int i = 0; i < kSteps; ++i) {
            const float a0 = bearing - kArcHalfWidth + 2 * kArcHalfWidth * static_cast<float>(i) / kSteps;
            const float a1 = bearing - kArcHalfWidth + 2 * kArcHalfWidth * static_cast<float>(i + 1) / kSteps;
            // Thickest and strongest at the bearing, thinning to the arc's ends.
            const float mid = (static_cast<float>(i) + 0.5f) / kSteps * 2 - 1;
            const float body = 1.0f - mid * mid;
            const float t = thick * (0.35f + 0.65f * body);
            const auto point = [&](float a, float inset) {
                return engine::Vec3{cx + std::sin(a) * (rx - inset), cy - std::cos(a) * (ry - inset), 0};
            };
            const engine::Vec3 quad[] = {point(a0, 0), point(a1, 0), point(a1, t), point(a0, t)};
            const auto alpha = static_cast<std::uint8_t>(std::lround(235 * fade * (0.45f + 0.55f * body)));
            picture.fill_convex(quad, {220, 20, 16, alpha});
        }
    }
}

void draw_low_health(Picture& picture, const fps::PlayerController& player) {
    if (player.dead() || player.hitPoints <= 0) return;
    if (player.hitPoints >= fps::PlayerController::kRegenerationCap * kLowHealthShare) return;
    const double now = player.world().time().real_time;
    const auto beat = static_cast<float>(0.5 + 0.5 * std::sin(now * kPulseRate * 2 * std::numbers::pi));
    const float edge = kVignetteLow + (kVignetteHigh - kVignetteLow) * beat;
    const float W = static_cast<float>(picture.width()), H = static_cast<float>(picture.height());
    // Bands from the edge inwards, each fainter: a frame of red that leaves the middle clear.
    constexpr int kBands = 14;
    const float depth = std::min(W, H) * 0.28f, band = depth / kBands;
    for (int i = 0; i < kBands; ++i) {
        const float inset = band * static_cast<float>(i);
        const float k = 1.0f - static_cast<float>(i) / kBands;
        const auto alpha = static_cast<std::uint8_t>(std::lround(255 * edge * k * k * 0.5f));
        picture.frame_rect(inset, inset, W - inset, H - inset, band, {170, 0, 0, alpha});
    }
}

}  // namespace app::render
