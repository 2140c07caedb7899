// Timed sequences: waits, stops, and the death of their component.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/fixtures/world_access.h"
#include "engine/fixtures/world_rig.h"
#include "engine/sequence.h"

namespace {

using engine::Component;
using engine::Sequence;
using engine::World;
using engine_test::Journal;
using engine_test::note_after;
using engine_test::Recorder;
using engine_test::Rig;
using Lines = std::vector<std::string>;

// Sets a flag when the coroutine frame that holds it is destroyed.
struct Sentinel {
    // Points into the test's own variables, so the flag has to outlive the coroutine frame.
    bool* gone;
    ~Sentinel() { *gone = true; }
};

// The sentinel is created before the first wait, so it lives in the suspended frame. Its flag is
// set whether the sequence runs to its end or is stopped while waiting, and the journal line tells
// the two apart.
Sequence guarded(bool* gone, Journal* journal, World* world, std::string line) {
    Sentinel sentinel{gone};
    co_await engine::next_frame();
    journal->write(line + " @" + std::to_string(world->time().frame));
}

// Component that owns sequences and writes nothing itself.
Component& owner(Rig& r, std::string name) { return r.world.create(std::move(name)).add<engine::Text>(); }

struct WaitCase {
    const char* name;
    // A function rather than a ready wait, so each test makes its own when it runs.
    std::function<engine::detail::WaitAwaiter()> wait;
    float scale;
    int frames;  ///< frames after the start on which it resumes; -1: never
};

class SequenceWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(SequenceWait, ResumesOnExactlyItsFrame) {
    const WaitCase& c = GetParam();
    Rig r;
    Component& o = owner(r, "Owner");
    // Starts from a frame other than 0, so that confusing "frames since the start" with "frame
    // number" would show.
    r.frames(3);
    r.world.time().scale = c.scale;
    const std::uint64_t start = r.world.time().frame;
    o.start_sequence(note_after(c.wait(), &r.journal, &r.world, "done"));

    // Runs ten frames past the expected one to catch a late or a second resume; waits that should
    // never end get a thousand frames to prove it.
    r.frames(c.frames < 0 ? 1000 : c.frames + 10);

