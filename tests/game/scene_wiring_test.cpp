// The game's own scenes, wired as a player needs them: each one loads (which checks that every
// binding names an object and a handler it has), every button does something, and every part of
// a screen that starts hidden and holds buttons can be shown by the scene's code, because some
// component's field points at it or at a hidden part above it.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fields.h"
#include "engine/session.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/modules.h"

namespace {

// Gathers the objects that the fields of a component point at, lists of records included.
class Targets final : public engine::FieldVisitor {
public:
    std::set<const engine::GameObject*> objects;

    void field(std::string_view, bool&) override {}
    void field(std::string_view, std::int32_t&) override {}
    void field(std::string_view, float&) override {}
    void field(std::string_view, std::string&) override {}
    void field(std::string_view, engine::Vec3&) override {}
    void field(std::string_view, engine::Color&) override {}
    void field(std::string_view, engine::ObjectRef& v) override {
        if (const engine::GameObject* o = v.get()) objects.insert(o);
    }
    void field(std::string_view, engine::ComponentRefBase& v) override {
        if (const engine::GameObject* o = v.object()) objects.insert(o);
    }
    void field(std::string_view, engine::TemplateRef&) override {}
    void field(std::string_view, engine::Bindings&) override {}
    void list(std::string_view, engine::ListAccess& l) override {
        for (std::size_t i = 0; i < l.size(); ++i) l.element(i, *this);
    }
};

void walk(engine::GameObject& o, std::vector<engine::GameObject*>& out) {
    out.push_back(&o);
    for (engine::GameObject* c : o.children()) walk(*c, out);
}

bool holds_a_button(const engine::GameObject& o) {
    if (o.get<engine::Button>() != nullptr) return true;
    for (const engine::GameObject* c : o.children()) {
        if (holds_a_button(*c)) return true;
    }
    return false;
}

class SceneWiring : public ::testing::TestWithParam<const char*> {};

TEST_P(SceneWiring, EveryButtonDoesSomethingAndEveryHiddenPartWithButtonsCanBeShown) {
    engine::SessionOptions options;
    options.record_log = true;
    engine::Session session(game::modules(), options);
    engine::World& world = session.world();
    ASSERT_EQ(world.load_scene_now(GetParam()), "");

    std::vector<engine::GameObject*> objects;
    for (engine::GameObject* root : world.roots()) walk(*root, objects);
    Targets targets;
    for (engine::GameObject* o : objects) {
        for (const auto& c : o->components()) c->visit_fields(targets);
    }

    for (engine::GameObject* o : objects) {
        SCOPED_TRACE(o->path());
        if (const engine::Button* b = o->get<engine::Button>()) {
            EXPECT_FALSE(b->onClick.empty()) << "a button bound to nothing";
        }
        // A hidden part holding buttons is shown by code that refers to it, or lies inside a
        // hidden part that is; the level buttons' marks hold no buttons and need no one.
        if (o->active_self() || !holds_a_button(*o)) continue;
        bool reachable = false;
        for (const engine::GameObject* at = o; at != nullptr && !reachable; at = at->parent()) {
            reachable = targets.objects.count(at) != 0 && (at == o || !at->active_self());
        }
        EXPECT_TRUE(reachable) << "starts hidden, holds buttons, and no field of the scene refers to it";
    }
}

INSTANTIATE_TEST_SUITE_P(GameScenes, SceneWiring, ::testing::Values("Startup", "MainMenu", "Game"));

}  // namespace
