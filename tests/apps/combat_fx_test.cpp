// The soldiers' fire in the view: a flash at the muzzle and a tracer for a moment after a shot,
// hidden by a nearer wall, gone once the moment is over.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "apps/render/combat_fx.h"
#include "apps/render/picture.h"
#include "apps/render/view.h"
#include "platform/fixtures/fps_world.h"

namespace {

using app::render::Picture;

int changed_pixels(const Picture& a, const Picture& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) n += a.at(x, y) == b.at(x, y) ? 0 : 1;
    }
    return n;
}

TEST(CombatFx, ASoldiersShotShowsAsAFlashAndATracerForAMomentUnlessAWallIsNearer) {
    struct Case {
        const char* name;
        double after_shot;  // real seconds from the shot to the picture
        bool wall_in_front;
        bool shown;
    };
    const Case cases[] = {
        {"just fired", 0.05, false, true},
        {"fired a while ago: past the streak's flight and its trail", 0.5, false, false},
        {"just fired, but a wall stands a metre before the eye", 0.05, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fps_test::FpsWorld w;
        std::vector<std::string> rows(20, "#..................#");
        rows.front() = rows.back() = std::string(20, '#');
        const fps::FloorPlan& plan = w.floor(rows);
        auto p = w.player({20, 0, 20});  // looking along +z at him
        auto e = w.enemy({20, 0, 32});
        e.enemy->sightRange = 30;
        e.enemy->attackRange = 30;
        e.enemy->fireInterval = 1;
        e.enemy->accuracy = 0;  // the round passes beside the eye
        while (e.enemy->last_shot().real_time < 0) w.frames(1);
        const double fired = e.enemy->last_shot().real_time;
        while (w.world().time().real_time - fired < c.after_shot) w.frames(1);

        const app::render::Eye eye = app::render::player_eye(*p.controller);
        Picture before(240, 160);
        std::vector<float> depth;
        app::render::draw_walls(before, plan, eye, depth);
        if (c.wall_in_front) depth.assign(depth.size(), 1.0f);
        Picture after(before);
        app::render::draw_combat_fx(after, w.world(), eye, depth);

        const int changed = changed_pixels(before, after);
        if (!c.shown) {
            EXPECT_EQ(changed, 0);
            continue;
        }
        EXPECT_GT(changed, 40) << "a flash and a streak, not a speck";
        // The flash is bright where the muzzle falls in the picture.
        const app::render::ViewPoint muzzle = app::render::project(after, eye, e.enemy->last_shot().from);
        ASSERT_GT(muzzle.depth, app::render::kNearDepth);
        const app::render::Rgba at = after.at(static_cast<int>(muzzle.x), static_cast<int>(muzzle.y));
        EXPECT_GT(at.r, 240);
        EXPECT_GT(at.g, 200);
        // The streak has flown on from the muzzle towards the eye: there is light well away from
        // the flash.
        int away = 0;
        for (int y = 0; y < after.height(); ++y) {
            for (int x = 0; x < after.width(); ++x) {
                const float d =
                    std::hypot(static_cast<float>(x) + 0.5f - muzzle.x, static_cast<float>(y) + 0.5f - muzzle.y);
                away += d > 12 && !(before.at(x, y) == after.at(x, y)) ? 1 : 0;
            }
        }
        EXPECT_GT(away, 10);
    }
}

}  // namespace
