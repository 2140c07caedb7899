// The mission's per-frame step allocates nothing on a frame where no label changes: it runs
// every frame for the whole mission.

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include "mission_harness.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

// Counting replacements of the global allocation functions; they count only while a test asks.
// Kept out of line so that the compiler does not pair an inlined free with a new expression.
__attribute__((noinline)) void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace game {
namespace {

using testing::Harness;

long allocations_during(const std::function<void()>& run) {
    g_allocations = 0;
    g_counting = true;
    run();
    g_counting = false;
    return g_allocations.load();
}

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
