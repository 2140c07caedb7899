// The scenario-script commands that play the shooter's part: the player's input as the window
// sets it (move, turn, look, fire, zoom), kill enemies by a hit on a named zone, hurt the player,
// and let the player's collider touch an object or enter a trigger. They
// act through the framework's own damage and the world's contact queue, so the game's death
// hooks and contact handlers run exactly as in play.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "engine/charconv.h"
#include "engine/physics.h"
#include "engine/script.h"
#include "engine/world.h"
#include "platform/fps/fps.h"

namespace fps {

namespace {

using namespace engine::script_api;

// The zone name a kill word asks for; "" when the word is neither.
std::string_view zone_name(const engine::Word& word) {
    if (word.text == "head") return "Head";
    if (word.text == "body") return "Body";
    return {};
}

// Living enemies in scene order (kept objects first, then the scene, depth first), as handles:
// a death hook may destroy or spawn objects while the list is being worked through.
std::vector<engine::Handle> living_enemies(engine::World& world) {
    std::vector<engine::Handle> out;
    for (fps::Enemy* e : world.view<fps::Enemy>()) {
        if (!e->isDead && !e->object().pending_destroy()) out.push_back(e->object().handle());
    }
    return out;
}

// The enemy's hit zone object called `zone` (a child carrying a HitZone), or null.
engine::GameObject* zone_of(const fps::Enemy& enemy, std::string_view zone) {
    for (fps::HitZone* z : enemy.object().get_all_in_children<fps::HitZone>(true)) {
        if (z->object().name() == zone) return &z->object();
    }
    return nullptr;
}

// Kills the enemy on `object` with one hit on `zone`; "" on success, else why not.
std::string kill(engine::World& world, engine::Handle object, std::string_view zone) {
    engine::GameObject* o = world.resolve(object);
    fps::Enemy* enemy = o != nullptr ? o->get<fps::Enemy>() : nullptr;
    if (enemy == nullptr || enemy->isDead) return {};  // an earlier death took it along
    engine::GameObject* hit = zone_of(*enemy, zone);
    if (hit == nullptr) return "the enemy " + o->path() + " has no \"" + std::string(zone) + "\" zone";
    // Exactly what is left, so that the hit kills whatever the enemy's health.
    enemy->apply_damage(std::max(enemy->health, 1.0f), hit);
    if (!enemy->isDead) return "the enemy " + o->path() + " survived the hit";
    return {};
}

// The player controller of the mission: the first active, enabled one.
fps::PlayerController* the_player(engine::World& world) { return world.find_component<fps::PlayerController>(); }

// The collider of `object` that suits: a trigger when `trigger`, else a solid one; the other
// kind when the object has only that, and null when it has none.
engine::Collider* collider_of(engine::GameObject& object, bool trigger) {
    engine::Collider* other_kind = nullptr;
    for (const auto& c : object.components()) {
        auto* col = dynamic_cast<engine::Collider*>(c.get());
        if (col == nullptr || !col->is_active_and_enabled()) continue;
        if (col->is_trigger == trigger) return col;
        if (other_kind == nullptr) other_kind = col;
    }
    return other_kind;
}

struct Contact {
    engine::Collider* player = nullptr;
    engine::Collider* target = nullptr;
    std::string error;
};

Contact contact_with(ScriptRun& run, const engine::Word& name, bool trigger) {
    Contact c;
    engine::World& world = run.world();
    fps::PlayerController* player = the_player(world);
    if (player == nullptr) {
        c.error = "no active player controller";
        return c;
    }
    c.player = collider_of(player->object(), false);
    if (c.player == nullptr) {
        c.error = "the player " + player->object().path() + " has no active collider";
        return c;
    }
    engine::GameObject* target = world.find(name.text);
    if (target == nullptr) {
        c.error = "no active object named " + quote(name.text);
        return c;
    }
    c.target = collider_of(*target, trigger);
    if (c.target == nullptr) {
        c.error = "the object " + target->path() + " has no active collider";
    } else if (trigger && !c.target->is_trigger) {
        c.error = "the object " + target->path() + " has no trigger";
    }
    return c;
}

// A number of the input commands: finite, and within [lo, hi].
bool read_number(const engine::Word& word, float lo, float hi, float& out) {
    const std::string& text = word.text;
    const auto [end, ec] = engine::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out) && out >= lo && out <= hi;
}

// on|off of the held inputs.
bool read_switch(const engine::Word& word, bool& out) {
    if (word.text == "on" || word.text == "off") {
        out = word.text == "on";
        return true;
    }
    return false;
}

// The player's input as a window sets it, held until the next input command changes it; a
// recording of play is made of these between its frames.
CommandResult input_command(ScriptRun& run, std::string_view what, Args a) {
    fps::PlayerController* player = the_player(run.world());
    if (player == nullptr) return CommandResult::fail("no active player controller");
    fps::PlayerController::Input& in = player->input;
    if (what == "move") {
        float forward = 0, strafe = 0;
        if (!read_number(a[0], -1, 1, forward) || !read_number(a[1], -1, 1, strafe)) {
            return CommandResult::fail("expected forward and strafe from -1 to 1, not " + quote(a[0].text) + " " +
                                       quote(a[1].text));
        }
        in.forward = forward;
        in.strafe = strafe;
    } else if (what == "turn") {
        float turn = 0;
        if (!read_number(a[0], -1, 1, turn))
            return CommandResult::fail("expected a turn from -1 to 1, not " + quote(a[0].text));
        in.turn = turn;
    } else if (what == "look") {
        float yaw = 0, pitch = 0;
        if (!read_number(a[0], -360, 360, yaw) || !read_number(a[1], -360, 360, pitch)) {
            return CommandResult::fail("expected degrees of yaw and pitch from -360 to 360, not " + quote(a[0].text) +
                                       " " + quote(a[1].text));
        }
        player->look(yaw, pitch);
    } else {
        bool on = false;
        if (!read_switch(a[0], on)) return CommandResult::fail("expected on or off, not " + quote(a[0].text));
        (what == "fire" ? in.fire : in.zoom) = on;
    }
    return CommandResult::pass();
}

CommandResult kill_command(ScriptRun& run, Args a, bool all) {
    const std::string_view zone = zone_name(a[0]);
    if (zone.empty()) return CommandResult::fail("expected head or body, not " + quote(a[0].text));
    engine::World& world = run.world();
    const std::vector<engine::Handle> enemies = living_enemies(world);
    if (enemies.empty()) return CommandResult::fail("no living enemy");
    for (engine::Handle h : enemies) {
        if (std::string error = kill(world, h, zone); !error.empty()) return CommandResult::fail(error);
        if (!all) break;
    }
    return CommandResult::pass();
}

}  // namespace

