// Scene files: what a well-formed file builds, and the one message a malformed file gives.

#include "engine/internal/scene_loader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/fixtures/world_rig.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::Quat;
using engine::Vec3;
using engine_test::Probe;
using engine_test::Rig;
using Lines = std::vector<std::string>;

// Loads one file that sets each field of Probe, then reads the built objects back. Some references
// point forward: Root's Probe names Label and Other, which the file lists after it, so links can
// only be resolved once the objects exist. Exact float comparison works because values such as
// 2.5, 0.25 and 3.5 have exact binary forms.
TEST(SceneFile, WellFormedFileSetsEveryKindOfField) {
    Rig r;
    // The template must be on disk before the load: a "spawn" that names a template which cannot
    // be read fails the whole scene, as the MissingTemplate case shows.
    r.templ("Crate", R"({"objects": [{"name": "Crate"}]})");
    r.scene("Full", R"({"objects": [
        {"name": "Root", "tag": "Player", "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
         "components": [{"type": "Probe", "flag": true, "count": -2147483648, "speed": 2.5, "title": "héllo",
                         "offset": [1, -2, 3.5], "tint": [0.5, 0.25, 1], "target": "Root/Panel/Label",
                         "label": "Root/Panel/Label", "spawn": "Crate", "onUse": ["Root/Panel.Go", "Other.Stop"],
                         "values": [2147483647, 0, -1], "levels": [{"number": 1, "title": "one"}, {"number": 2}]}],
         "children": [{"name": "Panel", "active": false, "components": [{"type": "Recorder"}],
                       "children": [{"name": "Label", "components": [{"type": "Text", "text": "hi"}]}]}]},
        {"name": "Other", "components": [{"type": "Recorder"},
                                         {"type": "Probe", "target": null, "label": "", "spawn": null}]}]})");

    // An empty string means success and any other text is the error message. ASSERT ends the test
    // here because the lookups below need the built objects.
    ASSERT_EQ(r.world.load_scene_now("Full"), "");

    GameObject& root = r.at("Root");
    EXPECT_EQ(root.tag(), "Player");
    EXPECT_EQ(root.local_position(), (Vec3{1, 2, 3}));
    EXPECT_EQ(root.local_rotation(), Quat::euler({0, 90, 0}));
    EXPECT_EQ(root.local_scale(), (Vec3{2, 2, 2}));
    GameObject* panel = root.child("Panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->active_self());
    // find_path starts below the object it is called on, so "Root" is left out, while paths inside
    // a file begin with the root's name. The inactive Panel on the way does not hide Label.
    GameObject* label = root.find_path("Panel/Label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->get<engine::Text>()->text, "hi");

    const Probe& p = *root.get<Probe>();
    EXPECT_EQ(p.type_name(), "Probe");
    EXPECT_TRUE(p.flag);
    // The lowest 32-bit value is still in range; one less, -2147483649, is refused in the
    // IntBelowThirtyTwoBits case.
    EXPECT_EQ(p.count, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(p.speed, 2.5f);
    EXPECT_EQ(p.title, "héllo");
    EXPECT_EQ(p.offset, (Vec3{1, -2, 3.5f}));
    // The file gives only three numbers for the tint, so alpha is filled in as 1.
    EXPECT_EQ(p.tint, (Color{0.5f, 0.25f, 1, 1}));
    EXPECT_EQ(p.target.get(), label);
    // A component reference is written as an object's path and resolves to the component on that
    // object. The same string therefore gives a GameObject in target and a Text in label.
    EXPECT_EQ(p.label.get(), label->get<engine::Text>());
    EXPECT_EQ(p.spawn.name, "Crate");
    ASSERT_EQ(p.onUse.size(), 2u);
    // The binding text is split into an object path, "Root/Panel", and a handler, "Go". The object
    // is found even though it is inactive, and the unsplit text stays available beside the two
    // parts.
    EXPECT_EQ(p.onUse[0].target.get(), panel);
    EXPECT_EQ(p.onUse[0].handler, "Go");
    EXPECT_EQ(p.onUse[0].text, "Root/Panel.Go");
    EXPECT_EQ(p.onUse[1].target.get(), &r.at("Other"));
    EXPECT_EQ(p.values, (std::vector<std::int32_t>{2147483647, 0, -1}));
    ASSERT_EQ(p.levels.size(), 2u);
    EXPECT_EQ(p.levels[0].number, 1);
    EXPECT_EQ(p.levels[0].title, "one");
    EXPECT_EQ(p.levels[1].number, 2);
    // The second record has no "title" key; a key left out is no error and the field stays empty.
    EXPECT_EQ(p.levels[1].title, "");

    // Null and the empty string both mean "no reference". Neither may be reported as a path that
    // does not resolve.
    const Probe& empty = *r.at("Other").get<Probe>();
    EXPECT_EQ(empty.target.get(), nullptr);
    EXPECT_EQ(empty.label.get(), nullptr);
    EXPECT_TRUE(empty.spawn.empty());
}

TEST(SceneFile, FieldLookupsForTheScriptRunner) {
    Rig r;
    r.scene("Look", R"({"objects": [{"name": "Root", "components": [{"type": "Probe", "label": "Root/Label"}],
                                     "children": [{"name": "Label", "components": [{"type": "Text"}]}]}]})");
    ASSERT_EQ(r.world.load_scene_now("Look"), "");
    Probe& p = *r.at("Root").get<Probe>();
    // The full list is compared, so the order of the names is fixed as well. "enabled" is not
    // among them, although a file may set it on a component.
    EXPECT_EQ(engine::field_names(p), (Lines{"flag", "count", "speed", "title", "offset", "tint", "target", "label",
                                             "spawn", "onUse", "values", "levels"}));
    std::string error;
    // The label field refers to a Text, yet the lookup answers with the GameObject that carries
    // it.
    EXPECT_EQ(engine::field_target(p, "label", error), r.at("Root").child("Label"));
    EXPECT_EQ(error, "");
    struct Miss {
        const char* field;
        const char* message;
    };
    // Three ways to get null, told apart only by the message: a reference field that is unset, a
    // field of another kind, and a name the component does not have.
    for (const Miss& m : {Miss{"target", "Probe.target: empty reference"},
                          Miss{"count", "Probe.count: not a reference"}, Miss{"nope", "Probe.nope: no such field"}}) {
        // Cleared on each pass so that a message left from the previous case cannot satisfy this
        // one.
        error.clear();
        EXPECT_EQ(engine::field_target(p, m.field, error), nullptr) << m.field;
        EXPECT_EQ(error, m.message);
    }
}

