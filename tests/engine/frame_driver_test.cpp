#include "engine/frame_driver.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/fixtures/world_rig.h"
#include "engine/module.h"
#include "engine/session.h"

namespace {

using engine::FrameDriver;

TEST(FrameDriver, RunsItsStepsAroundEachFrameInTheOrderAdded) {
    engine_test::Rig r;
    FrameDriver driver(r.world);
    std::vector<std::string> seen;
    driver.after_frame([&](engine::World& w) { seen.push_back("after " + std::to_string(w.time().frame)); });
    driver.before_frame([&](engine::World& w) { seen.push_back("before " + std::to_string(w.time().frame)); });
    driver.before_frame([&](engine::World&) { seen.push_back("before, second"); });
    driver.frame();
    driver.frame();
    EXPECT_EQ(seen, (std::vector<std::string>{"before 0", "before, second", "after 1", "before 1", "before, second",
                                              "after 2"}));
    EXPECT_EQ(driver.frames(), 2u);
}

TEST(FrameDriver, ARemovedStepStopsAtOnceEvenWhenRemovedByAnotherMidFrame) {
    engine_test::Rig r;
    FrameDriver driver(r.world);
    int first = 0;
    int second = 0;
    FrameDriver::StepId second_id = 0;
    const FrameDriver::StepId first_id = driver.before_frame([&](engine::World&) {
        ++first;
        driver.remove(second_id);
    });
    second_id = driver.before_frame([&](engine::World&) { ++second; });
    driver.frame();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    driver.remove(first_id);
    driver.remove(first_id);  // twice, and an id never given, change nothing
    driver.remove(12345);
    driver.frame();
    EXPECT_EQ(first, 1);
}

TEST(FrameDriver, AStepAddedWhileStepsRunFirstRunsInTheNextFrame) {
    engine_test::Rig r;
    FrameDriver driver(r.world);
    int added_ran = 0;
    bool added = false;
    driver.before_frame([&](engine::World&) {
        if (added) return;
        added = true;
        driver.before_frame([&](engine::World&) { ++added_ran; });
    });
    driver.frame();
    EXPECT_EQ(added_ran, 0);
    driver.frame();
    EXPECT_EQ(added_ran, 1);
}

TEST(FrameDriver, RunStopsWhenAskedAndCountsTheFramesItRan) {
    engine_test::Rig r;
    FrameDriver driver(r.world);
    EXPECT_EQ(driver.run(5), 5);
    EXPECT_EQ(r.world.time().frame, 5u);
    EXPECT_EQ(driver.run(100, [&] { return r.world.time().frame == 8; }), 3);
    EXPECT_EQ(driver.run(0), 0);
    driver.run(2, {}, 0.5);
    EXPECT_DOUBLE_EQ(r.world.time().real_delta, 0.5);
}

TEST(FrameDriver, AFrameAskedForInsideAFrameIsRefusedWithALogLine) {
    engine_test::Rig r;
    FrameDriver driver(r.world);
    r.recorded("A");
    int after = 0;
    driver.after_frame([&](engine::World&) { ++after; });
    // From a component's callback inside the world's step, and from a step of the driver.
    r.journal.hook = [&](engine_test::Recorder&, std::string_view event) {
        if (event == "update") driver.frame();
    };
    driver.frame();
    r.journal.hook = nullptr;
    const auto id = driver.before_frame([&](engine::World&) { driver.frame(); });
    driver.frame();
    driver.remove(id);
    EXPECT_EQ(r.world.time().frame, 2u);
    EXPECT_EQ(driver.frames(), 2u);
    EXPECT_EQ(after, 2);
    int refusals = 0;
    for (const auto& line : r.log.lines()) {
        if (line.find("frame driver: a frame was asked for inside a frame") != std::string::npos) ++refusals;
    }
    EXPECT_EQ(refusals, 2);
}

TEST(PluggedStep, TakesItsStepOutWhenItGoesOrIsReset) {
    engine_test::Rig r;
    FrameDriver driver(r.world);
    int ran = 0;
    {
        const engine::PluggedStep plugged(driver, driver.before_frame([&](engine::World&) { ++ran; }));
        driver.frame();
    }
    driver.frame();
    EXPECT_EQ(ran, 1) << "gone with its holder";

    engine::PluggedStep first(driver, driver.after_frame([&](engine::World&) { ++ran; }));
    engine::PluggedStep moved = std::move(first);
    first.reset();  // an emptied holder takes nothing out
    driver.frame();
    EXPECT_EQ(ran, 2) << "the step went with the move";
    engine::PluggedStep other(driver, driver.after_frame([&](engine::World&) { ran += 10; }));
    moved = std::move(other);  // the step it held goes, the other's stays
    driver.frame();
    EXPECT_EQ(ran, 12);
    moved.reset();
    driver.frame();
    EXPECT_EQ(ran, 12);
}

TEST(SessionDriver, IsMadeWithTheWorldAndAdvancesIt) {
    engine::Session session(std::span<const engine::Module>(&engine::engine_module(), 1), {});
    FrameDriver& driver = session.driver();
    EXPECT_EQ(&driver.world(), &session.world());
    EXPECT_EQ(&session.driver(), &driver) << "one driver for the session's world";
    driver.run(3);
    EXPECT_EQ(session.world().time().frame, 3u);
    EXPECT_EQ(driver.frames(), 3u);
}

}  // namespace
