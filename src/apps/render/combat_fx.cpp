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

// The part [u0, u1] (fractions of the way from `from` to `to`) of a shot's line, in pieces that
// taper with distance. Opaque pieces are strokes with round ends; see-through ones are four-sided
// so that where two meet the colour is not laid on twice, and each shows only where a wall does
// not stand nearer at both its ends.
void draw_stretch(Picture& picture, const Eye& eye, const std::vector<float>& columns, const fps::EnemyShot& shot,
                  float u0, float u1, float width, Rgba colour) {
    float t0 = 0, t1 = 1;
    if (!in_front(picture, eye, shot.from, shot.to, t0, t1)) return;
    t0 = std::max(t0, u0);
    t1 = std::min(t1, u1);
    if (!(t1 > t0) || colour.a == 0) return;
    const engine::Vec3 along = shot.to - shot.from;
    for (int i = 0; i < kTracerPieces; ++i) {
        const float a = t0 + (t1 - t0) * static_cast<float>(i) / kTracerPieces;
        const float b = t0 + (t1 - t0) * static_cast<float>(i + 1) / kTracerPieces;
        const ViewPoint p = project(picture, eye, shot.from + along * a);
        const ViewPoint q = project(picture, eye, shot.from + along * b);
        // Thin far away, but never thinner than a pixel; near the eye no wider than a finger.
        auto radius = [&](const ViewPoint& v) {
            return std::clamp(kTracerRadius * width * v.scale, 0.6f, 5.0f * width);
        };
        const DepthTest test{columns, (p.depth + q.depth) / 2};
        if (colour.a == 255) {
            picture.fill_capsule(p.x, p.y, q.x, q.y, (radius(p) + radius(q)) / 2, colour, test);
            continue;
        }
        const DepthTest at_p{columns, p.depth}, at_q{columns, q.depth};
        if (!at_p.passes(static_cast<int>(p.x)) || !at_q.passes(static_cast<int>(q.x))) continue;
        const float dx = q.x - p.x, dy = q.y - p.y, len = std::hypot(dx, dy);
        if (!(len > 1e-3f)) continue;
        const float nx = -dy / len, ny = dx / len;
        const float rp = radius(p), rq = radius(q);
        const engine::Vec3 quad[] = {{p.x + nx * rp, p.y + ny * rp, 0},
                                     {q.x + nx * rq, q.y + ny * rq, 0},
                                     {q.x - nx * rq, q.y - ny * rq, 0},
                                     {p.x - nx * rp, p.y - ny * rp, 0}};
        picture.fill_convex(quad, colour);
    }
}

// The streak where the round has got to by `age`, and the faint trail it leaves behind it.
void draw_tracer(Picture& picture, const Eye& eye, const std::vector<float>& columns, const fps::EnemyShot& shot,
                 double age) {
    const float length = std::max(1e-3f, (shot.to - shot.from).length());
    const float head = static_cast<float>(age) * kTracerSpeed / length;
    const float tail = head - kTracerStreak / length;
    const double flight = length / kTracerSpeed;
    const auto trail = static_cast<float>(std::clamp(1.0 - (age - flight) / kTracerSeconds, 0.0, 1.0));
    draw_stretch(picture, eye, columns, shot, 0, std::min(head, 1.0f), 1.0f,
                 {kTracerGlow.r, kTracerGlow.g, kTracerGlow.b, faded(70, trail)});
    if (tail < 1) {
        draw_stretch(picture, eye, columns, shot, std::max(tail, 0.0f), std::min(head, 1.0f), 2.2f, kTracerGlow);
        draw_stretch(picture, eye, columns, shot, std::max(tail, 0.0f), std::min(head, 1.0f), 1.0f, kTracerCore);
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

double tracer_seconds(engine::Vec3 from, engine::Vec3 to) {
    return (to - from).length() / kTracerSpeed + kTracerSeconds;
}

void draw_combat_fx(Picture& picture, engine::World& world, const Eye& eye, const std::vector<float>& column_depth) {
    if (picture.width() <= 0 || picture.height() <= 0) return;
    const double now = world.time().real_time;
    for (const fps::Enemy* enemy : world.view<fps::Enemy>()) {
        const fps::EnemyShot& shot = enemy->last_shot();
        if (enemy->isDead || shot.real_time < 0) continue;
        const double age = now - shot.real_time;
        if (age < 0 || age > tracer_seconds(shot.from, shot.to)) continue;
        draw_tracer(picture, eye, column_depth, shot, age);
        // Where a miss strikes, a puff of dust once the round gets there.
        const double flight = (shot.to - shot.from).length() / kTracerSpeed;
        if (!shot.hit && age >= flight) {
            const auto fade = static_cast<float>(1.0 - (age - flight) / kTracerSeconds);
            draw_ball(picture, eye, column_depth, shot.to, kDustRadius * (1.5f - fade * 0.5f),
                      {150, 140, 120, faded(200, fade)});
        }
        if (age <= kEnemyFlashSeconds) {
            const auto k = static_cast<float>(1.0 - 0.4 * age / kEnemyFlashSeconds);
            draw_ball(picture, eye, column_depth, shot.from, kFlashRadius * 1.6f * k, {255, 170, 60, 130});
            draw_ball(picture, eye, column_depth, shot.from, kFlashRadius * k, {255, 226, 130, 240});
            draw_ball(picture, eye, column_depth, shot.from, kFlashRadius * 0.45f * k, {255, 252, 230, 255});
        }
    }
}

}  // namespace app::render
