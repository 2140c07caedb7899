// The small behaviours of the mission scene: the destination point, contact pickups, the kill
// read-out and its close control, turning objects, the number text and the edge-climb trigger;
// and the mission scene's texts that go through the dictionary.
//
// Behaviours with nothing around them are tried on objects made in code; the ones that lean on
// the mission (the read-out, the destination point, the player's collider) are tried in the
// game's own "Game" scene, so that what the scene file places is what gets tested.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/session.h"
#include "engine/store.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/app/LangMgr.h"
#include "game/app/TextTranslate.h"
#include "game/data/GameData.h"
#include "game/mission/DestinationPoint.h"
#include "game/mission/EdgeClimbTriggerActivate.h"
#include "game/mission/GameManager.h"
#include "game/mission/GrenadText.h"
#include "game/mission/HitAnalyser.h"
#include "game/mission/HitControler.h"
#include "game/mission/ItemRotate.h"
#include "game/mission/PickUpItems.h"
#include "game/mission/mission_hooks.h"
#include "game/modules.h"
#include "platform/fps/fps.h"
#include "support/session_rig.h"

namespace game {
namespace {

using Lines = std::vector<std::string>;

// Writes every message its object receives as "<message> <object>[ <- <argument>]" into a list
// shared by the whole test; can destroy its object on "PickUpItem", as the framework's items do.
class MessageLog final : public engine::Component {
public:
    static constexpr std::string_view kType = "MessageLog";
    // The list is borrowed, not owned, so it has to exist for as long as messages can arrive.
    // Several objects may write to one list, which is what makes the order between them visible.
    MessageLog(Lines& lines, bool destroy_on_pickup = false) : lines_(&lines), destroy_(destroy_on_pickup) {}

    // The line is written before the object is destroyed. A message without an argument has no
    // arrow part, as in "ActivateObject Shelf".
    void on_message(std::string_view name, engine::GameObject* argument) override {
        lines_->push_back(std::string(name) + " " + object().name() + (argument ? " <- " + argument->name() : ""));
        // The removal takes effect at the end of the frame, so the object still receives messages
        // sent later in the same frame.
        if (destroy_ && name == "PickUpItem") world().destroy(object());
    }

private:
    Lines* lines_;
    bool destroy_;
};

// A world over the game's own assets, with every type the mission scene names.
struct Rig : sortie_test::SessionRig {
    explicit Rig(std::uint64_t seed = 1) : SessionRig(game::modules(), options(seed)) {}

    /// Plays level `level` of the mission scene: a catalogue of eleven levels (the last one an
    /// escape level), the level stored, the scene built and its first frame run at no time.
    GameManager& play(int level) {
        engine::GameObject& holder = world.create("GameData");
        auto& data = holder.add<GameData>();
        for (int n = 1; n <= 11; ++n) {
            LevelDataType::LevelInformation record;
            record.levelNo = (n < 10 ? "0" : "") + std::to_string(n);
            record.levelDescription = "Your are the only commado in industrial area.";
            record.levelM4Ammo = 120;
            record.levelGrenadeAmmo = 3;
            record.LevelTime = 120.0f;
            record.escapeMode = n == 11;
            record.levelCompleteBounes = 100 * n;
            data.allLevelInformation.push_back(record);
        }
        driver.frame(0);  // the catalogue registers in its start
        store.set_string("LevelToPlay", (level < 10 ? "0" : "") + std::to_string(level));
        EXPECT_EQ(world.load_scene_now("Game"), "");
        driver.frame(0);
        GameManager* mission = find_mission(world);
        EXPECT_NE(mission, nullptr);
        return *mission;
    }

