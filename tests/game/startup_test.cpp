// The start-up scene: first-run values, background music, the splash and the two waits counted
// in frames, the consent panel and its three buttons, and the one-time initialisation of the
// advert package.
//
// Fixture (fixtures/startup): "Startup" holds the audio controller, Loading with waits of 0.5 s
// (30 frames of 1/60 s) and a canvas with Splash, Background and the GDPR panel; "StartupNoAudio"
// is the same without the audio controller; "MainMenu" holds the object "Menu".

#include <array>
#include "game/app/Loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/session.h"
#include "engine/store.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/app/AudioClipFiles.h"
#include "game/app/module.h"
#include "platform/audio/audio_manager.h"
#include "platform/audio/module.h"
#include "platform/mediation/package.h"
#include "support/session_rig.h"

namespace {

using mediation::ConsentPolicy;

// One wait of the fixture in frames.
constexpr int kWaitFrames = 30;

// Made before the session that borrows it.
struct OwnStore {
    engine::Store own_store;
};

struct Rig : OwnStore, sortie_test::SessionRig {
    /// `shared`: the player's store, to carry from one run to the next; null for a fresh one.
    explicit Rig(ConsentPolicy policy = ConsentPolicy::configured_yes, engine::Store* shared = nullptr)
        : SessionRig(std::array{engine::engine_module(), audio::module(), game::app_module()},
                     options(shared != nullptr ? *shared : own_store)) {
        // Pinned, so that SORTIE_CONSENT in the environment cannot change a case.
        mediation::Package::get(world).set_consent_policy(policy);
    }

    /// Builds the start-up scene; its objects start on the first frame.
    void boot(std::string_view scene = "Startup") {
        const std::string error = world.load_scene_now(scene);
        if (!error.empty()) throw std::runtime_error(error);
    }

    bool active(std::string_view path) const {
        engine::GameObject* o = at(path);
        if (o == nullptr) throw std::runtime_error("no object " + std::string(path));
        return o->active_in_hierarchy();
    }
    /// A tap on a button of the consent panel.
    bool tap(std::string_view button) {
        engine::GameObject* o = at("Canvas/GDPR/" + std::string(button));
        if (o == nullptr) throw std::runtime_error("no button " + std::string(button));
        return o->get<engine::Button>()->click();
    }
    std::optional<std::int32_t> key(std::string_view k) const {
        if (!store.has_key(k)) return std::nullopt;
        return store.get_int(k, -1);
    }
    mediation::Package& package() { return mediation::Package::get(world); }
    float scale() const { return world.time().scale; }
    const std::string& scene() const { return world.active_scene(); }

