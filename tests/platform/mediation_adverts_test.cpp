// The advert mediation stand-in, advert side: what each policy shows and how it ends, when a
// callback arrives (never inside the request, on the frame the delay ends), one full-screen
// advert at a time, a callback whose requester died, the banner, the record of requests, the
// settings, the background work of an advert on screen, and the script commands that steer it.

#include "platform/mediation/package.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/background.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/script.h"
#include "engine/session.h"
#include "engine/store.h"
#include "engine/world.h"
#include "platform/mediation/module.h"
#include "support/session_rig.h"

namespace {

using mediation::AdDelay;
using mediation::AdRequest;
using mediation::Package;

// ---- Fixtures ----

/// What callbacks report, kept by the test, so that a callback that reached a dead requester
/// would still be seen (and touch nothing of it).
struct Ears {
    std::vector<std::string> heard;
    std::vector<std::uint64_t> frames;  ///< the frame each callback ran in
    std::vector<bool> in_step;          ///< whether it ran inside a frame step
};

/// Asks for adverts on behalf of a test: from a handler, from its next update, or at once.
class Requester final : public engine::Component {
public:
    static constexpr std::string_view kType = "AdRequester";

    // Where reports go. It stays null unless the test sets it, as in script runs, and then the log
    // is the one record.
    Ears* ears = nullptr;
    /// Asked for in the next update, once.
    std::optional<AdRequest> ask_in_update;

