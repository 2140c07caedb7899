#pragma once
// Test-only components for the scenario fixtures (fixtures/assets): handlers that leave a trace
// in the store or the log, and reference fields for "@Type.field" paths.

#include <filesystem>
#include <memory>
#include <string>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/store.h"
#include "engine/ui.h"
#include "engine/world.h"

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
        h.on("AddCoin", [this] {
             engine::Store& s = world().store();
             s.set_int("coins", s.get_int("coins", 0) + 1);
             world().log().write("coin added");
         })
            .on("Pause", [this] { world().time().scale = 0.0f; })
            .on("ShowPanel", [this] {
                if (panel) panel->set_active(true);
            })
            .on("Greet", [this] {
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

inline void register_test_components(engine::ComponentRegistry& r) {
    engine::register_engine_components(r);
    r.add<Probe>();
    r.add<Ticker>();
}

inline std::filesystem::path fixture_assets() { return std::filesystem::path(SORTIE_TEST_DIR) / "apps/fixtures/assets"; }
inline std::filesystem::path plain_assets() {
    return std::filesystem::path(SORTIE_TEST_DIR) / "apps/fixtures/plain_assets";
}

/// A world over the fixture assets, with the test components, a memory store and a recording log.
struct FixtureWorld {
    engine::ComponentRegistry registry;
    engine::Log log{engine::Log::null_sink()};
    engine::Store store;
    std::unique_ptr<engine::World> world;

    FixtureWorld() {
        register_test_components(registry);
        log.set_recording(true);
        engine::WorldOptions o;
        o.assets = fixture_assets();
        world = std::make_unique<engine::World>(registry, store, log, o);
    }
};

}  // namespace apps_test
