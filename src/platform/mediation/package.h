#pragma once
// The advert mediation package: the platform component that stands between the game and its
// advert networks. This stand-in simulates both of its sides:
// - consent: the consent query, the consent recorder and the one-time initialiser, with the
//   networks it sets up kept observable for tests and scripts;
// - adverts: the banner, interstitials with a closed callback and rewarded videos with a
//   completion callback, rewarded-video availability and the debug switch, each answered by a
//   policy (AdPolicies) that tests, scripts and settings choose.
//
// Callbacks. A full-screen advert (an interstitial or a rewarded video) stays on screen for the
// policy's delay and its callback arrives in the package's update of a later frame, on the main
// thread; never inside the call that asked for it. Each request names its requester, a
// component: when that component has died (or its object is being destroyed) by the time the
// advert ends, the callback is dropped and a line says so. One full-screen advert is on screen
// at a time: a request while one is up shows nothing and makes no callback, as when no network
// has an advert to give. Requests are served whether or not the package is initialised; the
// simulated networks need no set-up to have adverts.
//
// One package per world, made on first use on an object of its own that survives scene loads
// (so "created on first use and kept across scene loads" holds within a world). It dies with its
// world: a test or a script file that makes a fresh world gets a fresh package, with nothing of
// an earlier world's consent, initialisation or policy.
//
// The package keeps its consent answer in the world's progress store under "UserConsent": 1 for
// accepted, 2 for declined, absent when no choice is recorded. No key of the game takes that name.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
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

// ---- Advert policies ----

/// Whether a rewarded video can be shown when one is asked for.
enum class RewardedPolicy {
    ready,  ///< a network has a video: it is shown and its callback comes. The default.
    none,   ///< no network has one: nothing is shown and no callback comes
};
/// How a rewarded video that is shown ends.
enum class VideoPolicy {
    completed,  ///< watched to the end: the callback gets true. The default.
    skipped,    ///< closed early: the callback gets false
};
/// Whether an interstitial that is asked for is shown (and later closed) or not shown at all.
enum class InterstitialPolicy {
    shown,  ///< shown; the closed callback comes when it ends. The default.
    none,   ///< nothing is shown and no callback comes
};

/// How long a full-screen advert stays on screen before its callback arrives. Counted in frames,
/// or in seconds of the world's real clock (Time::real_time, not scaled), so that an advert shown
/// over a paused game (time scale 0) still ends. Either way it is at least the next frame.
struct AdDelay {
    enum class Unit { frames, real_seconds };
    Unit unit = Unit::frames;
    std::int32_t frames = 1;  ///< for Unit::frames; at least 1
    double seconds = 0;       ///< for Unit::real_seconds; finite and at least 0

    /// Expects n >= 1 (checked).
    [[nodiscard]] static AdDelay of_frames(std::int32_t n);
    /// Expects a finite s >= 0 (checked).
    [[nodiscard]] static AdDelay of_real_seconds(double s);
    /// As a setting writes it: "3" (frames) or "0.5s" (real seconds).
    [[nodiscard]] std::string describe() const;
    friend bool operator==(const AdDelay&, const AdDelay&) = default;
};

/// How the package answers advert requests.
struct AdPolicies {
    RewardedPolicy rewarded = RewardedPolicy::ready;
    VideoPolicy video = VideoPolicy::completed;
    InterstitialPolicy interstitial = InterstitialPolicy::shown;
    AdDelay delay;
    bool debug = false;  ///< the package's debug switch: asks its users for their extra log lines
};

/// The settings that choose a new package's advert policies, and the words each one takes (the
/// script commands take the same words). An absent variable keeps the default; a word that is
/// none of these is logged and the default kept.
inline constexpr std::string_view kRewardedSetting = "SORTIE_ADS_REWARDED";          ///< ready | none
inline constexpr std::string_view kVideoSetting = "SORTIE_ADS_VIDEO";                ///< completed | skipped
inline constexpr std::string_view kInterstitialSetting = "SORTIE_ADS_INTERSTITIAL";  ///< shown | none
inline constexpr std::string_view kDelaySetting = "SORTIE_ADS_DELAY";  ///< N frames (1 or more) | Xs real seconds
inline constexpr std::string_view kDebugSetting = "SORTIE_ADS_DEBUG";  ///< on | off

[[nodiscard]] std::optional<RewardedPolicy> parse_rewarded_setting(std::string_view word);
[[nodiscard]] std::optional<VideoPolicy> parse_video_setting(std::string_view word);
[[nodiscard]] std::optional<InterstitialPolicy> parse_interstitial_setting(std::string_view word);
/// "N": N frames, 1 to 1000000; "Xs": X real seconds, 0 to 3600 ("0.5s", "2s").
[[nodiscard]] std::optional<AdDelay> parse_delay_setting(std::string_view word);
[[nodiscard]] std::optional<bool> parse_debug_setting(std::string_view word);

// ---- Advert requests ----

