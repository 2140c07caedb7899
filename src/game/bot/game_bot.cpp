#include "game/bot/game_bot.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "engine/ui.h"
#include "engine/world.h"
#include "game/app/Loading.h"
#include "game/app/label_text.h"
#include "game/data/SceneName.h"
#include "game/data/StaticKey.h"
#include "game/frontend/Menu.h"
#include "game/frontend/WeaponSystem.h"
#include "game/mission/mission_hooks.h"

namespace game {

namespace {

bool shown(const engine::ObjectRef& ref) {
    const engine::GameObject* o = ref.get();
    return o != nullptr && o->active_in_hierarchy();
}

std::string label(const engine::Ref<engine::Text>& ref) {
    const engine::Text* t = ref.get();
    return t != nullptr ? t->text : std::string();
}

/// A label's whole number, as a player reads it; nullopt for anything else.
std::optional<std::int32_t> number(const std::string& text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || p != end) return std::nullopt;
    return value;
}

std::string one_decimal(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

std::string outcome_words(MissionOutcome outcome) {
    switch (outcome) {
        case MissionOutcome::won:
            return "won";
        case MissionOutcome::lost_killed:
            return "lost (killed)";
        case MissionOutcome::lost_time:
            return "lost (out of time)";
        case MissionOutcome::playing:
            break;
    }
    return "not ended";
}

}  // namespace

GameBot::GameBot(std::string firstLevel) : nextLevel_(std::move(firstLevel)) {}

bool GameBot::tap(engine::World& world, std::string_view handler, std::string_view what) {
    // Said first, so that the game's own lines about the tap follow it in the log.
    world.log().write("bot: taps " + std::string(what));
    if (engine::press_bound(world, handler)) return true;
    world.log().write("bot: no shown button for " + std::string(handler));
    return false;
}

void GameBot::giveUp(engine::World& world, std::string why) {
    world.log().write("bot: gives up: " + why);
    gaveUp_ = std::move(why);
}

void GameBot::step(engine::World& world) {
    if (finished()) return;
    const std::string& scene = world.active_scene();
    if (scene == SceneName::MainMenu) {
        menu(world);
    } else if (scene == SceneName::Game) {
        mission(world);
    } else {
        startup(world);
    }
}

// ---- The first scene ----

void GameBot::startup(engine::World& world) {
    // The consent panel, when the advert package asks: a new player decides later.
    for (const Loading* loading : world.view<Loading>()) {
        if (shown(loading->GDPR)) (void)tap(world, "Loading.GDPR_Cancle", "Decide later on the consent panel");
        return;
    }
}

// ---- The menu scene ----

void GameBot::menu(engine::World& world) {
    std::string why;
    Menu* m = Menu::Find(world, why);
    if (m == nullptr || shown(m->loadingScreen)) return;
    if (shown(m->weaponScreen)) {
        shop(world);
        return;
    }
    if (shown(m->levelScreen)) {
        engine::GameObject* content = m->levelScreenContent.get();
        engine::GameObject* button = content != nullptr ? content->child(nextLevel_) : nullptr;
        engine::Button* b = button != nullptr ? button->get<engine::Button>() : nullptr;
        if (b == nullptr) return giveUp(world, "level selection has no button \"" + nextLevel_ + "\"");
        if (!levelTapped_) {
            if (!b->interactable) return giveUp(world, "level " + nextLevel_ + " is locked");
            levelTapped_ = b->click();
            if (levelTapped_) world.log().write("bot: taps level " + nextLevel_);
            return;
        }
        (void)tap(world, "Menu.StartGame", "Start");
        return;
    }
    if (shown(m->menuScreen)) {
        levelTapped_ = false;
        if (wantStore_) {
            if (tap(world, "Menu.WeaponScreen", "Weapon Store")) {
                seen_.clear();
                target_.reset();
                buyTapped_ = false;
                shoppingDone_ = false;
            }
            return;
        }
        (void)tap(world, "Menu.PlayGame", "Play");
        return;
    }
    // Any other screen on top (a reward, the more-cash offer): back out of it, as Esc would.
    if (engine::KeyBindings* top = engine::KeyBindings::topmost(world); top != nullptr && top->press("back")) {
        world.log().write("bot: backs out of \"" + top->object().path() + "\"");
    }
}

void GameBot::shop(engine::World& world) {
    std::string why;
    Menu* m = Menu::Find(world, why);
    engine::GameObject* screen = m != nullptr ? m->weaponScreen.get() : nullptr;
    WeaponSystem* store = screen != nullptr ? screen->get<WeaponSystem>() : nullptr;
    if (store == nullptr) return giveUp(world, "the store screen carries no weapon store");
    const std::optional<std::int32_t> shownCash = number(label(store->gamecash));
    const std::int32_t cash = shownCash.value_or(world.store().get(StaticKey::GameCash));
    Offer offer{label(store->name), number(label(store->price)).value_or(0), shown(store->buyButton)};

    if (shoppingDone_) {
        if (tap(world, "Menu.Back", "Back, out of the store")) wantStore_ = false;
        return;
    }
    if (buyTapped_) {
        // The buy button goes once the weapon is the player's.
        buyTapped_ = false;
        target_.reset();
        shoppingDone_ = true;
        if (!offer.forSale) {
            bought_ = offer;
            // The catalogue's name of the weapon shown, whatever language the label is in.
            const std::int32_t at = world.store().get(StaticKey::LastWeaponSelected);
            if (at >= 0 && static_cast<std::size_t>(at) < store->WeaponOrder.size())
                bought_->name = store->WeaponOrder[static_cast<std::size_t>(at)].name;
            world.log().write("bot: bought " + bought_->name + " for " + std::to_string(offer.price) + ", " +
                              std::to_string(cash) + " cash left");
        } else {
            world.log().write("bot: the purchase of " + offer.name + " did not go through");
        }
        return;
    }
    if (target_) {
        if (offer.name == *target_) {
            if (tap(world, "WeaponSystem.BuyWeapon", "Buy on " + offer.name)) buyTapped_ = true;
        } else {
            (void)tap(world, "WeaponSystem.NextWeapon", "the next weapon");
        }
        return;
    }
    const bool roundDone =
        std::any_of(seen_.begin(), seen_.end(), [&](const Offer& o) { return o.name == offer.name; });
    if (!roundDone) {
        seen_.push_back(offer);
        (void)tap(world, "WeaponSystem.NextWeapon", "the next weapon");
        return;
    }
    // Every weapon seen once: the cheapest for sale, if the cash covers it.
    const Offer* cheapest = nullptr;
    for (const Offer& o : seen_) {
        if (o.forSale && (cheapest == nullptr || o.price < cheapest->price)) cheapest = &o;
    }
    cheapestPrice_ = cheapest != nullptr ? std::optional<std::int32_t>(cheapest->price) : std::nullopt;
    if (cheapest != nullptr && cheapest->price <= cash) {
        world.log().write("bot: chooses " + cheapest->name + " for " + std::to_string(cheapest->price) + " of its " +
                          std::to_string(cash) + " cash");
        target_ = cheapest->name;
        return;
    }
    world.log().write(cheapest != nullptr
                          ? "bot: the cheapest weapon, " + cheapest->name + " for " + std::to_string(cheapest->price) +
                                ", costs more than its " + std::to_string(cash) + " cash; it plays on"
                          : std::string("bot: every weapon is owned already"));
    if (cheapest == nullptr) return giveUp(world, "the store has nothing left to buy");
    shoppingDone_ = true;
}

// ---- The mission scene ----

void GameBot::mission(engine::World& world) {
    GameManager* m = find_mission(world);
    if (m == nullptr || shown(m->loadingScreen)) return;
    if (!(m->object().handle() == missionHandle_)) {
        // A mission scene set up anew: a restart, Next, or Start in level selection.
        missionHandle_ = m->object().handle();
        missionBot_ = Bot();
        endHandled_ = false;
        missionBegan_ = world.time().time;
        afterPurchase_ = bought_.has_value();
        world.log().write("bot: plays level " + m->levelNo);
    }
    if (!m->outcomeShown()) {
        missionBot_.step(world);
        return;
    }
    missionEnded(world, *m);
}

void GameBot::missionEnded(engine::World& world, GameManager& m) {
    const bool won = m.outcome() == MissionOutcome::won;
    if (!endHandled_) {
        endHandled_ = true;
        missions_.push_back({m.levelNo, m.outcome(), world.time().time - missionBegan_});
        world.log().write("bot: level " + m.levelNo + " " + outcome_words(m.outcome()) + " after " +
                          one_decimal(missions_.back().seconds) + " s of play");
        if (won) {
            tries_ = 0;
            if (afterPurchase_) {
                finished_ = true;
                return;
            }
        } else if (++tries_ >= kTriesPerLevel) {
            return giveUp(world, "level " + m.levelNo + " lost " + std::to_string(tries_) + " times in a row");
        }
    }
    if (!won) {
        (void)tap(world, "GameManager.LevelRestart", "Restart");
        return;
    }
    // The level after this one, or this one again after the last.
    const std::int32_t n = m.levelNumber();
    nextLevel_ = std::string(two_digits(n + 1 <= m.levelCount() ? n + 1 : n).view());
    const std::int32_t cash = world.store().get(StaticKey::GameCash);
    // Saving for a weapon: to the store when the cash may be enough (or the prices are not known
    // yet), else straight on to the next level.
    if (!bought_ && (!cheapestPrice_ || cash >= *cheapestPrice_)) {
        if (tap(world, "GameManager.GoToMainMenu", "Menu")) wantStore_ = true;
        return;
    }
    (void)tap(world, "GameManager.NextLevel", "Next");
}

// ---- What the player owns ----

std::vector<std::string> OwnedWeapons(engine::World& world) {
    std::vector<std::string> out;
    for (const WeaponSystem* store : world.view_all<WeaponSystem>()) {
        if (store->WeaponOrder.empty()) continue;
        for (const weaponDataType::WeaponInformation& w : store->WeaponOrder) {
            if (world.store().get(StaticKey::indexed(StaticKey::HaseWeapon, w.index)) != 0) out.push_back(w.name);
        }
        break;
    }
    return out;
}

}  // namespace game
