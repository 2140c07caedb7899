// The command bridge: bridge start and the init command, every request's message and slot, the
// pacing of "native" interstitials, every row of the result table, result messages the bridge
// refuses, the direct runs, and a later bridge taking the registered one's place. Results arrive
// as the host sends them: through the listener the bridge gave the simulated host.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/random.h"
#include "engine/session.h"
#include "engine/text.h"
#include "engine/world.h"
#include "game/ads/AdsManagerInfo.h"
#include "game/ads/Const.h"
#include "game/ads/ExActivityListener.h"
#include "game/ads/result_message.h"
#include "game/modules.h"
#include "platform/android/host.h"
#include "support/session_rig.h"

namespace {

using game::AdsManagerInfo;
using game::Const;

class Bridge : public ::testing::Test, public sortie_test::SessionRig {
protected:
    Bridge() : SessionRig(game::modules(), options()) {}

    // Static because the constructor calls it while `session` is still being built, before any
    // member may be used.
    static engine::SessionOptions options() {
        engine::SessionOptions o;
        o.assets = SORTIE_TEST_DIR "/game/fixtures/bridge";
        o.record_log = true;
        return o;
    }

    /// Starts a bridge from the scene "BridgeStart" (or another fixture scene).
    AdsManagerInfo& start(std::string_view scene = "BridgeStart") {
        // load_scene_now reports problems as text, so an empty string means the scene loaded.
        EXPECT_EQ(world.load_scene_now(scene), "");
        AdsManagerInfo* bridge = AdsManagerInfo::Instance(world);
        EXPECT_NE(bridge, nullptr);
        return *bridge;
    }
    android::HostApplication& host() { return android::HostApplication::of(world); }
    /// The command messages the host received since the last call, oldest first.
    std::vector<std::string> sent() {
        // Reading drains the host's queue. Tests about a single request therefore call sent() once
        // after start() and drop the result, otherwise the init command would show up in front of
        // the command under test.
        std::vector<std::string> out;
        while (auto m = host().take_received()) out.push_back(*m);
        return out;
    }
    /// Log lines from `mark` on.
    std::vector<std::string> log_from(std::size_t mark) {
        const auto& lines = session.log().lines();
        // A mark past the end is clamped to the line count, which gives an empty list instead of
        // an iterator beyond the log.
        return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(mark, lines.size())), lines.end()};
    }
    std::size_t mark() { return session.log().lines().size(); }
    // Counts whole lines equal to `line`; a line that merely contains the text does not count.
    long count_log(std::string_view line) {
        const auto& lines = session.log().lines();
        return std::count(lines.begin(), lines.end(), line);
    }
    /// A result message as the host sends it.
    void reply(const std::string& message) { ASSERT_TRUE(host().deliver(message)) << message; }

};

/// Counts how often the parked actions ran.
struct Runs {
    // Both counters start at zero, so a test that makes a new Runs for each case compares against
    // 0 or 1 and not against a running total.
    int success = 0;
    int fail = 0;
    // The parked actions capture this object's address, so the Runs must still exist whenever one
    // of them can run. Tests that make a Runs per loop pass rely on set(): parking again replaces
    // whatever the previous pass left in the slots.
    void park(AdsManagerInfo& bridge) {
        bridge.onRewardedSuccessful.set([this] { ++success; });
        bridge.onRewardedFail.set([this] { ++fail; });
    }
};

// ---- Bridge start ----

TEST_F(Bridge, TheFirstStartSendsExactlyTheInitCommand) {
    // The fixture leaves the switches alone, so forceToExit has its default and the command
    // carries "exit":"0". The log line shows the init flag as it was before the call, hence False,
    // although hasInit is true afterwards.
    AdsManagerInfo& bridge = start();
    EXPECT_EQ(sent(), std::vector<std::string>{R"({"cmd":"2","exit":"0"})"});
    EXPECT_EQ(count_log("==================================checkInit False"), 1);
    EXPECT_TRUE(bridge.hasInit);
    EXPECT_FALSE(bridge.jc.null());
    EXPECT_FALSE(bridge.jo.null());
    // An assertion and not an expectation, because the next line dereferences the listener.
    ASSERT_NE(host().listener(), nullptr);
    EXPECT_EQ(host().listener()->interface_name(), "com.morl.kavrudel.orsa.ExActivityListener");
    EXPECT_TRUE(bridge.onRewardedSuccessful.empty());
    EXPECT_TRUE(bridge.onRewardedFail.empty());
}

TEST_F(Bridge, ForceToExitIsReadWhenTheInitCommandIsSentAndNeverAfter) {
    // Set before the scene loads, since the init command goes out during the start and takes the
    // switch's value at that moment.
    Const::switches(world).forceToExit = true;
    AdsManagerInfo& bridge = start();
    EXPECT_EQ(sent(), std::vector<std::string>{R"({"cmd":"2","exit":"1"})"});
    // Turning the switch back and calling checkInit() again shows that a changed switch does not
    // cause a second, corrected init command.
    Const::switches(world).forceToExit = false;
    bridge.checkInit();
    EXPECT_TRUE(sent().empty());
}