// A disabled component still gets its awake call, but enable, start and update are held back until
// it is enabled. An inactive object differs: its components do not even wake until it is
// activated.
TEST(SceneFile, ComponentMarkedDisabledWakesButWaitsForAnEnable) {
    Rig r;
    r.templ("Armed", R"({"objects": [{"name": "Armed", "components": [{"type": "Recorder", "enabled": false}]}]})");
    r.scene("Waiting", R"({"objects": [{"name": "Off", "components": [{"type": "Recorder", "enabled": false}]},
                                        {"name": "On", "components": [{"type": "Recorder", "enabled": true}]}]})");
    ASSERT_EQ(r.world.load_scene_now("Waiting"), "");
    r.frames(1);
    // Off has the awake line alone, while On goes through all four steps within its first frame.
    EXPECT_EQ(r.journal.take(), (Lines{"awake Off", "awake On", "enable On", "start On", "update On"}));
    EXPECT_FALSE(r.at("Off").get<engine_test::Recorder>()->enabled());

    r.at("Off").get<engine_test::Recorder>()->set_enabled(true);
    r.frames(1);
    // Enabling writes the enable line, and the next frame brings the start that was held back,
    // ahead of the update. On has started already and only updates; Off comes first because the
    // file lists it first.
    EXPECT_EQ(r.journal.take(), (Lines{"enable Off", "start Off", "update Off", "update On"}));

    // A template copy is built from the same file format.
    GameObject* copy = r.world.instantiate({"Armed"}, {}, {});
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->get<engine_test::Recorder>()->enabled());
    // No frame runs after the copy is made, so the awake line comes from instantiate itself. There
    // is no enable line because "enabled": false holds for copies too.
    EXPECT_EQ(r.journal.take(), (Lines{"awake Armed(Clone)"}));
}

