#pragma once
// The advert mediation package: the platform component that stands between the game and its
// advert networks. This stand-in simulates the consent side: the consent query, the consent
// recorder and the one-time initialiser, with the networks it sets up kept observable for tests
// and scripts. Banner, interstitial and rewarded video are added by a later issue.
//
// One package per world, made on first use on an object of its own that survives scene loads
// (so "created on first use and kept across scene loads" holds within a world). It dies with its
// world: a test or a script file that makes a fresh world gets a fresh package, with nothing of
// an earlier world's consent, initialisation or policy.
//
// The package keeps its consent answer in the world's progress store under "UserConsent": 1 for
// accepted, 2 for declined, absent when no choice is recorded. No key of the game takes that name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"

namespace engine {
class World;
}

namespace mediation {

/// The store key of the package's consent answer.
inline constexpr std::string_view kConsentKey = "UserConsent";
/// Stored under kConsentKey.
inline constexpr std::int32_t kConsentAccepted = 1;
inline constexpr std::int32_t kConsentDeclined = 2;

/// How the consent query answers.
enum class ConsentPolicy {
    /// As the package is configured for this system: a consent counts as recorded on every start,
    /// so the start-up never asks. The default.
    configured_yes,
    /// From the store: recorded when "UserConsent" holds a value, whatever it is.
    from_store,
};

/// The setting SORTIE_CONSENT: "recorded" is configured_yes, "none" is from_store; anything else
/// (an absent variable included) is nullopt.
[[nodiscard]] std::optional<ConsentPolicy> parse_consent_setting(std::string_view word);

/// One advert network behind the package, as the simulation keeps it.
struct Network {
    std::string name;
    int set_ups = 0;  ///< how often the initialiser set it up; 1 at most
    /// The consent it was handed at set-up: true accepted, false declined, nullopt none recorded.
    std::optional<bool> consent_at_set_up;
    /// The consent it holds now: the one handed at set-up, then each choice passed on later.
    std::optional<bool> consent;
    int consent_updates = 0;  ///< choices passed on after set-up
};

class Package final : public engine::Component {
public:
    static constexpr std::string_view kType = "MediationPackage";

    Package();

    /// The world's package, made (on a new kept object named "MediationPackage") when there is
    /// none. Its policy starts from SORTIE_CONSENT when that names one, else configured_yes.
    static Package& get(engine::World& world);
    /// The world's package, or null when none has been made yet.
    [[nodiscard]] static Package* try_get(const engine::World& world);

    // ---- Settings (tests, scripts, the environment) ----

    [[nodiscard]] ConsentPolicy consent_policy() const { return policy_; }
    void set_consent_policy(ConsentPolicy policy) { policy_ = policy; }

    // ---- Consent ----

    /// The consent query: is a consent recorded? See ConsentPolicy.
    [[nodiscard]] bool consent_recorded() const;
    /// The consent recorder: stores 1 (accepted) or 2 (declined) under "UserConsent" and, when
    /// the package is initialised already, passes the choice to every network at once.
    void record_consent(bool accepted);
    /// The stored choice: true accepted, false declined, nullopt when none (or an unknown value)
    /// is stored.
    [[nodiscard]] std::optional<bool> stored_consent() const;

    // ---- Initialisation ----

    /// Sets the networks up on the first call, handing each the stored consent; later calls do
    /// nothing but count.
    void initialize();
    [[nodiscard]] bool initialized() const { return initialized_; }
    /// Every call of initialize, the first included.
    [[nodiscard]] int initialize_calls() const { return initialize_calls_; }

    /// The simulated networks, in set-up order.
    [[nodiscard]] const std::vector<Network>& networks() const { return networks_; }

    // Room for the advert requests (banner, interstitial, rewarded video): a later issue.

    void awake() override;
    void on_destroy() override;

private:
    ConsentPolicy policy_ = ConsentPolicy::configured_yes;
    bool initialized_ = false;
    int initialize_calls_ = 0;
    std::vector<Network> networks_;
};

}  // namespace mediation