    // Static because the constructor calls it while the session is still to be built. The store is
    // lent and not handed over, so it has to outlive the session. The log is recorded because a
    // test searches its lines.
    static engine::SessionOptions options(engine::Store& store) {
        engine::SessionOptions o;
        o.assets = std::string(SORTIE_TEST_DIR) + "/game/fixtures/startup";
        o.record_log = true;
        o.store = engine::StorePolicy::borrow(store);
        return o;
    }
};

// Holds nothing. Each test builds its own Rig, because the consent policy and the stored values
// differ from case to case and one test needs two runs on the same store.
class StartupTest : public ::testing::Test {
protected:
};

// ---- The start-up step ----

TEST_F(StartupTest, FirstRunValuesAreWrittenOnlyWhereAbsent) {
    // The keys written before the start, then the four values expected after one frame.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string_view, std::int32_t>> before;
        std::int32_t cash, packs, grenades, sound;
    };
    // Presence decides, not the value: a stored 0 and even a stored -2 are kept, while an absent
    // key gets its first-run value. With only GameCash stored as 0, the result is 0 cash beside
    // the defaults 3, 3 and 1.
    const std::vector<Case> cases = {
        {"first start", {}, 500, 3, 3, 1},
        {"a stored cash of 0 stays 0", {{"GameCash", 0}}, 0, 3, 3, 1},
        {"every value kept",
         {{"GameCash", 40}, {"UserHealthPack", 0}, {"Gernade", -2}, {"SoundOnOff", 0}},
         40,
         0,
         -2,
         0},
        {"health packs used up", {{"UserHealthPack", 0}}, 500, 0, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Has to come before the first frame, in which the start-up step fills the absent keys.
        for (const auto& [k, v] : c.before) rig.store.set_int(k, v);
        rig.boot();
        rig.frames(1);
        EXPECT_EQ(rig.key("GameCash"), c.cash);
        EXPECT_EQ(rig.key("UserHealthPack"), c.packs);
        EXPECT_EQ(rig.key("Gernade"), c.grenades);
        EXPECT_EQ(rig.key("SoundOnOff"), c.sound) << "the audio controller's first value";
    }
}

TEST_F(StartupTest, AValueOfAnotherKindIsPresentAndLeftAlone) {
    Rig rig;
    // The key exists but holds text. If the step tested for a readable number instead of for the
    // key, it would overwrite this with 500.
    rig.store.set_string("GameCash", "lots");
    rig.boot();
    rig.frames(1);
    EXPECT_EQ(rig.store.get_string("GameCash", ""), "lots");
}

TEST_F(StartupTest, BackgroundMusicPlaysAfterTheControllersSilentSetUp) {
    Rig rig;
    rig.boot();
    rig.frames(1);
    std::vector<const audio::PlayingClip*> running;
    for (const audio::PlayingClip& c : audio::AudioManager::get(rig.world).playing()) {
        // A clip that is fading out is left out, so a track on its way to silence does not count
        // as a second one.
        if (c.category == audio::Category::music && !c.stopping) running.push_back(&c);
    }
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0]->clip, "background");
    // The target volume is compared and not the current output, because the music is still fading
    // in on the first frame.
    EXPECT_FLOAT_EQ(running[0]->target, 0.6f);
    EXPECT_TRUE(running[0]->persist);
    EXPECT_EQ(running[0]->id, game::AudioClipFiles::instance(rig.world)->bankgroundMusicFileId);

    // It carries on in the menu.
    rig.frames(2 * kWaitFrames + 1);
    // One frame has already run, so this is frame 62: 31 up to the end of the first wait, 30 for
    // the second, and one for the requested load to take over.
    ASSERT_EQ(rig.scene(), "MainMenu");
    const audio::PlayingClip* still = audio::AudioManager::get(rig.world).find(running[0]->id);
    ASSERT_NE(still, nullptr);
    EXPECT_FALSE(still->stopping);
}

TEST_F(StartupTest, WithoutAnAudioControllerTheStartUpSaysSoAndGoesOn) {
    Rig rig;
    rig.boot("StartupNoAudio");
    rig.frames(1);
    // The first-run values do not depend on the audio controller, whose absence costs the music
    // and one log line.
    EXPECT_EQ(rig.key("GameCash"), 500);
    EXPECT_TRUE(std::find(rig.log.lines().begin(), rig.log.lines().end(),
                          "Loading: no audio controller is registered; the start-up plays no music") !=
                rig.log.lines().end());
    rig.frames(2 * kWaitFrames + 1);
    EXPECT_EQ(rig.scene(), "MainMenu");
}

// ---- With a consent recorded ----

TEST_F(StartupTest, WithAConsentRecordedTheMenuLoadsAfterTwoWaitsAndThePanelNeverShows) {
    Rig rig;
    rig.boot();
    EXPECT_TRUE(rig.active("Canvas/Splash"));
    EXPECT_FALSE(rig.active("Canvas/Background"));

    bool panel_seen = false;
    bool scale_left_one = false;
    auto run = [&](int n) {
        for (int i = 0; i < n; ++i) {
            rig.driver.frame();
            if (rig.scene() != "Startup") return;
            panel_seen = panel_seen || rig.active("Canvas/GDPR");
            scale_left_one = scale_left_one || rig.scale() != 1.0f;
        }
    };
    // The start frame, then the first wait less one frame: still the splash.
    run(kWaitFrames);
    EXPECT_TRUE(rig.active("Canvas/Splash"));
    EXPECT_FALSE(rig.active("Canvas/Background"));
    EXPECT_FALSE(rig.package().initialized());

    run(1);
    EXPECT_FALSE(rig.active("Canvas/Splash"));
    EXPECT_TRUE(rig.active("Canvas/Background"));
    EXPECT_TRUE(rig.package().initialized());
    EXPECT_EQ(rig.package().initialize_calls(), 1);

    // The second wait: the load is asked for on its last frame and takes over on the next.
    run(kWaitFrames);
    EXPECT_EQ(rig.scene(), "Startup");
    run(1);
    EXPECT_EQ(rig.scene(), "MainMenu");
    EXPECT_NE(rig.at("Menu"), nullptr);
    EXPECT_EQ(rig.at("Loading"), nullptr) << "the start-up scene is gone";
    EXPECT_FALSE(panel_seen);
    EXPECT_FALSE(scale_left_one) << "set to 0 and back to 1 within one step, never seen between frames";
    EXPECT_EQ(rig.scale(), 1.0f);
    EXPECT_FALSE(rig.key("UserConsent")) << "nothing is recorded when nobody was asked";
    EXPECT_EQ(rig.world.scene_loads(), 2u) << "the start-up scene, then the menu once";
}