TEST_F(Bridge, ASecondCheckInitLogsTrueAndSendsNothing) {
    AdsManagerInfo& bridge = start();
    (void)sent();
    // Taken after the start, so the "checkInit False" line of the first call stays out of the
    // comparison.
    const std::size_t from = mark();
    bridge.checkInit();
    EXPECT_EQ(log_from(from), std::vector<std::string>{"==================================checkInit True"});
    EXPECT_TRUE(sent().empty());
}

TEST_F(Bridge, AClosedBridgeBindsNothingAndItsRequestsDoNothing) {
    // A closed bridge still registers itself as the world's instance; what it skips is the init
    // and the binding to the host. Callers can therefore find it and call it, and its requests
    // return without parking an action.
    AdsManagerInfo& bridge = start("BridgeShut");
    EXPECT_FALSE(bridge.isOpen);
    EXPECT_FALSE(bridge.hasInit);
    EXPECT_TRUE(bridge.jo.null());
    EXPECT_EQ(AdsManagerInfo::Instance(world), &bridge);
    // With the switch on and a rate of 99, the draw cannot be what stops the "native" request
    // below. Only the closed state is left to do that.
    Const::switches(world).table_screen = true;
    Const::switches(world).table_screen_rate1 = 99;
    const std::size_t from = mark();
    bridge.PlayAdsVideo([] {});
    bridge.PlayAdsVideoFail([] {});
    bridge.ShowBanner([] {});
    bridge.HideBanner([] {});
    bridge.Click_Yinsi([] {});
    bridge.AddInsertScreenAds([] {}, "1");
    EXPECT_TRUE(log_from(from).empty());
    // "native" draws and logs up to the open test, then stops without its closing line.
    bridge.AddInsertScreenAds([] {}, "native");
    // `from` still points before the silent requests, so these four lines all belong to the
    // "native" call: the draw, the switch, the rate, and the "22222" line. An open bridge would
    // send next and finish with the "333333333" line.
    const std::vector<std::string> lines = log_from(from);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "==================================22222 ");
    EXPECT_TRUE(bridge.onRewardedSuccessful.empty());
    EXPECT_TRUE(bridge.onRewardedFail.empty());
    // ExitGame does not look at isOpen; with no host activity the command cannot go out.
    bridge.ExitGame();
    EXPECT_EQ(log_from(from).back(), R"(bridge: the command {"cmd":"20"} was not sent: the object is null)");
    // The total also covers the start, so this proves that no init command reached the host
    // either.
    EXPECT_EQ(host().received_total(), 0u);
}

// ---- Requests ----

TEST_F(Bridge, EachRequestSendsItsCommandAndWritesItsSlot) {
    // Names the slot a request is expected to overwrite; `none` is for ExitGame, which takes no
    // action at all.
    enum class Slot { none, success, fail };
    const struct {
        const char* what;
        void (*request)(AdsManagerInfo&, game::RewardAction);
        const char* message;
        Slot slot;
        // Empty unless a row says otherwise: the requests log nothing themselves, and the one
        // expected line comes from the simulated host when it gets the exit command.
        std::vector<std::string> log = {};
    } cases[] = {
        {"PlayAdsVideo", [](AdsManagerInfo& b, game::RewardAction a) { b.PlayAdsVideo(std::move(a)); },
         R"({"cmd":"6"})", Slot::success},
        {"PlayAdsVideoFail", [](AdsManagerInfo& b, game::RewardAction a) { b.PlayAdsVideoFail(std::move(a)); },
         R"({"cmd":"-6"})", Slot::fail},
        {"AddInsertScreenAds 1",
         [](AdsManagerInfo& b, game::RewardAction a) { b.AddInsertScreenAds(std::move(a), "1"); },
         R"({"cmd":"7","name":"1"})", Slot::success},
        {"ShowBanner", [](AdsManagerInfo& b, game::RewardAction a) { b.ShowBanner(std::move(a)); }, R"({"cmd":"10"})",
         Slot::success},
        {"HideBanner", [](AdsManagerInfo& b, game::RewardAction a) { b.HideBanner(std::move(a)); }, R"({"cmd":"11"})",
         Slot::success},
        {"Click_Yinsi", [](AdsManagerInfo& b, game::RewardAction a) { b.Click_Yinsi(std::move(a)); }, R"({"cmd":"30"})",
         Slot::success},
        {"ExitGame",
         [](AdsManagerInfo& b, game::RewardAction) { b.ExitGame(); },
         R"({"cmd":"20"})",
         Slot::none,
         {"android: the simulated host closes the game"}},
    };
    AdsManagerInfo& bridge = start();
    (void)sent();
    for (const auto& c : cases) {
        // Both slots are filled before the request, so an overwritten slot can be told from an
        // untouched one. For PlayAdsVideo the result is mine 1, before.success 0 and before.fail
        // 1; for ExitGame it is mine 0 and both others 1.
        Runs before;
        before.park(bridge);
        int mine = 0;
        const std::size_t from = mark();
        c.request(bridge, [&mine] { ++mine; });
        EXPECT_EQ(sent(), std::vector<std::string>{c.message}) << c.what;
        EXPECT_EQ(log_from(from), c.log) << c.what;
        // Running both slots directly keeps this test independent of the result table. It also
        // empties them, so no action pointing at this pass's locals survives into the next one.
        bridge.ReceiveVideoReward();
        bridge.ReceiveVideoFail();
        // The request's action replaced the one parked in its slot; the other slot kept its own.
        EXPECT_EQ(mine, c.slot == Slot::none ? 0 : 1) << c.what;
        EXPECT_EQ(before.success, c.slot == Slot::success ? 0 : 1) << c.what;
        EXPECT_EQ(before.fail, c.slot == Slot::fail ? 0 : 1) << c.what;
    }
}