    /// An object by path from the roots, active or not; a failure (and a stand-in) when none.
    engine::GameObject& must(std::string_view path) const {
        if (engine::GameObject* o = at(path)) return *o;
        ADD_FAILURE() << "no object " << path;
        return world.create("missing " + std::string(path));
    }
    std::string text(std::string_view path) const {
        auto* t = must(path).get<engine::Text>();
        return t != nullptr ? t->text : "<no text>";
    }
    bool active(std::string_view path) const { return must(path).active_in_hierarchy(); }
    [[nodiscard]] long count_log(std::string_view line) const {
        return std::count(log.lines().begin(), log.lines().end(), line);
    }

    fps::PlayerController& player() const { return *must("Player/FPS Player").get<fps::PlayerController>(); }
    engine::Collider& player_collider() const { return *must("Player/FPS Player").get<engine::SphereCollider>(); }
    /// The living enemies the mission spawned, in spawn order.
    std::vector<fps::Enemy*> enemies(const GameManager& mission) const {
        std::vector<fps::Enemy*> out;
        for (const engine::ObjectRef& r : mission.levelResources) {
            if (engine::GameObject* o = r.get()) {
                if (auto* e = o->get<fps::Enemy>(); e != nullptr && !e->isDead) out.push_back(e);
            }
        }
        return out;
    }
    /// A kill by one hit on the zone "Head" or "Body", or by a blast for "".
    static void kill(fps::Enemy& enemy, std::string_view zone) {
        enemy.apply_damage(100000.0f, zone.empty() ? nullptr : enemy.object().child(zone));
    }

