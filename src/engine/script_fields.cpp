// The scenario-script commands that read any declared field: the same field declarations that
// scene files are loaded through, so a script can check whatever a designer can set.

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "engine/charconv.h"
#include "engine/object.h"
#include "engine/script.h"
#include "engine/world.h"

namespace engine {

namespace {

using Kind = ScriptCommands::Kind;
using Args = std::span<const Word>;

// Shortest text that reads back as the same float: 1.6f shows as 1.6, not as its double value.
std::string number(float x) {
    char buffer[32];
    const auto [p, ec] = engine::to_chars(buffer, buffer + sizeof buffer, x);
    return ec == std::errc() ? std::string(buffer, p) : std::string("?");
}

// The quotes keep an object apart from no object: a script expects a path in quotes and the bare
// word none for an empty reference.
std::string path_of(const GameObject* o) { return o != nullptr ? quote(o->path()) : "none"; }

// Formats one named field the way scripts write values: an integer or a number bare, a text as a
// JSON string, a flag as true or false, a reference as the path of its object or none.
class FieldReader final : public FieldVisitor {
public:
    // wanted_ is only a view, so the text it points into must outlive the reader; read_field
    // passes a piece of its own argument, which does.
    explicit FieldReader(std::string_view wanted) : wanted_(wanted) {}
    [[nodiscard]] const std::optional<std::string>& value() const { return value_; }