TEST_F(Bridge, ExitGameSendsOnlyItsCommandAndTheHostClosesTheGame) {
    AdsManagerInfo& bridge = start();
    (void)sent();
    // Checked first so that the true below can only come from ExitGame and not from the start of
    // the bridge.
    EXPECT_FALSE(android::quit_requested(world));
    bridge.ExitGame();
    EXPECT_EQ(sent(), std::vector<std::string>{R"({"cmd":"20"})"});
    EXPECT_TRUE(android::quit_requested(world));
}

TEST_F(Bridge, CommandMessagesAreCompactInInsertionOrderAndNeverThrowOnBadText) {
    AdsManagerInfo& bridge = start();
    (void)sent();
    // Members keep insertion order, as "z", "a", "m" shows. A repeated key keeps its first
    // position but takes the last value, so cmd 1, x a, cmd 2 becomes cmd 2, x a. Each invalid
    // UTF-8 byte here turns into the replacement character EF BF BD, in keys as well as values.
    // The literals are split after \xff because a following "b" would be read as part of the hex
    // escape.
    const struct {
        AdsManagerInfo::NativeMessage dic;
        const char* message;
    } cases[] = {
        {{{"cmd", "7"}, {"name", "native"}}, R"({"cmd":"7","name":"native"})"},
        {{{"z", "1"}, {"a", "2"}, {"m", "3"}}, R"({"z":"1","a":"2","m":"3"})"},
        {{{"cmd", "1"}, {"x", "a"}, {"cmd", "2"}}, R"({"cmd":"2","x":"a"})"},
        {{{"q", "say \"hi\"\\\n"}}, R"({"q":"say \"hi\"\\\n"})"},
        {{{"bad",
           "a\xff"
           "b"},
          {"k\xc0", "v"}},
         "{\"bad\":\"a\xef\xbf\xbd"
         "b\",\"k\xef\xbf\xbd\":\"v\"}"},
        {{}, "{}"},
    };
    for (const auto& c : cases) {
        // Called directly, without a request method, so the slots play no part and any dictionary
        // can be tried, even an empty one.
        bridge.sendToNative(c.dic);
        EXPECT_EQ(sent(), std::vector<std::string>{c.message});
    }
}

TEST_F(Bridge, AnInterstitialRequestTakesTheSuccessSlotFromAnOutstandingVideo) {
    AdsManagerInfo& bridge = start();
    int video = 0, interstitial = 0;
    // Both requests write the success slot and the second write wins. The answer names no request,
    // so the video's result "8" runs the interstitial's action and the video's own action is lost.
    bridge.PlayAdsVideo([&] { ++video; });
    bridge.AddInsertScreenAds([&] { ++interstitial; }, "1");
    reply(R"({"cmd":"8","flag":"1"})");
    EXPECT_EQ(video, 0);
    EXPECT_EQ(interstitial, 1);
}

// ---- Pacing of "native" interstitials ----

TEST_F(Bridge, NativeRequestsAreSilentWhileTheSwitchIsOffAndOtherModesDoNothing) {
    AdsManagerInfo& bridge = start();
    (void)sent();
    const std::size_t from = mark();
    int ran = 0;
    // A rate that would let every draw through, so the silence that follows comes from the switch
    // alone. With the switch off not even the draw is logged.
    Const::switches(world).table_screen_rate1 = 99;
    bridge.AddInsertScreenAds([&] { ++ran; }, "native");
    Const::switches(world).table_screen = true;
    // The mode is compared exactly: different case, a trailing blank or a zero in front makes it
    // another mode. The switch is on by now, so a loose comparison would show up as a logged draw.
    for (const char* mode : {"Native", "NATIVE", "native ", "", "2", "01"})
        bridge.AddInsertScreenAds([&] { ++ran; }, mode);
    EXPECT_TRUE(log_from(from).empty());
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(bridge.onRewardedSuccessful.empty());
    // Runs whatever the success slot holds; `ran` staying 0 confirms that no ignored request left
    // its action there.
    bridge.ReceiveVideoReward();
    EXPECT_EQ(ran, 0);
}