    static engine::SessionOptions options(std::uint64_t seed) {
        engine::SessionOptions o;
        o.seed = seed;
        o.record_log = true;
        return o;
    }
};

// Full paths from the root, because at() also finds the panel while it is hidden.
constexpr std::string_view kReadout = "Canvas/HitAnalyser/Obj";
constexpr std::string_view kReadoutName = "Canvas/HitAnalyser/Obj/HitPointName";
constexpr std::string_view kReadoutScore = "Canvas/HitAnalyser/Obj/ScoreValue";

// ---- Destination point ----

TEST(DestinationPointTest, AnyColliderEnteringCompletesTheEscapeLevelAndLaterEntriesAreAbsorbed) {
    enum class First { player_walks_in, enemy_enters };
    for (First first : {First::player_walks_in, First::enemy_enters}) {
        SCOPED_TRACE(first == First::player_walks_in ? "the player walks in" : "an enemy enters");
        Rig r;
        GameManager& m = r.play(11);
        engine::GameObject* point = r.world.find("DestinationPoint(Clone)");
        ASSERT_NE(point, nullptr);
        ASSERT_NE(point->get<DestinationPoint>(), nullptr);
        auto& volume = *point->get<engine::BoxCollider>();
        std::vector<fps::Enemy*> enemies = r.enemies(m);
        ASSERT_FALSE(enemies.empty());
        engine::Collider& enemy = *enemies.front()->object().get<engine::SphereCollider>();
        r.frames(1);
        ASSERT_FALSE(m.missionEnded());

        if (first == First::player_walks_in) {
            // Through the world's own overlap test: the player's body reaches the volume.
            r.must("Player").set_position(point->position());
            r.frames(1);
            EXPECT_TRUE(m.missionEnded());
            r.world.queue_contact(enemy, volume);
        } else {
            r.world.queue_contact(enemy, volume);
            r.frames(1);
            EXPECT_TRUE(m.missionEnded());
            r.world.queue_contact(r.player_collider(), volume);
        }
        r.frames(1);  // the second entry
        r.wait(2.1);
        EXPECT_EQ(r.count_log("闯关成功================="), 1);
        EXPECT_TRUE(r.active("Canvas/LevelComplete"));
        EXPECT_EQ(r.store.get_int("GameCash", 0), 1100) << "the level bonus, paid once";
        EXPECT_EQ(r.count_log("游戏失败================="), 0);
    }
}

TEST(DestinationPointTest, WithoutAMissionControllerTheEntryIsLoggedAndCompletesNothing) {
    Rig r;
    engine::GameObject& point = r.world.create("Goal");
    auto& volume = point.add<engine::BoxCollider>();
    volume.is_trigger = true;
    point.add<DestinationPoint>();
    engine::GameObject& walker = r.world.create("Walker");
    walker.add<engine::SphereCollider>().dynamic = true;
    r.frames(1);
    EXPECT_EQ(r.count_log("DestinationPoint Goal: no active object \"GameManager\" with a mission controller; "
                          "the entry completes nothing"),
              1);
}

// ---- Contact pickups ----

struct PickupCase {
    const char* what;
    const char* name;
    const char* tag;
    bool trigger;      ///< the item's collider is a trigger volume
    // When false, neither of the two may get a message.
    bool handed_over;  ///< both messages reach the item and its parent
    bool auto_fire;
};

TEST(PickUpItemsTest, TouchedUsableItemsGetBothMessagesAndOnlyTheTaggedM4CloneArmsAutomaticFire) {
    const PickupCase cases[] = {
        {"a usable item", "Crate", "Usable", false, true, false},
        {"an untagged item", "Crate", "", false, false, false},
        {"the M4 pickup's copy", "Pickup_M4(Clone)", "Usable", false, true, true},
        {"the M4 pickup's copy without the tag", "Pickup_M4(Clone)", "", false, false, false},
        {"the M4 pickup's copy with another tag", "Pickup_M4(Clone)", "Untagged", false, false, false},
        {"the template's own name", "Pickup_M4", "Usable", false, true, false},
        {"the name in other case", "pickup_m4(clone)", "Usable", false, true, false},
        {"the tag in other case", "Crate", "usable", false, false, false},
        {"a usable trigger volume walked through", "Pickup_M4(Clone)", "Usable", true, false, false},
    };
    for (const PickupCase& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        Lines messages;
        engine::GameObject& player = r.world.create("FPS Player");
        auto& controller = player.add<fps::PlayerController>();
        auto& body = player.add<engine::SphereCollider>();
        body.dynamic = true;
        player.add<PickUpItems>();
        engine::GameObject& shelf = r.world.create("Shelf");
        shelf.add<MessageLog>(messages);
        engine::GameObject& item = r.world.create(c.name, &shelf);
        item.set_tag(c.tag);
        item.set_position({50, 0, 0});  // apart: only the queued contact touches
        auto& collider = item.add<engine::SphereCollider>();
        collider.is_trigger = c.trigger;
        item.add<MessageLog>(messages);
        r.frames(1);
        ASSERT_FALSE(controller.autoFire);

        r.world.queue_contact(body, collider);
        r.frames(1);
        const std::string item_name = c.name;
        const Lines expected =
            c.handed_over ? Lines{"PickUpItem " + item_name + " <- FPS Player", "PickUpItem Shelf <- FPS Player",
                                  "ActivateObject " + item_name, "ActivateObject Shelf"}
                          : Lines{};
        EXPECT_EQ(messages, expected);
        EXPECT_EQ(controller.autoFire, c.auto_fire);
    }
}

TEST(PickUpItemsTest, AnItemThatRemovesItselfOnPickupStillGetsActivateAndStillArmsAutomaticFire) {
    Rig r;
    Lines messages;
    engine::GameObject& player = r.world.create("FPS Player");
    auto& controller = player.add<fps::PlayerController>();
    auto& body = player.add<engine::SphereCollider>();
    body.dynamic = true;
    player.add<PickUpItems>();
    engine::GameObject& item = r.world.create("Pickup_M4(Clone)");
    item.set_tag("Usable");
    item.set_position({50, 0, 0});  // apart: only the queued contact touches
    auto& collider = item.add<engine::SphereCollider>();
    item.add<MessageLog>(messages, true);
    const engine::ObjectRef held(&item);
    r.world.queue_contact(body, collider);
    r.frames(1);
    EXPECT_EQ(messages, (Lines{"PickUpItem Pickup_M4(Clone) <- FPS Player", "ActivateObject Pickup_M4(Clone)"}));
    EXPECT_TRUE(controller.autoFire);
    EXPECT_FALSE(held) << "gone at the end of the frame";
}

TEST(PickUpItemsTest, ThePlayerStandingOnEachPickupTemplateTakesIt) {
    struct Case {
        const char* templ;
        float healed;
        std::int32_t rounds;
        std::int32_t grenades;
        bool auto_fire;
    };
    const Case cases[] = {
        {"Pickup_Health", 50.0f, 0, 0, false},
        {"Pickup_Ammo", 0.0f, 60, 0, false},
        {"Pickup_Grenade", 0.0f, 0, 2, false},
        {"Pickup_M4", 0.0f, 90, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templ);
        Rig r;
        r.play(1);
        fps::PlayerController& pc = r.player();
        pc.hitPoints = 40.0f;
        pc.regenerationRate = 0.0f;
        fps::Weapon& rifle = *r.must("Player/FPS Weapons/M4").get<fps::Weapon>();
        fps::Weapon& grenades = *r.must("Player/FPS Weapons/Grenade").get<fps::Weapon>();
        const std::int32_t rounds = rifle.ammo + rifle.bulletsLeft;
        const std::int32_t thrown = grenades.ammo;
        // On the floor beside the player's feet, within reach of his body but not on his spot.
        const engine::Vec3 feet = r.must("Player").position();
        engine::GameObject* pickup = r.world.instantiate({c.templ}, feet + engine::Vec3{0.8f, 0, 0}, {});
        ASSERT_NE(pickup, nullptr);
        const engine::ObjectRef held(pickup);
        r.frames(1);
        EXPECT_FALSE(held) << "the player's collider reaches a pickup on the floor";
        EXPECT_FLOAT_EQ(pc.hitPoints, 40.0f + c.healed);
        EXPECT_EQ(rifle.ammo + rifle.bulletsLeft, rounds + c.rounds);
        EXPECT_EQ(grenades.ammo, thrown + c.grenades);
        EXPECT_EQ(pc.autoFire, c.auto_fire);
    }
}

TEST(PickUpItemsTest, ThePlayersEyeIsAtHeadHeightAndHisBodyOnTheFloor) {
    Rig r;
    r.play(1);
    const engine::Vec3 feet = r.must("Player").position();
    EXPECT_NEAR(r.player().eye().y - feet.y, 1.6f, 1e-4f);
    const engine::Aabb body = r.player_collider().bounds();
    EXPECT_NEAR(body.min.y - feet.y, 0.5f, 1e-4f);
    EXPECT_NEAR(body.max.y - feet.y, 1.5f, 1e-4f);
    EXPECT_NEAR(r.must("Player/FPS Player/Camera").position().y - feet.y, 1.6f, 1e-4f);
}

// ---- Kill read-out ----

TEST(HitAnalyserTest, ThePanelIsHiddenWhenTheReadOutIsEnabled) {
    Rig r;
    engine::GameObject& holder = r.world.create("HitAnalyser");
    engine::GameObject& panel = r.world.create("Obj", &holder);
    ASSERT_TRUE(panel.active_self());
    auto& readout = holder.add<HitAnalyser>();
    readout.Obj = &panel;
    readout.set_enabled(false);
    panel.set_active(true);
    readout.set_enabled(true);
    EXPECT_FALSE(panel.active_self());
}

TEST(HitAnalyserTest, AKillShowsItsRegionThroughTheDictionaryAndItsPoints) {
    struct Case {
        const char* what;
        bool dictionary_filled;
        const char* zone;
        const char* log_line;
        const char* shown;
    };
    const Case cases[] = {
        {"head shot", true, "Head", "HitPoint ===========Head Shot", "射击头部"},
        {"body shot", true, "Body", "HitPoint ===========Body Shot", "射击身体"},
        {"blast", true, "", "HitPoint ===========Body Shot", "射击身体"},
        {"head shot before the fill", false, "Head", "HitPoint ===========Head Shot", "Head Shot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        if (c.dictionary_filled) LangMgr::Instance(r.world).init();
        GameManager& m = r.play(1);
        r.frames(1);
        EXPECT_FALSE(r.active(kReadout));
        std::vector<fps::Enemy*> enemies = r.enemies(m);
        ASSERT_GE(enemies.size(), 2u);
        fps::Enemy& enemy = *enemies.front();
        Rig::kill(enemy, c.zone);
        EXPECT_EQ(r.count_log(c.log_line), 1);
        EXPECT_TRUE(r.active(kReadout));
        EXPECT_EQ(r.text(kReadoutName), c.shown);
        EXPECT_EQ(r.text(kReadoutScore), std::to_string(enemy.points));
        if (std::string_view(c.zone) == "Head") {
            EXPECT_EQ(enemy.points, 100);
        } else {
            EXPECT_GE(enemy.points, 20);
            EXPECT_LE(enemy.points, 69);
        }
        EXPECT_EQ(m.enemyKill, enemy.points);
    }
}

TEST(HitAnalyserTest, AKillWhileThePanelIsUpOverwritesItAndTheCloseButtonHidesIt) {
    Rig r(7);
    LangMgr::Instance(r.world).init();
    GameManager& m = r.play(1);
    r.frames(1);
    std::vector<fps::Enemy*> enemies = r.enemies(m);
    ASSERT_GE(enemies.size(), 3u);
    Rig::kill(*enemies[0], "Head");
    Rig::kill(*enemies[1], "Body");
    EXPECT_EQ(r.text(kReadoutName), "射击身体");
    EXPECT_EQ(r.text(kReadoutScore), std::to_string(enemies[1]->points));
    EXPECT_TRUE(r.active(kReadout));

    auto* close = r.must("Canvas/HitAnalyser/Obj/CloseButton").get<engine::Button>();
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->click());
    EXPECT_FALSE(r.active(kReadout));
    r.wait(1.0);
    EXPECT_FALSE(r.active(kReadout)) << "nothing shows it again but a kill";

    Rig::kill(*enemies[2], "Head");
    EXPECT_TRUE(r.active(kReadout));
    EXPECT_EQ(r.text(kReadoutName), "射击头部");
    EXPECT_EQ(r.text(kReadoutScore), "100");
    r.must(kReadout).get<HitControler>()->DeactiveObj();
    EXPECT_FALSE(r.active(kReadout));
}

TEST(HitAnalyserTest, TheLastKillsReadOutStaysUpWhileTheMissionIsScored) {
    Rig r(3);
    LangMgr::Instance(r.world).init();
    GameManager& m = r.play(1);
    r.frames(1);
    std::vector<fps::Enemy*> enemies = r.enemies(m);
    ASSERT_FALSE(enemies.empty());
    for (std::size_t i = 0; i + 1 < enemies.size(); ++i) Rig::kill(*enemies[i], "Head");
    Rig::kill(*enemies.back(), "Body");
    ASSERT_TRUE(m.missionEnded());
    // The enemies are gone once the mission is scored: what they were worth is read now.
    const std::int32_t last = enemies.back()->points;
    const std::string last_points = std::to_string(last);
    const auto heads = static_cast<std::int32_t>(enemies.size() - 1);
    r.wait(1.0);
    EXPECT_TRUE(r.active(kReadout));
    r.wait(1.1);
    ASSERT_TRUE(r.active("Canvas/LevelComplete"));
    EXPECT_TRUE(r.active(kReadout));
    EXPECT_EQ(r.text(kReadoutName), "射击身体");
    EXPECT_EQ(r.text(kReadoutScore), last_points);
    EXPECT_EQ(r.text("Canvas/LevelComplete/EnemyKillBounes/Value"), std::to_string(m.enemyKill));
    EXPECT_EQ(m.enemyKill, 100 * heads + last);
}

TEST(HitAnalyserTest, WithoutAReadOutObjectEnemiesSayItOnceEachAndStillScore) {
    Rig r;
    GameManager& m = r.play(1);
    r.frames(1);
    r.must("Canvas/HitAnalyser").set_active(false);
    engine::GameObject* extra =
        r.world.instantiate({"Enemy1"}, r.must("Player").position() + engine::Vec3{0, 0, 40}, {});
    ASSERT_NE(extra, nullptr);
    r.frames(1);
    EXPECT_EQ(r.count_log("enemy \"Enemy1(Clone)\": no active object \"HitAnalyser\" with a kill read-out; its kill "
                          "shows none"),
              1);
    const std::int32_t before = m.enemyKill;
    Rig::kill(*extra->get<fps::Enemy>(), "Head");
    EXPECT_EQ(m.enemyKill, before + 100);
    EXPECT_EQ(r.count_log("HitPoint ===========Head Shot"), 0);
}

// ---- Turning objects ----

TEST(ItemRotateTest, TurnsAboutItsOwnUpAxisInGameTime) {
    struct Case {
        const char* what;
        bool rotate;
        std::int32_t speed;
        float scale;
        int frames;
        float degrees;
    };
    const Case cases[] = {
        {"one second at 50", true, 50, 1.0f, 60, 50.0f}, {"half a second backwards", true, -90, 1.0f, 30, -45.0f},
        {"half speed time", true, 50, 0.5f, 60, 25.0f},  {"paused", true, 50, 0.0f, 60, 0.0f},
        {"not turning", false, 50, 1.0f, 60, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        engine::GameObject& stand = r.world.create("Stand");
        stand.set_local_rotation(engine::Quat::euler({0, 0, 30}));  // tilted: its up is not the world's
        engine::GameObject& item = r.world.create("Item", &stand);
        const engine::Quat tilt = engine::Quat::euler({20, 0, 0});
        item.set_local_rotation(tilt);
        auto& turn = item.add<ItemRotate>();
        EXPECT_EQ(turn.rotationSpeed, 50);
        turn.rotate = c.rotate;
        turn.rotationSpeed = c.speed;
        r.world.time().scale = c.scale;
        r.frames(c.frames);
        const engine::Quat expected = tilt * engine::Quat::axis_angle({0, 1, 0}, c.degrees);
        for (const engine::Vec3 axis : {engine::Vec3{1, 0, 0}, engine::Vec3{0, 1, 0}, engine::Vec3{0, 0, 1}}) {
            const engine::Vec3 got = item.local_rotation().rotate(axis);
            const engine::Vec3 want = expected.rotate(axis);
            EXPECT_NEAR(got.x, want.x, 1e-3f);
            EXPECT_NEAR(got.y, want.y, 1e-3f);
            EXPECT_NEAR(got.z, want.z, 1e-3f);
        }
    }
}

TEST(ItemRotateTest, PickupsOfTheMissionTurnAtFiftyDegreesASecond) {
    Rig r;
    r.play(1);
    engine::GameObject* pickup =
        r.world.instantiate({"Pickup_Ammo"}, r.must("Player").position() + engine::Vec3{0, 0, 30}, {});
    ASSERT_NE(pickup, nullptr);
    r.frames(60);
    EXPECT_NEAR(pickup->rotation().to_euler().y, 50.0f, 0.05f);
}

// ---- Number text ----

TEST(GrenadTextTest, WritesTheNumberOnTheFirstFrameAfterAnEnableAndThenOnlyWhenItChanges) {
    struct Case {
        const char* what;
        bool show;
        std::int32_t number;
        const char* first_frame;
    };
    const Case cases[] = {
        {"zero differs from the start value", true, 0, "0"},
        {"a negative number", true, -3, "-3"},
        {"the start value itself is taken as handled", true, -512, "scene"},
        {"switched off", false, 7, "scene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        engine::GameObject& label = r.world.create("Label");
        auto& text = label.add<engine::Text>();
        text.text = "scene";
        auto& number = label.add<GrenadText>();
        EXPECT_TRUE(number.showMags);
        EXPECT_EQ(number.oldAmmo, -512);
        EXPECT_EQ(number.uiTextComponent.get(), &text);
        number.showMags = c.show;
        number.grenadGui = c.number;
        r.frames(1);
        EXPECT_EQ(text.text, c.first_frame);
        EXPECT_EQ(number.oldAmmo, c.number) << "the number is handled whether or not it is shown";

        text.text = "written elsewhere";
        r.frames(2);
        EXPECT_EQ(text.text, "written elsewhere") << "an unchanged number is not written again";

        number.grenadGui = 12;
        r.frames(1);
        EXPECT_EQ(text.text, c.show ? "12" : "written elsewhere");
        EXPECT_EQ(number.oldAmmo, 12);

        // An enable starts over: the number is handled again even though it did not change.
        text.text = "written elsewhere";
        number.set_enabled(false);
        number.set_enabled(true);
        EXPECT_EQ(number.oldAmmo, -512);
        r.frames(1);
        EXPECT_EQ(text.text, c.show ? "12" : "written elsewhere");
    }
}

TEST(GrenadTextTest, WithoutATextOnItsObjectItSaysSoAndStillFollowsTheNumber) {
    Rig r;
    engine::GameObject& bare = r.world.create("Bare");
    auto& number = bare.add<GrenadText>();
    number.grenadGui = 5;
    r.frames(1);
    EXPECT_EQ(number.oldAmmo, 5);
    EXPECT_EQ(r.count_log("GrenadText: no Text on Bare; the number is not shown"), 1);
}

// ---- Edge-climb trigger ----

TEST(EdgeClimbTriggerActivateTest, AnEntryArmsTheLayoutsDisabledLedgeForGood) {
    Rig r;
    r.play(1);
    r.frames(1);
    engine::GameObject& climb = r.must("AllLevels/Level 01/EdgeClimb/ClimbTrigger");
    auto& ledge = *r.must("AllLevels/Level 01/EdgeClimb/Ledge").get<engine::BoxCollider>();
    ASSERT_NE(climb.get<EdgeClimbTriggerActivate>(), nullptr);
    EXPECT_EQ(climb.get<EdgeClimbTriggerActivate>()->triggerToActivate.get(), &ledge);
    EXPECT_FALSE(ledge.enabled()) << "the scene file leaves the ledge disabled";
    EXPECT_TRUE(ledge.is_trigger);

    // The player walks onto the ledge first: a disabled volume notices nothing.
    r.must("Player").set_position(ledge.object().position());
    r.frames(1);
    EXPECT_FALSE(ledge.enabled());

    r.must("Player").set_position(climb.position());
    r.frames(1);
    EXPECT_TRUE(ledge.enabled());

    r.must("Player").set_position(r.must("AllLevels/Level 01/Player").position());
    r.frames(1);
    r.must("Player").set_position(climb.position());
    r.frames(1);
    EXPECT_TRUE(ledge.enabled()) << "a second entry leaves it armed";
}

TEST(EdgeClimbTriggerActivateTest, AnyColliderCountsAndAnEmptyReferenceIsLogged) {
    Rig r;
    engine::GameObject& ledge_object = r.world.create("Ledge");
    auto& ledge = ledge_object.add<engine::BoxCollider>();
    ledge.is_trigger = true;
    ledge.set_enabled(false);
    engine::GameObject& zone = r.world.create("Zone");
    auto& volume = zone.add<engine::BoxCollider>();
    volume.is_trigger = true;
    auto& arm = zone.add<EdgeClimbTriggerActivate>();
    arm.triggerToActivate.set(&ledge);
    engine::GameObject& rock = r.world.create("Rock");
    rock.set_position({0, 0, 40});
    auto& thrown = rock.add<engine::SphereCollider>();
    thrown.dynamic = true;
    r.frames(1);
    EXPECT_FALSE(ledge.enabled());
    r.world.queue_contact(thrown, volume);
    r.frames(1);
    EXPECT_TRUE(ledge.enabled());

    arm.triggerToActivate.set(nullptr);
    r.world.queue_contact(thrown, volume);
    r.frames(1);
    EXPECT_EQ(r.count_log("EdgeClimbTriggerActivate Zone: \"triggerToActivate\" names no box collider; nothing is "
                          "armed"),
              1);
}

// ---- The mission scene's dictionary texts ----

TEST(MissionTextsTest, EveryMarkedTextShowsItsChineseAndTheObjectiveIsTypedInChinese) {
    Rig r;
    LangMgr& words = LangMgr::Instance(r.world);
    words.init();
    r.play(1);
    // Screens that are hidden at set-up translate when they are first shown.
    for (const char* screen :
         {"Canvas/LevelComplete", "Canvas/LevelFaild", "Canvas/PauseScreen", "Canvas/WeaponScreen"}) {
        r.must(screen).set_active(true);
    }
    r.frames(1);
    std::vector<TextTranslate*> marked;
    for (engine::GameObject* root : r.world.roots()) {
        for (TextTranslate* t : root->get_all_in_children<TextTranslate>(true)) marked.push_back(t);
    }
    for (TextTranslate* t : marked) {
        SCOPED_TRACE(t->object().path());
        const engine::Text* shown = t->object().get<engine::Text>();
        ASSERT_NE(shown, nullptr);
        bool chinese = false;
        for (const auto& [english, text] : words.cn) chinese = chinese || (text == shown->text && text != english);
        EXPECT_TRUE(chinese) << "shows \"" << shown->text << "\": its scene text is no key of the dictionary";
    }
    struct Shown {
        const char* path;
        const char* text;
    };
    const Shown titles[] = {
        {"Canvas/LevelObjective/Panel/Title", "目标"},
        {"Canvas/LevelObjective/Panel/ContinueButton/Text", "点击继续"},
        {"Canvas/LevelComplete/Title", "游戏胜利"},
        {"Canvas/LevelComplete/Message", "恭喜，解锁下一关"},
        {"Canvas/LevelComplete/LevelBounes/Label", "闯关水平              :"},
        {"Canvas/LevelComplete/EnemyKillBounes/Label", "造成伤害     :"},
        {"Canvas/LevelComplete/TotelScore/Label", "总分数                  :"},
        {"Canvas/LevelFaild/Title", "游戏失败"},
        {"Canvas/PauseScreen/Title", "暂停"},
        {"Canvas/WeaponScreen/Title", "武器库"},
    };
    for (const Shown& t : titles) EXPECT_EQ(r.text(t.path), t.text) << t.path;

    r.wait(2.0);
    EXPECT_EQ(r.text("Canvas/LevelObjective/Panel/Description"), "你是工业园区中唯一的幸存者");
}

// The dictionary is deliberately left empty here, so lookups return their key and the scene's own
// English stays, as does the level description from the catalogue.
TEST(MissionTextsTest, BeforeTheDictionaryIsFilledTheScreensKeepTheirEnglish) {
    Rig r;
    r.play(1);
    r.frames(1);
    EXPECT_EQ(r.text("Canvas/LevelObjective/Panel/Title"), "Objective");
    r.wait(4.0);
    EXPECT_EQ(r.text("Canvas/LevelObjective/Panel/Description"), "Your are the only commado in industrial area.");
}

}  // namespace
}  // namespace game
