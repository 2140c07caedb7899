#include "apps/render/combat_fx.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/fps/fps.h"

namespace app::render {

namespace {

// A tracer is drawn in pieces, each tested against the walls at its own depth.
constexpr int kTracerPieces = 24;
// World sizes: the tracer's thickness, the flash's and the dust's radius.
constexpr float kTracerRadius = 0.025f;
constexpr float kFlashRadius = 0.22f;
constexpr float kDustRadius = 0.18f;
constexpr Rgba kTracerGlow{255, 196, 96, 110};
constexpr Rgba kTracerCore{255, 244, 200, 255};

std::uint8_t faded(std::uint8_t alpha, float k) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(alpha) * k, 0.0f, 255.0f));
}

// The part of the segment a–b in front of the picture plane, as parameters along it; false when
// none is.
bool in_front(const Picture& picture, const Eye& eye, engine::Vec3 a, engine::Vec3 b, float& t0, float& t1) {
    const float da = project(picture, eye, a).depth, db = project(picture, eye, b).depth;
    t0 = 0;
    t1 = 1;
    if (da <= kNearDepth && db <= kNearDepth) return false;
    const float cut = (kNearDepth + 0.01f - da) / (db - da);
    if (da <= kNearDepth) t0 = cut;
    if (db <= kNearDepth) t1 = cut;
    return t1 > t0;
}

void draw_tracer(Picture& picture, const Eye& eye, const std::vector<float>& columns, const fps::EnemyShot& shot,
                 float fade) {
    float t0 = 0, t1 = 1;
    if (!in_front(picture, eye, shot.from, shot.to, t0, t1)) return;
    const engine::Vec3 along = shot.to - shot.from;
    const Rgba glow{kTracerGlow.r, kTracerGlow.g, kTracerGlow.b, faded(kTracerGlow.a, fade)};
    const Rgba core{kTracerCore.r, kTracerCore.g, kTracerCore.b, faded(kTracerCore.a, fade)};
    for (int i = 0; i < kTracerPieces; ++i) {
        const float u0 = t0 + (t1 - t0) * static_cast<float>(i) / kTracerPieces;
        const float u1 = t0 + (t1 - t0) * static_cast<float>(i + 1) / kTracerPieces;
        const ViewPoint p = project(picture, eye, shot.from + along * u0);
        const ViewPoint q = project(picture, eye, shot.from + along * u1);
        const float scale = (p.scale + q.scale) / 2;
        const DepthTest test{columns, (p.depth + q.depth) / 2};
        // Thin far away, but never thinner than a pixel; near the eye no wider than a finger.
        const float r = std::clamp(kTracerRadius * scale, 0.6f, 6.0f);
        picture.fill_capsule(p.x, p.y, q.x, q.y, r * 2.2f, glow, test);
        picture.fill_capsule(p.x, p.y, q.x, q.y, r, core, test);
    }
}

void draw_ball(Picture& picture, const Eye& eye, const std::vector<float>& columns, engine::Vec3 at, float radius,
               Rgba colour) {
    const ViewPoint p = project(picture, eye, at);
    if (p.depth <= kNearDepth) return;
    const float r = std::max(1.0f, radius * p.scale);
    picture.fill_ellipse(p.x, p.y, r, r, colour, DepthTest{columns, p.depth});
}

}  // namespace

void draw_combat_fx(Picture& picture, engine::World& world, const Eye& eye, const std::vector<float>& column_depth) {
    if (picture.width() <= 0 || picture.height() <= 0) return;
    const double now = world.time().real_time;
    for (const fps::Enemy* enemy : world.view<fps::Enemy>()) {
        const fps::EnemyShot& shot = enemy->last_shot();
        if (enemy->isDead || shot.real_time < 0) continue;
        const double age = now - shot.real_time;
        if (age < 0 || age > kTracerSeconds) continue;
        const auto fade = static_cast<float>(1.0 - age / kTracerSeconds);
        draw_tracer(picture, eye, column_depth, shot, fade);
        if (!shot.hit) draw_ball(picture, eye, column_depth, shot.to, kDustRadius * (1.5f - fade * 0.5f),
                                 {150, 140, 120, faded(200, fade)});
        if (age <= kEnemyFlashSeconds) {
            const auto k = static_cast<float>(1.0 - 0.4 * age / kEnemyFlashSeconds);
            draw_ball(picture, eye, column_depth, shot.from, kFlashRadius * 1.6f * k, {255, 170, 60, 130});
            draw_ball(picture, eye, column_depth, shot.from, kFlashRadius * k, {255, 226, 130, 240});
            draw_ball(picture, eye, column_depth, shot.from, kFlashRadius * 0.45f * k, {255, 252, 230, 255});
        }
    }
}

}  // namespace app::render