TEST_F(Bridge, NativeRequestsSendWhenTheDrawIsAtMostTheRate) {
    // The rate is compared with a draw from 0 to 99, and equality sends: at rate 50 a draw of 50
    // sends and 51 does not. The rates -1 and 150 lie outside the draw's range and mean never and
    // always, with no clamping needed.
    const struct {
        std::int32_t rate;
        std::uint64_t seed;
    } cases[] = {{0, 11}, {50, 12}, {98, 13}, {99, 14}, {-1, 15}, {150, 16}};
    constexpr int kCalls = 1000;
    for (const auto& c : cases) {
        // Seeded before the start, with a twin generator on the same seed. The twin predicts each
        // draw only while nothing else takes numbers from the session's generator, so an extra
        // draw during bridge start or inside a request would break the match.
        session.set_seed(c.seed);
        engine::Random twin(c.seed);
        AdsManagerInfo& bridge = start();
        (void)sent();
        Const::switches(world).table_screen = true;
        Const::switches(world).table_screen_rate1 = c.rate;
        int sends = 0;
        int last_sent = -1;
        int ran = -1;
        for (int i = 0; i < kCalls; ++i) {
            const std::size_t from = mark();
            // `i` is captured by value, so when an action finally runs, `ran` tells which call had
            // put it in the slot.
            bridge.AddInsertScreenAds([&ran, i] { ran = i; }, "native");
            // One twin draw per call, whether or not the call sends, because the bridge draws
            // before it compares with the rate.
            const int r = twin.range(0, 99);
            const bool send = r <= c.rate;
            // The draw, the switch and the closing line are logged for every call here; the rate
            // line and the "22222" line only for a call that sends.
            std::vector<std::string> expected{"tate =========" + std::to_string(r), "Const.table_screen =========True"};
            if (send) {
                expected.push_back("Const.table_screen_rate1 =========" + std::to_string(c.rate));
                expected.push_back("==================================22222 ");
            }
            expected.push_back("==================================333333333 ");
            // An assertion, so the first wrong call ends the test instead of every later one
            // failing too once the draws are out of step.
            ASSERT_EQ(log_from(from), expected) << "rate " << c.rate << ", call " << i;
            ASSERT_EQ(sent(),
                      send ? std::vector<std::string>{R"({"cmd":"7","name":"native"})"} : std::vector<std::string>{})
                << "rate " << c.rate << ", call " << i;
            if (send) {
                ++sends;
                last_sent = i;
            }
        }
        if (c.rate >= 99) {
            EXPECT_EQ(sends, kCalls) << "rate " << c.rate;
        }
        if (c.rate < 0) {
            EXPECT_EQ(sends, 0) << "rate " << c.rate;
        }
        // Rate 0 sends on a draw of 0 only: some calls sent and most did not.
        if (c.rate == 0) {
            // One draw in a hundred should send, so about 10 of the 1000 calls; the limit of fewer
            // than 50 leaves room for chance. The seed is fixed, so the count is the same on every
            // run.
            EXPECT_TRUE(sends > 0 && sends < kCalls / 20) << sends;
        }
        bridge.ReceiveVideoReward();
        // A call that does not send must leave the slot alone, so the action found at the end
        // belongs to the last call that did. At rate -1 nothing was sent, and both values are
        // still -1.
        EXPECT_EQ(ran, last_sent) << "rate " << c.rate;
    }
}

// ---- Results ----

TEST_F(Bridge, EachRowOfTheResultTable) {
    const struct {
        const char* message;
        bool success_runs;
        bool fail_runs;
    } cases[] = {
        {R"({"cmd":"8","flag":"1"})", true, false},
        {R"({"cmd":"8","flag":"0"})", false, false},
        {R"({"cmd":"8","flag":"true"})", false, false},
        {R"({"cmd":"8"})", false, false},
        {R"({"cmd":"9","flag":"1"})", true, false},
        {R"({"cmd":"9","flag":"0"})", false, true},
        {R"({"cmd":"9","flag":""})", false, true},
        {R"({"cmd":"9"})", false, true},
        {R"({"cmd":"6","flag":"1"})", false, false},
        {R"({"cmd":"-6","flag":"1"})", false, false},
        {R"({"cmd":"7","flag":"0"})", false, false},
        {R"({"cmd":"2147483647","flag":"1"})", false, false},
        {R"({"cmd":"-2147483648","flag":"0"})", false, false},
        {R"({"flag":"1"})", false, false},
        {R"({})", false, false},
        // Other members are ignored; the order of members does not matter; blanks around the
        // object and a decimal with leading zeros read as usual.
        {R"({"flag":"1","cmd":"8","extra":"x"})", true, false},
        {" \n{ \"cmd\" : \"9\" , \"flag\" : \"1\" }\r\n", true, false},
        {R"({"cmd":"008","flag":"1"})", true, false},
        {R"({"cmd":"\u0039","flag":"0"})", false, true},
    };
    AdsManagerInfo& bridge = start();
    for (const auto& c : cases) {
        Runs runs;
        // A row that runs nothing leaves its actions in the slots. Parking again replaces them, so
        // this row's counters cannot be disturbed by the previous row.
        runs.park(bridge);
        const std::size_t from = mark();
        reply(c.message);
        EXPECT_EQ(runs.success, c.success_runs ? 1 : 0) << c.message;
        EXPECT_EQ(runs.fail, c.fail_runs ? 1 : 0) << c.message;
        // A slot is emptied exactly when its action ran; for a row that runs nothing both stay
        // filled.
        EXPECT_EQ(bridge.onRewardedSuccessful.empty(), c.success_runs) << c.message;
        EXPECT_EQ(bridge.onRewardedFail.empty(), c.fail_runs) << c.message;
        // The listener's line, and nothing else: no row is refused.
        EXPECT_EQ(log_from(from), std::vector<std::string>{"==============" + engine::log_excerpt(c.message, 65536)})
            << c.message;
    }
}