// `count` objects named "A", each the only child of the one before; `innermost`, when given, is
// the last one's only child.
std::string nested_children(int count, const std::string& innermost = "") {
    // The text opens with 2 bracket levels and each object adds 2 more, so 257 objects reach 516
    // levels: beyond the 256 allowed for objects, but well under the 1024 allowed for JSON. With
    // 20000 objects the JSON limit is met first. The opening takes 13 characters and each object
    // 27, so 511 objects end at column 13 + 511 * 27 = 13810 with 1024 levels open, and the
    // bracket at column 13811 is one too many.
    std::string text = R"({"objects": [)";
    for (int i = 0; i < count; ++i) text += R"({"name": "A", "children": [)";
    text += innermost;
    // Closes each object's list and then the object itself; the outermost list and object are
    // closed by the return.
    for (int i = 0; i < count; ++i) text += "]}";
    return text + "]}";
}

// Puts the separator between the parts only, never at the ends: "A", "/" and 3 give "A/A/A". Tests
// use it to spell out the path of a deeply nested object.
std::string repeated(const std::string& part, const std::string& between, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i == 0 ? "" : between) + part;
    return text;
}

// 255 nested objects plus Bottom make exactly 256 levels, the deepest tree that is accepted.
// Building, waking, path lookup and destruction must all cope with that depth.
TEST(SceneFile, ObjectsNestedToTheLimitLoadWakeAndGo) {
    Rig r;
    r.scene("Deep", nested_children(255, R"({"name": "Bottom", "components": [{"type": "Recorder"}]})"));
    ASSERT_EQ(r.world.load_scene_now("Deep"), "");
    // The search begins at the outermost A, which is not part of the path, so 254 further names
    // lead to the last A and then to Bottom. The full path checked next has all 255.
    GameObject* bottom = r.at("A").find_path(repeated("A", "/", 254) + "/Bottom");
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(bottom->path(), repeated("A", "/", 255) + "/Bottom");
    r.frames(1);
    EXPECT_EQ(r.journal.take(), (Lines{"awake Bottom", "enable Bottom", "start Bottom", "update Bottom"}));
    r.world.destroy(r.at("A"));
    r.frames(1);
    // There is no "update Bottom" here: once its root has been passed to destroy, the object gets
    // no further update, only its disable and destroy.
    EXPECT_EQ(r.journal.take(), (Lines{"disable Bottom", "destroy Bottom"}));
}

// The path of every object of the world, parents before children.
Lines paths_of(const engine::World& world) {
    Lines paths;
    const std::function<void(const GameObject&)> walk = [&](const GameObject& o) {
        paths.push_back(o.path());
        for (const GameObject* c : o.children()) walk(*c);
    };
    for (const GameObject* root : world.roots()) walk(*root);
    return paths;
}

struct WellFormed {
    const char* name;
    const char* file;
    Lines paths;
};

// Files whose keys come in any order, or more than once, build what they say as a whole.
TEST(SceneFile, ObjectsAreBuiltAsTheWholeFileSays) {
    const WellFormed cases[] = {
        {"NameAfterChildren", R"({"objects": [{"children": [{"children": [], "name": "C"}], "name": "P"}]})",
         {"P", "P/C"}},
        {"OtherTopLevelKeys", R"({"version": 2, "objects": [{"name": "A"}], "notes": {"objects": 5}})", {"A"}},
        {"OfTwoObjectListsTheLast", R"({"objects": [{"name": "A", "bogus": 1}], "objects": [{"name": "B"}]})", {"B"}},
        {"NameGivenTwice", R"({"objects": [{"name": "A", "name": "B"}]})", {"B"}},
        {"EmptyList", R"({"objects": []})", {}},
    };
    for (const WellFormed& c : cases) {
        Rig r;
        r.scene("Scene", c.file);
        EXPECT_EQ(r.world.load_scene_now("Scene"), "") << c.name;
        EXPECT_EQ(paths_of(r.world), c.paths) << c.name;
    }
}

