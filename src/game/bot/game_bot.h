#pragma once
// A bot that plays the whole game as a new player would, from the first scene on: it declines
// the consent panel for now, taps Play, picks a level in level selection and starts it, plays the
// mission (through the mission Bot), and on the complete screen goes on as a player saving for a
// weapon would: back to the menu and into the store once the cash may be enough, else Next. In
// the store it browses every weapon, reading the name, the price and whether it is for sale, and
// buys the cheapest it can afford. The mission after the purchase is the last one it plays.
//
// What it knows it reads from the screens shown (labels, buttons, the scene it is in) and the
// player's cash; what it does is a tap on a shown button, once a frame, or the mission Bot's input.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/handle.h"
#include "game/bot/bot.h"
#include "game/mission/GameManager.h"

namespace engine {
class World;
}

namespace game {

class GameBot {
public:
    /// A mission the bot saw to its end screen.
    struct Mission {
        std::string level;  ///< two digits
        MissionOutcome outcome = MissionOutcome::playing;
        double seconds = 0;  ///< scaled seconds of play from set-up to the end call
    };
    /// A weapon as the store showed it.
    struct Offer {
        std::string name;        ///< as the name label shows it
        std::int32_t price = 0;  ///< as the price label shows it
        bool forSale = false;    ///< the buy button is shown: not owned yet
    };

    /// `firstLevel`: the level button tapped in the first level selection (two digits).
    explicit GameBot(std::string firstLevel);

    /// Called once before each frame: reads what is shown and acts as a player would.
    void step(engine::World& world);

    /// True once the mission after the purchase is won, or the bot has given up.
    [[nodiscard]] bool finished() const { return finished_ || !gaveUp_.empty(); }
    /// Why the bot stopped before the end; empty while it plays on and when it got there.
    [[nodiscard]] const std::string& gaveUp() const { return gaveUp_; }
    /// Every mission seen to its end screen, in order.
    [[nodiscard]] const std::vector<Mission>& missions() const { return missions_; }
    /// The weapon bought, once it is.
    [[nodiscard]] const std::optional<Offer>& bought() const { return bought_; }

    /// Missions lost in a row after which the bot gives up.
    static constexpr int kTriesPerLevel = 4;

private:
    void startup(engine::World& world);
    void menu(engine::World& world);
    void shop(engine::World& world);
    void mission(engine::World& world);
    void missionEnded(engine::World& world, GameManager& mission);
    /// Taps the first shown button bound to `handler`, logging what the bot does; false if none.
    bool tap(engine::World& world, std::string_view handler, std::string_view what);
    void giveUp(engine::World& world, std::string why);

    std::string nextLevel_;                      ///< the level button to tap in the next level selection
    bool levelTapped_ = false;                   ///< in this level selection
    bool wantStore_ = false;                     ///< the next time the main menu shows, open the store
    std::vector<Offer> seen_;                    ///< this store visit's weapons, in browsing order
    std::optional<std::string> target_;          ///< the weapon being browsed to, to buy
    bool buyTapped_ = false;                     ///< the buy button was tapped on the target
    bool shoppingDone_ = false;                  ///< leave the store now
    std::optional<std::int32_t> cheapestPrice_;  ///< of the weapons for sale, once the store was seen
    std::optional<Offer> bought_;

    Bot missionBot_;
    engine::Handle missionHandle_{};  ///< the controller of the mission played now
    bool endHandled_ = false;
    double missionBegan_ = 0;
    int tries_ = 0;               ///< missions lost in a row
    bool afterPurchase_ = false;  ///< the mission played now began after the purchase
    std::vector<Mission> missions_;
    bool finished_ = false;
    std::string gaveUp_;
};

/// The names of the weapons the player owns ("HaseWeapon" flags), in the store catalogue's
/// browsing order: the catalogue of any store in the loaded scenes, shown or not.
[[nodiscard]] std::vector<std::string> OwnedWeapons(engine::World& world);

}  // namespace game
