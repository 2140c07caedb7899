// The advert mediation stand-in, consent side: the query under each policy, what the recorder
// stores and passes on, the one-time initialiser, and one package per world that lives as long
// as its world and no longer.

#include "platform/mediation/package.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/store.h"
#include "engine/frame_driver.h"
#include "engine/world.h"
#include "support/scratch_dir.h"

namespace {

using mediation::ConsentPolicy;
using mediation::Package;

/// What the store holds under "UserConsent" before a case runs.
struct Stored {
    // Only goes into trace messages; the store itself is filled from the number below.
    const char* shown;
    // nullopt means the key is absent altogether, which is a different state from holding an
    // unexpected number.
    std::optional<std::int32_t> value;
};
const Stored kNothing{"nothing", std::nullopt};
const Stored kAccepted{"1", 1};
const Stored kDeclined{"2", 2};
// A number the recorder does not write. It separates presence from meaning: from_store counts it
// as recorded, yet the initialiser gets no choice out of it and complains.
const Stored kUnknown{"7", 7};

// SORTIE_CONSENT as a case needs it; restored afterwards so no other test sees it.
class ConsentSetting {
public:
    // Null removes the variable, while "" sets it to an empty string; the policy cases below
    // expect different results from the two.
    explicit ConsentSetting(const char* value) {
        // Copied into a string before the environment changes, because the pointer from getenv may
        // be invalid after setenv or unsetenv.
        if (const char* was = std::getenv("SORTIE_CONSENT")) before_ = was;
        if (value != nullptr) {
            ::setenv("SORTIE_CONSENT", value, 1);
        } else {
            ::unsetenv("SORTIE_CONSENT");
        }
    }
    // Undoes exactly what the constructor found, so nested settings unwind in reverse order: one
    // made inside a case returns to the fixture's unset state, and the fixture's then returns to
    // what the process started with.
    ~ConsentSetting() {
        if (before_) {
            ::setenv("SORTIE_CONSENT", before_->c_str(), 1);
        } else {
            ::unsetenv("SORTIE_CONSENT");
        }
    }
    // A copy would restore the old value a second time, possibly while another setting is meant to
    // be in force.
    ConsentSetting(const ConsentSetting&) = delete;
    ConsentSetting& operator=(const ConsentSetting&) = delete;

private:
    // Empty when the variable was not set at all, so that it is removed again rather than left
    // behind as an empty string.
    std::optional<std::string> before_;
};

struct Rig {
    explicit Rig(std::optional<std::int32_t> consent = std::nullopt, engine::WorldOptions options = {})
        : log(engine::Log::null_sink()), world(registry, store, log, std::move(options)) {
        // Switched on before a case can ask for its package, so that what the package logs while
        // it is being made can be found too. The optional consent is also stored first, as if left
        // by an earlier run.
        log.set_recording(true);
        if (consent) store.set_int(mediation::kConsentKey, *consent);
    }
    // Checks for the key first, so a missing one comes back as nullopt and compares directly with
    // Stored::value instead of showing up as the -1 passed to get_int.
    [[nodiscard]] std::optional<std::int32_t> stored() const {
        if (!store.has_key(mediation::kConsentKey)) return std::nullopt;
        return store.get_int(mediation::kConsentKey, -1);
    }
    // Looks for the text as a substring of each recorded line, so the cases pin down a telling
    // fragment and not the full wording.
    [[nodiscard]] bool logged_with(std::string_view part) const {
        for (const std::string& l : log.lines()) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }

    engine::ComponentRegistry registry;
    engine::Store store;
    engine::Log log;
    engine::World world;
    engine::FrameDriver driver{world};
};

// Every case runs with the setting unset unless it sets one itself.
class MediationTest : public ::testing::Test {
protected:
    // Built before the test body and destroyed after it, so it encloses any setting a case makes
    // for itself.
    ConsentSetting no_setting_{nullptr};
};

// ---- The consent query ----

TEST_F(MediationTest, ConsentQueryAnswersYesAsConfiguredAndFromTheStoreWhenAskedTo) {
    struct Case {
        ConsentPolicy policy;
        Stored stored;
        // Whether a choice exists, not whether it was yes: with 2 (declined) in the store,
        // from_store still answers true.
        bool recorded;
    };
    const std::vector<Case> cases = {
        {ConsentPolicy::configured_yes, kNothing, true},
        {ConsentPolicy::configured_yes, kAccepted, true},
        {ConsentPolicy::configured_yes, kDeclined, true},
        {ConsentPolicy::from_store, kNothing, false},
        {ConsentPolicy::from_store, kAccepted, true},
        {ConsentPolicy::from_store, kDeclined, true},
        // Present is recorded, whatever it holds.
        {ConsentPolicy::from_store, kUnknown, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.policy == ConsentPolicy::configured_yes ? "configured_yes" : "from_store") +
                     ", stored " + c.stored.shown);
        // The value is in the store before the package is made, and a fresh rig per case keeps one
        // policy's run from affecting the next.
        Rig rig(c.stored.value);
        Package& p = Package::get(rig.world);
        // Set explicitly, so the result does not depend on the policy a new package picks from the
        // environment.
        p.set_consent_policy(c.policy);
        EXPECT_EQ(p.consent_recorded(), c.recorded);
        EXPECT_EQ(rig.stored(), c.stored.value) << "the query writes nothing";
    }
}

TEST_F(MediationTest, FromStoreFollowsTheStoreAsItChanges) {
    // Starts with no key. Declining writes a value, so the answer turns to true; deleting the key
    // behind the package's back turns it to false again. The query therefore has to read the store
    // each time and must not keep an earlier answer.
    Rig rig;
    Package& p = Package::get(rig.world);
    p.set_consent_policy(ConsentPolicy::from_store);
    EXPECT_FALSE(p.consent_recorded());
    p.record_consent(false);
    EXPECT_TRUE(p.consent_recorded());
    rig.store.delete_key(mediation::kConsentKey);
    EXPECT_FALSE(p.consent_recorded());
}

TEST_F(MediationTest, TheSettingChoosesThePolicyOfANewPackage) {
    struct Case {
        const char* setting;
        ConsentPolicy policy;
        // Whether the log must mention the variable. Matching is exact: "none" selects from_store,
        // while "None" and the empty string are reported and fall back to configured_yes. Unset
        // and "recorded" give that same policy silently.
        bool complaint;
    };
    const std::vector<Case> cases = {
        {nullptr, ConsentPolicy::configured_yes, false}, {"recorded", ConsentPolicy::configured_yes, false},
        {"none", ConsentPolicy::from_store, false},      {"None", ConsentPolicy::configured_yes, true},
        {"", ConsentPolicy::configured_yes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting == nullptr ? "unset" : std::string("\"") + c.setting + "\"");
        // Has to come before the package is made, since that is when the setting is read. Being
        // local to the loop round, it is undone before the next case sets its own.
        ConsentSetting setting(c.setting);
        Rig rig;
        EXPECT_EQ(Package::get(rig.world).consent_policy(), c.policy);
        EXPECT_EQ(rig.logged_with("SORTIE_CONSENT"), c.complaint);
    }
}

// ---- The consent recorder ----

TEST_F(MediationTest, RecorderStoresOneForAcceptedAndTwoForDeclined) {
    struct Case {
        const char* name;
        Stored before;
        bool accepted;
        // The raw number expected under the key: 1 for accepted, 2 for declined, whatever was
        // there before.
        std::int32_t stored;
    };
    const std::vector<Case> cases = {
        {"accepted on an empty store", kNothing, true, 1},         {"declined on an empty store", kNothing, false, 2},
        {"accepted replaces declined", kDeclined, true, 1},        {"declined replaces accepted", kAccepted, false, 2},
        {"accepted replaces an unknown value", kUnknown, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.before.value);
        Package& p = Package::get(rig.world);
        p.record_consent(c.accepted);
        EXPECT_EQ(rig.stored(), c.stored);
        // The package's own reading turns the number back into a choice, so 1 must come back as
        // true and 2 as false; a change to one side of this mapping needs the other changed with
        // it.
        EXPECT_EQ(p.stored_consent(), std::optional<bool>(c.accepted));
        // Not initialised: nothing reaches the networks, and recording does not initialise.
        EXPECT_FALSE(p.initialized());
        for (const mediation::Network& n : p.networks()) {
            EXPECT_EQ(n.set_ups, 0) << n.name;
            EXPECT_EQ(n.consent, std::nullopt) << n.name;
            EXPECT_EQ(n.consent_updates, 0) << n.name;
        }
    }
}