TEST_F(StartupTest, AStoredChoiceCountsAsRecordedWhenThePackageAsksTheStore) {
    Rig rig(ConsentPolicy::from_store);
    // Written before the start, as the from_store policy takes the answer from this key. The value
    // 2 is the non-personal choice, which the networks receive as false.
    rig.store.set_int("UserConsent", 2);
    rig.boot();
    rig.frames(kWaitFrames + 1);
    EXPECT_FALSE(rig.active("Canvas/GDPR"));
    EXPECT_EQ(rig.scale(), 1.0f);
    ASSERT_TRUE(rig.package().initialized());
    for (const mediation::Network& n : rig.package().networks()) {
        EXPECT_EQ(n.consent_at_set_up, std::optional<bool>(false)) << n.name;
    }
    rig.frames(kWaitFrames + 1);
    EXPECT_EQ(rig.scene(), "MainMenu");
}

// ---- With no consent recorded ----

TEST_F(StartupTest, WithoutAConsentThePanelHoldsTheGameUntilATap) {
    // Both optionals have a third state. For "not now" nothing is stored and the networks are
    // handed no answer, which differs from handing them a refusal.
    struct Case {
        const char* button;
        std::optional<std::int32_t> stored;
        std::optional<bool> handed;  ///< what the networks get at set-up
    };
    const std::vector<Case> cases = {
        {"PersonalButton", 1, true},
        {"NonPersonalButton", 2, false},
        {"LaterButton", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Rig rig(ConsentPolicy::from_store);
        rig.boot();
        rig.frames(kWaitFrames + 1);
        EXPECT_TRUE(rig.active("Canvas/GDPR"));
        EXPECT_TRUE(rig.active("Canvas/Background"));
        EXPECT_FALSE(rig.active("Canvas/Splash"));
        // A scale of 0 stops the game's time while ticks go on. The 300 further frames below
        // therefore bring the menu no closer.
        EXPECT_EQ(rig.scale(), 0.0f);
        EXPECT_FALSE(rig.package().initialized());

        // However long the player takes, the menu does not come.
        rig.frames(10 * kWaitFrames);
        EXPECT_EQ(rig.scene(), "Startup");
        EXPECT_TRUE(rig.active("Canvas/GDPR"));
        EXPECT_EQ(rig.scale(), 0.0f);

        auto& audio = audio::AudioManager::get(rig.world);
        // The controller keeps the id of its latest button sound. A changed id after the tap shows
        // that a new click was started.
        const std::int32_t click_before = game::AudioClipFiles::instance(rig.world)->uiButtonSoundFileId;
        ASSERT_TRUE(rig.tap(c.button));
        EXPECT_NE(game::AudioClipFiles::instance(rig.world)->uiButtonSoundFileId, click_before) << "the click plays";
        const audio::PlayingClip* click = audio.find(game::AudioClipFiles::instance(rig.world)->uiButtonSoundFileId);
        ASSERT_NE(click, nullptr);
        EXPECT_EQ(click->clip, "click");

        EXPECT_EQ(rig.key("UserConsent"), c.stored);
        // No frame has run since the tap. Storing the choice, restoring the time, hiding the panel
        // and initialising the package all happen inside the click handler.
        EXPECT_EQ(rig.scale(), 1.0f);
        EXPECT_FALSE(rig.active("Canvas/GDPR"));
        EXPECT_TRUE(rig.package().initialized());
        EXPECT_EQ(rig.package().initialize_calls(), 1);
        for (const mediation::Network& n : rig.package().networks()) {
            EXPECT_EQ(n.set_ups, 1) << n.name;
            // Recorded before the initialiser runs: handed at set-up, not passed on afterwards.
            EXPECT_EQ(n.consent_at_set_up, c.handed) << n.name;
            EXPECT_EQ(n.consent_updates, 0) << n.name;
        }

        // The second wait starts at the tap, not when the panel appeared: 30 frames still show the
        // start-up scene and the 31st brings the menu.
        rig.frames(kWaitFrames);
        EXPECT_EQ(rig.scene(), "Startup");
        rig.frames(1);
        EXPECT_EQ(rig.scene(), "MainMenu");
        EXPECT_EQ(rig.key("UserConsent"), c.stored);
    }
}

TEST_F(StartupTest, AfterNotNowTheNextStartAsksAgainAndAfterAChoiceItDoesNot) {
    struct Case {
        const char* button;
        bool asked_again;
    };
    for (const Case& c :
         std::vector<Case>{{"LaterButton", true}, {"PersonalButton", false}, {"NonPersonalButton", false}}) {
        SCOPED_TRACE(c.button);
        // Declared outside the inner block so that it outlives both runs. The first session is
        // gone before the second starts, and the store is all that passes between them.
        engine::Store player;
        {
            Rig first(ConsentPolicy::from_store, &player);
            first.boot();
            first.frames(kWaitFrames + 1);
            ASSERT_TRUE(first.active("Canvas/GDPR"));
            ASSERT_TRUE(first.tap(c.button));
        }
        Rig second(ConsentPolicy::from_store, &player);
        second.boot();
        second.frames(kWaitFrames + 1);
        EXPECT_EQ(second.active("Canvas/GDPR"), c.asked_again);
        EXPECT_EQ(second.scale(), c.asked_again ? 0.0f : 1.0f);
    }
}

// ---- The initialiser runs once ----

TEST_F(StartupTest, ALaterInitialiserCallChangesNothing) {
    // Each case initialises the package once, by the splash or by a tap, and then calls another
    // handler. The value in handed is what the networks got the first time, and it has to survive
    // the second call.
    struct Case {
        const char* name;
        ConsentPolicy policy;
        const char* first_tap;  ///< null: no panel, the package is initialised by the splash
        const char* second;     ///< the handler called afterwards
        std::optional<bool> handed;
    };
    const std::vector<Case> cases = {
        {"a handler after the recorded-consent branch", ConsentPolicy::configured_yes, nullptr, "Personal",
         std::nullopt},
        {"a second tap after Personal", ConsentPolicy::from_store, "PersonalButton", "VelmEngineCRandom", true},
        {"a second tap after not now", ConsentPolicy::from_store, "LaterButton", "GDPR_Cancle", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.policy);
        rig.boot();
        rig.frames(kWaitFrames + 1);
        if (c.first_tap != nullptr) {
            ASSERT_TRUE(rig.tap(c.first_tap));
        }
        ASSERT_TRUE(rig.package().initialized());
        // A copy, because the list is compared with its state after the second handler call. The
        // later reference reads the live list.
        const std::vector<mediation::Network> before = rig.package().networks();

        engine::GameObject* loading = rig.at("Loading");
        ASSERT_NE(loading, nullptr);
        ASSERT_TRUE(loading->get<game::Loading>()->call_handler(c.second));
        // The package counts calls and set-ups separately. Two calls with one set-up per network
        // show that the second request arrived and was ignored.
        EXPECT_EQ(rig.package().initialize_calls(), 2);
        const std::vector<mediation::Network>& after = rig.package().networks();
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].set_ups, 1) << after[i].name;
            EXPECT_EQ(after[i].consent_at_set_up, c.handed) << after[i].name;
            EXPECT_EQ(after[i].consent_at_set_up, before[i].consent_at_set_up) << after[i].name;
        }
        EXPECT_EQ(rig.scale(), 1.0f);
        EXPECT_FALSE(rig.active("Canvas/GDPR"));
        // The menu still comes one wait after the first close, once.
        rig.frames(kWaitFrames + 1);
        EXPECT_EQ(rig.scene(), "MainMenu");
        // The second handler call must not ask for a second menu load. The two loads are the
        // start-up scene and one menu.
        EXPECT_EQ(rig.world.scene_loads(), 2u);
    }
}

TEST_F(StartupTest, AChoiceMadeAfterInitialisationReachesTheNetworks) {
    Rig rig;
    rig.boot();
    rig.frames(kWaitFrames + 1);
    ASSERT_TRUE(rig.package().initialized());
    ASSERT_TRUE(rig.at("Loading")->get<game::Loading>()->call_handler("VelmEngineCRandom"));
    EXPECT_EQ(rig.key("UserConsent"), 2);
    for (const mediation::Network& n : rig.package().networks()) {
        // This is the current consent, not the one from set-up. A choice made after initialisation
        // is passed on as an update, so the count is 1 here and 0 where the choice came first.
        EXPECT_EQ(n.consent, std::optional<bool>(false)) << n.name;
        EXPECT_EQ(n.consent_updates, 1) << n.name;
    }
}

}  // namespace
