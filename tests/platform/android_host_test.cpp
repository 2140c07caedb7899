// The Android bridge stand-in: class handles, static fields and calls as the game reaches the host
// activity; the host's two members; and the simulated host's answers, each by policy, a few frames
// after its request and on the main thread.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/background.h"
#include "fixtures/host_world.h"
#include "platform/android/host.h"
#include "platform/android/java.h"

namespace {

using android::CallResult;
using android::HostApplication;
using android::JavaClass;
using android::JavaObject;
using android_test::HostWorld;
using android_test::RecordingListener;

// Follows the same path as the game: find the class by name, read its static field to get the
// activity, then call methods on that handle with one argument. Each stage can yield a null
// handle, so the test asserts non-null before it goes on.
TEST(JavaBridge, ThePlayerClassHoldsTheWorldsHostActivity) {
    HostWorld w;
    const JavaClass player = JavaClass::find(w.world(), android::kPlayerClass);
    ASSERT_FALSE(player.null());
    EXPECT_EQ(player.name(), android::kPlayerClass);
    const JavaObject activity = player.static_object_field(android::kCurrentActivityField);
    ASSERT_FALSE(activity.null());
    EXPECT_EQ(activity.class_name(), HostApplication::kClassName);

    // A failed lookup gives a null handle and does not throw. Reading a field from a null class
    // gives another null, so a chain of lookups can run to its end and be checked once.
    EXPECT_TRUE(JavaClass::find(w.world(), "org.sortie.engine.Missing").null());
    EXPECT_TRUE(JavaClass::find(w.world(), "org.sortie.engine.Missing").static_object_field("x").null());
    EXPECT_TRUE(player.static_object_field("missingField").null());

    // The same listener serves a row that must fail and one that must succeed, so the refusal
    // comes from the method it is passed to and not from the listener itself.
    const auto listener = std::make_shared<RecordingListener>();
    const struct {
        const char* what;
        JavaObject target;
        const char* method;
        android::JavaArgument argument;
        CallResult expected;
    } cases[] = {
        {"a null object", JavaObject(), "receiveVelmMessage", std::string("{}"), CallResult::null_object},
        {"an unknown method", activity, "vibrate", std::string("{}"), CallResult::no_such_method},
        {"a message that is an object", activity, "receiveVelmMessage", listener, CallResult::no_such_method},
        {"a listener that is a string", activity, "setListener", std::string("x"), CallResult::no_such_method},
        {"a message", activity, "receiveVelmMessage", std::string("{\"cmd\":\"1\"}"), CallResult::ok},
        {"a listener", activity, "setListener", listener, CallResult::ok},
    };
    // The rows run in order against one activity. Four fail before they reach the host, one is a
    // message and one sets the listener, which is why the total below is 1 and the listener is the
    // one from the last row.
    for (const auto& c : cases) EXPECT_EQ(c.target.call(c.method, c.argument), c.expected) << c.what;
    EXPECT_EQ(w.host().received_total(), 1u);
    EXPECT_EQ(w.host().listener(), listener.get());
}

TEST(JavaBridge, TheHostIsMadeWhenTheActivityIsFirstReadAndEachWorldHasItsOwn) {
    HostWorld a;
    HostWorld b;
    // HostApplication::find only looks and makes nothing, so it can show that no host exists yet.
    // Calling a.host() here would spoil the check, since it hands back a host in any case.
    EXPECT_EQ(HostApplication::find(a.world()), nullptr);
    EXPECT_EQ(a.world().find(android::HostFrame::kType), nullptr);

    // Reading the activity field is what makes the host, and the HostFrame component that steps it
    // appears along with it. The call at the end of the chain then reaches that new host.
    JavaClass::find(a.world(), android::kPlayerClass)
        .static_object_field(android::kCurrentActivityField)
        .call("receiveVelmMessage", std::string("{\"cmd\":\"2\",\"exit\":\"0\"}"));
    ASSERT_NE(HostApplication::find(a.world()), nullptr);
    EXPECT_NE(a.world().find(android::HostFrame::kType), nullptr);
    // The command went through the activity of a, so only a counts it. Shared host state would
    // show up here as a 1 in b.
    EXPECT_EQ(b.host().received_total(), 0u);
    EXPECT_EQ(a.host().received_total(), 1u);
    EXPECT_NE(&a.host(), &b.host());
    // The same host each time it is read.
    EXPECT_EQ(&a.host(), HostApplication::find(a.world()));
}

TEST(SimulatedHost, KeepsTheListenerItIsGivenAndOnlyOneOfTheRightInterface) {
    HostWorld w;
    HostApplication& host = w.host();
    // With no listener, deliver returns false and logs the loss. It does not keep the message for
    // a listener set later.
    EXPECT_FALSE(host.deliver("{\"cmd\":\"8\",\"flag\":\"1\"}"));
    EXPECT_EQ(w.count_log("android: no listener is set; the result is dropped"), 1);

    // A null listener and one of another interface are both refused, each with its own log line,
    // and neither leaves anything set.
    EXPECT_EQ(host.setListener(nullptr), CallResult::refused);
    EXPECT_EQ(host.setListener(std::make_shared<RecordingListener>("com.example.Other")), CallResult::refused);
    EXPECT_EQ(w.count_log("android: setListener"), 2);
    EXPECT_FALSE(host.has_listener());

    const auto first = std::make_shared<RecordingListener>();
    const auto second = std::make_shared<RecordingListener>();
    // The latest accepted listener replaces the one before it. The refused call that follows must
    // leave the second in place, so "a" reaches the second and the first hears nothing.
    EXPECT_EQ(host.setListener(first), CallResult::ok);
    EXPECT_EQ(host.setListener(second), CallResult::ok);
    EXPECT_EQ(host.setListener(std::make_shared<RecordingListener>("com.example.Other")), CallResult::refused);
    EXPECT_TRUE(host.deliver("a"));
    EXPECT_TRUE(first->messages.empty());
    EXPECT_EQ(second->messages, std::vector<std::string>{"a"});
}

TEST(SimulatedHost, AnswersByPolicyAFewFramesLaterOnTheMainThread) {
    using android::InterstitialAnswer;
    using android::VideoAnswer;
    // Command 6 is answered from the video policy alone and command 7 from the interstitial policy
    // alone. Rows set the other policy to a different value to prove it is not consulted: with
    // video silent and interstitial closed, command 6 gets no answer.
    const struct {
        const char* command;
        VideoAnswer video;
        InterstitialAnswer interstitial;
        std::optional<std::string> answer;
    } cases[] = {
        {R"({"cmd":"6"})", VideoAnswer::watched, InterstitialAnswer::silent, R"({"cmd":"8","flag":"1"})"},
        {R"({"cmd":"6"})", VideoAnswer::skipped, InterstitialAnswer::silent, R"({"cmd":"8","flag":"0"})"},
        {R"({"cmd":"6"})", VideoAnswer::silent, InterstitialAnswer::closed, std::nullopt},
        {R"({"cmd":"7","name":"1"})", VideoAnswer::silent, InterstitialAnswer::closed, R"({"cmd":"9","flag":"1"})"},
        {R"({"cmd":"7","name":"native"})", VideoAnswer::silent, InterstitialAnswer::failed,
         R"({"cmd":"9","flag":"0"})"},
        {R"({"cmd":"7","name":"1"})", VideoAnswer::watched, InterstitialAnswer::silent, std::nullopt},
        // Commands no policy answers.
        {R"({"cmd":"2","exit":"0"})", VideoAnswer::watched, InterstitialAnswer::closed, std::nullopt},
        {R"({"cmd":"-6"})", VideoAnswer::watched, InterstitialAnswer::closed, std::nullopt},
        {R"({"cmd":"10"})", VideoAnswer::watched, InterstitialAnswer::closed, std::nullopt},
        {R"({"cmd":"30"})", VideoAnswer::watched, InterstitialAnswer::closed, std::nullopt},
        {R"({"cmd":6})", VideoAnswer::watched, InterstitialAnswer::closed, std::nullopt},
        {"not json", VideoAnswer::watched, InterstitialAnswer::closed, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new world for each row keeps a policy, a listener or a waiting answer from leaking
        // into the next one.
        HostWorld w;
        android::SimulatedHost* host = w.host().simulated();
        ASSERT_NE(host, nullptr);
        host->set_video_answer(c.video);
        host->set_interstitial_answer(c.interstitial);
        const auto listener = w.listen();
        w.frames(1);  // the host's frame step has started
        ASSERT_EQ(host->receiveVelmMessage(c.command), CallResult::ok);
        // Only a command that will be answered counts as pending. One that gets silence leaves
        // nothing to wait for, even though the call itself returned ok.
        EXPECT_EQ(host->pending(), c.answer.has_value()) << c.command;
        // The wait is also listed as background work under the name "host", so code that asks the
        // world what is outstanding can see it.
        EXPECT_EQ(engine::BackgroundWork::of(w.world()).pending_names(),
                  c.answer ? std::vector<std::string>{"host"} : std::vector<std::string>{})
            << c.command;
        // The delay is exact: nothing may arrive in the first kDefaultAnswerFrames - 1 frames, and
        // the answer comes in the next one.
        w.frames(android::SimulatedHost::kDefaultAnswerFrames - 1);
        EXPECT_TRUE(listener->messages.empty()) << c.command;
        w.frames(1);
        if (c.answer) {
            EXPECT_EQ(listener->messages, std::vector<std::string>{*c.answer}) << c.command;
            // The listener notes one thread id per message. It must be the thread that runs the
            // frames, which here is the test's own.
            EXPECT_EQ(listener->threads, std::vector<std::thread::id>{std::this_thread::get_id()});
        } else {
            EXPECT_TRUE(listener->messages.empty()) << c.command;
        }
        EXPECT_FALSE(host->pending()) << c.command;
        // Five more frames show that the answer is delivered once and not repeated.
        w.frames(5);
        EXPECT_EQ(listener->messages.size(), c.answer ? 1u : 0u) << c.command;
    }
}

TEST(SimulatedHost, ARequestMadeWhileAnAnswerIsHandledIsAnsweredInALaterFrame) {
    HostWorld w;
    android::SimulatedHost& host = *w.host().simulated();
    // With a delay of one frame, a request made during one frame is due in the next, which makes
    // the count below easy to follow.
    host.set_answer_frames(1);
    const auto listener = w.listen();
    // Every answer asks again, as a reward action that starts another video would.
    listener->on_message = [&host](const std::string&) { (void)host.receiveVelmMessage(R"({"cmd":"6"})"); };
    w.frames(1);
    (void)host.receiveVelmMessage(R"({"cmd":"6"})");
    // The request sent before the loop is answered in frame 1, and its handler asks again, which
    // is answered in frame 2, and so on: n messages after n frames. If a request made inside the
    // handler were answered in the same frame, that frame would not end.
    for (std::size_t frame = 1; frame <= 4; ++frame) {
        w.frames(1);
        EXPECT_EQ(listener->messages.size(), frame);
    }
    // The fourth answer has asked for a fifth, which is still waiting.
    EXPECT_TRUE(host.pending());
}

TEST(SimulatedHost, TheExitCommandClosesTheGameOnce) {
    HostWorld w;
    EXPECT_FALSE(android::quit_requested(w.world()));
    (void)w.host().receiveVelmMessage(R"({"cmd":"6"})");
    // Another command leaves the quit flag alone. Command 20 sets it within the call, with no
    // frame needed, and a repeat does not log the closing a second time.
    EXPECT_FALSE(android::quit_requested(w.world()));
    (void)w.host().receiveVelmMessage(R"({"cmd":"20"})");
    EXPECT_TRUE(android::quit_requested(w.world()));
    (void)w.host().receiveVelmMessage(R"({"cmd":"20"})");
    EXPECT_EQ(w.count_log("android: the simulated host closes the game"), 1);
    // The flag belongs to a world, so a quit in one does not close another.
    HostWorld other;
    EXPECT_FALSE(android::quit_requested(other.world()));
}

TEST(SimulatedHost, RecordsEachCommandInOrderAndKeepsTheLatestOnes) {
    HostWorld w;
    HostApplication& host = w.host();
    // 44 more than the host keeps, so the commands "0" to "43" must drop out and "44" becomes the
    // oldest left.
    const std::size_t sent = HostApplication::kKeptCommands + 44;
    for (std::size_t i = 0; i < sent; ++i) (void)host.receiveVelmMessage(std::to_string(i));
    EXPECT_EQ(host.received_total(), sent);
    ASSERT_EQ(host.received().size(), HostApplication::kKeptCommands);
    // take_received removes the oldest command first. Once the list is empty it gives nullopt, and
    // taking leaves received_total as it was, because that counts what arrived and not what is
    // held.
    for (std::size_t i = 44; i < sent; ++i) EXPECT_EQ(host.take_received(), std::to_string(i));
    EXPECT_EQ(host.take_received(), std::nullopt);
    EXPECT_EQ(host.received_total(), sent);
}

TEST(CommandNumber, ReadsTheCmdMemberAsDecimalText) {
    // The value must be a JSON string whose whole text is a decimal number within 32 bits.
    // 2147483647 passes, while one more gives nullopt and does not wrap round. Trailing letters, a
    // lone sign, a bare JSON number, an array and broken JSON give nullopt too. The lowest value
    // is written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
    const struct {
        const char* message;
        std::optional<std::int32_t> number;
    } cases[] = {
        {R"({"cmd":"6"})", 6},
        {R"({"cmd":"-6"})", -6},
        {R"({"name":"1","cmd":"7"})", 7},
        {R"({"cmd":"2147483647"})", 2147483647},
        {R"({"cmd":"-2147483648"})", -2147483647 - 1},
        {R"({"cmd":"2147483648"})", std::nullopt},
        {R"({"cmd":"99999999999999999999"})", std::nullopt},
        {R"({"cmd":"6a"})", std::nullopt},
        {R"({"cmd":"-"})", std::nullopt},
        {R"({"cmd":""})", std::nullopt},
        {R"({"cmd":6})", std::nullopt},
        {R"({"flag":"1"})", std::nullopt},
        {R"(["cmd","6"])", std::nullopt},
        {"null", std::nullopt},
        {"{", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(android::command_number(c.message), c.number) << c.message;
}

}  // namespace