void add_script_commands(engine::ScriptCommands& c) {
    c.add({"kill-enemy", "head|body", Kind::action,
           [](ScriptRun& run, Args a, const ScriptLine&) { return kill_command(run, a, false); }});
    c.add({"kill-all", "head|body", Kind::action,
           [](ScriptRun& run, Args a, const ScriptLine&) { return kill_command(run, a, true); }});
    c.add({"input move", "FORWARD STRAFE", Kind::action,
           [](ScriptRun& run, Args a, const ScriptLine&) { return input_command(run, "move", a); }});
    c.add({"input turn", "TURN", Kind::action,
           [](ScriptRun& run, Args a, const ScriptLine&) { return input_command(run, "turn", a); }});
    c.add({"input look", "YAW PITCH", Kind::action,
           [](ScriptRun& run, Args a, const ScriptLine&) { return input_command(run, "look", a); }});
    c.add({"input fire", "on|off", Kind::action,
           [](ScriptRun& run, Args a, const ScriptLine&) { return input_command(run, "fire", a); }});
    c.add({"input zoom", "on|off", Kind::action,
           [](ScriptRun& run, Args a, const ScriptLine&) { return input_command(run, "zoom", a); }});
    c.add({"damage-player", "N", Kind::action, [](ScriptRun& run, Args a, const ScriptLine&) {
               const std::string& text = a[0].text;
               float amount = 0;
               const auto [end, ec] = engine::from_chars(text.data(), text.data() + text.size(), amount);
               if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(amount) || !(amount > 0)) {
                   return CommandResult::fail("expected a number of hit points above 0, not " + quote(text));
               }
               fps::PlayerController* player = the_player(run.world());
               if (player == nullptr) return CommandResult::fail("no active player controller");
               player->apply_damage(amount);
               return CommandResult::pass();
           }});
    c.add({"touch", "NAME", Kind::action, [](ScriptRun& run, Args a, const ScriptLine&) {
               const Contact contact = contact_with(run, a[0], false);
               if (!contact.error.empty()) return CommandResult::fail(contact.error);
               run.world().queue_contact(*contact.player, *contact.target);
               return CommandResult::pass();
           }});
    c.add({"enter", "NAME", Kind::action, [](ScriptRun& run, Args a, const ScriptLine&) {
               const Contact contact = contact_with(run, a[0], true);
               if (!contact.error.empty()) return CommandResult::fail(contact.error);
               run.world().queue_contact(*contact.player, *contact.target);
               return CommandResult::pass();
           }});
}

}  // namespace fps