TEST_F(Bridge, AFailureResultLeavesThePendingSuccessActionInPlace) {
    AdsManagerInfo& bridge = start();
    Runs runs;
    runs.park(bridge);
    // Only the failure slot is run and emptied. The success action parked with it is still there,
    // and the later flag "1" runs it.
    reply(R"({"cmd":"9","flag":"0"})");
    EXPECT_EQ(runs.fail, 1);
    EXPECT_EQ(runs.success, 0);
    EXPECT_TRUE(bridge.onRewardedFail.empty());
    reply(R"({"cmd":"9","flag":"1"})");
    EXPECT_EQ(runs.success, 1);
}

TEST_F(Bridge, AVideoNotWatchedKeepsItsActionForTheNextSuccess) {
    AdsManagerInfo& bridge = start();
    int ran = 0;
    bridge.PlayAdsVideo([&] { ++ran; });
    // Neither a flag of "0" nor a missing flag clears the slot, so the player can try again
    // without the game making a new request.
    reply(R"({"cmd":"8","flag":"0"})");
    EXPECT_EQ(ran, 0);
    reply(R"({"cmd":"8"})");
    EXPECT_EQ(ran, 0);
    reply(R"({"cmd":"8","flag":"1"})");
    EXPECT_EQ(ran, 1);
}

TEST_F(Bridge, TwoSuccessResultsInARowRunTheActionOnce) {
    AdsManagerInfo& bridge = start();
    int ran = 0;
    bridge.PlayAdsVideo([&] { ++ran; });
    // The first result empties the slot; the second, and the one under command 9, which shares the
    // slot, find nothing to run.
    reply(R"({"cmd":"8","flag":"1"})");
    reply(R"({"cmd":"8","flag":"1"})");
    reply(R"({"cmd":"9","flag":"1"})");
    EXPECT_EQ(ran, 1);
    bridge.ReceiveVideoReward();
    EXPECT_EQ(ran, 1);
}

TEST_F(Bridge, ARequestMadeByTheRunningActionKeepsItsOwnAction) {
    AdsManagerInfo& bridge = start();
    (void)sent();
    std::vector<std::string> ran;
    // The slot has to be emptied before the action runs. If it were cleared afterwards, the action
    // parked by the nested PlayAdsVideo would be wiped out and "second" would never run.
    bridge.PlayAdsVideo([&] {
        ran.push_back("first");
        // A reward that starts another video: its action waits for its own answer.
        bridge.PlayAdsVideo([&] { ran.push_back("second"); });
        // A result that arrives while the first action runs finds only the new action.
        reply(R"({"cmd":"8","flag":"0"})");
    });
    reply(R"({"cmd":"8","flag":"1"})");
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
    // One command per PlayAdsVideo call: the outer request and the one made inside its action.
    EXPECT_EQ(sent(), (std::vector<std::string>{R"({"cmd":"6"})", R"({"cmd":"6"})"}));
    reply(R"({"cmd":"8","flag":"1"})");
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    reply(R"({"cmd":"8","flag":"1"})");
    EXPECT_EQ(ran.size(), 2u);
}

TEST_F(Bridge, ARunningActionCannotRunItselfAgainThroughANestedResult) {
    AdsManagerInfo& bridge = start();
    int ran = 0;
    // The action delivers the very result that runs it. It ends after one run because the slot is
    // already empty when the nested result arrives; otherwise this would recurse without end.
    bridge.onRewardedFail.set([&] {
        ++ran;
        reply(R"({"cmd":"9","flag":"0"})");
    });
    reply(R"({"cmd":"9","flag":"0"})");
    EXPECT_EQ(ran, 1);
}

TEST_F(Bridge, HandlersAddedBesideTheActionRunInOrderUntilARequestReplacesThem) {
    AdsManagerInfo& bridge = start();
    std::vector<int> ran;
    bridge.onRewardedSuccessful.set([&] { ran.push_back(1); });
    // add() returns a handle for remove(), which works once and then reports false. Adding a null
    // action gives 0 instead of a handle.
    const auto two = bridge.onRewardedSuccessful.add([&] { ran.push_back(2); });
    (void)bridge.onRewardedSuccessful.add([&] { ran.push_back(3); });
    EXPECT_EQ(bridge.onRewardedSuccessful.add(nullptr), 0u);
    EXPECT_TRUE(bridge.onRewardedSuccessful.remove(two));
    EXPECT_FALSE(bridge.onRewardedSuccessful.remove(two));
    reply(R"({"cmd":"8","flag":"1"})");
    // Handler 2 was removed, and the remaining ones keep the order in which they were added.
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));

    (void)bridge.onRewardedSuccessful.add([&] { ran.push_back(4); });
    // The request replaces the whole list and not just the first handler: 4 is dropped without
    // running, and the size is 1 again.
    bridge.PlayAdsVideo([&] { ran.push_back(5); });
    EXPECT_EQ(bridge.onRewardedSuccessful.size(), 1u);
    reply(R"({"cmd":"8","flag":"1"})");
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 5}));
}