// The first object's component reads its fields after the last object is built, from its own
// part of the file, which the objects between must not have disturbed.
TEST(SceneFile, FieldsAreReadAfterTheLastObject) {
    Rig r;
    std::string file = R"({"objects": [{"name": "Root", "components": [{"type": "Probe", "count": 7, "target": "Last"}]})";
    for (int i = 0; i < 100; ++i) file += R"(, {"name": "Bare", "tag": "filler"})";
    file += R"(, {"name": "Last", "components": [{"type": "Probe", "title": "last", "target": "Root"}]}]})";
    r.scene("Many", file);
    ASSERT_EQ(r.world.load_scene_now("Many"), "");
    const Probe& first = *r.at("Root").get<Probe>();
    const Probe& last = *r.at("Last").get<Probe>();
    EXPECT_EQ(first.count, 7);
    EXPECT_EQ(first.target.get(), &r.at("Last"));
    EXPECT_EQ(last.title, "last");
    EXPECT_EQ(last.target.get(), &r.at("Root"));
    EXPECT_EQ(r.world.roots().size(), 102u);
}

// The same object limit holds for templates, but instantiate reports through the log and returns
// null where load_scene_now returns its message. The path in the message has 257 names, so it
// points at the first object beyond the limit.
TEST(SceneFile, TemplateNestedTooDeepIsRefusedWhenCopied) {
    Rig r;
    r.templ("Deep", nested_children(257));
    // One object that exists beforehand makes the root count meaningful: a count of 2 at the end
    // would mean that part of the refused template was left in the world.
    r.world.create("Bystander");
    EXPECT_EQ(r.world.instantiate({"Deep"}, {}, {}), nullptr);
    EXPECT_EQ(r.log.lines(),
              (Lines{"templates/Deep.json: " + repeated("A", "/", 257) + ": objects nested deeper than 256 levels"}));
    EXPECT_EQ(r.world.roots().size(), 1u);
}

// Files that are not regular files, or too large, are refused before a byte is parsed: a FIFO
// would block the load for a writer, a device would be read until memory ran out.
struct Unreadable {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::function<void(const std::filesystem::path&)> make;  ///< makes scenes/Bad.json
    const char* why;
};

class UnreadableSceneFile : public ::testing::TestWithParam<Unreadable> {};

// Each kind of bad file is put in place while a good scene is running. The load has to return the
// full path and the reason, and leave the running scene as it was.
TEST_P(UnreadableSceneFile, IsRefusedWithTheReasonAndTheSceneStays) {
    Rig r;
    r.scene("Good", R"({"objects": [{"name": "Stay"}]})");
    ASSERT_EQ(r.world.load_scene_now("Good"), "");
    const std::filesystem::path bad = r.assets.root() / "scenes" / "Bad.json";
    // Runs after Good has been written and loaded, so the scenes folder already exists;
    // create_directory would fail without its parent.
    GetParam().make(bad);
    EXPECT_EQ(r.world.load_scene_now("Bad"), bad.string() + ": " + GetParam().why);
    EXPECT_EQ(r.world.active_scene(), "Good");
    EXPECT_NE(r.world.find("Stay"), nullptr);
}