TEST_F(MediationTest, RecorderAfterInitialisationReachesEveryNetworkAtOnce) {
    // Nothing is stored, so the networks are set up without a choice. Each later recording must
    // then replace consent and raise consent_updates by one, while consent_at_set_up keeps what
    // was known at the start.
    Rig rig;
    Package& p = Package::get(rig.world);
    p.initialize();
    // Without this check the loops below would pass on an empty list and prove nothing.
    ASSERT_FALSE(p.networks().empty());
    p.record_consent(true);
    for (const mediation::Network& n : p.networks()) {
        EXPECT_EQ(n.consent_at_set_up, std::nullopt) << n.name << ": set up before any choice";
        EXPECT_EQ(n.consent, std::optional<bool>(true)) << n.name;
        EXPECT_EQ(n.consent_updates, 1) << n.name;
    }
    p.record_consent(false);
    for (const mediation::Network& n : p.networks()) {
        EXPECT_EQ(n.consent, std::optional<bool>(false)) << n.name;
        EXPECT_EQ(n.consent_updates, 2) << n.name;
        EXPECT_EQ(n.set_ups, 1) << n.name << ": a choice does not set the network up again";
    }
    // The second choice has overwritten the first: declined is stored as 2.
    EXPECT_EQ(rig.stored(), 2);
    EXPECT_EQ(p.initialize_calls(), 1) << "recording does not call the initialiser";
}

// ---- The initialiser ----

TEST_F(MediationTest, InitialiserSetsEveryNetworkUpOnceWithTheStoredConsent) {
    struct Case {
        Stored stored;
        // What each network is given at set-up. nullopt means it is set up without a choice, which
        // happens both for a missing key and for a number that has no meaning.
        std::optional<bool> handed;
        // Only the unknown number is worth a log line; a player who has not chosen yet is a normal
        // state and stays silent.
        bool complaint;
    };
    const std::vector<Case> cases = {
        {kNothing, std::nullopt, false},
        {kAccepted, true, false},
        {kDeclined, false, false},
        {kUnknown, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("stored ") + c.stored.shown);
        Rig rig(c.stored.value);
        Package& p = Package::get(rig.world);
        EXPECT_FALSE(p.initialized());
        EXPECT_EQ(p.initialize_calls(), 0);
        p.initialize();
        EXPECT_TRUE(p.initialized());
        EXPECT_EQ(p.initialize_calls(), 1);
        // Stops here on a wrong count, so that the checks per network below cover exactly the two
        // expected ones.
        ASSERT_EQ(p.networks().size(), 2u);
        for (const mediation::Network& n : p.networks()) {
            EXPECT_EQ(n.set_ups, 1) << n.name;
            // Set-up passes the choice in directly, so straight afterwards the value at set-up and
            // the current one agree.
            EXPECT_EQ(n.consent_at_set_up, c.handed) << n.name;
            EXPECT_EQ(n.consent, c.handed) << n.name;
        }
        EXPECT_EQ(rig.logged_with("neither 1 (accepted) nor 2 (declined)"), c.complaint);
        EXPECT_EQ(rig.stored(), c.stored.value) << "the initialiser writes nothing";
    }
}