    if (c.frames < 0) {
        EXPECT_TRUE(r.journal.lines.empty());
        // A wait that cannot end stays in the list; it is neither dropped nor counted as finished.
        EXPECT_EQ(r.world.running_sequences(), 1u);
    } else {
        EXPECT_EQ(r.journal.lines, (Lines{"done @" + std::to_string(start + static_cast<std::uint64_t>(c.frames))}));
        EXPECT_EQ(r.world.running_sequences(), 0u);
    }
}

// A frame is 1/60 s of real time multiplied by the scale: one second at scale 2 takes 30 frames,
// at scale 0.5 it takes 120. At scale 0 a wait of zero or less still ends on the next frame, but
// any positive wait, even 1e-12 s, never does. An until whose predicate already holds still waits
// one frame.
const WaitCase kWaits[] = {
    {"NextFrame", [] { return engine::next_frame(); }, 1.0f, 1},
    {"NextFrameAtScaleZero", [] { return engine::next_frame(); }, 0.0f, 1},
    {"ZeroSecondsAtScaleZeroEndsNextFrame", [] { return engine::seconds(0); }, 0.0f, 1},
    {"NegativeSecondsAtScaleZeroEndsNextFrame", [] { return engine::seconds(-1); }, 0.0f, 1},
    {"TwoSecondsAtSixtyFramesASecond", [] { return engine::seconds(2); }, 1.0f, 120},
    {"OneSecondAtDoubleSpeed", [] { return engine::seconds(1); }, 2.0f, 30},
    {"OneSecondAtHalfSpeed", [] { return engine::seconds(1); }, 0.5f, 120},
    {"SecondsAtScaleZeroNeverEnd", [] { return engine::seconds(0.5); }, 0.0f, -1},
    {"ATinyWaitAtScaleZeroNeverEndsEither", [] { return engine::seconds(1e-12); }, 0.0f, -1},
    {"UntilAlreadyTrueWaitsForTheNextFrame", [] { return engine::until([] { return true; }); }, 1.0f, 1},
    {"UntilNeverTrueNeverEnds", [] { return engine::until([] { return false; }); }, 1.0f, -1},
};

INSTANTIATE_TEST_SUITE_P(Sequences, SequenceWait, ::testing::ValuesIn(kWaits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Sequences, FrozenWaitResumesOnceTimeRunsAgain) {
    Rig r;
    Component& o = owner(r, "Owner");
    r.world.time().scale = 0;
    o.start_sequence(note_after(engine::seconds(0.5), &r.journal, &r.world, "done"));
    r.frames(100);
    EXPECT_TRUE(r.journal.lines.empty());
    r.world.time().scale = 1;
    r.frames(40);
    // 100 frozen frames count for nothing, then half a second takes 30 frames: 130.
    EXPECT_EQ(r.journal.lines, (Lines{"done @130"}));
}

// The predicate is moved into the wait, so it belongs to the suspended sequence. Destroying the
// frame while the predicate runs would destroy the code being executed along with its captures.
Sequence wait_until(std::function<bool()> predicate, bool* gone, Journal* journal) {
    Sentinel sentinel{gone};
    co_await engine::until(std::move(predicate));
    journal->write("resumed");
}

TEST(Sequences, AnUntilPredicateThatStopsItsOwnSequenceEndsItSafely) {
    Rig r;
    Component& o = owner(r, "Owner");
    bool gone = false;
    int checks = 0;
    std::string seen;  // the predicate's own report
    // Declared before the sequence so the predicate can capture it by reference. The handle is
    // filled in by the time it is used, because an until is not checked during the start.
    engine::SequenceHandle self;
    self = o.start_sequence(wait_until(
        [&] {
            ++checks;
            o.stop_sequence(self);
            // Read immediately after the stop, while the predicate is still running: the frame has
            // to be alive at this point and gone only once the predicate has returned.
            seen = gone ? "frame gone while its predicate ran" : "frame alive while its predicate ran";
            // Returning true would normally resume the sequence; here the stop has to win.
            return true;
        },
        &gone, &r.journal));
    r.frames(3);
    // Three frames have passed, but the stopped sequence was asked only once.
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(gone);
    EXPECT_EQ(seen, "frame alive while its predicate ran");
    EXPECT_TRUE(r.journal.lines.empty()) << "stopped: never resumed";
    EXPECT_EQ(r.world.running_sequences(), 0u);
}

TEST(Sequences, TwoSecondWaitStartedInAnUpdateResumesOnItsHundredAndTwentiethFrame) {
    Rig r;
    r.recorded("A");
    // The hook is called with each journal event, which lets the test act in the middle of a
    // frame.
    r.journal.hook = [&](Recorder& rec, std::string_view e) {
        // Started during the update step of frame 5. Sequences are served later in that same
        // frame, which must not count towards the wait: 5 + 120 = 125.
        if (e == "update" && r.world.time().frame == 5)
            rec.start_sequence(note_after(engine::seconds(2), &r.journal, &r.world, "waited"));
    };
    r.frames(200);
    r.journal.hook = nullptr;
    // Removes the Recorder's own lines, keeping those that begin with "waited".
    std::erase_if(r.journal.lines, [](const std::string& l) { return l.rfind("waited", 0) != 0; });
    EXPECT_EQ(r.journal.lines, (Lines{"waited @125"}));
}

// The predicate is not called at the start and then once a frame: four calls while closed, the
// fifth lets the sequence go on. The two frames after that add no call, as the count of 5 shows.
TEST(Sequences, UntilIsCheckedOncePerLaterFrameAndResumesOnTheFirstThatHolds) {
    Rig r;
    Component& o = owner(r, "Owner");
    int checks = 0;
    bool open = false;
    o.start_sequence(note_after(engine::until([&] {
                                    ++checks;
                                    return open;
                                }),
                                &r.journal, &r.world, "opened"));
    EXPECT_EQ(checks, 0);
    r.frames(4);
    EXPECT_EQ(checks, 4);
    EXPECT_TRUE(r.journal.lines.empty());
    open = true;
    r.frames(3);
    EXPECT_EQ(checks, 5);
    EXPECT_EQ(r.journal.lines, (Lines{"opened @5"}));
}

// A wait of frames after an until must not ask the old predicate again: its awaiter is gone.
Sequence until_then_frames(int* checks, Journal* j, World* w) {
    co_await engine::until([checks] {
        ++*checks;
        return true;
    });
    j->write("until @" + std::to_string(w->time().frame));
    co_await engine::next_frame();
    j->write("frame @" + std::to_string(w->time().frame));
    co_await engine::seconds(0);
    j->write("zero @" + std::to_string(w->time().frame));
}

TEST(Sequences, AnUntilThatHeldIsNotAskedAgainByTheWaitsAfterIt) {
    Rig r;
    Component& o = owner(r, "Owner");
    int checks = 0;
    const std::uint64_t start = r.world.time().frame;
    o.start_sequence(until_then_frames(&checks, &r.journal, &r.world));
    r.frames(5);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(r.journal.lines, (Lines{"until @" + std::to_string(start + 1), "frame @" + std::to_string(start + 2),
                                      "zero @" + std::to_string(start + 3)}));
}

Sequence nested(Component* owner, Journal* j) {
    j->write("A begins");
    // The lambda has no captures and passes what it needs as arguments, which are copied into the
    // coroutine frame. Captures would sit in the temporary lambda, which is gone by the time the
    // sequence resumes.
    owner->start_sequence([](Journal* j) -> Sequence {
        j->write("B begins");
        co_await engine::next_frame();
        j->write("B resumes");
    }(j));
    j->write("A goes on");
    co_await engine::next_frame();
    j->write("A resumes");
    // This start happens while the world is busy resuming A, unlike the first one, which runs
    // during A's own start.
    owner->start_sequence([](Journal* j) -> Sequence {
        j->write("C begins");
        co_await engine::next_frame();
        j->write("C resumes");
    }(j));
    j->write("A ends");
}

TEST(Sequences, StartRunsAtOnceToTheFirstWaitEvenFromInsideASequence) {
    Rig r;
    Component& o = owner(r, "Owner");
    // Seven idle sequences bring the list to its capacity, so starting B from inside A moves the
    // list while A is still running.
    for (int i = 0; i < 7; ++i) {
        o.start_sequence([]() -> Sequence {
            for (;;) co_await engine::next_frame();
        }());
    }
    r.journal.take();
    o.start_sequence(nested(&o, &r.journal));
    // B runs to its first wait inside the call, and only then does A go on.
    EXPECT_EQ(r.journal.take(), (Lines{"A begins", "B begins", "A goes on"}));
    r.frames(1);
    // A runs to its end before B gets its turn, since A started first. C began during this frame,
    // so its wait is not over until the next one.
    EXPECT_EQ(r.journal.take(), (Lines{"A resumes", "C begins", "A ends", "B resumes"}));
    r.frames(1);
    EXPECT_EQ(r.journal.take(), (Lines{"C resumes"}));
}

TEST(Sequences, StopByHandleEndsOnlyThatOne) {
    Rig r;
    Component& o = owner(r, "Owner");
    bool one_gone = false;
    // Both sequences wait for the same frame, so the missing line of the first can only come from
    // the stop.
    const engine::SequenceHandle one = o.start_sequence(guarded(&one_gone, &r.journal, &r.world, "one"));
    const engine::SequenceHandle two = o.start_sequence(note_after(engine::next_frame(), &r.journal, &r.world, "two"));
    o.stop_sequence(one);
    EXPECT_TRUE(one_gone) << "a stopped sequence is destroyed at once";
    EXPECT_FALSE(o.is_running(one));
    EXPECT_TRUE(o.is_running(two));
    r.frames(2);
    EXPECT_EQ(r.journal.lines, (Lines{"two @1"}));
    // A sequence that has run to its end no longer counts as running, without any call to stop it.
    EXPECT_FALSE(o.is_running(two));
    // Stale and empty handles are harmless.
    o.stop_sequence(one);
    o.stop_sequence(two);
    o.stop_sequence(engine::SequenceHandle{});
}

// Two sequences of one component share the name "blink", and another component uses it too.
// Stopping by name ends both of the first component's and leaves its "fade" and the other
// component alone: 4 running become 2.
TEST(Sequences, StopByNameEndsThatNameOfThatComponentOnly) {
    Rig r;
    Component& a = owner(r, "A");
    Component& b = owner(r, "B");
    a.start_sequence(note_after(engine::next_frame(), &r.journal, &r.world, "A blink"), "blink");
    a.start_sequence(note_after(engine::next_frame(), &r.journal, &r.world, "A fade"), "fade");
    a.start_sequence(note_after(engine::seconds(1), &r.journal, &r.world, "A blink again"), "blink");
    b.start_sequence(note_after(engine::next_frame(), &r.journal, &r.world, "B blink"), "blink");
    // A name nobody uses is ignored.
    a.stop_sequence("never given");
    EXPECT_EQ(r.world.running_sequences(), 4u);
    a.stop_sequence("blink");
    EXPECT_EQ(r.world.running_sequences(), 2u);
    // Long enough for the stopped one-second wait, due after 60 frames, to show itself if it were
    // still queued.
    r.frames(90);
    EXPECT_EQ(r.journal.lines, (Lines{"A fade @1", "B blink @1"}));
}

Sequence stop_all_inside(Component* owner, bool* gone, Journal* j, World* w) {
    Sentinel sentinel{gone};
    co_await engine::next_frame();
    j->write("before stop");
    // The sequence stops itself along with the others. Its own frame is still executing and cannot
    // be destroyed yet, so it carries on until it next waits.
    owner->stop_all_sequences();
    // The count leaves out the stopped sequence even though it is still running this line: the two
    // others of its component are gone, and the 1 is the sequence of B.
    j->write("after stop, running " + std::to_string(w->running_sequences()));
    // The frame is destroyed on reaching this wait, so the last line is never written.
    co_await engine::next_frame();
    j->write("after the next wait");
}

TEST(Sequences, StopAllFromInsideRunsOnToTheNextWaitWhileTheOthersGoAtOnce) {
    Rig r;
    Component& a = owner(r, "A");
    Component& b = owner(r, "B");
    bool stopper_gone = false;
    bool sibling_gone = false;
    a.start_sequence(stop_all_inside(&a, &stopper_gone, &r.journal, &r.world));
    a.start_sequence(guarded(&sibling_gone, &r.journal, &r.world, "A sibling"));
    a.start_sequence(note_after(engine::seconds(1), &r.journal, &r.world, "A later"));
    b.start_sequence(note_after(engine::next_frame(), &r.journal, &r.world, "B other"));

    r.frames(1);
    // All in one frame: the stop in the middle of the round must not keep the next component's
    // sequence from being resumed.
    EXPECT_EQ(r.journal.take(), (Lines{"before stop", "after stop, running 1", "B other @1"}));
    EXPECT_TRUE(stopper_gone);
    EXPECT_TRUE(sibling_gone);
    r.frames(90);
    EXPECT_TRUE(r.journal.lines.empty());
    EXPECT_EQ(r.world.running_sequences(), 0u);
}

// One sequence is due on the very next frame and one after two seconds. Neither may resume once
// destroy has been called, and both frames must be freed.
TEST(Sequences, SequenceOfADestroyedComponentIsNeverResumed) {
    Rig r;
    Component& o = owner(r, "Owner");
    bool gone = false;
    bool long_gone = false;
    o.start_sequence(guarded(&gone, &r.journal, &r.world, "resumed"));
    o.start_sequence([](bool* gone, Journal* j) -> Sequence {
        Sentinel sentinel{gone};
        co_await engine::seconds(2);
        j->write("long wait over");
    }(&long_gone, &r.journal));
    r.world.destroy(o.object());
    // Runs past frame 120, where the long wait would have ended.
    r.frames(200);
    EXPECT_TRUE(r.journal.lines.empty());
    EXPECT_TRUE(gone);
    EXPECT_TRUE(long_gone);
    EXPECT_EQ(r.world.running_sequences(), 0u);
}

// Updates run before sequences within a frame. The victim is marked during the update step while
// its sequence is due in that same frame, so the check has to be made again at the moment of
// resuming.
TEST(Sequences, SequenceOfAComponentDestroyedDuringTheUpdateStepIsNotResumedThatFrame) {
    Rig r;
    r.recorded("Killer");
    Component& o = owner(r, "Victim");
    bool gone = false;
    o.start_sequence(guarded(&gone, &r.journal, &r.world, "victim resumed"));
    r.journal.hook = [&](Recorder&, std::string_view e) {
        if (e == "update") r.world.destroy(r.at("Victim"));
    };
    // Drops Killer's awake and enable lines, leaving only what the frame itself writes.
    r.journal.take();
    r.frames(1);
    r.journal.hook = nullptr;
    EXPECT_EQ(r.journal.lines, (Lines{"start Killer", "update Killer"}));
    EXPECT_TRUE(gone);
}

TEST(Sequences, SequenceStartedOnAComponentMarkedForDestructionRunsOnlyToItsFirstWait) {
    Rig r;
    Component& o = owner(r, "Owner");
    r.world.destroy(o.object());
    bool gone = false;
    // Starting on a doomed component is allowed and still runs the first part at once. The frame
    // is then released without being resumed, which is checked only after frames have run.
    o.start_sequence([](bool* gone, Journal* j) -> Sequence {
        Sentinel sentinel{gone};
        j->write("began");
        co_await engine::next_frame();
        j->write("resumed");
    }(&gone, &r.journal));
    EXPECT_EQ(r.journal.lines, (Lines{"began"}));
    r.frames(2);
    EXPECT_EQ(r.journal.lines, (Lines{"began"}));
    EXPECT_TRUE(gone);
}

// With no wait in its body the sequence finishes inside the start call, so the handle that comes
// back is already that of a finished sequence. The co_return is what makes the lambda a coroutine.
TEST(Sequences, SequenceThatNeverWaitsIsOverAtOnce) {
    Rig r;
    Component& o = owner(r, "Owner");
    const engine::SequenceHandle h = o.start_sequence([](Journal* j) -> Sequence {
        j->write("ran");
        co_return;
    }(&r.journal));
    EXPECT_EQ(r.journal.lines, (Lines{"ran"}));
    EXPECT_FALSE(o.is_running(h));
    EXPECT_EQ(r.world.running_sequences(), 0u);
}

// ---- Timed waits in their queue ----

TEST(TimedWaits, AScaleChangeMidWaitCountsTheRestAtTheNewScale) {
    // Computing a fixed due frame at the start would give 60. The wait has to follow scaled time
    // instead: 30 frames at full speed plus 60 at half speed end on frame 90.
    Rig r;
    Component& o = owner(r, "Owner");
    o.start_sequence(note_after(engine::seconds(1), &r.journal, &r.world, "done"));
    r.frames(30);  // half a second at scale 1
    r.world.time().scale = 0.5f;
    r.frames(100);  // the other half takes sixty frames
    EXPECT_EQ(r.journal.lines, (Lines{"done @90"}));
}

TEST(TimedWaits, TimeFrozenMidWaitHoldsItAndTheRestCountsOnceItRunsAgain) {
    Rig r;
    Component& o = owner(r, "Owner");
    o.start_sequence(note_after(engine::seconds(1), &r.journal, &r.world, "done"));
    r.frames(30);
    r.world.time().scale = 0;
    r.frames(100);
    EXPECT_TRUE(r.journal.lines.empty());
    r.world.time().scale = 1;
    r.frames(40);
    // 30 frames before the freeze, 100 frozen and 30 after it make 160; the part already waited is
    // not lost.
    EXPECT_EQ(r.journal.lines, (Lines{"done @160"}));
}

// A wait of frames begun by a sequence just resumed from a timed wait is a wait of frames still:
// it ends on the next frame even when time stands still from then on.
class FrameWaitAfterATimedOne : public ::testing::TestWithParam<WaitCase> {};

TEST_P(FrameWaitAfterATimedOne, EndsOnTheNextFrameWhileTimeIsFrozen) {
    Rig r;
    Component& o = owner(r, "Owner");
    const WaitCase& c = GetParam();
    o.start_sequence([](engine::detail::WaitAwaiter then, Journal* j, World* w) -> Sequence {
        co_await engine::seconds(0.5);
        j->write("timed @" + std::to_string(w->time().frame));
        co_await std::move(then);
        j->write("then @" + std::to_string(w->time().frame));
    }(c.wait(), &r.journal, &r.world));
    r.frames(30);
    r.world.time().scale = 0;
    r.frames(3);
    EXPECT_EQ(r.journal.lines, (Lines{"timed @30", "then @31"}));
}

INSTANTIATE_TEST_SUITE_P(Waits, FrameWaitAfterATimedOne,
                         ::testing::Values(WaitCase{"NextFrame", [] { return engine::next_frame(); }, 0, 1},
                                           WaitCase{"ZeroSeconds", [] { return engine::seconds(0); }, 0, 1},
                                           WaitCase{"NegativeSeconds", [] { return engine::seconds(-1); }, 0, 1},
                                           WaitCase{"Until", [] { return engine::until([] { return true; }); }, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The wait is so short that it is practically over when it begins, and sequences are served after
// the update that starts it. It still has to sit out frame 5.
TEST(TimedWaits, ATinyWaitBegunInAnUpdateResumesOnTheNextFrameNotInTheSameOne) {
    Rig r;
    r.recorded("A");
    r.journal.hook = [&](Recorder& rec, std::string_view e) {
        if (e == "update" && r.world.time().frame == 5)
            rec.start_sequence(note_after(engine::seconds(1e-12), &r.journal, &r.world, "waited"));
    };
    r.frames(10);
    r.journal.hook = nullptr;
    std::erase_if(r.journal.lines, [](const std::string& l) { return l.rfind("waited", 0) != 0; });
    EXPECT_EQ(r.journal.lines, (Lines{"waited @6"}));
}

TEST(TimedWaits, ATinyWaitBegunInAnUpdateAtScaleZeroWaitsForTimeToRun) {
    Rig r;
    r.recorded("A");
    r.world.time().scale = 0;
    r.journal.hook = [&](Recorder& rec, std::string_view e) {
        if (e == "update" && r.world.time().frame == 5)
            rec.start_sequence(note_after(engine::seconds(1e-12), &r.journal, &r.world, "waited"));
    };
    // Frames 5 to 20 pass with the wait pending. Time stands still, so even this tiny wait must
    // not end, neither on the next frame nor later.
    r.frames(20);
    r.journal.hook = nullptr;
    r.world.time().scale = 1;
    r.frames(2);
    std::erase_if(r.journal.lines, [](const std::string& l) { return l.rfind("waited", 0) != 0; });
    // Frame 21 is the first with time running, and its full step covers the wait.
    EXPECT_EQ(r.journal.lines, (Lines{"waited @21"}));
}

TEST(TimedWaits, SequencesDueOnOneFrameResumeInTheOrderTheyStartedWhateverTheyWaitOn) {
    Rig r;
    Component& o = owner(r, "Owner");
    // All three end on frame 30: the first a long wait begun first, the second a shorter one
    // begun later (so it is due sooner in the queue), the third a frame wait begun last.
    o.start_sequence(note_after(engine::seconds(0.5), &r.journal, &r.world, "long"));
    // On frame 10 the next wait begins: 0.32 s is 19.2 frames, which rounds up to 20 and so ends
    // on frame 30 as well.
    r.frames(10);
    o.start_sequence(note_after(engine::seconds(0.32), &r.journal, &r.world, "short"));
    // Moves on to frame 29, so that a wait of one frame also ends on frame 30.
    r.frames(19);
    o.start_sequence(note_after(engine::next_frame(), &r.journal, &r.world, "frame"));
    r.frames(5);
    EXPECT_EQ(r.journal.lines, (Lines{"long @30", "short @30", "frame @30"}));
}

// The first wait would have ended on frame 60. If its entry in the queue woke whatever now holds
// its place, the second sequence would resume there instead of on frame 130, two seconds after
// frame 10.
TEST(TimedWaits, AStoppedSequenceIsNeverResumedEvenWhenANewOneTakesItsPlace) {
    Rig r;
    Component& o = owner(r, "Owner");
    bool gone = false;
    const engine::SequenceHandle first = o.start_sequence([](bool* gone, Journal* j, World* w) -> Sequence {
        Sentinel sentinel{gone};
        co_await engine::seconds(1);
        j->write("first @" + std::to_string(w->time().frame));
    }(&gone, &r.journal, &r.world));
    r.frames(10);
    o.stop_sequence(first);
    EXPECT_TRUE(gone);
    o.start_sequence(note_after(engine::seconds(2), &r.journal, &r.world, "second"));
    r.frames(200);
    EXPECT_EQ(r.journal.lines, (Lines{"second @130"}));
    EXPECT_EQ(r.world.running_sequences(), 0u);
}

// Three sequences due on one frame that resumes only timed waits. The middle one stops the one
// resumed before it, the one after it and itself, starts another, and runs on to its next wait.
struct Trio {
    engine::SequenceHandle handles[3];
    bool gone[3] = {false, false, false};
};

Sequence trio_member(Trio* t, int which, Component* o, Journal* j, World* w) {
    Sentinel sentinel{&t->gone[which]};
    co_await engine::seconds(0.5);
    j->write(std::to_string(which) + " @" + std::to_string(w->time().frame));
    if (which == 1) {
        o->stop_sequence(t->handles[1]);
        j->write(o->is_running(t->handles[1]) ? "still said to run" : "stopped, runs on");
        o->stop_sequence(t->handles[0]);
        o->stop_sequence(t->handles[2]);
        j->write(t->gone[0] && t->gone[2] && !t->gone[1] ? "the others gone at once" : "the wrong ones gone");
        o->start_sequence(note_after(engine::seconds(0.5), j, w, "started by the stopped one"));
    }
    co_await engine::seconds(0.5);
    j->write(std::to_string(which) + " again");
}

TEST(TimedWaits, ASequenceStoppingItselfAndOthersDuringTheTimedStepEndsThemAll) {
    Rig r;
    Component& o = owner(r, "Owner");
    Trio t;
    for (int i = 0; i < 3; ++i) t.handles[i] = o.start_sequence(trio_member(&t, i, &o, &r.journal, &r.world));
    r.frames(30);
    EXPECT_EQ(r.journal.take(), (Lines{"0 @30", "1 @30", "stopped, runs on", "the others gone at once"}));
    EXPECT_TRUE(t.gone[1]) << "destroyed once it waited";
    EXPECT_EQ(r.world.running_sequences(), 1u);
    r.frames(60);
    EXPECT_EQ(r.journal.take(), (Lines{"started by the stopped one @60"}));
    EXPECT_EQ(r.world.running_sequences(), 0u);
}

// Six sequences on six components, each waiting half a second again and again, so that every
// thirtieth frame resumes all of them from the queue's own list. On its second round one of them
// stops another (or itself), or destroys another's component: that one ends (at once, when it
// waits next if it is itself, or at the frame's end for a component) and is never resumed
// again, while every other one keeps all its rounds.
struct AmongAlike {
    const char* name;
    int stopper;
    int target;
    bool destroy_owner;
    bool frames = false;  ///< each waits for the next frame instead (every frame a round)
};

struct Six {
    engine::SequenceHandle handles[6];
    Component* owners[6] = {};
    bool gone[6] = {};
    int rounds[6] = {};
    bool gone_at_once = false;
};

Sequence one_of_six(Six* s, int which, AmongAlike c, World* w) {
    Sentinel sentinel{&s->gone[which]};
    for (;;) {
        if (c.frames) {
            co_await engine::next_frame();
        } else {
            co_await engine::seconds(0.5);
        }
        ++s->rounds[which];
        if (which != c.stopper || s->rounds[which] != 2) continue;
        if (c.destroy_owner) {
            w->destroy(s->owners[c.target]->object());
        } else {
            s->owners[c.target]->stop_sequence(s->handles[c.target]);
            s->gone_at_once = s->gone[c.target];
        }
    }
}

class SequencesWaitingAlike : public ::testing::TestWithParam<AmongAlike> {};

TEST_P(SequencesWaitingAlike, OneStoppedOrDestroyedAmongThemEndsAloneAndTheRestKeepTheirRounds) {
    const AmongAlike c = GetParam();
    Rig r;
    Six s;
    for (int i = 0; i < 6; ++i) s.owners[i] = &owner(r, "Owner" + std::to_string(i));
    for (int i = 0; i < 6; ++i) s.handles[i] = s.owners[i]->start_sequence(one_of_six(&s, i, c, &r.world));
    r.frames(150);  // five rounds of half a second, or 150 of a frame
    const int rounds = c.frames ? 150 : 5;
    for (int i = 0; i < 6; ++i) {
        if (i == c.target) {
            // Stopped in round two: the stopper's rounds come before or after its own in that frame.
            EXPECT_EQ(s.rounds[i], c.target <= c.stopper ? 2 : 1) << c.name << ": the one ended, " << i;
            EXPECT_TRUE(s.gone[i]) << c.name;
        } else {
            EXPECT_EQ(s.rounds[i], rounds) << c.name << ": sequence " << i;
            EXPECT_FALSE(s.gone[i]) << c.name << ": sequence " << i;
        }
    }
    if (!c.destroy_owner && c.target != c.stopper) {
        EXPECT_TRUE(s.gone_at_once) << c.name;
    }
    EXPECT_EQ(r.world.running_sequences(), 5u) << c.name;
}

const AmongAlike kAmongAlike[] = {
    {"the first stops the last", 0, 5, false},
    {"the last stops the first", 5, 0, false},
    {"one stops one resumed before it", 3, 1, false},
    {"one stops the next", 2, 3, false},
    {"the first stops itself", 0, 0, false},
    {"one in the middle stops itself", 3, 3, false},
    {"the last stops itself", 5, 5, false},
    {"one destroys the component of one after it", 1, 4, true},
    {"one destroys the component of one before it", 4, 2, true},
    {"one destroys its own component", 2, 2, true},
    {"the first stops the last of frame waits", 0, 5, false, true},
    {"the last stops the first of frame waits", 5, 0, false, true},
    {"one stops one resumed before it among frame waits", 3, 1, false, true},
    {"one among frame waits stops itself", 3, 3, false, true},
    {"one destroys the component of one after it among frame waits", 1, 4, true, true},
    {"one destroys its own component among frame waits", 2, 2, true, true},
};
INSTANTIATE_TEST_SUITE_P(TimedWaits, SequencesWaitingAlike, ::testing::ValuesIn(kAmongAlike),
                         [](const ::testing::TestParamInfo<AmongAlike>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// Many sequences on a few components, most waiting alike, each doing on its resumption what a
// seeded draw tells it: stop another or itself, destroy a component's object, start one more,
// change its wait, end. A model kept beside them says on which frame each is due and whether it
// may run at all; every resumption is checked against it, and so is the order within a frame.
struct Crowd {
    static constexpr int kOwners = 5;
    World* world = nullptr;
    Component* owners[kOwners] = {};
    bool owner_doomed[kOwners] = {};
    struct One {
        engine::SequenceHandle handle;
        int owner = 0;
        std::uint64_t due = 0;  ///< frame it must resume on
        bool stopped = false;   ///< by another, or by itself
        bool held = false;      ///< its owner's object is marked for destruction
        bool over = false;      ///< ended of itself
        bool gone = false;      ///< its frame was destroyed
    };
    std::vector<One> all;
    std::uint64_t rng = 0;
    std::vector<std::string> faults;
    std::uint64_t last_frame = 0;
    int last_index = -1;

    unsigned draw(unsigned n) {
        rng = rng * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>((rng >> 33) % n);
    }
    void fault(const std::string& what) {
        if (faults.size() < 5) faults.push_back(what + " @" + std::to_string(world->time().frame));
    }
    void start(int owner_index);
};

struct GoneMark {
    Crowd* crowd;
    int which;
    ~GoneMark() { crowd->all[static_cast<std::size_t>(which)].gone = true; }
};

Sequence crowd_member(Crowd* c, int which) {
    GoneMark mark{c, which};
    int frames = 2;
    for (;;) {
        c->all[static_cast<std::size_t>(which)].due = c->world->time().frame + static_cast<std::uint64_t>(frames);
        if (frames == 1) {
            co_await engine::next_frame();
        } else {
            co_await engine::seconds(frames / 60.0);
        }
        Crowd::One& me = c->all[static_cast<std::size_t>(which)];
        const std::uint64_t now = c->world->time().frame;
        if (me.stopped || me.held || me.over) c->fault("sequence " + std::to_string(which) + " resumed after its end");
        if (me.due != now) {
            c->fault("sequence " + std::to_string(which) + " due @" + std::to_string(me.due) + " resumed");
        }
        if (now == c->last_frame && which < c->last_index) c->fault("sequence " + std::to_string(which) + " out of order");
        c->last_frame = now;
        c->last_index = which;
        switch (c->draw(24)) {
            case 0: {  // stop another (or itself) by its handle
                const int target = static_cast<int>(c->draw(static_cast<unsigned>(c->all.size())));
                Crowd::One& t = c->all[static_cast<std::size_t>(target)];
                const bool ended = t.stopped || t.held || t.over || t.gone;
                c->owners[t.owner]->stop_sequence(t.handle);
                if (!ended) t.stopped = true;
                if (!ended && target != which && !t.gone) c->fault("stopped " + std::to_string(target) + " not gone at once");
                break;
            }
            case 1: {  // destroy an owner's object: its sequences are held until the frame's end
                const int o = static_cast<int>(c->draw(Crowd::kOwners));
                if (c->owner_doomed[o]) break;
                c->owner_doomed[o] = true;
                for (Crowd::One& one : c->all) {
                    if (one.owner == o && !one.gone && !one.stopped && !one.over) one.held = true;
                }
                c->world->destroy(c->owners[o]->object());
                break;
            }
            case 2:
            case 3:
                c->start(static_cast<int>(c->draw(Crowd::kOwners)));
                break;
            case 4:
                frames = 3;
                break;
            case 5:
                frames = 1;
                break;
            case 6:
                c->all[static_cast<std::size_t>(which)].over = true;
                co_return;
            default:
                frames = 2;  // back to waiting alike
                break;
        }
    }
}

void Crowd::start(int owner_index) {
    if (owner_doomed[owner_index]) return;  // a held start would only add noise to the model
    const int which = static_cast<int>(all.size());
    One one;
    one.owner = owner_index;
    all.push_back(one);
    const auto h = owners[owner_index]->start_sequence(crowd_member(this, which));
    all[static_cast<std::size_t>(which)].handle = h;
}

class CrowdOfSequences : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(CrowdOfSequences, EachResumesOnItsFrameInStartOrderAndNeverOnceItEnded) {
    Crowd c;  // outlives the world, whose end destroys the sequences that write into it
    Rig r;
    c.world = &r.world;
    c.rng = GetParam();
    c.all.reserve(100000);
    for (int o = 0; o < Crowd::kOwners; ++o) c.owners[o] = &owner(r, "Owner" + std::to_string(o));
    for (int i = 0; i < 12; ++i) c.start(i % Crowd::kOwners);
    for (int frame = 0; frame < 400 && c.faults.empty(); ++frame) {
        r.frames(1);
        const std::uint64_t now = r.world.time().frame;
        for (std::size_t i = 0; i < c.all.size(); ++i) {
            const Crowd::One& one = c.all[i];
            const bool ended = one.stopped || one.held || one.over;
            if (ended && !one.gone) c.fault("sequence " + std::to_string(i) + " not destroyed by the frame's end");
            if (!ended && one.gone) c.fault("sequence " + std::to_string(i) + " destroyed while running");
            if (!ended && one.due <= now) c.fault("sequence " + std::to_string(i) + " skipped");
        }
        // Owners whose objects went are made again, so that the crowd does not die out.
        for (int o = 0; o < Crowd::kOwners; ++o) {
            if (!c.owner_doomed[o]) continue;
            c.owner_doomed[o] = false;
            c.owners[o] = &owner(r, "Owner" + std::to_string(o));
            c.start(o);
        }
        // Keep some alive.
        std::size_t alive = 0;
        for (const Crowd::One& one : c.all) alive += !(one.stopped || one.held || one.over) ? 1 : 0;
        for (; alive < 8; ++alive) c.start(static_cast<int>(c.draw(Crowd::kOwners)));
    }
    EXPECT_EQ(c.faults, std::vector<std::string>{}) << "seed " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(TimedWaits, CrowdOfSequences, ::testing::Range<std::uint64_t>(1, 201));

// Started in an update and stopped in the same update, before the sequence step: the frame waits
// filed this frame are not visited until the next one, which must still see that this one went.
TEST(Sequences, ASequenceStartedAndStoppedInOneUpdateIsNeverResumed) {
    Rig r;
    r.recorded("Starter");
    Component& o = owner(r, "Owner");
    int rounds[3] = {};
    for (int i = 0; i < 3; ++i) {
        o.start_sequence([](int* round) -> Sequence {
            for (;;) {
                co_await engine::next_frame();
                ++*round;
            }
        }(&rounds[i]));
    }
    bool gone = false;
    r.journal.hook = [&](Recorder&, std::string_view e) {
        if (e != "update" || r.world.time().frame != 10) return;
        const engine::SequenceHandle h = o.start_sequence(guarded(&gone, &r.journal, &r.world, "resumed once stopped"));
        o.stop_sequence(h);
    };
    r.frames(20);
    r.journal.hook = nullptr;
    EXPECT_TRUE(gone);
    EXPECT_TRUE(std::none_of(r.journal.lines.begin(), r.journal.lines.end(),
                             [](const std::string& l) { return l.rfind("resumed once stopped", 0) == 0; }));
    for (const int n : rounds) EXPECT_EQ(n, 20);
}

// Five sequences waiting on frames, the middle one on a predicate that holds every third frame:
// it is asked once a frame, resumed when it holds, and in its place among the others, which run
// every frame.
TEST(Sequences, APredicateAmongFrameWaitsIsAskedEachFrameAndResumedInItsPlace) {
    Rig r;
    Component& o = owner(r, "Owner");
    int rounds[5] = {};
    int asks = 0;
    std::vector<int> order;  // who resumed, in the frame that the predicate held last
    for (int i = 0; i < 5; ++i) {
        o.start_sequence([](int which, int* rounds, int* asks, std::vector<int>* order, World* w) -> Sequence {
            for (;;) {
                if (which == 2) {
                    co_await engine::until([asks, w] {
                        ++*asks;
                        return w->time().frame % 3 == 0;
                    });
                } else {
                    co_await engine::next_frame();
                }
                ++rounds[which];
                if (w->time().frame % 3 == 0) {
                    if (which == 0) order->clear();
                    order->push_back(which);
                }
            }
        }(i, rounds, &asks, &order, &r.world));
    }
    r.frames(60);
    EXPECT_EQ(rounds[2], 20);
    EXPECT_EQ(asks, 60);
    for (const int i : {0, 1, 3, 4}) EXPECT_EQ(rounds[i], 60) << "sequence " << i;
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// The sequences due with it wait as long as its last wait was: it must still be seen to end.
TEST(TimedWaits, ASequenceThatEndsAmongOthersWaitingAsLongIsOverThatFrame) {
    Rig r;
    Component& o = owner(r, "Owner");
    bool gone = false;
    o.start_sequence([](Journal* j, World* w) -> Sequence {
        for (;;) {
            co_await engine::seconds(0.5);
            j->write("again @" + std::to_string(w->time().frame));
        }
    }(&r.journal, &r.world));
    o.start_sequence([](bool* gone, Journal* j, World* w) -> Sequence {
        Sentinel sentinel{gone};
        co_await engine::seconds(0.5);
        j->write("last @" + std::to_string(w->time().frame));
    }(&gone, &r.journal, &r.world));
    r.frames(30);
    EXPECT_TRUE(gone);
    EXPECT_EQ(r.world.running_sequences(), 1u);
    r.frames(30);
    EXPECT_EQ(r.journal.lines, (Lines{"again @30", "last @30", "again @60"}));
    EXPECT_EQ(r.world.running_sequences(), 1u);
}

TEST(TimedWaits, LongWaitsStoppedOftenDoNotPileUpInTheQueue) {
    Rig r;
    Component& o = owner(r, "Owner");
    // Keeps one live entry in the queue throughout, so the stopped ones have to be cleared from
    // around it.
    o.start_sequence(note_after(engine::seconds(1e6), &r.journal, &r.world, "the one that stays"));
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 100; ++i)
            o.stop_sequence(o.start_sequence(note_after(engine::seconds(1e6), &r.journal, &r.world, "stopped")));
        r.frames(1);
    }
    EXPECT_EQ(r.world.running_sequences(), 1u);
    // 1000 waits were started and stopped. The bound leaves room for some stopped entries to
    // linger but not for them to gather without end.
    EXPECT_LE(engine::WorldTestAccess::timed_entries(r.world), 200u);
}

// Half a second ends on frame 30, the same frame in which the hook destroys the owner. The update
// step comes first, so the timed wait finds its owner already marked.
TEST(TimedWaits, AnOwnerDestroyedInTheFrameItsWaitEndsIsNotResumed) {
    Rig r;
    r.recorded("Killer");
    Component& o = owner(r, "Victim");
    bool gone = false;
    o.start_sequence([](bool* gone, Journal* j) -> Sequence {
        Sentinel sentinel{gone};
        co_await engine::seconds(0.5);
        j->write("victim resumed");
    }(&gone, &r.journal));
    r.journal.hook = [&](Recorder&, std::string_view e) {
        if (e == "update" && r.world.time().frame == 30) r.world.destroy(r.at("Victim"));
    };
    r.frames(40);
    r.journal.hook = nullptr;
    // Killer writes a line on each frame, so the test looks only for the one line that must be
    // missing.
    EXPECT_TRUE(std::none_of(r.journal.lines.begin(), r.journal.lines.end(),
                             [](const std::string& l) { return l == "victim resumed"; }));
    EXPECT_TRUE(gone);
    EXPECT_EQ(r.world.running_sequences(), 0u);
}

TEST(TimedWaits, AnOwnerDestroyedBetweenFramesWhileItsSequenceWaitsEndsIt) {
    Rig r;
    Component& o = owner(r, "Owner");
    bool gone = false;
    o.start_sequence([](bool* gone, Journal* j) -> Sequence {
        Sentinel sentinel{gone};
        co_await engine::seconds(1);
        j->write("resumed");
    }(&gone, &r.journal));
    r.frames(20);
    r.world.destroy(o.object());
    EXPECT_FALSE(gone) << "destroyed at the end of the next frame, with the component";
    r.frames(1);
    EXPECT_TRUE(gone);
    // Passes frame 60, where the wait would have ended, to show that its queue entry has no effect
    // after the owner is gone.
    r.frames(100);
    EXPECT_TRUE(r.journal.lines.empty());
}

// Changes the kind of wait at each step. After the first, each wait should cost exactly one frame,
// so any frame lost or gained in passing from one kind to another shifts the later numbers.
Sequence alternate_waits(Journal* j, World* w) {
    co_await engine::seconds(0.5);
    j->write("timed @" + std::to_string(w->time().frame));
    co_await engine::next_frame();
    j->write("frame @" + std::to_string(w->time().frame));
    co_await engine::until([] { return true; });
    j->write("until @" + std::to_string(w->time().frame));
    co_await engine::seconds(0);
    j->write("zero @" + std::to_string(w->time().frame));
    // Exactly one frame's worth of time at scale 1; rounding must not turn it into two.
    co_await engine::seconds(1.0 / 60);
    j->write("one step @" + std::to_string(w->time().frame));
}

TEST(TimedWaits, ASequenceMovesBetweenTimedAndFrameWaitsFrameByFrame) {
    Rig r;
    Component& o = owner(r, "Owner");
    o.start_sequence(alternate_waits(&r.journal, &r.world));
    r.frames(40);
    EXPECT_EQ(r.journal.lines, (Lines{"timed @30", "frame @31", "until @32", "zero @33", "one step @34"}));
    EXPECT_EQ(r.world.running_sequences(), 0u);
}

TEST(TimedWaits, AWaitStartedInsideAResumedSequenceCountsFromTheNextFrame) {
    Rig r;
    Component& o = owner(r, "Owner");
    o.start_sequence([](Component* o, Journal* j, World* w) -> Sequence {
        co_await engine::seconds(0.5);
        // Begun while the world is resuming this sequence on frame 30. Neither inner wait may
        // count that frame, so both end on 31.
        o->start_sequence(note_after(engine::seconds(1.0 / 60), j, w, "inner"));
        o->start_sequence(note_after(engine::next_frame(), j, w, "inner frame"));
        j->write("outer @" + std::to_string(w->time().frame));
    }(&o, &r.journal, &r.world));
    r.frames(40);
    // The outer line comes first although it is written after both starts, because the inner
    // sequences write nothing until their wait is over.
    EXPECT_EQ(r.journal.lines, (Lines{"outer @30", "inner @31", "inner frame @31"}));
}

// Checks that long runs do not shift a wait by a frame. One wait spans the point where the clock
// is brought back, and another is short and begins when the clock is already large.
TEST(TimedWaits, WholeFrameWaitsLandOnTheirFrameAfterHoursOfScaledTime) {
    Rig r;
    Component& o = owner(r, "Owner");
    // A wait that never ends keeps the queue busy, so the clock runs on past the point where it
    // is brought back to 0.
    o.start_sequence(note_after(engine::seconds(1e9), &r.journal, &r.world, "never"));
    o.start_sequence(note_after(engine::seconds(5000), &r.journal, &r.world, "across"));
    for (int i = 0; i < 4000; ++i) r.world.tick(1.0);  // 4000 s in frames of a second
    const std::uint64_t start = r.world.time().frame;
    o.start_sequence(note_after(engine::seconds(2), &r.journal, &r.world, "two seconds"));
    for (int i = 0; i < 200 * 60; ++i) r.world.tick();
    // 4000 s and then 200 s more would read 4200 on a clock that only ever ran on, so a value
    // below 4096 shows that it was brought back.
    EXPECT_LT(engine::WorldTestAccess::timed_clock(r.world), 4096.0);
    EXPECT_EQ(r.journal.lines, (Lines{"two seconds @" + std::to_string(start + 120)}));
    // Together with the 12000 frames above this makes 60000 frames, or 1000 s, so the 5000 s wait
    // ends on the very last frame. Ending even one frame late would leave its line unwritten.
    for (int i = 0; i < 800 * 60; ++i) r.world.tick();
    ASSERT_EQ(r.journal.lines.size(), 2u);
    // 4000 s in whole seconds, then 1000 s in steps of 1/60 s: frame 4000 + 60000.
    EXPECT_EQ(r.journal.lines[1], "across @" + std::to_string(4000 + 60000));
}

}  // namespace