TEST_F(Bridge, TheDirectRunsRunAndEmptyTheirSlot) {
    AdsManagerInfo& bridge = start();
    Runs runs;
    bridge.ReceiveVideoReward();  // an empty slot runs nothing
    bridge.ReceiveVideoFail();
    runs.park(bridge);
    bridge.ReceiveVideoReward();
    EXPECT_EQ(runs.success, 1);
    EXPECT_EQ(runs.fail, 0);
    // The first call runs and empties the failure slot, so the second does nothing, and neither
    // reaches the success slot.
    bridge.ReceiveVideoFail();
    bridge.ReceiveVideoFail();
    bridge.ReceiveVideoReward();
    EXPECT_EQ(runs.success, 1);
    EXPECT_EQ(runs.fail, 1);
    // The same through the handlers that scripts and bindings call.
    runs.park(bridge);
    // The same two methods reached by name; a true return means the bridge knows a handler of that
    // name.
    EXPECT_TRUE(bridge.call_handler("ReceiveVideoReward"));
    EXPECT_TRUE(bridge.call_handler("ReceiveVideoFail"));
    EXPECT_EQ(runs.success, 2);
    EXPECT_EQ(runs.fail, 2);
}

TEST_F(Bridge, AnActionThatThrowsDoesNotEscapeTheBridge) {
    AdsManagerInfo& bridge = start();
    // The exception stops at the bridge, which logs its text, so it does not travel through the
    // listener into the host. The slot is empty afterwards even though the action failed, so the
    // same action is not tried again.
    bridge.PlayAdsVideo([] { throw std::runtime_error("boom"); });
    EXPECT_NO_THROW(reply(R"({"cmd":"8","flag":"1"})"));
    EXPECT_EQ(count_log("bridge: a reward action failed: boom"), 1);
    EXPECT_TRUE(bridge.onRewardedSuccessful.empty());
}

