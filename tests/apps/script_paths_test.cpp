#include <gtest/gtest.h>

#include <string>

#include "engine/script.h"
#include "probe.h"

namespace {

using apps_test::FixtureWorld;

class ScriptPath : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(fx.world.load_scene_now("Startup"), ""); }

    // The object's path from its root, or the error.
    std::string resolve(const std::string& path) {
        std::string error;
        engine::GameObject* o = engine::resolve_path(fx.world, path, error);
        return o ? o->path() : "error: " + error;
    }
    engine::GameObject& object(const std::string& path) {
        std::string error;
        engine::GameObject* o = engine::resolve_path(fx.world, path, error);
        EXPECT_NE(o, nullptr) << error;
        return *o;
    }

    FixtureWorld fx;
};

struct PathCase {
    const char* path;
    const char* expected;  // the object's path, or the start of "error: ..."
};

TEST_F(ScriptPath, ResolvesNamesChildrenAndReferenceFields) {
    const PathCase cases[] = {
        {"Canvas", "Canvas"},
        {"Title", "Canvas/Title"},  // the first name is looked for anywhere among active objects
        {"Canvas/Title", "Canvas/Title"},
        {"Canvas/Panel/Message", "Canvas/Panel/Message"},  // children are found hidden or not
        {"Canvas/Panel/List/Item", "Canvas/Panel/List/Item"},
        {"@Controller.panel", "Canvas/Panel"},
        {"@Controller.panel/Message", "Canvas/Panel/Message"},
        {"@Probe.panel/Message", "Canvas/Panel/Message"},         // by component type
        {"@Probe.label", "Canvas/Title"},                         // a component reference
        {"@Probe.panel.content/Item", "Canvas/Panel/List/Item"},  // fields chain
        {"@Canvas", "Canvas"},
        {"@Ticker/Mark", "Ticker/Mark"},                       // an object's name wins over a component type's
        {"Panel", "error: no active object named \"Panel\""},  // hidden: not found by name
        {"Nobody", "error: no active object named \"Nobody\""},
        {"Canvas/Nobody", "error: Canvas has no child \"Nobody\""},
        {"Canvas/Panel/Nobody", "error: Canvas/Panel has no child \"Nobody\""},
        {"Canvas/", "error: the path ends with '/'"},
        {"", "error: an empty path"},
        {"@", "error: \"@\" needs"},
        {"@Nobody.panel", "error: no active object named \"Nobody\" nor carrying"},
        {"@Probe.missing", "error: @Probe (object \"Controller\"): no component there has a field \"missing\""},
        {"@Probe.nextScene", "error: @Probe (object \"Controller\"): Probe.nextScene: not a reference"},
        {"@Probe.panel.nothing", "error: @Probe.panel (object \"Panel\"): no component there has a field"},
        {"@Probe..panel", "error: @Probe: an empty field name"},
        {"@Probe.panel/Nobody", "error: @Probe.panel has no child \"Nobody\""},
    };
    for (const PathCase& c : cases) {
        const std::string got = resolve(c.path);
        // Only as many characters as the row expects are compared, so a long message may be cut
        // short in the table: `error: "@" needs` accepts whatever follows. A result shorter than
        // the expected text still fails.
        EXPECT_EQ(got.substr(0, std::string(c.expected).size()), c.expected) << "path " << c.path << " gave " << got;
    }
}

TEST_F(ScriptPath, AnEmptyReferenceFieldIsReported) {
    ASSERT_EQ(fx.world.load_scene_now("Mission"), "");
    EXPECT_EQ(resolve("@Probe.panel"), "error: @Probe (object \"Arena\"): Probe.panel: empty reference");
}

TEST_F(ScriptPath, AHiddenNamedObjectGivesWayToTheComponentType) {
    object("Ticker").set_active(false);
    // With the object hidden, the name no longer matches and Ticker is read as a component type,
    // whose carrier is Controller.
    EXPECT_EQ(resolve("@Ticker"), "Controller");
    // The path now starts at Controller, so Mark is no longer found below it.
    EXPECT_EQ(resolve("@Ticker/Mark").substr(0, 6), "error:");
}

TEST_F(ScriptPath, AHiddenCarrierIsNotFoundByType) {
    object("Controller").set_active(false);
    EXPECT_EQ(resolve("@Probe.panel").substr(0, 6), "error:");
    EXPECT_EQ(engine::find_object(fx.world, "Probe"), nullptr);
}

TEST_F(ScriptPath, FieldsAreFollowedAsTheyStandNow) {
    // A reference whose object died leads nowhere rather than to a stale object.
    fx.world.destroy(object("Canvas/Title"));
    fx.frames(1);
    EXPECT_EQ(resolve("@Probe.label"), "error: @Probe (object \"Controller\"): Probe.label: empty reference");
}

}  // namespace
