#include "platform/mediation/package.h"

#include <cstdlib>
#include <map>
#include <utility>

#include "engine/world.h"

namespace mediation {

namespace {


constexpr const char* kSettingVariable = "SORTIE_CONSENT";

}  // namespace

std::optional<ConsentPolicy> parse_consent_setting(std::string_view word) {
    if (word == "recorded") return ConsentPolicy::configured_yes;
    if (word == "none") return ConsentPolicy::from_store;
    return std::nullopt;
}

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
    if (!world().claim_single(*this, "mediation: a second MediationPackage")) return;
    if (const char* setting = std::getenv(kSettingVariable); setting != nullptr) {
        if (const auto policy = parse_consent_setting(setting)) {
            policy_ = *policy;
        } else {
            world().log().write(std::string("mediation: ") + kSettingVariable + "=\"" + setting +
                                "\" is neither none nor recorded; consent as configured");
        }
    }
}

void Package::on_destroy() {
    world().release_single(*this);
}

// ---- Consent ----

bool Package::consent_recorded() const {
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
    if (value == kConsentAccepted) return true;
    if (value == kConsentDeclined) return false;
    return std::nullopt;
}

void Package::record_consent(bool accepted) {
    world().store().set_int(kConsentKey, accepted ? kConsentAccepted : kConsentDeclined);
    if (!initialized_) return;  // the networks get it at set-up
    for (Network& n : networks_) {
        n.consent = accepted;
        ++n.consent_updates;
    }
}

// ---- Initialisation ----

void Package::initialize() {
    ++initialize_calls_;
    if (initialized_) return;
    initialized_ = true;
    const std::optional<bool> consent = stored_consent();
    // The stored value is outside input: one that is neither answer is reported and not passed on.
    const std::optional<engine::StoreValue> stored = consent ? std::nullopt : world().store().find(kConsentKey);
    if (stored) {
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

}  // namespace mediation
