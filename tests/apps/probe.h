#pragma once
// Test-only components for the scenario fixtures (fixtures/assets): handlers that leave a trace
// in the store or the log, and reference fields for "@Type.field" paths.

#include <filesystem>
#include <memory>
#include <string>

#include "engine/log.h"
#include "engine/module.h"
#include "engine/registry.h"
#include "engine/session.h"
#include "engine/store.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/modules.h"
#include "support/session_rig.h"

namespace apps_test {

class Probe final : public engine::Component {
public:
    static constexpr std::string_view kType = "Probe";
    engine::ObjectRef panel;          ///< a hidden panel, reachable only through this field
    engine::Ref<engine::Text> label;  ///< the text that Greet writes
    engine::TemplateRef spawn;
    std::string nextScene;

    void visit_fields(engine::FieldVisitor& v) override {
        v.field("panel", panel);
        v.field("label", label);
        v.field("spawn", spawn);
        v.field("nextScene", nextScene);
    }
    void visit_handlers(engine::Handlers& h) override {
        h.on("AddCoin",
             [this] {
                 engine::Store& s = world().store();
                 s.set_int("coins", s.get_int("coins", 0) + 1);
                 world().log().write("coin added");
             })
            .on("Pause", [this] { world().time().scale = 0.0f; })
            .on("ShowPanel",
                [this] {
                    if (panel) panel->set_active(true);
                })
            .on("Greet",
                [this] {
                    if (label) label->text = "Hello";
                    world().log().write("greeted");
                })
            .on("Spawn", [this] { (void)world().instantiate(spawn, {}, {}); })
            .on("NextScene", [this] { (void)world().load_scene(nextScene); });
    }
    void start() override { world().log().write("Probe started in " + world().active_scene()); }
};

/// Counts its updates in the store under `key`.
class Ticker final : public engine::Component {
public:
    static constexpr std::string_view kType = "Ticker";
    std::string key;
    void visit_fields(engine::FieldVisitor& v) override { v.field("key", key); }
    void update() override { world().store().set_int(key, world().store().get_int(key, 0) + 1); }
};

/// The game's modules and one more for the test components.
inline engine::Modules test_modules() {
    static const std::vector<engine::Module> list = [] {
        std::vector<engine::Module> m(game::modules().begin(), game::modules().end());
        m.push_back({.name = "probe",
                     .components =
                         [](engine::ComponentRegistry& r) {
                             r.add<Probe>();
                             r.add<Ticker>();
                         },
                     .script_commands = nullptr,
                     .on_world = nullptr,
                     .keys = nullptr});
        return m;
    }();
    return list;
}

inline std::filesystem::path fixture_assets() {
    return std::filesystem::path(SORTIE_TEST_DIR) / "apps/fixtures/assets";
}
inline std::filesystem::path plain_assets() {
    return std::filesystem::path(SORTIE_TEST_DIR) / "apps/fixtures/plain_assets";
}

/// A world over the fixture assets, with the test components, a memory store and a recording log.
struct FixtureWorld : sortie_test::SessionRig {
    FixtureWorld() : SessionRig(test_modules(), options()) {}
    static engine::SessionOptions options() {
        engine::SessionOptions o;
        o.assets = fixture_assets();
        o.record_log = true;
        return o;
    }
};

}  // namespace apps_test