    // The component passes itself as the requester, so the package can tie the callback to its
    // life. The `ears` pointer is copied at the moment of asking; setting the field later does not
    // redirect an advert already requested.
    void video() {
        Package::get(world()).show_rewarded_video(*this, [this, e = ears](bool completed) {
            heard(e, std::string("video ") + (completed ? "true" : "false"));
        });
    }
    void interstitial() {
        Package::get(world()).show_interstitial(*this, [this, e = ears] { heard(e, "closed"); });
    }
    // These names are what the scripts below use, as in `call AdRequester.AskVideo`. A handler
    // called this way asks between frames, while `update` asks inside one.
    void visit_handlers(engine::Handlers& h) override {
        h.on("AskVideo", [this] { video(); }).on("AskInterstitial", [this] { interstitial(); });
    }
    void update() override {
        if (!ask_in_update) return;
        // Copied and cleared before asking, so one assignment makes one request however many
        // frames follow. A banner request put here would be cleared and have no effect, as just
        // the two full-screen kinds are handled.
        const AdRequest r = *ask_in_update;
        ask_in_update.reset();
        if (r == AdRequest::rewarded) video();
        if (r == AdRequest::interstitial) interstitial();
    }

private:
    void heard(Ears* e, const std::string& line) {
        if (e != nullptr) {
            e->heard.push_back(line);
            // The frame number and the in-step flag are read while the callback runs; afterwards a
            // test could no longer tell which update it came from.
            e->frames.push_back(world().time().frame);
            e->in_step.push_back(world().in_step());
        }
        // Written with or without `ears`, because the script cases can see callbacks only through
        // the log. They match this text exactly, prefix included.
        world().log().write("requester: " + line);
    }
};

// Registers the component type, so that scenes and scripts can refer to it by name. It offers
// nothing else, hence the null hooks.
const engine::Module& requester_module() {
    static const engine::Module m{
        .name = "requester",
        .components = [](engine::ComponentRegistry& r) { r.add<Requester>(); },
        .script_commands = nullptr,
        .on_world = nullptr,
        .keys = nullptr,
    };
    return m;
}

engine::Modules modules() {
    // The vector is static, so whatever the returned value keeps of it stays valid for the rest of
    // the run.
    static const std::vector<engine::Module> list{engine::engine_module(), mediation::module(), requester_module()};
    return list;
}

std::filesystem::path fixture_assets() { return std::filesystem::path(SORTIE_TEST_DIR) / "platform/fixtures/ads"; }

// Sets the variable for the life of the object (null: unsets it), then puts it back.
class Setting {
public:
    Setting(std::string_view name, const char* value) : name_(name) {
        // The old value is copied into a string before the variable changes, because the pointer
        // from `getenv` may not survive a later `setenv` or `unsetenv`.
        if (const char* was = std::getenv(name_.c_str())) before_ = was;
        if (value != nullptr) {
            ::setenv(name_.c_str(), value, 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ~Setting() {
        // An empty optional means the variable did not exist before, which differs from one set to
        // an empty string; the first is unset again, the second gets its empty value back.
        if (before_) {
            ::setenv(name_.c_str(), before_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    // A copy would put the old value back a second time, possibly after another object had changed
    // the variable.
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

private:
    // Kept as a string because the environment calls need a terminated name, which a string_view
    // does not promise, and because the destructor needs it again.
    std::string name_;
    std::optional<std::string> before_;
};

/// None of the advert settings, so that the environment cannot change a case.
struct NoAdSettings {
    Setting rewarded{mediation::kRewardedSetting, nullptr};
    Setting video{mediation::kVideoSetting, nullptr};
    Setting interstitial{mediation::kInterstitialSetting, nullptr};
    Setting delay{mediation::kDelaySetting, nullptr};
    Setting debug{mediation::kDebugSetting, nullptr};
};

struct Rig : sortie_test::SessionRig {
    static engine::SessionOptions options() {
        engine::SessionOptions o;
        o.assets = fixture_assets();
        o.record_log = true;
        return o;
    }
    Rig() : SessionRig(modules(), options()) {}

    Package& package() { return Package::get(world); }
    /// A requester on a root object of its own, kept across scene loads when `kept`.
    Requester& requester(std::string name = "Asker", bool kept = false) {
        engine::GameObject& o = world.create(std::move(name));
        if (kept) world.keep(o);
        Requester& r = o.add<Requester>();
        r.ears = &ears;
        return r;
    }
    /// Frames of 1/60 s until something is heard, at most `limit`; the number run, or 0 when
    /// nothing came.
    int frames_until_heard(int limit) {
        const std::size_t before = heard.size();
        for (int i = 1; i <= limit; ++i) {
            driver.frame();
            if (heard.size() > before) return i;
        }
        return 0;
    }
    [[nodiscard]] bool logged_with(std::string_view part) {
        for (const std::string& l : session.log().lines()) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<AdRequest> take_all() {
        std::vector<AdRequest> out;
        while (const auto r = package().take_request()) out.push_back(*r);
        return out;
    }

    NoAdSettings no_settings;
    Ears ears;
    std::vector<std::string>& heard = ears.heard;
};

// ---- When a callback arrives ----

TEST(MediationAdverts, ACallbackArrivesOnTheFrameItsDelayEndsAndNeverInsideTheRequest) {
    struct Case {
        const char* name;
        AdDelay delay;
        float time_scale;
        int frames;  ///< frames of 1/60 s after the request until the callback
    };
    // Half a second at 1/60 s a frame is 30 frames. The paused rows expect the same counts as the
    // running ones, which fails if the delay is measured in scaled game time.
    const std::vector<Case> cases = {
        {"the default: the next frame", AdDelay{}, 1.0f, 1},
        {"three frames", AdDelay::of_frames(3), 1.0f, 3},
        {"no seconds still waits for the next frame", AdDelay::of_real_seconds(0), 1.0f, 1},
        {"half a second", AdDelay::of_real_seconds(0.5), 1.0f, 30},
        // An advert over a paused game: its clock is the real one.
        {"half a second with the game paused", AdDelay::of_real_seconds(0.5), 0.0f, 30},
        {"three frames with the game paused", AdDelay::of_frames(3), 0.0f, 3},
    };
    for (const Case& c : cases) {
        for (const AdRequest kind : {AdRequest::rewarded, AdRequest::interstitial}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::string(mediation::words(kind)));
            Rig rig;
            rig.package().ad_policies().delay = c.delay;
            Requester& r = rig.requester();
            rig.frames(2);
            // Changed just before the request, so the two warm-up frames run at normal speed and
            // only the advert's wait is spent paused.
            rig.world.time().scale = c.time_scale;
            kind == AdRequest::rewarded ? r.video() : r.interstitial();
            EXPECT_TRUE(rig.heard.empty()) << "nothing inside the call that asked";
            EXPECT_TRUE(rig.package().advert_on_screen());
            // The limit leaves five frames to spare, so a late callback is reported with its real
            // frame count and not merely as missing.
            EXPECT_EQ(rig.frames_until_heard(c.frames + 5), c.frames);
            EXPECT_FALSE(rig.package().advert_on_screen());
            // Ten more frames would show a second call for the same advert, which could pay a
            // reward twice.
            EXPECT_EQ(rig.frames_until_heard(10), 0) << "once per advert";
        }
    }
}

TEST(MediationAdverts, ARequestMadeInsideAFrameIsAnsweredInsideALaterOne) {
    // Whether the requester's update runs before or after the package's in that frame.
    for (const bool requester_first : {true, false}) {
        SCOPED_TRACE(requester_first ? "the requester is visited first" : "the package is visited first");
        Rig rig;
        Requester* r = nullptr;
        if (requester_first) {
            r = &rig.requester("Asker", true);
            (void)rig.package();
        } else {
            (void)rig.package();
            r = &rig.requester("Asker", true);
        }
        // No delay at all: only the rule of a later frame holds the callback back.
        rig.package().ad_policies().delay = AdDelay::of_real_seconds(0);
        rig.frames(1);
        r->ask_in_update = AdRequest::rewarded;
        rig.driver.frame();
        const std::uint64_t asked_in = rig.world.time().frame;
        ASSERT_TRUE(rig.package().advert_on_screen()) << "the request was made in that frame";
        EXPECT_TRUE(rig.heard.empty()) << "not in the frame of the request";
        rig.driver.frame();
        ASSERT_EQ(rig.heard.size(), 1u);
        EXPECT_EQ(rig.ears.frames[0], asked_in + 1);
        EXPECT_TRUE(rig.ears.in_step[0]) << "from the package's update, on the main thread";
    }
}

// ---- Policies ----

TEST(MediationAdverts, PoliciesDecideWhatIsShownAndHowItEnds) {
    using mediation::InterstitialPolicy;
    using mediation::RewardedPolicy;
    using mediation::VideoPolicy;
    struct Case {
        const char* name;
        AdRequest kind;
        RewardedPolicy rewarded;
        VideoPolicy video;
        InterstitialPolicy interstitial;
        bool available;                  ///< rewarded-video availability before the request
        std::vector<std::string> heard;  ///< what the callback reports
    };
    // Each row also sets the policies that should not matter. The interstitial that closes has no
    // video available, and the missing one sits beside a ready video, so a mix-up between the two
    // kinds fails a row.
    const std::vector<Case> cases = {
        {"a ready video watched to the end",
         AdRequest::rewarded,
         RewardedPolicy::ready,
         VideoPolicy::completed,
         InterstitialPolicy::shown,
         true,
         {"video true"}},
        {"a ready video skipped",
         AdRequest::rewarded,
         RewardedPolicy::ready,
         VideoPolicy::skipped,
         InterstitialPolicy::shown,
         true,
         {"video false"}},
        {"no video: nothing shown, no callback",
         AdRequest::rewarded,
         RewardedPolicy::none,
         VideoPolicy::completed,
         InterstitialPolicy::shown,
         false,
         {}},
        {"no video, even when it would be skipped",
         AdRequest::rewarded,
         RewardedPolicy::none,
         VideoPolicy::skipped,
         InterstitialPolicy::shown,
         false,
         {}},
        {"an interstitial closes",
         AdRequest::interstitial,
         RewardedPolicy::none,
         VideoPolicy::skipped,
         InterstitialPolicy::shown,
         false,
         {"closed"}},
        {"no interstitial: no callback",
         AdRequest::interstitial,
         RewardedPolicy::ready,
         VideoPolicy::completed,
         InterstitialPolicy::none,
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        Package& p = rig.package();
        p.record_requests(true);
        p.ad_policies().rewarded = c.rewarded;
        p.ad_policies().video = c.video;
        p.ad_policies().interstitial = c.interstitial;
        Requester& r = rig.requester();
        // Asked before the request, since a video on screen also makes this false and would hide
        // what the policy says.
        EXPECT_EQ(p.rewarded_video_available(), c.available);
        c.kind == AdRequest::rewarded ? r.video() : r.interstitial();
        // Five frames against a default delay of one: enough for a late or repeated callback to
        // show up in the cases that expect none.
        rig.frames(5);
        EXPECT_EQ(rig.heard, c.heard);
        // An advert that is shown ends in one callback, so the expected report also tells how many
        // were shown: one or none.
        const int shown = c.heard.empty() ? 0 : 1;
        EXPECT_EQ(p.videos_shown(), c.kind == AdRequest::rewarded ? shown : 0);
        EXPECT_EQ(p.interstitials_shown(), c.kind == AdRequest::interstitial ? shown : 0);
        // The record holds what the game asked for, not what was shown, so refused requests appear
        // in it as well.
        EXPECT_EQ(rig.take_all(), std::vector<AdRequest>{c.kind}) << "the request is received either way";
    }
}

TEST(MediationAdverts, AVideoEndsAsThePolicyWasWhenItWasShown) {
    Rig rig;
    Package& p = rig.package();
    p.ad_policies().delay = AdDelay::of_frames(3);
    Requester& r = rig.requester();
    r.video();
    // Both policies change while the video is on screen. Reading them again at the end would
    // report false or nothing, where the ending chosen at the request reports true.
    p.ad_policies().video = mediation::VideoPolicy::skipped;
    p.ad_policies().rewarded = mediation::RewardedPolicy::none;
    rig.frames(3);
    EXPECT_EQ(rig.heard, std::vector<std::string>{"video true"});
}

TEST(MediationAdverts, OneFullScreenAdvertIsOnScreenAtATime) {
    Rig rig;
    Package& p = rig.package();
    p.record_requests(true);
    p.ad_policies().delay = AdDelay::of_frames(2);
    Requester& r = rig.requester();
    r.video();
    EXPECT_FALSE(p.rewarded_video_available()) << "a video is on screen";
    // Marks the second video: if it were shown by mistake it would report "video false" and could
    // not be taken for the first.
    p.ad_policies().video = mediation::VideoPolicy::skipped;
    r.video();
    r.interstitial();
    EXPECT_TRUE(rig.logged_with("rewarded asked for while the rewarded is on screen; nothing is shown"));
    EXPECT_TRUE(rig.logged_with("interstitial asked for while the rewarded is on screen; nothing is shown"));
    // Long enough for three adverts of two frames each, so a request that was queued and not
    // refused would be heard.
    rig.frames(6);
    EXPECT_EQ(rig.heard, std::vector<std::string>{"video true"}) << "only the first advert ends";
    EXPECT_EQ(p.videos_shown(), 1);
    EXPECT_EQ(p.interstitials_shown(), 0);
    EXPECT_EQ(rig.take_all(),
              (std::vector<AdRequest>{AdRequest::rewarded, AdRequest::rewarded, AdRequest::interstitial}));

    // The policy was ready all along; only the video on screen made it unavailable, and that has
    // ended.
    EXPECT_TRUE(p.rewarded_video_available());
    r.interstitial();
    rig.frames(2);
    EXPECT_EQ(rig.heard, (std::vector<std::string>{"video true", "closed"}));
}

TEST(MediationAdverts, ACallbackMayAskForTheNextAdvert) {
    Rig rig;
    Package& p = rig.package();
    Requester& r = rig.requester();
    int ends = 0;
    std::function<void(bool)> again = [&](bool) {
        ++ends;
        if (ends < 3) p.show_rewarded_video(r, again);
    };
    p.show_rewarded_video(r, again);
    std::vector<std::uint64_t> frames;
    for (int i = 0; i < 5; ++i) {
        const int before = ends;
        rig.driver.frame();
        if (ends != before) frames.push_back(rig.world.time().frame);
    }
    EXPECT_EQ(ends, 3);
    ASSERT_EQ(frames.size(), 3u) << "each on a frame of its own";
    EXPECT_EQ(frames[1], frames[0] + 1);
    EXPECT_EQ(frames[2], frames[1] + 1);
}

// ---- A requester that died ----

TEST(MediationAdverts, ACallbackWhoseRequesterDiedIsDropped) {
    struct Case {
        const char* name;
        std::function<void(Rig&, Requester&)> kill;
    };
    const std::vector<Case> cases = {
        {"destroyed frames before the end",
         [](Rig& rig, Requester& r) {
             rig.world.destroy(r.object());
             rig.driver.frame();
         }},
        {"marked for destruction in the frame the advert ends",
         [](Rig& rig, Requester& r) {
             rig.frames(2);
             rig.world.destroy(r.object());
         }},
        {"its scene replaced", [](Rig& rig, Requester&) { ASSERT_EQ(rig.world.load_scene_now("AdRoom"), ""); }},
        {"its parent destroyed",
         [](Rig& rig, Requester& r) {
             engine::GameObject& parent = rig.world.create("Parent");
             r.object().set_parent(&parent);
             rig.world.destroy(parent);
         }},
    };
    for (const Case& c : cases) {
        for (const AdRequest kind : {AdRequest::rewarded, AdRequest::interstitial}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::string(mediation::words(kind)));
            Rig rig;
            ASSERT_EQ(rig.world.load_scene_now("AdRoom"), "");
            Package& p = rig.package();
            p.ad_policies().delay = AdDelay::of_frames(3);
            Requester& r = rig.requester("Doomed");
            kind == AdRequest::rewarded ? r.video() : r.interstitial();
            c.kill(rig, r);
            rig.frames(5);
            EXPECT_TRUE(rig.heard.empty());
            EXPECT_EQ(p.callbacks_dropped(), 1);
            EXPECT_FALSE(p.advert_on_screen());
            EXPECT_TRUE(rig.logged_with("ended after its requester was gone; its callback is dropped"));

            // The package goes on: the next request is served.
            Requester& next = rig.requester("Next");
            next.video();
            rig.frames(3);
            EXPECT_EQ(rig.heard, std::vector<std::string>{"video true"});
        }
    }
}

TEST(MediationAdverts, AHiddenRequesterStillHearsItsCallback) {
    Rig rig;
    Requester& r = rig.requester();
    r.video();
    // Inactive is not dead: the object still exists, and the callback comes from the package's
    // update, not from the requester's own. Only destruction drops it.
    r.object().set_active(false);
    rig.frames(2);
    EXPECT_EQ(rig.heard, std::vector<std::string>{"video true"});
}

// ---- Banner and the record ----

TEST(MediationAdverts, TheBannerShowsWhereItIsAskedForAndHides) {
    Rig rig;
    Package& p = rig.package();
    p.record_requests(true);
    EXPECT_FALSE(p.banner_shown());
    p.show_banner(mediation::BannerPosition::bottom, mediation::BannerSize::adaptive);
    EXPECT_TRUE(p.banner_shown());
    EXPECT_EQ(p.banner_position(), mediation::BannerPosition::bottom);
    EXPECT_EQ(p.banner_size(), mediation::BannerSize::adaptive);
    // A second show without a hide in between replaces both place and size, and the banner stays a
    // single one.
    p.show_banner(mediation::BannerPosition::top, mediation::BannerSize::standard);
    EXPECT_EQ(p.banner_position(), mediation::BannerPosition::top);
    EXPECT_EQ(p.banner_size(), mediation::BannerSize::standard);
    p.hide_banner();
    EXPECT_FALSE(p.banner_shown());
    // Hiding a hidden banner changes nothing but is still a request, which is why the record below
    // ends with two hides.
    p.hide_banner();
    EXPECT_FALSE(p.banner_shown());
    // The banner is not a full-screen advert: nothing waits for it.
    EXPECT_FALSE(p.advert_on_screen());
    EXPECT_EQ(rig.take_all(), (std::vector<AdRequest>{AdRequest::banner_show, AdRequest::banner_show,
                                                      AdRequest::banner_hide, AdRequest::banner_hide}));
}

TEST(MediationAdverts, RequestsAreKeptOnlyWhileRecording) {
    Rig rig;
    Package& p = rig.package();
    p.hide_banner();
    EXPECT_EQ(p.requests_kept(), 0u) << "off by default";
    p.record_requests(true);
    p.show_banner(mediation::BannerPosition::bottom, mediation::BannerSize::adaptive);
    rig.requester().video();
    EXPECT_EQ(p.requests_kept(), 2u);
    EXPECT_EQ(p.take_request(), AdRequest::banner_show);
    // The video request is still in the record here, since just the banner was taken out. The
    // empty result below therefore shows that stopping clears what was left.
    p.record_requests(false);
    EXPECT_EQ(p.take_request(), std::nullopt) << "stopping forgets";
    p.hide_banner();
    EXPECT_EQ(p.requests_kept(), 0u);
}

TEST(MediationAdverts, RequestsHaveTheWordsScriptsExpect) {
    // `expect-ads` compares its words with these and log lines quote them too, so changing one
    // breaks scripts as well as this test.
    EXPECT_EQ(mediation::words(AdRequest::banner_show), "banner show");
    EXPECT_EQ(mediation::words(AdRequest::banner_hide), "banner hide");
    EXPECT_EQ(mediation::words(AdRequest::interstitial), "interstitial");
    EXPECT_EQ(mediation::words(AdRequest::rewarded), "rewarded");
}

// ---- Settings ----

TEST(MediationAdverts, DelaySettingsReadFramesOrRealSeconds) {
    struct Case {
        const char* word;
        std::optional<AdDelay> delay;
    };
    // A bare whole number counts frames, from 1 to 1000000; a trailing s means real seconds, from
    // 0 to 3600, both ends included. Zero is refused as frames but accepted as seconds. The words
    // "nans" and "infs" matter because a number reader may accept nan and inf before the s, and a
    // range check can let NaN through.
    const std::vector<Case> cases = {
        {"1", AdDelay::of_frames(1)},
        {"30", AdDelay::of_frames(30)},
        {"1000000", AdDelay::of_frames(1000000)},
        {"0.5s", AdDelay::of_real_seconds(0.5)},
        {"0s", AdDelay::of_real_seconds(0)},
        {"3600s", AdDelay::of_real_seconds(3600)},
        {"0", std::nullopt},
        {"-2", std::nullopt},
        {"1000001", std::nullopt},
        {"2.5", std::nullopt},
        {"s", std::nullopt},
        {"", std::nullopt},
        {"-1s", std::nullopt},
        {"3601s", std::nullopt},
        {"nans", std::nullopt},
        {"infs", std::nullopt},
        {"2 s", std::nullopt},
        {"3f", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.word + "\"");
        EXPECT_EQ(mediation::parse_delay_setting(c.word), c.delay);
        if (c.delay) {
            // What `describe` writes must read back as the same delay, so that a printed value can
            // be used as a setting.
            EXPECT_EQ(mediation::parse_delay_setting(c.delay->describe()), c.delay) << c.delay->describe();
        }
    }
}

TEST(MediationAdverts, TheSettingsChooseTheAdvertPoliciesOfANewPackage) {
    using mediation::AdPolicies;
    struct Case {
        std::string_view variable;
        const char* value;
        std::function<bool(const AdPolicies&)> holds;
        bool complaint;
    };
    // A refused value leaves the default in place and logs a line that names the variable. Words
    // must match exactly, so "Ready" is refused although the policy ends up ready anyway; the
    // complaint is what tells the two rows apart. An empty value counts as a wrong one, not as
    // unset.
    const std::vector<Case> cases = {
        {mediation::kRewardedSetting, "none",
         [](const AdPolicies& p) { return p.rewarded == mediation::RewardedPolicy::none; }, false},
        {mediation::kRewardedSetting, "ready",
         [](const AdPolicies& p) { return p.rewarded == mediation::RewardedPolicy::ready; }, false},
        {mediation::kRewardedSetting, "Ready",
         [](const AdPolicies& p) { return p.rewarded == mediation::RewardedPolicy::ready; }, true},
        {mediation::kVideoSetting, "skipped",
         [](const AdPolicies& p) { return p.video == mediation::VideoPolicy::skipped; }, false},
        {mediation::kVideoSetting, "watched",
         [](const AdPolicies& p) { return p.video == mediation::VideoPolicy::completed; }, true},
        {mediation::kInterstitialSetting, "none",
         [](const AdPolicies& p) { return p.interstitial == mediation::InterstitialPolicy::none; }, false},
        {mediation::kInterstitialSetting, "",
         [](const AdPolicies& p) { return p.interstitial == mediation::InterstitialPolicy::shown; }, true},
        {mediation::kDelaySetting, "12", [](const AdPolicies& p) { return p.delay == AdDelay::of_frames(12); }, false},
        {mediation::kDelaySetting, "1.5s", [](const AdPolicies& p) { return p.delay == AdDelay::of_real_seconds(1.5); },
         false},
        {mediation::kDelaySetting, "0", [](const AdPolicies& p) { return p.delay == AdDelay{}; }, true},
        {mediation::kDebugSetting, "on", [](const AdPolicies& p) { return p.debug; }, false},
        {mediation::kDebugSetting, "off", [](const AdPolicies& p) { return !p.debug; }, false},
        {mediation::kDebugSetting, "1", [](const AdPolicies& p) { return !p.debug; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=\"" + c.value + "\"");
        NoAdSettings none;
        // Must follow `none`, which would otherwise unset it again. Destruction runs backwards, so
        // this returns the variable to unset first and `none` then restores the outer value.
        Setting setting(c.variable, c.value);
        // The world is put together by hand because a Rig unsets all advert variables as it is
        // made, which would wipe out the value under test.
        engine::ComponentRegistry registry;
        engine::Store store;
        engine::Log log(engine::Log::null_sink());
        log.set_recording(true);
        engine::World world(registry, store, log);
        // The variables are read as the package comes into being, so they must be set before this
        // first call.
        const AdPolicies& p = Package::get(world).ad_policies();
        EXPECT_TRUE(c.holds(p));
        bool complained = false;
        // Looks for the variable's name and not the wording, so the message can be rephrased as
        // long as it says which setting was wrong.
        for (const std::string& l : log.lines())
            complained = complained || l.find(std::string(c.variable)) != std::string::npos;
        EXPECT_EQ(complained, c.complaint);
    }
}

TEST(MediationAdverts, WithoutSettingsThePoliciesAreTheDefaults) {
    NoAdSettings none;
    Rig rig;
    const mediation::AdPolicies& p = rig.package().ad_policies();
    EXPECT_EQ(p.rewarded, mediation::RewardedPolicy::ready);
    EXPECT_EQ(p.video, mediation::VideoPolicy::completed);
    EXPECT_EQ(p.interstitial, mediation::InterstitialPolicy::shown);
    // The same value as a default-made AdDelay, which other cases here rely on when they expect a
    // callback in the next frame.
    EXPECT_EQ(p.delay, AdDelay::of_frames(1));
    EXPECT_FALSE(p.debug);
}

// ---- Background work ----

TEST(MediationAdverts, AnAdvertOnScreenIsBackgroundWorkUntilItsCallback) {
    Rig rig;
    // Taken before the package exists and used throughout, so it shows later work without being
    // fetched again.
    const engine::BackgroundWork& work = engine::BackgroundWork::of(rig.world);
    EXPECT_FALSE(work.pending()) << "before any package";
    Package& p = rig.package();
    p.ad_policies().delay = AdDelay::of_frames(2);
    p.show_banner(mediation::BannerPosition::bottom, mediation::BannerSize::adaptive);
    EXPECT_FALSE(work.pending()) << "a banner is not waited for";
    rig.requester().interstitial();
    // The name tells a waiting caller what it is waiting for. One advert gives one entry.
    EXPECT_EQ(work.pending_names(), std::vector<std::string>{"adverts"});
    // The first of two frames: still pending. The second delivers the callback and ends the work
    // in the same step, so nobody waits a frame too long.
    rig.frames(1);
    EXPECT_TRUE(work.pending());
    rig.frames(1);
    EXPECT_FALSE(work.pending());
    EXPECT_EQ(rig.heard, std::vector<std::string>{"closed"});
}

// ---- Script commands ----

struct ScriptCase {
    const char* name;
    std::string script;
    // Counts checks, not lines: commands such as `start`, `ads` and `frames` add nothing when they
    // succeed. `settle` does count, which is why the script with a single expect line after it
    // passes 2.
    int passed;
    int failed;
    std::string output;  ///< a part of what the run writes ("" for nothing at all)
};

// GoogleTest finds this by argument type, so it has to stay in the same namespace as ScriptCase.
// Without it a failing parameter is printed as raw bytes.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class AdsScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(AdsScript, PassesOrReports) {
    // Runs one script in a world of its own and compares the tally and the output. The text
    // written goes into the failure message, as it tells which script line went wrong.
    const ScriptCase& c = GetParam();
    NoAdSettings none;
    // Settings that a script must not see: its world starts from the defaults.
    Setting rewarded(mediation::kRewardedSetting, "none");
    // Comes after `none`, which would otherwise unset it. With the rewarded setting above at none,
    // a script world that read the environment would fail the cases that expect a video by
    // default.
    Setting debug(mediation::kDebugSetting, "on");
    engine::ScriptOptions options;
    options.modules = modules();
    options.assets = fixture_assets();
    // Built from the same modules as the script's world, so that the `ads` and `expect-ads`
    // commands are known when the script is read.
    const engine::ScriptCommands commands = engine::script_commands(options.modules);
    std::ostringstream out;
    // The first argument is just a label for messages, since the script text is passed directly.
    // Reports begin with it and the line number, as in `t.sortie:3:`.
    const engine::Tally t = engine::run_script("t.sortie", c.script, options, commands, out);
    EXPECT_EQ(t.passed, c.passed) << out.str();
    EXPECT_EQ(t.failed, c.failed) << out.str();
    if (c.output.empty()) {
        // A script that passes must be silent, so stray output fails the case even when the tally
        // is right.
        EXPECT_EQ(out.str(), "");
    } else {
        EXPECT_NE(out.str().find(c.output), std::string::npos) << "wanted: " << c.output << "\ngot: " << out.str();
    }
}

// The first argument is turned into a string, so case names are written as bare identifiers. It is
// undefined again after the list, since the name is short enough to clash.
#define CASE(name, script, passed, failed, output) \
    ScriptCase { #name, script, passed, failed, output }

// The scripts cover the same policies through commands. `call` asks between frames, so
// `expect-ads` can check the request before a frame has run, and `frames 1` then brings the
// callback of the default delay. Requests are recorded without being switched on, unlike in a bare
// package. The `ads` refusals at the end have no `start`: the bad word is reported without a
// running game, as one failure.
INSTANTIATE_TEST_SUITE_P(
    Commands, AdsScript,
    ::testing::Values(
        CASE(a_video_is_ready_and_completed_by_default,
             "start\ncall AdRequester.AskVideo\nexpect-ads rewarded\nexpect-no-log \"requester: video true\"\n"
             "frames 1\nexpect-log \"requester: video true\"\n",
             3, 0, ""),
        CASE(a_skipped_video_reports_false,
             "start\nads video skipped\ncall AdRequester.AskVideo\nframes 1\nexpect-log \"requester: video false\"\n",
             1, 0, ""),
        CASE(no_video_makes_no_callback,
             "start\nads rewarded none\ncall AdRequester.AskVideo\nexpect-ads rewarded\nframes 5\n"
             "expect-no-log \"requester: video true\"\nexpect-no-log \"requester: video false\"\n",
             3, 0, ""),
        CASE(an_interstitial_closes,
             "start\ncall AdRequester.AskInterstitial\nexpect-ads interstitial\nframes 1\nexpect-log \"requester: "
             "closed\"\n",
             2, 0, ""),
        CASE(no_interstitial_makes_no_callback,
             "start\nads interstitial none\ncall AdRequester.AskInterstitial\nframes 3\nexpect-no-log \"requester: "
             "closed\"\n",
             1, 0, ""),
        CASE(a_delay_in_frames,
             "start\nads delay 3\ncall AdRequester.AskVideo\nframes 2\nexpect-no-log \"requester: video true\"\n"
             "frames 1\nexpect-log \"requester: video true\"\n",
             2, 0, ""),
        CASE(a_delay_in_seconds,
             "start\nads delay 0.5s\ncall AdRequester.AskVideo\nwait 0.4\nexpect-no-log \"requester: video true\"\n"
             "wait 0.1\nexpect-log \"requester: video true\"\n",
             2, 0, ""),
        CASE(settle_waits_for_the_advert_on_screen,
             "start\nads delay 2s\ncall AdRequester.AskVideo\nsettle\nexpect-log \"requester: video true\"\n", 2, 0,
             ""),
        CASE(expect_ads_takes_requests_in_order,
             "start\ncall AdRequester.AskInterstitial\nframes 1\ncall AdRequester.AskVideo\n"
             "expect-ads interstitial\nexpect-ads rewarded\nexpect-ads-none\n",
             3, 0, ""),
        CASE(expect_ads_takes_quoted_words, "start\ncall AdRequester.AskVideo\nexpect-ads \"rewarded\"\n", 1, 0, ""),
        CASE(expect_ads_reports_another_request, "start\ncall AdRequester.AskVideo\nexpect-ads interstitial\n", 0, 1,
             "t.sortie:3: expect-ads interstitial: expected \"interstitial\", found \"rewarded\""),
        CASE(expect_ads_reports_no_request, "start\nexpect-ads banner show\n", 0, 1,
             "expect-ads banner show: expected \"banner show\", found no request"),
        CASE(expect_ads_needs_words, "expect-ads\n", 0, 1, "usage: expect-ads WORDS..."),
        CASE(expect_ads_none_reports_a_request, "start\ncall AdRequester.AskVideo\nexpect-ads-none\n", 0, 1,
             "expected no request, found \"rewarded\""),
        CASE(expect_ads_none_holds_with_nothing_asked, "start\nframes 3\nexpect-ads-none\n", 1, 0, ""),
        CASE(ads_rewarded_refuses_a_word, "ads rewarded maybe\n", 0, 1, "expected ready or none, not maybe"),
        CASE(ads_video_refuses_a_word, "ads video watched\n", 0, 1, "expected completed or skipped, not watched"),
        CASE(ads_interstitial_refuses_a_word, "ads interstitial closed\n", 0, 1, "expected shown or none, not closed"),
        CASE(ads_delay_refuses_zero_frames, "ads delay 0\n", 0, 1, "a number of frames (1 to 1000000)"),
        CASE(ads_debug_refuses_a_word, "ads debug yes\n", 0, 1, "expected on or off, not yes"),
        CASE(ads_of_an_unknown_kind, "ads banner none\n", 0, 1, "unknown command \"ads banner\"")));

#undef CASE

}  // namespace