TEST_F(Bridge, ResultMessagesThatAreNotAnObjectOfStringsAreRefusedAndTouchNoSlot) {
    std::string padded = R"({"cmd":"8","flag":"1"})";
    // A good message of 22 bytes plus 65515 blanks, one byte over the limit, so its length is the
    // only reason to refuse it.
    padded += std::string(65537 - padded.size(), ' ');
    // Byte positions count from 1: the good object is 22 bytes long, so a stray "x" behind it is
    // byte 23. Length is reported before content, and bad UTF-8 even when it follows a complete
    // object. The 60000 open brackets are called an array although they never close. 4294967304 is
    // 2^32 + 8; cut down to 32 bits it would become 8 and pay out a reward.
    const struct {
        std::string message;
        std::string why;
    } cases[] = {
        {std::string(512000, '['), "longer than 65536 bytes (512000 bytes)"},
        {padded, "longer than 65536 bytes (65537 bytes)"},
        {std::string(60000, '['), "a JSON array, not an object"},
        {R"({"cmd":"8","flag":)" + std::string(30000, '[') + std::string(30000, ']') + "}",
         R"(the member "flag" holds an array, not a string)"},
        {R"({"cmd":"8","flag":{"cmd":"8","flag":"1"}})", R"(the member "flag" holds an object, not a string)"},
        {"\xff", "not valid UTF-8"},
        {"{\"cmd\":\"8\",\"flag\":\"\xc0\xaf\"}", "not valid UTF-8"},
        {"{\"cmd\":\"8\",\"flag\":\"\xed\xa0\x80\"}", "not valid UTF-8"},
        {"{\"cmd\":\"8\",\"flag\":\"\xf4\x90\x80\x80\"}", "not valid UTF-8"},
        {"{\"cmd\":\"8\",\"flag\":\"1\"}\xe2\x82", "not valid UTF-8"},
        {R"({"cmd":8,"flag":"1"})", R"(the member "cmd" holds a number, not a string)"},
        {R"({"cmd":"8","flag":1})", R"(the member "flag" holds a number, not a string)"},
        {R"({"cmd":"8","flag":1.5})", R"(the member "flag" holds a number, not a string)"},
        {R"({"cmd":"8","flag":true})", R"(the member "flag" holds a boolean, not a string)"},
        {R"({"cmd":"8","flag":null})", R"(the member "flag" holds null, not a string)"},
        {R"({"cmd":"8","cmd":"9","flag":"1"})", R"(the member "cmd" appears twice)"},
        {R"(["cmd","8"])", "a JSON array, not an object"},
        {R"("{\"cmd\":\"8\"}")", "a JSON string, not an object"},
        {"8", "a number, not an object"},
        {"true", "a boolean, not an object"},
        {"{", "not JSON (at byte 2)"},
        {R"({"cmd":"8","flag":"1"}x)", "not JSON (at byte 23)"},
        {R"({"cmd":"8","flag":"1"}{})", "not JSON (at byte 23)"},
        {std::string(R"({"cmd":"8","flag":"1"})") + '\0', "not JSON (a NUL byte at byte 23)"},
        {std::string(R"({"cmd":"8","fl)") + '\0' + R"(ag":"1"})", "not JSON (a NUL byte at byte 15)"},
        {R"({"cmd":"8","flag":"1"} /* note */)", "not JSON (at byte 24)"},
        {"{'cmd':'8'}", "not JSON (at byte 2)"},
        {"{\"cmd\":\"8\",\"flag\":\"1\n\"}", "not JSON (at byte 21)"},
        {R"({"cmd":"abc"})", R"("cmd" is not decimal integer text: "abc")"},
        {R"({"cmd":"","flag":"1"})", R"("cmd" is not decimal integer text: "")"},
        {R"({"cmd":"+8","flag":"1"})", R"("cmd" is not decimal integer text: "+8")"},
        {R"({"cmd":" 8","flag":"1"})", R"("cmd" is not decimal integer text: " 8")"},
        {R"({"cmd":"8 ","flag":"1"})", R"("cmd" is not decimal integer text: "8 ")"},
        {R"({"cmd":"8.0","flag":"1"})", R"("cmd" is not decimal integer text: "8.0")"},
        {R"({"cmd":"0x8","flag":"1"})", R"("cmd" is not decimal integer text: "0x8")"},
        {R"({"cmd":"-","flag":"1"})", R"("cmd" is not decimal integer text: "-")"},
        {"{\"cmd\":\"\xd9\xa8\",\"flag\":\"1\"}", "\"cmd\" is not decimal integer text: \"\xd9\xa8\""},
        {R"({"cmd":"2147483648","flag":"1"})", R"("cmd" is outside the 32-bit range: "2147483648")"},
        {R"({"cmd":"-2147483649","flag":"0"})", R"("cmd" is outside the 32-bit range: "-2147483649")"},
        {R"({"cmd":"4294967304","flag":"1"})", R"("cmd" is outside the 32-bit range: "4294967304")"},
    };
    AdsManagerInfo& bridge = start();
    for (const auto& c : cases) {
        // A short excerpt for failure output, since some of these messages are hundreds of
        // kilobytes long.
        const std::string shown = engine::log_excerpt(c.message, 80);
        Runs runs;
        runs.park(bridge);
        const std::size_t from = mark();
        EXPECT_NO_THROW(reply(c.message)) << shown;
        EXPECT_EQ(runs.success + runs.fail, 0) << shown;
        // Still one action in each slot: a refused message neither runs nor clears anything.
        EXPECT_EQ(bridge.onRewardedSuccessful.size(), 1u) << shown;
        EXPECT_EQ(bridge.onRewardedFail.size(), 1u) << shown;
        const std::vector<std::string> lines = log_from(from);
        ASSERT_EQ(lines.size(), 2u) << shown;  // the listener's line, then the refusal
        EXPECT_EQ(lines[0].rfind("==============", 0), 0u) << shown;
        EXPECT_EQ(lines[1], "bridge: result message refused, " + c.why + ": " + engine::log_excerpt(c.message))
            << shown;
    }
    // The bridge still answers a good message.
    Runs runs;
    // The loop's last Runs no longer exists, but its actions are still parked. They must be
    // replaced before the good message arrives, or the reply would run an action on a dead object.
    runs.park(bridge);
    reply(R"({"cmd":"8","flag":"1"})");
    EXPECT_EQ(runs.success, 1);
}

TEST_F(Bridge, AMessageOfExactlyTheLimitIsRead) {
    std::string message = R"({"cmd":"8","flag":"1"})";
    // 22 bytes plus 65514 blanks gives 65536, the largest accepted size; the refusal test uses the
    // same message with one blank more.
    message += std::string(65536 - message.size(), ' ');
    AdsManagerInfo& bridge = start();
    Runs runs;
    runs.park(bridge);
    reply(message);
    EXPECT_EQ(runs.success, 1);
}

TEST_F(Bridge, AResultThatReadsAsNullIsLoggedAndTouchesNoSlot) {
    const struct {
        const char* message;
        const char* line;
    } cases[] = {
        {"null", "======================ReceiveJavaMessage erro null"},
        {" null\n", "======================ReceiveJavaMessage erro  null\\x0a"},
        {"", "======================ReceiveJavaMessage erro "},
        {" \t", "======================ReceiveJavaMessage erro  \\x09"},
    };
    AdsManagerInfo& bridge = start();
    for (const auto& c : cases) {
        Runs runs;
        runs.park(bridge);
        const std::size_t from = mark();
        reply(c.message);
        EXPECT_EQ(log_from(from), (std::vector<std::string>{"==============" + engine::log_excerpt(c.message), c.line}))
            << c.message;
        EXPECT_EQ(runs.success + runs.fail, 0);
        EXPECT_FALSE(bridge.onRewardedSuccessful.empty());
        EXPECT_FALSE(bridge.onRewardedFail.empty());
    }
}

TEST(ResultMessage, ReadsAnObjectOfStrings) {
    const game::ResultMessage r = game::read_result_message(R"({"cmd":"9","flag":"1","note":"\u00e9"})");
    ASSERT_EQ(r.kind, game::ResultMessage::Kind::members);
    EXPECT_EQ(r.members.at("cmd"), "9");
    EXPECT_EQ(r.members.at("flag"), "1");
    EXPECT_EQ(r.members.at("note"), "\xc3\xa9");
    EXPECT_EQ(r.members.size(), 3u);
}

// ---- The listener and the registered bridge ----

TEST_F(Bridge, TheListenerLogsEachResultAndHandsItToTheRegisteredBridge) {
    AdsManagerInfo& bridge = start();
    Runs runs;
    runs.park(bridge);
    const std::size_t from = mark();
    reply(R"({"cmd":"8","flag":"1"})");
    EXPECT_EQ(log_from(from), std::vector<std::string>{R"(=============={"cmd":"8","flag":"1"})"});
    EXPECT_EQ(runs.success, 1);

    // A line break in a message does not make a second log line.
    reply("{\"cmd\":\"9\",\n\"flag\":\"0\"}");
    EXPECT_EQ(log_from(from).back(), "=============={\"cmd\":\"9\",\\x0a\"flag\":\"0\"}");
    EXPECT_EQ(runs.fail, 1);

    game::ExActivityListener listener(world);
    EXPECT_EQ(listener.interface_name(), game::ExActivityListener::kInterface);
    EXPECT_FALSE(listener.invoke("sendToVelmX", "{}"));
}

TEST_F(Bridge, ALaterBridgeReplacesTheRegisteredOneAndSendsItsOwnInit) {
    AdsManagerInfo& first = start();
    Runs first_runs;
    first_runs.park(first);
    const android::JavaProxy* first_listener = host().listener();

    AdsManagerInfo& later = start("BridgeAgain");
    EXPECT_EQ(AdsManagerInfo::Instance(world), &later);
    EXPECT_NE(&later, &first);
    EXPECT_EQ(sent(), (std::vector<std::string>{R"({"cmd":"2","exit":"0"})", R"({"cmd":"2","exit":"0"})"}));
    EXPECT_NE(host().listener(), first_listener);
    // The earlier bridge lives on (its object is kept) but results reach the registered one.
    EXPECT_NE(world.find("AdsManagerInfo"), nullptr);
    Runs later_runs;
    later_runs.park(later);
    reply(R"({"cmd":"8","flag":"1"})");
    EXPECT_EQ(later_runs.success, 1);
    EXPECT_EQ(first_runs.success, 0);

    // The earlier one going leaves the registration alone; the registered one going clears it.
    world.destroy(*world.find("AdsManagerInfo"));
    driver.frame();
    EXPECT_EQ(AdsManagerInfo::Instance(world), &later);
    world.destroy(later.object());
    driver.frame();
    EXPECT_EQ(AdsManagerInfo::Instance(world), nullptr);
    const std::size_t from = mark();
    reply(R"({"cmd":"8","flag":"1"})");
    EXPECT_EQ(log_from(from).back(), "bridge: no bridge is registered; the result message is dropped");
}

TEST_F(Bridge, TheBridgeSurvivesSceneLoadsAndInitsOnce) {
    AdsManagerInfo& bridge = start();
    ASSERT_TRUE(world.load_scene("BridgeNext"));
    driver.frame();
    EXPECT_EQ(world.active_scene(), "BridgeNext");
    EXPECT_EQ(world.find("SceneThing"), nullptr);
    EXPECT_EQ(AdsManagerInfo::Instance(world), &bridge);
    EXPECT_EQ(world.find("AdsManagerInfo"), &bridge.object());
    EXPECT_EQ(sent(), std::vector<std::string>{R"({"cmd":"2","exit":"0"})"});
}

TEST(BridgeInTheGame, TheFirstSceneCarriesTheBridgeAndTheSimulatedHostAnswersIt) {
    engine::SessionOptions o;
    o.record_log = true;
    engine::Session session(game::modules(), o);
    ASSERT_EQ(session.boot(), "");
    engine::World& world = session.world();
    AdsManagerInfo* bridge = AdsManagerInfo::Instance(world);
    ASSERT_NE(bridge, nullptr);
    android::HostApplication* host = android::HostApplication::find(world);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->take_received(), R"({"cmd":"2","exit":"0"})");
    int ran = 0;
    bridge->PlayAdsVideo([&] { ++ran; });
    for (int i = 0; i < android::SimulatedHost::kDefaultAnswerFrames + 1; ++i) session.driver().frame();
    EXPECT_EQ(ran, 1);
}

}  // namespace
