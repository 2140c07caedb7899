#include "engine/charconv.h"
#include "platform/mediation/package.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "engine/check.h"
#include "engine/world.h"

namespace mediation {

namespace {

constexpr const char* kSettingVariable = "SORTIE_CONSENT";

// These limits bind only text read by parse_delay_setting. The AdDelay factories check the lower
// bound alone, so code may ask for longer delays.
constexpr std::int32_t kMostDelayFrames = 1'000'000;
constexpr double kMostDelaySeconds = 3600;
// Sums of 1/60 s steps fall a hair short of the seconds they add up to.
constexpr double kClockSlack = 1e-9;

template <class T>
bool parse_whole(std::string_view text, T& out) {
    const char* end = text.data() + text.size();
    const auto [p, ec] = engine::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && !text.empty();
}

}  // namespace

// The match is exact and case-sensitive, as in the other word parsers below: "None" gives nullopt,
// and the caller decides what happens then.
std::optional<ConsentPolicy> parse_consent_setting(std::string_view word) {
    if (word == "recorded") return ConsentPolicy::configured_yes;
    if (word == "none") return ConsentPolicy::from_store;
    return std::nullopt;
}

// ---- Advert policies ----

AdDelay AdDelay::of_frames(std::int32_t n) {
    SORTIE_CHECK(n >= 1, "AdDelay::of_frames: an advert ends on a later frame, so at least 1");
    AdDelay d;
    d.unit = Unit::frames;
    d.frames = n;
    return d;
}

AdDelay AdDelay::of_real_seconds(double s) {
    // NaN or infinity would make the comparison in due() false for ever, and the advert would
    // never leave the screen.
    SORTIE_CHECK(std::isfinite(s) && s >= 0, "AdDelay::of_real_seconds: a finite number of seconds, 0 or more");
    AdDelay d;
    d.unit = Unit::real_seconds;
    d.seconds = s;
    return d;
}

std::string AdDelay::describe() const {
    if (unit == Unit::frames) return std::to_string(frames);
    char buffer[32];
    const auto [p, ec] = engine::to_chars(buffer, buffer + sizeof buffer, seconds);
    return (ec == std::errc() ? std::string(buffer, p) : std::string("?")) + "s";
}

std::optional<RewardedPolicy> parse_rewarded_setting(std::string_view word) {
    if (word == "ready") return RewardedPolicy::ready;
    if (word == "none") return RewardedPolicy::none;
    return std::nullopt;
}

std::optional<VideoPolicy> parse_video_setting(std::string_view word) {
    if (word == "completed") return VideoPolicy::completed;
    if (word == "skipped") return VideoPolicy::skipped;
    return std::nullopt;
}

std::optional<InterstitialPolicy> parse_interstitial_setting(std::string_view word) {
    if (word == "shown") return InterstitialPolicy::shown;
    if (word == "none") return InterstitialPolicy::none;
    return std::nullopt;
}

std::optional<AdDelay> parse_delay_setting(std::string_view word) {
    // The last letter picks the unit: "2s" is cut to "2" and read as a double, while "2" is read
    // as a frame count. A lone "s" leaves an empty number and fails.
    if (!word.empty() && word.back() == 's') {
        double s = 0;
        // "nans" leaves "nan", which from_chars accepts and neither range comparison catches;
        // isfinite is what refuses it.
        if (!parse_whole(word.substr(0, word.size() - 1), s) || !std::isfinite(s) || s < 0 || s > kMostDelaySeconds) {
            return std::nullopt;
        }
        return AdDelay::of_real_seconds(s);
    }
    std::int32_t n = 0;
    // "1.5" stops at the dot, and a number too big for 32 bits is reported as out of range instead
    // of wrapping, so both are refused here.
    if (!parse_whole(word, n) || n < 1 || n > kMostDelayFrames) return std::nullopt;
    return AdDelay::of_frames(n);
}

std::optional<bool> parse_debug_setting(std::string_view word) {
    if (word == "on") return true;
    if (word == "off") return false;
    return std::nullopt;
}

// The script command expect-ads compares its words, joined by single spaces, with these texts, so
// changing one changes what scripts must say.
std::string_view words(AdRequest request) {
    switch (request) {
        case AdRequest::banner_show:
            return "banner show";
        case AdRequest::banner_hide:
            return "banner hide";
        case AdRequest::interstitial:
            return "interstitial";
        case AdRequest::rewarded:
            return "rewarded";
    }
    return "?";
}

// The networks exist from construction, with no set-up and no consent, and their order here is the
// order in which set-up and later choices reach them.
Package::Package() {
    for (const char* name : {"SimNetworkA", "SimNetworkB"}) {
        Network n;
        n.name = name;
        networks_.push_back(std::move(n));
    }
}

// ---- The world's package ----

Package* Package::try_get(const engine::World& world) { return world.service<Package>(); }

Package& Package::get(engine::World& world) { return world.ensure_service<Package>(); }

void Package::awake() {
    // When the claim is refused, awake stops before the environment is read and the policies keep
    // their member defaults.
    if (!world().claim_single(*this, "mediation: a second MediationPackage")) return;
    // An unset variable passes silently; one that is set but empty counts as a bad word and is
    // logged.
    if (const char* setting = std::getenv(kSettingVariable); setting != nullptr) {
        if (const auto policy = parse_consent_setting(setting)) {
            policy_ = *policy;
        } else {
            world().log().write(std::string("mediation: ") + kSettingVariable + "=\"" + setting +
                                "\" is neither none nor recorded; consent as configured");
        }
    }
    read_advert_settings();
}

void Package::read_advert_settings() {
    // Each setting on its own: one bad word does not cost the others.
    auto read = [this](std::string_view variable, std::string_view expected, auto parse, auto apply) {
        // getenv needs a null-terminated name, which a string_view does not promise, hence the
        // copy.
        const char* setting = std::getenv(std::string(variable).c_str());
        if (setting == nullptr) return;
        if (const auto value = parse(setting)) {
            apply(*value);
        } else {
            world().log().write("mediation: " + std::string(variable) + "=\"" + setting + "\" is not " +
                                std::string(expected) + "; the default is kept");
        }
    };
    AdPolicies& p = ad_policies_;
    read(kRewardedSetting, "ready or none", parse_rewarded_setting, [&p](RewardedPolicy v) { p.rewarded = v; });
    read(kVideoSetting, "completed or skipped", parse_video_setting, [&p](VideoPolicy v) { p.video = v; });
    read(kInterstitialSetting, "shown or none", parse_interstitial_setting,
         [&p](InterstitialPolicy v) { p.interstitial = v; });
    read(kDelaySetting, "a number of frames (1 to 1000000) or of seconds (0s to 3600s)", parse_delay_setting,
         [&p](AdDelay v) { p.delay = v; });
    read(kDebugSetting, "on or off", parse_debug_setting, [&p](bool v) { p.debug = v; });
}

void Package::on_destroy() { world().release_single(*this); }

// ---- Consent ----

bool Package::consent_recorded() const {
    // Under configured_yes the store is not asked, so this can be true while stored_consent gives
    // nullopt. Under from_store a declined answer counts too: the question is whether a choice
    // exists, not which.
    switch (policy_) {
        case ConsentPolicy::configured_yes:
            return true;
        case ConsentPolicy::from_store:
            return world().store().has_key(kConsentKey);
    }
    return true;
}

std::optional<bool> Package::stored_consent() const {
    // Absent, a text or another number: no answer.
    const std::optional<std::int32_t> value = world().store().find_int(kConsentKey);
    // An empty optional equals no number, so an absent value falls through both tests.
    if (value == kConsentAccepted) return true;
    if (value == kConsentDeclined) return false;
    return std::nullopt;
}

void Package::record_consent(bool accepted) {
    // Stored whatever the policy says. Before set-up this is the only trace of the choice, and
    // initialize reads it back.
    world().store().set_int(kConsentKey, accepted ? kConsentAccepted : kConsentDeclined);
    if (!initialized_) return;  // the networks get it at set-up
    for (Network& n : networks_) {
        n.consent = accepted;
        ++n.consent_updates;
    }
}

// ---- Initialisation ----

void Package::initialize() {
    // Counted before the early return, so repeated calls show up here while each network's set_ups
    // stays at 1.
    ++initialize_calls_;
    if (initialized_) return;
    initialized_ = true;
    const std::optional<bool> consent = stored_consent();
    // The stored value is outside input: one that is neither answer is reported and not passed on.
    const std::optional<engine::StoreValue> stored = consent ? std::nullopt : world().store().find(kConsentKey);
    if (stored) {
        // Whatever is not a text is taken as an int32; std::get would throw on another
        // alternative. A stored 3 is logged as 3, a stored yes as the text "yes".
        const auto* text = std::get_if<std::string>(&*stored);
        const std::string shown =
            text != nullptr ? "the text \"" + *text + "\"" : std::to_string(std::get<std::int32_t>(*stored));
        world().log().write("mediation: UserConsent holds " + shown +
                            ", neither 1 (accepted) nor 2 (declined); the networks get no consent");
    }
    for (Network& n : networks_) {
        ++n.set_ups;
        n.consent_at_set_up = consent;
        n.consent = consent;
    }
}

// ---- Adverts ----

void Package::received(AdRequest request) {
    // The request methods call this before they look at policy or screen, so requests that show
    // nothing are recorded too.
    if (recording_) requests_.push_back(request);
}

void Package::record_requests(bool on) {
    recording_ = on;
    if (!on) requests_.clear();
}

std::optional<AdRequest> Package::take_request() {
    if (requests_.empty()) return std::nullopt;
    const AdRequest next = requests_.front();
    requests_.pop_front();
    return next;
}

void Package::show_banner(BannerPosition position, BannerSize size) {
    received(AdRequest::banner_show);
    // The banner has its own state: no advert policy and no full-screen advert affects it.
    banner_shown_ = true;
    banner_position_ = position;
    banner_size_ = size;
}

void Package::hide_banner() {
    received(AdRequest::banner_hide);
    banner_shown_ = false;
}

// The same two conditions decide whether show_rewarded_video shows anything, so they must change
// together. An interstitial on screen also makes this false.
bool Package::rewarded_video_available() const { return ad_policies_.rewarded == RewardedPolicy::ready && !on_screen_; }

void Package::show_interstitial(const engine::Component& requester, ClosedCallback closed) {
    received(AdRequest::interstitial);
    if (ad_policies_.interstitial == InterstitialPolicy::none) return;
    CompletionCallback callback;
    // An empty closed must stay an empty callback: wrapped in the lambda it would look callable,
    // and update would then call an empty std::function, which throws.
    if (closed) callback = [closed = std::move(closed)](bool) { closed(); };
    if (put_on_screen(AdRequest::interstitial, requester, std::move(callback), true)) ++interstitials_shown_;
}

void Package::show_rewarded_video(const engine::Component& requester, CompletionCallback completion) {
    received(AdRequest::rewarded);
    if (ad_policies_.rewarded == RewardedPolicy::none) return;
    // The video's outcome is fixed here; a policy changed while it is on screen does not alter it.
    if (put_on_screen(AdRequest::rewarded, requester, std::move(completion),
                      ad_policies_.video == VideoPolicy::completed)) {
        ++videos_shown_;
    }
}

bool Package::put_on_screen(AdRequest kind, const engine::Component& requester, CompletionCallback callback,
                            bool completed) {
    if (on_screen_) {
        world().log().write("mediation: " + std::string(words(kind)) + " asked for while the " +
                            std::string(words(on_screen_->kind)) + " is on screen; nothing is shown");
        return false;
    }
    const engine::Time& t = world().time();
    // The requester may die before the advert ends, so it is kept as an object reference and a
    // component id, not as a pointer. The delay is a copy, out of reach of later policy changes.
    on_screen_ = OnScreen{
        .kind = kind,
        .requester_object = engine::ObjectRef(&requester.object()),
        .requester_id = requester.id(),
        .callback = std::move(callback),
        .completed = completed,
        .delay = ad_policies_.delay,
        .frame = t.frame,
        .real_time = t.real_time,
    };
    return true;
}

bool Package::due(const OnScreen& advert) const {
    const engine::Time& t = world().time();
    // Never in the frame of the request, whatever the delay.
    if (t.frame <= advert.frame) return false;
    // The test above also keeps the unsigned subtraction from wrapping. Asked for in frame 10 with
    // a delay of 3, the advert gets differences 1 and 2 in frames 11 and 12 and ends in frame 13.
    switch (advert.delay.unit) {
        case AdDelay::Unit::frames:
            return t.frame - advert.frame >= static_cast<std::uint64_t>(advert.delay.frames);
        case AdDelay::Unit::real_seconds:
            // Without the slack, a clock difference of 0.49999999999 would hold a 0.5 s advert for
            // one frame more.
            return t.real_time - advert.real_time + kClockSlack >= advert.delay.seconds;
    }
    return true;
}

// A component can go while its object stays, so the object reference alone is not enough and the
// id is searched for as well.
bool Package::alive(const OnScreen& advert) {
    const engine::GameObject* o = advert.requester_object.get();
    if (o == nullptr || o->pending_destroy()) return false;
    for (const auto& c : o->components()) {
        if (c->id() == advert.requester_id) return true;
    }
    return false;
}

void Package::update() {
    if (!on_screen_ || !due(*on_screen_)) return;
    // Off the screen before the callback runs: a callback that asks for the next advert gets it.
    OnScreen ended = std::move(*on_screen_);
    // Moving out of an optional leaves it engaged; only the reset frees the slot.
    on_screen_.reset();
    if (!alive(ended)) {
        ++callbacks_dropped_;
        world().log().write("mediation: the " + std::string(words(ended.kind)) +
                            " ended after its requester was gone; its callback is dropped");
        return;
    }
    // The callback may destroy anything, this package's object included: nothing of this is
    // touched after it.
    if (ended.callback) ended.callback(ended.completed);
}

}  // namespace mediation
