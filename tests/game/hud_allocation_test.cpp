// The mission's per-frame step allocates nothing on a frame where no label changes: it runs
// every frame for the whole mission.

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include "mission_harness.h"
#include "support/allocation_count.h"

namespace game {
namespace {

using testing::Harness;

long allocations_during(const std::function<void()>& run) { return allocation_count::during(run); }

TEST(MissionHudAllocationTest, FramesThatChangeNoLabelAllocateNothing) {
    Harness h;
    h.boot();
    h.store.set_int("UserHealthPack", 3);
    GameManager& m = h.start_mission();
    h.frames(2);  // every label shows its value; 89.97 s left
    // update() steps the clock by the last frame's scaled time, 1/60 s: ten calls stay inside
    // the same second, so no label changes.
    EXPECT_EQ(allocations_during([&] {
                  for (int i = 0; i < 10; ++i) m.update();
              }),
              0);
    EXPECT_EQ(h.text("GameUI/LevelTimeText"), "01:29 ");
    EXPECT_EQ(h.text("GameUI/HealthpackText"), "3");

    // Paused: the scaled step is 0 and the labels are rewritten with what they already show.
    m.PauseGame();
    h.frames(1);
    EXPECT_EQ(allocations_during([&] {
                  for (int i = 0; i < 10; ++i) m.update();
              }),
              0);
}

}  // namespace
}  // namespace game