    // Most overloads format first and leave the name check to take, so unmatched fields are
    // formatted too and then dropped.
    void field(std::string_view name, bool& v) override { take(name, v ? "true" : "false"); }
    void field(std::string_view name, std::int32_t& v) override { take(name, std::to_string(v)); }
    void field(std::string_view name, float& v) override { take(name, number(v)); }
    void field(std::string_view name, std::string& v) override { take(name, quote(v)); }
    void field(std::string_view name, Vec3& v) override {
        take(name, "[" + number(v.x) + ", " + number(v.y) + ", " + number(v.z) + "]");
    }
    void field(std::string_view name, Color& v) override {
        take(name, "[" + number(v.r) + ", " + number(v.g) + ", " + number(v.b) + ", " + number(v.a) + "]");
    }
    void field(std::string_view name, ObjectRef& v) override { take(name, path_of(v.get())); }
    // Reads as the object that holds the component, so references to two components of one object
    // give the same text.
    void field(std::string_view name, ComponentRefBase& v) override { take(name, path_of(v.object())); }
    void field(std::string_view name, TemplateRef& v) override { take(name, v.empty() ? "none" : quote(v.name)); }
    void field(std::string_view name, Bindings& v) override {
        if (name != wanted_) return;
        std::string out = "[";
        for (std::size_t i = 0; i < v.size(); ++i) out += (i == 0 ? "" : ", ") + quote(v[i].text);
        take(name, out + "]");
    }
    void list(std::string_view name, ListAccess& list) override {
        // A list reads as its length: elements are checked through the objects they describe.
        take(name, std::to_string(list.size()));
    }

private:
    // Nothing here ends the visit after a match, so later fields still arrive; a second field of
    // the same name changes nothing.
    void take(std::string_view name, std::string text) {
        if (name == wanted_ && !value_) value_ = std::move(text);
    }
    std::string_view wanted_;
    std::optional<std::string> value_;
};

struct FieldAt {
    Component* component = nullptr;
    std::string value;
    std::string error;
};

// "Type.field" on the object at PATH.
FieldAt read_field(ScriptRun& run, const Word& path, const Word& type_field) {
    FieldAt f;
    GameObject* o = resolve_path(run.world(), path.text, f.error);
    if (o == nullptr) {
        f.error = "no object at " + path.text + ": " + f.error;
        return f;
    }
    const std::string& tf = type_field.text;
    const auto dot = tf.find('.');
    // Both sides of the first dot must be non-empty. Light.color has its dot at 5 and splits into
    // Light and color; .color and Light. are refused, and in Light.a.b the field name is a.b.
    if (dot == std::string::npos || dot == 0 || dot + 1 == tf.size()) {
        f.error = "expected Type.field, not " + quote(tf);
        return f;
    }
    const std::string_view type = std::string_view(tf).substr(0, dot);
    const std::string_view name = std::string_view(tf).substr(dot + 1);
    f.component = o->find_component(type);
    if (f.component == nullptr) {
        f.error = "the object " + o->path() + " has no " + std::string(type);
        return f;
    }
    FieldReader reader(name);
    f.component->visit_fields(reader);
    if (!reader.value()) {
        f.error = std::string(type) + " declares no field \"" + std::string(name) + "\"";
        return f;
    }
    f.value = *reader.value();
    return f;
}

bool as_number(std::string_view text, double& out) {
    const char* end = text.data() + text.size();
    const auto [p, ec] = engine::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && !text.empty() && std::isfinite(out);
}

// A value as written in the script against a value as read: numbers by value (so 1 and 1.0
// agree, and a float's last digit does not decide), everything else by its spelling.
bool same_value(const Word& expected, const std::string& found) {
    // Quoting the expected word puts it in the form FieldReader gives to texts and paths. A quoted
    // "5" thus matches a text field holding 5 but not an integer field, whose value is a bare 5.
    const std::string written = expected.quoted ? quote(expected.text) : expected.text;
    if (written == found) return true;
    double a = 0, b = 0;
    // Only bare words go on to the numeric comparison. Vectors and colors fail as_number because
    // of their brackets, so they must match to the character, including the space after each
    // comma.
    if (expected.quoted || !as_number(written, a) || !as_number(found, b)) return false;
    // The tolerance is absolute up to 1 and grows with the larger value beyond it: 0.5 against
    // 0.500001 passes, being within 0.00001, and at 1000 a difference of up to 0.01 passes.
    return std::fabs(a - b) <= 1e-5 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

}  // namespace

// Each handler indexes its arguments in the order its usage text lists them, so the two have to be
// changed together.
void add_field_script_commands(ScriptCommands& c) {
    c.add({"expect-field", "PATH Type.field VALUE", Kind::check, [](ScriptRun& run, Args a, const ScriptLine&) {
               const FieldAt f = read_field(run, a[0], a[1]);
               if (!f.error.empty()) return CommandResult::fail(f.error);
               if (!same_value(a[2], f.value)) {
                   return CommandResult::fail("expected " + (a[2].quoted ? quote(a[2].text) : a[2].text) + ", found " +
                                              f.value);
               }
               return CommandResult::pass();
           }});
    c.add({"print-field", "PATH Type.field", Kind::action, [](ScriptRun& run, Args a, const ScriptLine&) {
               const FieldAt f = read_field(run, a[0], a[1]);
               if (!f.error.empty()) return CommandResult::fail(f.error);
               run.out() << "field " << a[0].text << ' ' << a[1].text << " = " << f.value << '\n';
               return CommandResult::pass();
           }});
    c.add({"expect-enabled", "PATH Type true|false", Kind::check, [](ScriptRun& run, Args a, const ScriptLine&) {
               std::string error;
               GameObject* o = resolve_path(run.world(), a[0].text, error);
               if (o == nullptr) return CommandResult::fail("no object at " + a[0].text + ": " + error);
               // Without this test a word such as yes would count as false at the comparison below
               // and could pass.
               if (a[2].text != "true" && a[2].text != "false") {
                   return CommandResult::fail("expected true or false, not " + quote(a[2].text));
               }
               const Component* component = o->find_component(a[1].text);
               if (component == nullptr) return CommandResult::fail("the object " + o->path() + " has no " + a[1].text);
               const bool want = a[2].text == "true";
               if (component->enabled() != want) {
                   return CommandResult::fail("expected " + a[2].text + ", found " +
                                              (component->enabled() ? "true" : "false"));
               }
               return CommandResult::pass();
           }});
    // Passes whenever the path resolves to nothing; the reason in error is dropped, so a
    // misspelled path passes as well.
    c.add({"expect-missing", "PATH", Kind::check, [](ScriptRun& run, Args a, const ScriptLine&) {
               std::string error;
               if (GameObject* o = resolve_path(run.world(), a[0].text, error)) {
                   return CommandResult::fail("expected no object, found " + o->path());
               }
               return CommandResult::pass();
           }});
    c.add({"print-position", "PATH", Kind::action, [](ScriptRun& run, Args a, const ScriptLine&) {
               std::string error;
               GameObject* o = resolve_path(run.world(), a[0].text, error);
               if (o == nullptr) return CommandResult::fail("no object at " + a[0].text + ": " + error);
               // Asked of the object itself rather than read from a declared field, so the command
               // names no component.
               const Vec3 p = o->position();
               run.out() << "position " << a[0].text << " = " << number(p.x) << ' ' << number(p.y) << ' ' << number(p.z)
                         << '\n';
               return CommandResult::pass();
           }});
}

}  // namespace engine