TEST_F(MediationTest, LaterInitialiserCallsOnlyCount) {
    // Accepted is stored, so the first call hands true to the networks. The store then changes to
    // 2, but the next two calls only raise the count to 3: the networks keep true with no updates.
    // Only record_consent carries a new choice to networks already set up.
    Rig rig(1);
    Package& p = Package::get(rig.world);
    p.initialize();
    // A choice that lands in the store behind the package's back is not handed over again.
    rig.store.set_int(mediation::kConsentKey, 2);
    p.initialize();
    p.initialize();
    EXPECT_TRUE(p.initialized());
    EXPECT_EQ(p.initialize_calls(), 3);
    for (const mediation::Network& n : p.networks()) {
        EXPECT_EQ(n.set_ups, 1) << n.name;
        EXPECT_EQ(n.consent_at_set_up, std::optional<bool>(true)) << n.name;
        EXPECT_EQ(n.consent, std::optional<bool>(true)) << n.name;
        EXPECT_EQ(n.consent_updates, 0) << n.name;
    }
}

// ---- One package per world ----

// Two empty scenes in a folder of their own, so that a scene load can be shown to keep the package.
class TempAssets {
public:
    TempAssets() {
        for (const char* name : {"First", "Second"}) {
            (void)dir_.write("scenes/" + std::string(name) + ".json", R"({"objects": [{"name": "Thing"}]})");
        }
    }
    [[nodiscard]] const std::filesystem::path& path() const { return dir_.root(); }

private:
    sortie_test::ScratchDir dir_{"sortie-mediation"};
};

TEST_F(MediationTest, PackageIsMadeOnFirstUseAndSurvivesSceneLoads) {
    TempAssets assets;
    Rig rig(std::nullopt, engine::WorldOptions{.assets = assets.path()});
    ASSERT_EQ(rig.world.load_scene_now("First"), "");
    EXPECT_EQ(Package::try_get(rig.world), nullptr) << "nothing is made before it is asked for";
    Package& p = Package::get(rig.world);
    EXPECT_EQ(&Package::get(rig.world), &p);
    p.set_consent_policy(ConsentPolicy::from_store);
    p.initialize();

    rig.world.load_scene("Second");
    rig.driver.frame();
    ASSERT_EQ(rig.world.active_scene(), "Second");
    ASSERT_EQ(Package::try_get(rig.world), &p);
    EXPECT_TRUE(p.initialized());
    EXPECT_EQ(p.consent_policy(), ConsentPolicy::from_store);
}

TEST_F(MediationTest, ASecondPackageInTheSameWorldRemovesItself) {
    Rig rig;
    Package& first = Package::get(rig.world);
    engine::GameObject& other = rig.world.create("AnotherPackage");
    other.add<Package>();
    rig.driver.frame();
    EXPECT_EQ(rig.world.find("AnotherPackage"), nullptr);
    EXPECT_EQ(Package::try_get(rig.world), &first);
    EXPECT_TRUE(rig.logged_with("a second MediationPackage"));
}

TEST_F(MediationTest, ALaterWorldStartsWithAFreshPackage) {
    engine::ComponentRegistry registry;
    engine::Store store;
    engine::Log log(engine::Log::null_sink());
    // The same storage for both worlds: a package keyed by address alone would be found again.
    std::optional<engine::World> world;
    // Leaves the optional's own storage holding the world, which is what lets the second emplace
    // below reuse the same address.
    world.emplace(registry, store, log);
    const engine::World* address = &*world;
    {
        // The block ends the reference before its world is destroyed. The calls inside change
        // policy, stored choice and initialised state; of these, only the stored choice may be
        // seen from the next world.
        Package& p = Package::get(*world);
        p.set_consent_policy(ConsentPolicy::from_store);
        p.record_consent(true);
        p.initialize();
    }
    world.reset();
    world.emplace(registry, store, log);
    // Makes sure the two worlds really share an address; otherwise the checks that follow would
    // not exercise the case at all.
    ASSERT_EQ(&*world, address);
    EXPECT_EQ(Package::try_get(*world), nullptr);
    Package& fresh = Package::get(*world);
    EXPECT_FALSE(fresh.initialized());
    EXPECT_EQ(fresh.initialize_calls(), 0);
    EXPECT_EQ(fresh.consent_policy(), ConsentPolicy::configured_yes);
    for (const mediation::Network& n : fresh.networks()) EXPECT_EQ(n.set_ups, 0) << n.name;
    // The store is the player's and outlives worlds: the choice is still there.
    EXPECT_EQ(fresh.stored_consent(), std::optional<bool>(true));
}

}  // namespace
