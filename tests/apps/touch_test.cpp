// The fingers' own arithmetic, without a world: where on the stick a thumb stands gives the push
// (its dead middle, its rim, beyond the rim held to it, a box that is not square), and which
// finger's travel turns the view.

#include <gtest/gtest.h>

#include "apps/touch.h"

namespace {

using app::input::FingerRole;
using app::input::Fingers;

TEST(Fingers, TheStickPushIsWhereTheThumbStandsFromItsCentre) {
    struct Case {
        const char* what;
        app::render::Box stick;
        float x, y;
        float strafe, forward;
    };
    const app::render::Box square{100, 200, 300, 400};  // centre 200, 300; radius 100
    const Case cases[] = {
        {"on the centre", square, 200, 300, 0, 0},
        {"inside the dead middle", square, 210, 295, 0, 0},
        {"half way up", square, 200, 250, 0, 0.5f},
        {"at the right rim", square, 300, 300, 1, 0},
        {"down and left, beyond the rim", square, 0, 500, -0.70711f, -0.70711f},
        {"far beyond the rim, held to it", square, 200, -1000, 0, 1},
        // A tall box: the radius is half its narrower side.
        {"a tall box's side", {100, 100, 200, 500}, 200, 300, 1, 0},
        {"a box of no size", {100, 100, 100, 100}, 150, 150, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fingers f;
        f.down(3, FingerRole::stick, (c.stick.x0 + c.stick.x1) / 2, (c.stick.y0 + c.stick.y1) / 2, c.stick);
        f.move(3, c.x, c.y);
        EXPECT_NEAR(f.strafe(), c.strafe, 1e-4f);
        EXPECT_NEAR(f.forward(), c.forward, 1e-4f);
    }
}

TEST(Fingers, EachFingerKeepsTheRoleItCameDownWith) {
    const app::render::Box stick{0, 0, 100, 100};
    Fingers f;
    f.down(1, FingerRole::look, 500, 50);
    f.down(2, FingerRole::stick, 50, 50, stick);
    f.down(3, FingerRole::none, 300, 50);
    f.move(1, 530, 40);
    f.move(3, 400, 90);  // a finger that plays nothing neither turns nor steers
    f.move(2, 50, 0);
    EXPECT_FLOAT_EQ(f.look_x(), 30);
    EXPECT_FLOAT_EQ(f.look_y(), -10);
    EXPECT_FLOAT_EQ(f.forward(), 1);
    f.take_look();
    EXPECT_FLOAT_EQ(f.look_x(), 0);

    // A second thumb laid on the stick steers it; when it lifts, the first steers again.
    f.down(4, FingerRole::stick, 50, 100, stick);
    EXPECT_FLOAT_EQ(f.forward(), -1);
    f.up(4);
    EXPECT_FLOAT_EQ(f.forward(), 1);

    // An id coming down again without its lift is a new touch: the look finger becomes fire.
    EXPECT_FALSE(f.firing());
    f.down(1, FingerRole::fire, 600, 50);
    f.move(1, 700, 50);
    EXPECT_TRUE(f.firing());
    EXPECT_FLOAT_EQ(f.look_x(), 0);

    f.clear();
    EXPECT_FALSE(f.any());
    EXPECT_FALSE(f.firing());
    EXPECT_FLOAT_EQ(f.forward(), 0);
}

}  // namespace