/// Where the banner stands and how it is sized.
enum class BannerPosition { bottom, top };
enum class BannerSize {
    adaptive,  ///< as wide as the screen, its height chosen by the network (a "smart" banner)
    standard,  ///< a fixed 320 by 50
};

/// A request the package received.
enum class AdRequest { banner_show, banner_hide, interstitial, rewarded };
/// The request in words, as scripts expect it: "banner show", "banner hide", "interstitial",
/// "rewarded".
[[nodiscard]] std::string_view words(AdRequest request);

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
    /// none. Its consent policy starts from SORTIE_CONSENT when that names one, else
    /// configured_yes; its advert policies start from the SORTIE_ADS_* settings, else the
    /// defaults of AdPolicies.
    static Package& get(engine::World& world);
    /// The world's package, or null when none has been made yet.
    [[nodiscard]] static Package* try_get(const engine::World& world);

    // ---- Consent policy (tests, scripts, the environment) ----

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

    // ---- Advert policies (tests, scripts, the environment) ----

    [[nodiscard]] const AdPolicies& ad_policies() const { return ad_policies_; }
    /// Changes apply to the requests that come after; an advert on screen keeps what it got.
    [[nodiscard]] AdPolicies& ad_policies() { return ad_policies_; }
    /// The debug switch (AdPolicies::debug).
    [[nodiscard]] bool debug() const { return ad_policies_.debug; }

    // ---- Banner ----

    void show_banner(BannerPosition position, BannerSize size);
    void hide_banner();
    [[nodiscard]] bool banner_shown() const { return banner_shown_; }
    /// Where and how the banner last shown stands (meaningful once one was shown).
    [[nodiscard]] BannerPosition banner_position() const { return banner_position_; }
    [[nodiscard]] BannerSize banner_size() const { return banner_size_; }

    // ---- Full-screen adverts ----

    using ClosedCallback = std::function<void()>;
    using CompletionCallback = std::function<void(bool completed)>;

    /// Shows an interstitial when the policy has one and nothing else is on screen; `closed`
    /// (may be empty) runs when it ends, in a later frame, while `requester` lives.
    void show_interstitial(const engine::Component& requester, ClosedCallback closed);
    /// Shows a rewarded video when the policy has one and nothing else is on screen;
    /// `completion` runs once when it ends, in a later frame, while `requester` lives, with true
    /// when it was watched to the end. When no video is shown no callback comes.
    void show_rewarded_video(const engine::Component& requester, CompletionCallback completion);
    /// Whether a rewarded video would be shown if asked for now.
    [[nodiscard]] bool rewarded_video_available() const;
    /// An interstitial or a rewarded video is on screen: its callback has not arrived yet.
    [[nodiscard]] bool advert_on_screen() const { return on_screen_.has_value(); }

    /// Adverts shown so far, and callbacks dropped because their requester had died.
    [[nodiscard]] int interstitials_shown() const { return interstitials_shown_; }
    [[nodiscard]] int videos_shown() const { return videos_shown_; }
    [[nodiscard]] int callbacks_dropped() const { return callbacks_dropped_; }

    // ---- The record of requests (tests and scripts) ----

    /// Starts or stops keeping every request received, in order; off by default, so that a long
    /// game keeps nothing. Stopping forgets what was kept.
    void record_requests(bool on);
    /// The oldest request kept and not taken yet, which it removes; nullopt when none is kept.
    [[nodiscard]] std::optional<AdRequest> take_request();
    [[nodiscard]] std::size_t requests_kept() const { return requests_.size(); }

    void awake() override;
    /// Ends the advert on screen when its delay is over and runs its callback.
    void update() override;
    void on_destroy() override;

private:
    /// The full-screen advert on screen and what its end will do.
    struct OnScreen {
        AdRequest kind;
        engine::ObjectRef requester_object;
        std::uint64_t requester_id = 0;
        CompletionCallback callback;  ///< an interstitial's ignores the flag
        bool completed = true;
        AdDelay delay;
        std::uint64_t frame = 0;  ///< the frame the request was made in (or after, between frames)
        double real_time = 0;     ///< the world's real clock at the request
    };

    void received(AdRequest request);
    void read_advert_settings();
    /// Puts an advert on screen unless one is there already; false when it stays off.
    bool put_on_screen(AdRequest kind, const engine::Component& requester, CompletionCallback callback, bool completed);
    [[nodiscard]] bool due(const OnScreen& advert) const;
    [[nodiscard]] static bool alive(const OnScreen& advert);

    ConsentPolicy policy_ = ConsentPolicy::configured_yes;
    bool initialized_ = false;
    int initialize_calls_ = 0;
    std::vector<Network> networks_;

    AdPolicies ad_policies_;
    bool banner_shown_ = false;
    BannerPosition banner_position_ = BannerPosition::bottom;
    BannerSize banner_size_ = BannerSize::adaptive;
    std::optional<OnScreen> on_screen_;
    int interstitials_shown_ = 0;
    int videos_shown_ = 0;
    int callbacks_dropped_ = 0;
    bool recording_ = false;
    std::deque<AdRequest> requests_;
};

}  // namespace mediation