// The makers return void, which lets the FIFO case use ASSERT_EQ inside its lambda. The device
// case goes through a symbolic link, so the check has to judge what the link leads to and not the
// link itself.
const Unreadable kUnreadable[] = {
    {"Directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
     "is a directory, not a regular file"},
    {"Fifo", [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
     "is a FIFO, not a regular file"},
    {"EndlessDevice", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
     "is a device, not a regular file"},
    {"LargerThanTheLimit",
     [](const std::filesystem::path& p) {
         // The temporary stream is closed at the end of this statement, before the file is
         // resized. Resizing then extends it to one byte over the limit, the smallest size that
         // must be refused, without writing megabytes of content.
         std::ofstream(p).put(' ');
         std::filesystem::resize_file(p, engine::kMaxJsonFileBytes + 1);
     },
     "is larger than 16 MiB"},
};

// The generator takes the test name from the row, so a failure names its case instead of an index.
INSTANTIATE_TEST_SUITE_P(SceneFile, UnreadableSceneFile, ::testing::ValuesIn(kUnreadable),
                         [](const auto& info) { return std::string(info.param.name); });

struct Malformed {
    const char* name;
    // A std::string rather than a literal, because some rows build their text with nested_children
    // or repeated brackets.
    std::string file;
    // The first "@" anywhere in the text is replaced, not just one at the front: MissingTemplate
    // has it in the middle of the message.
    std::string expected;  ///< "@" at the front stands for the assets folder
};

// Shared by both ways of loading. SetUp leaves a good scene running, the bad file on disk and an
// empty journal, so whatever a test finds in the journal afterwards was caused by the failed load
// or by later frames.
class MalformedSceneFile : public ::testing::TestWithParam<Malformed> {
protected:
    // A good scene running, then the bad file written as scenes/Bad.json.
    void SetUp() override {
        r.scene("Good", R"({"objects": [{"name": "Stay", "components": [{"type": "Recorder"}]}]})");
        ASSERT_EQ(r.world.load_scene_now("Good"), "");
        r.frames(1);
        // Drops the awake, enable, start and first update of Stay, which would otherwise be
        // counted against the bad load.
        r.journal.take();
        // Remembered by address, so a Stay that was destroyed and rebuilt under the same name
        // would not pass as the old one.
        stay = &r.at("Stay");
        r.scene("Bad", GetParam().file);
        expected = GetParam().expected;
        if (const auto at = expected.find('@'); at != std::string::npos)
            expected.replace(at, 1, r.assets.root().string());
    }
    // Expects an empty journal on entry and runs a frame itself. The single "update Stay" then
    // proves that the old object still runs and that no other Recorder joined it.
    void expect_scene_unchanged() {
        EXPECT_EQ(r.world.active_scene(), "Good");
        EXPECT_EQ(engine_test::roots_of(r.world), (std::vector<GameObject*>{stay}));
        EXPECT_EQ(r.world.find("Stay"), stay);
        r.frames(1);
        EXPECT_EQ(r.journal.lines, (Lines{"update Stay"}))
            << "nothing of the bad file woke, nothing of the good one went";
    }

    Rig r;
    GameObject* stay = nullptr;
    std::string expected;
};

// The message comes back from the call itself, with no frame in between.
TEST_P(MalformedSceneFile, LoadNowReturnsTheMessageAndKeepsTheScene) {
    EXPECT_EQ(r.world.load_scene_now("Bad"), expected);
    expect_scene_unchanged();
}

// The request is accepted because the name "Bad" is plain; the file's content is judged only when
// the next frame carries out the load, so the message goes to the log.
TEST_P(MalformedSceneFile, PlainLoadLogsTheMessageAndKeepsTheScene) {
    ASSERT_TRUE(r.world.load_scene("Bad"));
    r.frames(1);
    EXPECT_EQ(r.log.lines(), (Lines{expected}));
    // The frame that tried the load has also updated Stay. Without this take,
    // expect_scene_unchanged would find two update lines.
    r.journal.take();
    expect_scene_unchanged();
}

// One Probe on Root with the given fields, as a whole file.
#define PROBE(fields) R"({"objects": [{"name": "Root", "components": [{"type": "Probe", )" fields R"(}]}]})"

const Malformed kMalformed[] = {
    {"BadJson", R"({"objects": [{"name": "Root",}]})",
     "@/scenes/Bad.json: line 1, column 30: not valid JSON: syntax error while parsing object key - unexpected '}'; "
     "expected string literal"},
    // The column counts characters: the é before the fault is one.
    {"BadJsonOnALaterLine", "{\"objects\": [\n  {\"name\": \"h\u00e9llo\", \"tag\": tru}\n]}",
     "@/scenes/Bad.json: line 2, column 31: not valid JSON: syntax error while parsing value - invalid literal"},
    {"TruncatedJson", R"({"objects": [{"name": "Root")",
     "@/scenes/Bad.json: line 1, column 29: not valid JSON: syntax error while parsing object - unexpected end of "
     "input; expected '}'"},
    // What the parser last read can be a whole line of the file, with its control bytes: not echoed.
    {"ControlCharacterInAString", "{\"objects\": [{\"name\": \"Ro\x1b]0;title\x07ot\"}]}",
     "@/scenes/Bad.json: line 1, column 26: not valid JSON: syntax error while parsing value - invalid string: "
     "control character U+001B (ESC) must be escaped to \\u001B"},
    // A number no double holds, and a NUL byte (which the parser would take for the end of the
    // text): each refused where it stands.
    {"NumberOutOfRange", "{\"objects\": [\n  {\"name\": \"R\", \"x\": 1e400}]}",
     "@/scenes/Bad.json: line 2, column 22: not valid JSON: the number 1e400 is out of range"},
    {"NegativeNumberOutOfRange", "{\"objects\": [{\"name\": \"R\", \"x\": [1, -2.5e999]}]}",
     "@/scenes/Bad.json: line 1, column 37: not valid JSON: the number -2.5e999 is out of range"},
    {"NulByte", std::string("{\"objects\": [\n{\"name\": \"R\0\"}]}", 29),
     "@/scenes/Bad.json: line 2, column 12: not valid JSON: a NUL byte, which JSON text cannot hold"},
    {"JsonNestedTooDeep", std::string(1025, '[') + std::string(1025, ']'),
     "@/scenes/Bad.json: line 1, column 1025: nesting deeper than 1024 levels"},
    {"JsonNestedToTheLimitIsParsed", std::string(1024, '[') + std::string(1024, ']'),
     "scenes/Bad.json: (top): expected {\"objects\": [...]}"},
    // The shape that once overflowed the stack: every level one child deeper.
    {"ChildrenNestedTwentyThousandDeep", nested_children(20000),
     "@/scenes/Bad.json: line 1, column 13811: nesting deeper than 1024 levels"},
    {"ObjectsNestedDeeperThanTheLimit", nested_children(257),
     "scenes/Bad.json: " + repeated("A", "/", 257) + ": objects nested deeper than 256 levels"},
    {"NamelessObjectNestedDeeperThanTheLimit", nested_children(256, R"({"tag": "x"})"),
     "scenes/Bad.json: " + repeated("A", "/", 256) + "/?: objects nested deeper than 256 levels"},
    // Brackets inside strings, escaped quotes among them, open no level.
    {"BracketsInsideStringsDoNotNest",
     R"({"objects": [{"name": "a\")" + std::string(2000, '[') + R"(", "tag": "\\", "bogus": 1}]})",
     "scenes/Bad.json: a\"" + std::string(2000, '[') + ": unknown key \"bogus\""},
    {"NotAnObjectList", "[1, 2]", "scenes/Bad.json: (top): expected {\"objects\": [...]}"},
    // The file is built while it is parsed, and still reports what parsing it first would: a
    // fault in the text wins over a fault in an object before it, and the structure of every
    // object comes before the fields of any component.
    {"FaultInTheTextAfterAFaultyObject", R"({"objects": [{"name": "Root", "bogus": 1}, {"name": "B",}]})",
     "@/scenes/Bad.json: line 1, column 57: not valid JSON: syntax error while parsing object key - unexpected '}'; "
     "expected string literal"},
    {"NumberOutOfRangeAfterAFaultyObject", R"({"objects": [{"name": "Root", "bogus": 1}, {"name": "B", "x": -1e400}]})",
     "@/scenes/Bad.json: line 1, column 63: not valid JSON: the number -1e400 is out of range"},
    {"FaultInTheTextAfterTheList", R"({"objects": [{"name": "Root"}]} x)",
     "@/scenes/Bad.json: line 1, column 33: not valid JSON: syntax error while parsing value - invalid literal"},
    {"FaultyObjectAfterAFaultyField",
     R"({"objects": [{"name": "Root", "components": [{"type": "Probe", "count": "x"}]}, {"name": "Later", "bogus": 1}]})",
     "scenes/Bad.json: Later: unknown key \"bogus\""},
    {"OfTwoObjectListsTheLastCounts", R"({"objects": [{"name": "A", "bogus": 1}], "objects": [{"name": "B", "nope": 2}]})",
     "scenes/Bad.json: B: unknown key \"nope\""},
    {"ObjectListReplacedByANumber", R"({"objects": [{"name": "A"}], "objects": 3})",
     "scenes/Bad.json: (top): expected {\"objects\": [...]}"},
    {"ObjectListOnlyInsideAnotherKey", R"({"scene": {"objects": [{"name": "A"}]}})",
     "scenes/Bad.json: (top): expected {\"objects\": [...]}"},
    {"NumberAsAnEntry", R"({"objects": [{"name": "A"}, 7]})",
     "scenes/Bad.json: (top): an object entry must be a JSON object"},
    {"ListAsAnEntry", R"({"objects": [[{"name": "A"}]]})",
     "scenes/Bad.json: (top): an object entry must be a JSON object"},
    {"NameGivenTwiceTheLastCounts", R"({"objects": [{"name": "A", "bogus": 1, "name": "B"}]})",
     "scenes/Bad.json: B: unknown key \"bogus\""},
    {"ObjectWithoutName", R"({"objects": [{"components": []}]})",
     "scenes/Bad.json: (top): an object needs a non-empty \"name\""},
    {"UnknownObjectKey", R"({"objects": [{"name": "Root", "enabled": true}]})",
     "scenes/Bad.json: Root: unknown key \"enabled\""},
    {"ActiveNotABool", R"({"objects": [{"name": "Root", "active": "yes"}]})",
     "scenes/Bad.json: Root: \"active\" must be true or false"},
    {"UnknownTransformField", R"({"objects": [{"name": "Root", "transform": {"pos": [0, 0, 0]}}]})",
     "scenes/Bad.json: Root: transform.pos: unknown field"},
    {"ShortTransformPosition", R"({"objects": [{"name": "Root", "transform": {"position": [0, 0]}}]})",
     "scenes/Bad.json: Root: transform.position: expected [x, y, z]"},
    {"ComponentWithoutType", R"({"objects": [{"name": "Root", "components": [{"count": 1}]}]})",
     "scenes/Bad.json: Root: a component needs a \"type\""},
    {"UnknownComponentTypeOnAChild",
     R"({"objects": [{"name": "Early", "components": [{"type": "Recorder"}]},
                     {"name": "Root", "children": [{"name": "Child", "components": [{"type": "Nope"}]}]}]})",
     "scenes/Bad.json: Root/Child: unknown component type \"Nope\""},
    {"UnknownField", PROBE(R"("nope": 1)"), "scenes/Bad.json: Root: Probe.nope: unknown field"},
    {"StringForInt", PROBE(R"("count": "3")"), "scenes/Bad.json: Root: Probe.count: expected an integer"},
    {"FractionForInt", PROBE(R"("count": 1.5)"), "scenes/Bad.json: Root: Probe.count: expected an integer"},
    {"BoolForInt", PROBE(R"("count": true)"), "scenes/Bad.json: Root: Probe.count: expected an integer"},
    {"IntAboveThirtyTwoBits", PROBE(R"("count": 2147483648)"),
     "scenes/Bad.json: Root: Probe.count: integer out of range"},
    {"IntBelowThirtyTwoBits", PROBE(R"("count": -2147483649)"),
     "scenes/Bad.json: Root: Probe.count: integer out of range"},
    {"IntBeyondSixtyFourBits", PROBE(R"("count": 18446744073709551615)"),
     "scenes/Bad.json: Root: Probe.count: integer out of range"},
    {"StringForFloat", PROBE(R"("speed": "fast")"), "scenes/Bad.json: Root: Probe.speed: expected a number"},
    {"FloatBeyondRange", PROBE(R"("speed": 1e39)"), "scenes/Bad.json: Root: Probe.speed: number out of range"},
    {"VectorElementBeyondRange", PROBE(R"("offset": [0, -1e300, 0])"),
     "scenes/Bad.json: Root: Probe.offset: number out of range"},
    {"NumberForBool", PROBE(R"("flag": 1)"), "scenes/Bad.json: Root: Probe.flag: expected true or false"},
    {"EnabledNotABool", PROBE(R"("enabled": "no")"), "scenes/Bad.json: Root: Probe.enabled: expected true or false"},
    {"NumberForString", PROBE(R"("title": 7)"), "scenes/Bad.json: Root: Probe.title: expected a string"},
    {"ShortVector", PROBE(R"("offset": [1, 2])"), "scenes/Bad.json: Root: Probe.offset: expected [x, y, z]"},
    {"ShortColour", PROBE(R"("tint": [1])"), "scenes/Bad.json: Root: Probe.tint: expected [r, g, b] or [r, g, b, a]"},
    {"ObjectForList", PROBE(R"("values": {"a": 1})"), "scenes/Bad.json: Root: Probe.values: expected a list"},
    {"WrongListElement", PROBE(R"("values": [1, "two"])"),
     "scenes/Bad.json: Root: Probe.values[1]: expected an integer"},
    {"WrongRecordField", PROBE(R"("levels": [{"number": 1}, {"number": "2"}])"),
     "scenes/Bad.json: Root: Probe.levels[1].number: expected an integer"},
    {"UnknownRecordField", PROBE(R"("levels": [{"numbr": 1}])"),
     "scenes/Bad.json: Root: Probe.levels[0].numbr: unknown field"},
    {"ReferenceThatDoesNotResolve", PROBE(R"("target": "Root/Ghost")"),
     "scenes/Bad.json: Root: Probe.target: no object \"Root/Ghost\" in this file"},
    {"ReferenceNotAPath", PROBE(R"("target": 3)"), "scenes/Bad.json: Root: Probe.target: expected an object path"},
    {"ComponentReferenceToAnObjectWithoutIt", PROBE(R"("label": "Root")"),
     "scenes/Bad.json: Root: Probe.label: \"Root\" carries no Text"},
    {"BindingThatDoesNotResolve",
     R"({"objects": [{"name": "Root", "components": [{"type": "Button", "onClick": ["Ghost.Go"]}]}]})",
     "scenes/Bad.json: Root: Button.onClick: binding \"Ghost.Go\": no such object"},
    {"BindingToAMissingHandler",
     R"({"objects": [{"name": "Root", "components": [{"type": "Recorder"}, {"type": "Button", "onClick": ["Root.Go", "Root.Nope"]}]}]})",
     "scenes/Bad.json: Root: Button.onClick: binding \"Root.Nope\": no handler Nope on that object"},
    {"BindingWithoutHandler",
     R"({"objects": [{"name": "Root", "components": [{"type": "Button", "onClick": ["Root"]}]}]})",
     "scenes/Bad.json: Root: Button.onClick: binding \"Root\" is not \"Object.Handler\""},
    {"MissingTemplate", PROBE(R"("spawn": "Ghost")"),
     "scenes/Bad.json: Root: Probe.spawn: @/templates/Ghost.json: cannot be read"},
    {"TemplateNameThatIsNotPlain", PROBE(R"("spawn": "../Ghost")"),
     "scenes/Bad.json: Root: Probe.spawn: template name \"../Ghost\" is not a plain name"},
};

#undef PROBE

// Each row runs through both tests above, each time with a new fixture and therefore a new Rig.
INSTANTIATE_TEST_SUITE_P(SceneFile, MalformedSceneFile, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
