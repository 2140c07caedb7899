#include "platform/mediation/package.h"

#include <cassert>
#include <cstdlib>
#include <map>
#include <utility>

#include "engine/world.h"

namespace mediation {

namespace {

// Which object and component is each world's package. Keyed by the world's address, so every
// lookup re-checks the handle and the component id (unique for the life of the process): a
// world made later at the same address never finds the package of the one before.
struct Registration {
    engine::Handle object;
    std::uint64_t component = 0;
};
std::map<const engine::World*, Registration>& registrations() {
    static std::map<const engine::World*, Registration> all;
    return all;
}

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

Package* Package::try_get(const engine::World& world) {
    auto& all = registrations();
    const auto it = all.find(&world);
    if (it == all.end()) return nullptr;
    if (engine::GameObject* o = world.resolve(it->second.object)) {
        for (const auto& c : o->components()) {
            if (c->id() == it->second.component) return dynamic_cast<Package*>(c.get());
        }
    }
    all.erase(it);
    return nullptr;
}

Package& Package::get(engine::World& world) {
    if (Package* p = try_get(world)) return *p;
    engine::GameObject& o = world.create(std::string(kType));
    Package& made = o.add<Package>();  // awake registers it and keeps its object
    assert(try_get(world) == &made && "a new package registers itself in awake");
    return made;
}

void Package::awake() {
    if (Package* other = try_get(world()); other != nullptr && other != this) {
        world().log().write("mediation: a second MediationPackage on \"" + object().path() + "\" is removed");
        world().destroy(object());
        return;
    }
    registrations()[&world()] = Registration{object().handle(), id()};
    world().keep(object());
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
    auto& all = registrations();
    if (const auto it = all.find(&world()); it != all.end() && it->second.component == id()) all.erase(it);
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
    const engine::Store& store = world().store();
    if (!store.has_key(kConsentKey)) return std::nullopt;
    const std::int32_t value = store.get_int(kConsentKey, 0);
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
    if (!consent && world().store().has_key(kConsentKey)) {
        const engine::Store& store = world().store();
        // A text answers every integer read with the fallback.
        const bool text = store.get_int(kConsentKey, 0) == 0 && store.get_int(kConsentKey, 1) == 1;
        const std::string shown = text ? "the text \"" + store.get_string(kConsentKey, "") + "\""
                                       : std::to_string(store.get_int(kConsentKey, 0));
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
