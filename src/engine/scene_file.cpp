#include "engine/scene_file.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/internal/bounded_file.h"
#include "engine/internal/scene_loader.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace engine {

using nlohmann::json;

namespace detail {
// The loader's door into the world and its objects: staging objects and adding components made
// by the registry, which game code does through World::create and GameObject::add instead.
struct SceneLoader {
    static GameObject& create_staged(World& world, std::string name, GameObject* parent) {
        return world.create_staged(std::move(name), parent);
    }
    static void discard_staged(World& world, GameObject& root) { world.discard_staged(root); }
    static Component& add_component(GameObject& o, std::unique_ptr<Component> c, std::string_view type) {
        return o.add_component(std::move(c), type);
    }
};
}  // namespace detail

namespace {

// "line L, column C" of the byte at `offset`; the column counts characters, not UTF-8 bytes.
std::string where_in_text(std::string_view text, std::size_t offset) {
    // An offset past the end is clamped, so an error at the end of the input is placed just after
    // the last character.
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    std::size_t column = 1;
    for (std::size_t i = line_start; i < offset; ++i) {
        column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 ? 1 : 0;
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The offset of the first '[' or '{' that opens level kMaxJsonDepth + 1, or npos. Strings are
// skipped as JSON writes them; in text that is not JSON the count may be off, and then the
// parser refuses the text anyway.
std::size_t too_deep_at(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                // Skips the escaped character, so that \" does not end the string. After a
                // backslash at the very end, i passes the size and the loop stops.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // The increment comes first, so exactly kMaxJsonDepth open levels are accepted and the
            // next opening bracket is the one reported.
            if (++depth > kMaxJsonDepth) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::string_view::npos;
}

// The parser's reason without its prefix ("[json.exception.parse_error.101] parse error at line
// 1, column 2: ") and without the token it last read, which may be a whole line of the file.
std::string parse_reason(const std::string& what) {
    std::string reason = what;
    if (const auto column = reason.find("column "); column != std::string::npos) {
        if (const auto colon = reason.find(": ", column); colon != std::string::npos) reason.erase(0, colon + 2);
    }
    if (const auto last = reason.find("; last read:"); last != std::string::npos) reason.erase(last);
    return reason;
}

// The file's own faults, found before the parser runs: nesting deeper than the limit, and a NUL
// byte, which the parser would take for the end of the text.
bool text_refused(std::string_view text, std::string_view name, std::string& error) {
    if (const std::size_t at = too_deep_at(text); at != std::string_view::npos) {
        error = std::string(name) + ": " + where_in_text(text, at) + ": nesting deeper than " +
                std::to_string(kMaxJsonDepth) + " levels";
        return true;
    }
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        error = std::string(name) + ": " + where_in_text(text, nul) + ": not valid JSON: a NUL byte, which JSON text cannot hold";
        return true;
    }
    return false;
}

// Puts the parser's events together into one value the way json::parse does: a key given twice
// in an object keeps the value given last.
class ValueSink {
public:
    /// The next value goes into `into`, which must outlive it.
    void start(json& into) {
        root_ = &into;
        open_.clear();
    }
    void scalar(json v) { place(std::move(v)); }
    void open(json v) { open_.push_back(&place(std::move(v))); }
    void key(std::string& k) { slot_ = &(*open_.back())[std::move(k)]; }
    /// True when the value closed was the outermost one.
    bool close() {
        open_.pop_back();
        return open_.empty();
    }

private:
    json& place(json v) {
        if (open_.empty()) {
            *root_ = std::move(v);
            return *root_;
        }
        // Only the innermost open value grows: the elements above it stay where they are.
        if (json& top = *open_.back(); top.is_array()) return top.emplace_back(std::move(v));
        *slot_ = std::move(v);
        return *slot_;
    }

    json* root_ = nullptr;
    json* slot_ = nullptr;  ///< the member of the innermost open object that its last key named
    std::vector<json*> open_;
};

// A parse of one file's text: hands the values on as they come (a plain value, a list or object
// opened or closed, a member's key), and turns the parser's complaint into the one message, with
// the line and column where the text broke.
class TextEvents : public nlohmann::json_sax<json> {
public:
    TextEvents(std::string_view text, std::string_view name) : text_(text), name_(name) {}

    bool null() final { return plain(nullptr); }
    bool boolean(bool v) final { return plain(v); }
    bool number_integer(number_integer_t v) final { return plain(v); }
    bool number_unsigned(number_unsigned_t v) final { return plain(v); }
    bool number_float(number_float_t v, const string_t&) final { return plain(v); }
    bool string(string_t& v) final { return plain(std::move(v)); }
    bool binary(binary_t& v) final { return plain(json::binary(std::move(v))); }
    bool start_object(std::size_t) final { return open(json::object()); }
    bool start_array(std::size_t) final { return open(json::array()); }
    bool key(string_t& k) final { return member(k); }
    bool end_object() final { return close(); }
    bool end_array() final { return close(); }

    bool parse_error(std::size_t position, const std::string& last_token, const nlohmann::detail::exception& e) override {
        if (dynamic_cast<const json::out_of_range*>(&e) != nullptr) {
            // A number no double holds: the parser has read it whole, so it starts that many
            // bytes back.
            const std::size_t at = position >= last_token.size() ? position - last_token.size() : 0;
            error = std::string(name_) + ": " + where_in_text(text_, at) + ": not valid JSON: the number " + last_token +
                    " is out of range";
        } else {
            // `position` counts the bytes read, the one that broke the parse included.
            const std::size_t at = position == 0 ? 0 : position - 1;
            error = std::string(name_) + ": " + where_in_text(text_, at) + ": not valid JSON: " + parse_reason(e.what());
        }
        return false;
    }

    /// Parses the whole text; false with `error` set when it is not JSON.
    bool parse() {
        try {
            return json::sax_parse(text_, this) && error.empty();
        } catch (const json::exception& e) {
            error = std::string(name_) + ": not valid JSON: " + parse_reason(e.what());
            return false;
        }
    }

    std::string error;

protected:
    virtual bool plain(json v) = 0;
    /// `v` is an empty list or object.
    virtual bool open(json v) = 0;
    /// The key of the next member of the innermost open object.
    virtual bool member(std::string& k) = 0;
    virtual bool close() = 0;

private:
    std::string_view text_;
    std::string_view name_;
};

// The whole text as one value.
class WholeValue final : public TextEvents {
public:
    WholeValue(std::string_view text, std::string_view name, json& out) : TextEvents(text, name) { sink_.start(out); }

private:
    bool plain(json v) override {
        sink_.scalar(std::move(v));
        return true;
    }
    bool open(json v) override {
        sink_.open(std::move(v));
        return true;
    }
    bool member(std::string& k) override {
        sink_.key(k);
        return true;
    }
    bool close() override {
        (void)sink_.close();
        return true;
    }
    ValueSink sink_;
};

}  // namespace

bool parse_json_text(std::string_view text, std::string_view name, json& out, std::string& error) {
    out = nullptr;
    if (text_refused(text, name, error)) return false;
    WholeValue events(text, name, out);
    if (!events.parse()) {
        error = std::move(events.error);
        out = nullptr;
        return false;
    }
    return true;
}

// The size limit applies while reading, before any parsing. If the read fails, `out` is left as it
// was; only parse_json_text resets it.
bool read_json_file(const std::string& path, json& out, std::string& error) {
    std::string text;
    std::string why;
    if (!read_bounded_file(path, kMaxJsonFileBytes, text, why)) {
        error = path + ": " + why;
        return false;
    }
    return parse_json_text(text, path, out, error);
}

namespace {

// Collects the declared names, to refuse fields a file sets that the type does not have.
class NameCollector final : public FieldVisitor {
public:
    std::vector<std::string> names;
    void field(std::string_view n, bool&) override { add(n); }
    void field(std::string_view n, std::int32_t&) override { add(n); }
    void field(std::string_view n, float&) override { add(n); }
    void field(std::string_view n, std::string&) override { add(n); }
    void field(std::string_view n, Vec3&) override { add(n); }
    void field(std::string_view n, Color&) override { add(n); }
    void field(std::string_view n, ObjectRef&) override { add(n); }
    void field(std::string_view n, ComponentRefBase&) override { add(n); }
    void field(std::string_view n, TemplateRef&) override { add(n); }
    void field(std::string_view n, Bindings&) override { add(n); }
    // Only the list's own name is recorded, not the names inside its elements. Reader::list checks
    // those itself, one record at a time.
    void list(std::string_view n, ListAccess&) override { add(n); }

private:
    void add(std::string_view n) { names.emplace_back(n); }
};

struct LoadContext {
    World& world;
    std::string_view file;
    const detail::Table<GameObject*>& roots;
    std::string error;  ///< the first error; later ones are not reported

    [[nodiscard]] bool failed() const { return !error.empty(); }

    // "Root/Child" from the roots of this file: of the roots with the first name, in file order,
    // the first below which the rest of the path leads.
    [[nodiscard]] GameObject* resolve_path(std::string_view path) const {
        const auto slash = path.find('/');
        const auto named = roots_named(path.substr(0, slash));
        for (auto it = named.first; it != named.second; ++it) {
            if (slash == std::string_view::npos) return it->second;
            if (GameObject* f = it->second->find_path(path.substr(slash + 1))) return f;
        }
        return nullptr;
    }

    // By name, filled at look-ups with the roots built since the last one, so a file of many
    // roots and references is not searched root by root for each reference.
    using RootIndex = std::multimap<std::string_view, GameObject*, std::less<>>;
    mutable RootIndex by_name{};
    mutable std::size_t indexed = 0;

    [[nodiscard]] std::pair<RootIndex::const_iterator, RootIndex::const_iterator> roots_named(
        std::string_view name) const {
        for (; indexed < roots.size(); ++indexed) by_name.emplace(std::string_view(roots[indexed]->name()), roots[indexed]);
        return by_name.equal_range(name);
    }
};

// Reads the fields of one component (or record, or list element) from its JSON object.
class Reader final : public FieldVisitor {
public:
    // `part` is the component's type as the file names it (or "transform") and `prefix` the field
    // path so far ("levels[2].").
    Reader(LoadContext& ctx, const json& j, const GameObject& object, std::string_view part, std::string prefix,
           bool element)
        : ctx_(ctx), j_(j), object_(object), part_(part), prefix_(std::move(prefix)), element_(element) {}

    void field(std::string_view n, bool& v) override {
        // Null means that the key is absent or that the load has already failed. Either way the
        // field keeps the value its type gave it, and the other overloads follow the same rule.
        if (const json* x = value(n)) {
            if (!x->is_boolean()) return fail(n, "expected true or false");
            v = x->get<bool>();
        }
    }
    void field(std::string_view n, std::int32_t& v) override {
        if (const json* x = value(n)) {
            if (!x->is_number_integer()) return fail(n, "expected an integer");
            const auto wide = x->get<std::int64_t>();
            // Unsigned values are compared before `wide` is trusted: 18446744073709551615 converts
            // to -1 as a signed 64-bit integer and would pass the range check below.
            if (x->is_number_unsigned() &&
                x->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                return fail(n, "integer out of range");
            if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max())
                return fail(n, "integer out of range");
            v = static_cast<std::int32_t>(wide);
        }
    }
    void field(std::string_view n, float& v) override {
        if (const json* x = value(n)) {
            if (!x->is_number()) return fail(n, "expected a number");
            if (!fits_float(*x)) return fail(n, "number out of range");
            v = x->get<float>();
        }
    }
    void field(std::string_view n, std::string& v) override {
        if (const json* x = value(n)) {
            if (!x->is_string()) return fail(n, "expected a string");
            v = x->get<std::string>();
        }
    }
    void field(std::string_view n, Vec3& v) override {
        if (const json* x = value(n)) {
            if (!numbers(*x, 3, 3)) return fail(n, "expected [x, y, z]");
            // This must follow numbers(): fits_float asks for a double, and the library throws
            // when the element is not a number.
            if (!std::all_of(x->begin(), x->end(), fits_float)) return fail(n, "number out of range");
            v = {(*x)[0].get<float>(), (*x)[1].get<float>(), (*x)[2].get<float>()};
        }
    }
    void field(std::string_view n, Color& v) override {
        if (const json* x = value(n)) {
            if (!numbers(*x, 3, 4)) return fail(n, "expected [r, g, b] or [r, g, b, a]");
            if (!std::all_of(x->begin(), x->end(), fits_float)) return fail(n, "number out of range");
            // Alpha is optional and defaults to opaque: [1, 0, 0] is read as (1, 0, 0, 1).
            v = {(*x)[0].get<float>(), (*x)[1].get<float>(), (*x)[2].get<float>(),
                 x->size() == 4 ? (*x)[3].get<float>() : 1.0f};
        }
    }
    void field(std::string_view n, ObjectRef& v) override {
        if (const json* x = value(n)) {
            GameObject* target = nullptr;
            // reference() has already recorded the error, so the field is left alone. A null
            // target with a true result is valid and empties the reference.
            if (!reference(n, *x, target)) return;
            v = ObjectRef(target);
        }
    }
    void field(std::string_view n, ComponentRefBase& v) override {
        if (const json* x = value(n)) {
            GameObject* target = nullptr;
            if (!reference(n, *x, target)) return;
            // Binding null succeeds and clears the reference, so a failure means that a path was
            // resolved but the object lacks the component. The JSON value is then known to be a
            // string, which the message relies on.
            if (!v.bind(target)) {
                return fail(n, "\"" + x->get<std::string>() + "\" carries no " + std::string(v.type_name()));
            }
        }
    }
    void field(std::string_view n, TemplateRef& v) override {
        if (const json* x = value(n)) {
            if (x->is_null()) {
                v = {};
                return;
            }
            if (!x->is_string()) return fail(n, "expected a template name");
            const std::string name = x->get<std::string>();
            // An empty name is stored without a lookup. Any other name must be plain before it is
            // handed to template_json, and the template must be available now, so a bad name fails
            // this load and not a later use.
            if (!name.empty()) {
                if (!World::plain_name(name)) return fail(n, "template name \"" + name + "\" is not a plain name");
                std::string error;
                if (ctx_.world.template_json(name, error) == nullptr) return fail(n, error);
            }
            v.name = name;
        }
    }
    void field(std::string_view n, Bindings& v) override {
        if (const json* x = value(n)) {
            if (!x->is_array()) return fail(n, "expected a list of \"Object.Handler\"");
            // Collected in a local list, so that `v` is replaced only when every entry has been
            // accepted.
            Bindings out;
            for (const json& b : *x) {
                if (!b.is_string()) return fail(n, "expected a list of \"Object.Handler\"");
                const std::string text = b.get<std::string>();
                // Splitting at the last dot lets object names contain dots: "Menu/Page1.2.Open"
                // gives the object "Menu/Page1.2" and the handler "Open". A dot at either end
                // would leave one half empty and is refused.
                const auto dot = text.rfind('.');
                if (dot == std::string::npos || dot == 0 || dot + 1 == text.size())
                    return fail(n, "binding \"" + text + "\" is not \"Object.Handler\"");
                GameObject* target = ctx_.resolve_path(std::string_view(text).substr(0, dot));
                if (target == nullptr) return fail(n, "binding \"" + text + "\": no such object");
                const std::string handler = text.substr(dot + 1);
                bool found = false;
                // Any component of the target may supply the handler. They can be asked here
                // because fields are read only after every object and component of the file
                // exists.
                for (const auto& c : target->components()) found = found || c->has_handler(handler);
                if (!found) return fail(n, "binding \"" + text + "\": no handler " + handler + " on that object");
                out.push_back(Binding{ObjectRef(target), handler, text});
            }
            v = std::move(out);
        }
    }
    void list(std::string_view n, ListAccess& l) override {
        const json* x = value(n);
        if (x == nullptr) return;
        if (!x->is_array()) return fail(n, "expected a list");
        // The list takes the length of the JSON array before its elements are read in place. An
        // error halfway leaves it partly filled, which does no harm to the result because
        // build_objects then discards the objects.
        l.resize(x->size());
        for (std::size_t i = 0; i < x->size() && !ctx_.failed(); ++i) {
            const std::string item = prefix_ + std::string(n) + "[" + std::to_string(i) + "]";
            const json& e = (*x)[i];
            if (l.records()) {
                if (!e.is_object()) return fail_at(item, "expected an object");
                // Validate names of the record first, then read it.
                NameCollector names;
                l.element(i, names);
                for (const auto& [key, unused] : e.items()) {
                    if (std::find(names.names.begin(), names.names.end(), key) == names.names.end())
                        return fail_at(item + "." + key, "unknown field");
                }
                // A record is read by key, with a prefix such as "levels[2]." in front of its
                // field names. It is visited a second time here, so its visit must declare the
                // same names as it did for the collector.
                Reader sub(ctx_, e, object_, part_, item + ".", false);
                l.element(i, sub);
            } else {
                // A plain element has no key of its own: with `element` true the whole JSON value
                // answers for whatever name is asked, and the prefix "levels[2]" has no trailing
                // dot because it already is the full field path.
                Reader sub(ctx_, e, object_, part_, item, true);
                l.element(i, sub);
            }
        }
    }

private:
    const json* value(std::string_view n) const {
        // The visit cannot be stopped from here, so after the first error each later field finds
        // no value and turns into a no-op.
        if (ctx_.failed()) return nullptr;
        if (element_) return &j_;
        // Callers pass a JSON object whenever element_ is false; the key lookup depends on that.
        auto it = j_.find(n);
        return it == j_.end() ? nullptr : &*it;
    }
    // A double beyond the float range has no float value (the conversion is undefined).
    static bool fits_float(const json& x) {
        // The JSON number is compared as a double: 1e39 is a valid double but lies above the float
        // maximum of about 3.4e38, so it is refused before the conversion.
        return std::fabs(x.get<double>()) <= static_cast<double>(std::numeric_limits<float>::max());
    }
    static bool numbers(const json& x, std::size_t lo, std::size_t hi) {
        if (!x.is_array() || x.size() < lo || x.size() > hi) return false;
        return std::all_of(x.begin(), x.end(), [](const json& e) { return e.is_number(); });
    }
    bool reference(std::string_view n, const json& x, GameObject*& target) {
        // Null and "" both stand for no object. This counts as success, so the caller clears its
        // reference instead of reporting an error.
        if (x.is_null() || (x.is_string() && x.get<std::string>().empty())) {
            target = nullptr;
            return true;
        }
        if (!x.is_string()) {
            fail(n, "expected an object path");
            return false;
        }
        target = ctx_.resolve_path(x.get<std::string>());
        if (target == nullptr) {
            fail(n, "no object \"" + x.get<std::string>() + "\" in this file");
            return false;
        }
        return true;
    }
    void fail(std::string_view n, const std::string& what) {
        // With the prefix "levels[2]." and the name "title" the message says "levels[2].title".
        // For a plain element the prefix alone is the path.
        fail_at(element_ ? prefix_ : prefix_ + std::string(n), what);
    }
    void fail_at(const std::string& field, const std::string& what) {
        // Keeps the first error, which names the original cause. A full message reads like "file:
        // Root/Door: SphereCollider.radius: expected a number".
        if (ctx_.failed()) return;
        // The object's path is made only for the message: kept for every component, paths would
        // cost the file's depth times its length.
        ctx_.error =
            std::string(ctx_.file) + ": " + object_.path() + ": " + std::string(part_) + "." + field + ": " + what;
    }

    LoadContext& ctx_;
    // The JSON, the object and the text behind part_ are borrowed, so a Reader must not outlive
    // them. It is used only as a local during one visit.
    const json& j_;
    const GameObject& object_;
    std::string_view part_;
    std::string prefix_;
    bool element_;
};

// A component whose fields wait for the second pass. The component is owned by its object through
// a unique_ptr, so its address holds while more components are added; `fields` points into the
// caller's document, which must stay unchanged until the load ends.
struct Pending {
    Component* component;
    const json* fields;
    std::string_view type;  ///< as the file writes it; lives in `fields`
};

void fail_object(LoadContext& ctx, const std::string& path, const std::string& what) {
    if (!ctx.failed()) ctx.error = std::string(ctx.file) + ": " + path + ": " + what;
}

// Paths are made only for a message (see Reader::fail_at).
std::string path_below(const GameObject* parent, std::string_view name) {
    // Serves entries that have no GameObject yet, and so no path() of their own.
    return parent == nullptr ? std::string(name) : parent->path() + "/" + std::string(name);
}

// `depth` is 1 for a root of the file.
GameObject* build_one(LoadContext& ctx, const json& j, GameObject* parent, int depth, std::vector<Pending>& pending) {
    // Builds one entry and, through recursion, its children. Null means that nothing was created;
    // an error found after creation returns the part-built object, so that the caller can still
    // hand its root over to be discarded.
    if (!j.is_object()) {
        fail_object(ctx, parent == nullptr ? "(top)" : parent->path(), "an object entry must be a JSON object");
        return nullptr;
    }
    auto name_it = j.find("name");
    // The order of the tests matters: get_ref throws when the value is not a string, so the type
    // is checked before the text is looked at.
    const bool named = name_it != j.end() && name_it->is_string() && !name_it->get_ref<const std::string&>().empty();
    // Tested before the object is created and before any recursion, which bounds both the tree and
    // the call depth. It also comes before the name test, so an unnamed entry at this depth is
    // reported as "?" with the depth error.
    if (depth > kMaxObjectDepth) {
        fail_object(ctx, path_below(parent, named ? name_it->get_ref<const std::string&>() : "?"),
                    "objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels");
        return nullptr;
    }
    if (!named) {
        fail_object(ctx, parent == nullptr ? "(top)" : parent->path() + "/?", "an object needs a non-empty \"name\"");
        return nullptr;
    }
    const std::string& name = name_it->get_ref<const std::string&>();
    // Unknown keys are refused while nothing is staged yet. A misspelt "childern" thus fails the
    // load instead of silently dropping a subtree.
    for (const auto& [key, unused] : j.items()) {
        if (key != "name" && key != "tag" && key != "active" && key != "transform" && key != "components" &&
            key != "children") {
            fail_object(ctx, path_below(parent, name), "unknown key \"" + key + "\"");
            return nullptr;
        }
    }
    // The parent is given at creation, so a child is reachable from its root at once. That is why
    // only roots need to be collected and discarded.
    GameObject& o = detail::SceneLoader::create_staged(ctx.world, name, parent);
    if (auto it = j.find("tag"); it != j.end()) {
        if (!it->is_string()) {
            fail_object(ctx, o.path(), "\"tag\" must be a string");
            // From here on errors return the object and not null, because it now exists in the
            // world's staging and its root has to be cleaned up.
            return &o;
        }
        o.set_tag(it->get<std::string>());
    }
    if (auto it = j.find("active"); it != j.end()) {
        if (!it->is_boolean()) {
            fail_object(ctx, o.path(), "\"active\" must be true or false");
            return &o;
        }
        o.set_active(it->get<bool>());
    }
    if (auto it = j.find("transform"); it != j.end()) {
        if (!it->is_object()) {
            fail_object(ctx, o.path(), "\"transform\" must be an object");
            return &o;
        }
        // Gives the transform the same visit_fields form as a component, so NameCollector and
        // Reader serve it unchanged. A key left out keeps the initial value here, such as a scale
        // of 1 on each axis.
        struct TransformFields {
            Vec3 position{}, rotation{}, scale{1, 1, 1};
            void visit_fields(FieldVisitor& v) {
                v.field("position", position);
                v.field("rotation", rotation);
                v.field("scale", scale);
            }
        } t;
        NameCollector names;
        t.visit_fields(names);
        for (const auto& [key, unused] : it->items()) {
            if (std::find(names.names.begin(), names.names.end(), key) == names.names.end()) {
                fail_object(ctx, o.path(), "transform." + key + ": unknown field");
                return &o;
            }
        }
        // The transform can be read in the first pass because it holds no references to other
        // objects.
        Reader r(ctx, *it, o, "transform", "", false);
        t.visit_fields(r);
        // No failure test is needed before these calls: after an error `t` holds initial or
        // already read values, and the object is discarded later anyway.
        o.set_local_position(t.position);
        // The file gives rotation as three Euler angles, while the object stores a quaternion.
        o.set_local_rotation(Quat::euler(t.rotation));
        o.set_local_scale(t.scale);
    }
    if (auto it = j.find("components"); it != j.end()) {
        if (!it->is_array()) {
            fail_object(ctx, o.path(), "\"components\" must be a list");
            return &o;
        }
        for (const json& cj : *it) {
            // An entry that is not an object takes end() directly, so it shares one message with
            // an entry whose "type" is absent or not a string.
            const auto type_it = cj.is_object() ? cj.find("type") : cj.end();
            if (type_it == cj.end() || !type_it->is_string()) {
                fail_object(ctx, o.path(), "a component needs a \"type\"");
                return &o;
            }
            // A reference and not a copy: the pending entry keeps a string_view of this text,
            // which would dangle if the string were local.
            const std::string& type = type_it->get_ref<const std::string&>();
            auto c = ctx.world.registry().make(type);
            if (!c) {
                fail_object(ctx, o.path(), "unknown component type \"" + type + "\"");
                return &o;
            }
            // The component keeps its type name as a view, so it is given the registry's spelling.
            // A view into the JSON would dangle once the document is gone.
            Component& added =
                detail::SceneLoader::add_component(o, std::move(c), ctx.world.registry().canonical(type));
            // Parents are queued before their children and components in file order, so the second
            // pass reads fields, and meets errors, in that order.
            pending.push_back({&added, &cj, type});
        }
    }
    if (auto it = j.find("children"); it != j.end()) {
        if (!it->is_array()) {
            fail_object(ctx, o.path(), "\"children\" must be a list");
            return &o;
        }
        for (const json& cj : *it) {
            // The returned pointer can be ignored because the child already hangs below `o`.
            // Failure is read from the context instead.
            build_one(ctx, cj, &o, depth + 1, pending);
            if (ctx.failed()) return &o;
        }
    }
    return &o;
}

// The objects of one file, built root by root; the components' fields are read at the end, when
// every object a reference may name is there. Whatever it built goes again unless finish()
// succeeds.
class FileBuilder {
public:
    FileBuilder(World& world, std::string_view file_name) : world_(world), file_(file_name) {}
    FileBuilder(const FileBuilder&) = delete;
    FileBuilder& operator=(const FileBuilder&) = delete;
    ~FileBuilder() { discard(); }

    [[nodiscard]] bool failed() const { return ctx_.failed(); }
    /// How many components wait for their fields, which they read from the root's JSON: a root
    /// that added none need not be kept.
    [[nodiscard]] std::size_t waiting() const { return pending_.size(); }

    /// The next root of the file; after a failure the rest are not built.
    void add_root(const json& j) {
        if (ctx_.failed()) return;
        if (GameObject* root = build_one(ctx_, j, nullptr, 1, pending_)) result_.roots.push_back(root);
    }

    /// Forgets every root so far, as if the file began here.
    void restart() {
        discard();
        ctx_.error.clear();
        ctx_.by_name.clear();
        ctx_.indexed = 0;
    }

    /// Reads the fields; the roots, or the first error with nothing left behind.
    BuildResult finish() {
        read_fields();
        if (ctx_.failed()) return fail(std::move(ctx_.error));
        BuildResult done = std::move(result_);
        result_.roots.clear();
        pending_.clear();
        return done;
    }

    /// Nothing built stays; the result holds `error`.
    BuildResult fail(std::string error) {
        discard();
        BuildResult failed;
        failed.error = std::move(error);
        return failed;
    }

private:
    void discard() {
        for (GameObject* r : result_.roots) detail::SceneLoader::discard_staged(world_, *r);
        result_.roots.clear();
        pending_.clear();
    }

    void read_fields() {
        for (const Pending& p : pending_) {
            if (ctx_.failed()) return;
            NameCollector names;
            p.component->visit_fields(names);
            for (const auto& [key, unused] : p.fields->items()) {
                if (key == "type" || key == "enabled") continue;
                if (std::find(names.names.begin(), names.names.end(), key) == names.names.end()) {
                    ctx_.error = std::string(file_) + ": " + p.component->object().path() + ": " +
                                 std::string(p.type) + "." + key + ": unknown field";
                    return;
                }
            }
            Reader r(ctx_, *p.fields, p.component->object(), p.type, "", false);
            p.component->visit_fields(r);
            // "enabled": false makes a component that waits, disabled, for something to enable it
            // (a trigger armed by another). true leaves it as its type makes it: a type that
            // starts disabled by design stays so.
            if (auto it = p.fields->find("enabled"); !ctx_.failed() && it != p.fields->end()) {
                if (!it->is_boolean()) {
                    ctx_.error = std::string(file_) + ": " + p.component->object().path() + ": " +
                                 std::string(p.type) + ".enabled: expected true or false";
                    return;
                }
                if (!it->get<bool>()) p.component->set_enabled(false);
            }
        }
    }

    World& world_;
    std::string_view file_;
    BuildResult result_;
    LoadContext ctx_{world_, file_, result_.roots, {}};
    std::vector<Pending> pending_;
};

std::string not_an_object_list(std::string_view file_name) {
    return std::string(file_name) + ": (top): expected {\"objects\": [...]}";
}

// Builds a scene straight from the parser's events: each entry of the top-level "objects" list is
// put together as JSON on its own, built, and let go unless its components still need it, so a
// file of many objects never holds them all as JSON at once. What it reports is what parsing the
// whole file and then building it would: a fault in the text wins over a fault in an object
// before it, and of two "objects" keys the last one counts.
class SceneEvents final : public TextEvents {
public:
    SceneEvents(std::string_view text, std::string_view path, World& world, std::string_view file_name)
        : TextEvents(text, path), builder_(world, file_name), file_(file_name) {}

    BuildResult result() {
        if (!parse()) return builder_.fail(std::move(error));
        if (!top_is_object_ || lists_ == 0 || !list_ok_) return builder_.fail(not_an_object_list(file_));
        return builder_.finish();
    }

private:
    bool member(std::string& k) override {
        if (in_entry_) {
            sink_.key(k);
        } else if (depth_ == 1) {
            // A key of the file's own object: only "objects" matters, and a second one replaces
            // everything the first one listed.
            next_is_list_ = k == "objects";
            if (next_is_list_) {
                if (lists_ > 0) {
                    builder_.restart();
                    entries_.clear();
                }
                ++lists_;
                list_ok_ = false;
            }
        }
        return true;
    }

    // A value begins: the file's own, the "objects" list, an entry of that list, or part of one.
    void begin(const json& v) {
        if (depth_ == 0) top_is_object_ = v.is_object();
        if (depth_ == 1 && next_is_list_) {
            list_ok_ = v.is_array();
            in_list_ = list_ok_;
            next_is_list_ = false;
        }
    }
    [[nodiscard]] bool entry_begins() const { return !in_entry_ && in_list_ && depth_ == 2; }

    bool plain(json v) override {
        if (in_entry_) {
            sink_.scalar(std::move(v));
        } else if (entry_begins()) {
            builder_.add_root(v);
        } else {
            begin(v);
        }
        return true;
    }
    bool open(json v) override {
        if (in_entry_) {
            sink_.open(std::move(v));
        } else if (entry_begins()) {
            // After a fault the rest of the file is only parsed, for a fault in its text.
            if (!builder_.failed()) {
                sink_.start(entries_.emplace_back());
                sink_.open(std::move(v));
                in_entry_ = true;
            }
        } else {
            begin(v);
        }
        ++depth_;
        return true;
    }
    bool close() override {
        --depth_;
        if (in_entry_) {
            if (sink_.close()) {
                in_entry_ = false;
                const std::size_t waiting = builder_.waiting();
                builder_.add_root(entries_.back());
                // The components' fields point into the entry, read when the file is done.
                if (builder_.waiting() == waiting) entries_.pop_back();
            }
        } else if (depth_ == 1) {
            in_list_ = false;
        }
        return true;
    }

    FileBuilder builder_;
    std::string_view file_;
    ValueSink sink_;
    std::deque<json> entries_;  ///< the entries whose components are waiting; stay in place as it grows
    int depth_ = 0;             ///< values open around the parser
    bool top_is_object_ = false;
    int lists_ = 0;              ///< "objects" keys of the file's object so far
    bool next_is_list_ = false;  ///< the last key of the file's object was "objects"
    bool list_ok_ = false;       ///< the last "objects" key holds a list
    bool in_list_ = false;       ///< inside that list, between its entries
    bool in_entry_ = false;      ///< inside one of its entries
};

}  // namespace

BuildResult build_objects(World& world, const json& file, std::string_view file_name) {
    FileBuilder builder(world, file_name);
    auto objects = file.is_object() ? file.find("objects") : file.end();
    if (!file.is_object() || objects == file.end() || !objects->is_array()) return builder.fail(not_an_object_list(file_name));
    for (const json& oj : *objects) {
        builder.add_root(oj);
        if (builder.failed()) break;
    }
    return builder.finish();
}

BuildResult build_scene_file(World& world, const std::string& path, std::string_view file_name) {
    std::string text;
    std::string why;
    BuildResult result;
    if (!read_bounded_file(path, kMaxJsonFileBytes, text, why)) {
        result.error = path + ": " + why;
        return result;
    }
    if (text_refused(text, path, result.error)) return result;
    SceneEvents events(text, path, world, file_name);
    return events.result();
}

namespace {

// Looks up one field by name during a visit and changes nothing. `found` and `reference` are kept
// apart so that a field of the wrong kind can be told from a name that does not exist.
class TargetFinder final : public FieldVisitor {
public:
    explicit TargetFinder(std::string_view wanted) : wanted_(wanted) {}
    bool found = false;
    bool reference = false;
    GameObject* target = nullptr;

    void field(std::string_view n, bool&) override { plain(n); }
    void field(std::string_view n, std::int32_t&) override { plain(n); }
    void field(std::string_view n, float&) override { plain(n); }
    void field(std::string_view n, std::string&) override { plain(n); }
    void field(std::string_view n, Vec3&) override { plain(n); }
    void field(std::string_view n, Color&) override { plain(n); }
    void field(std::string_view n, ObjectRef& v) override {
        if (match(n)) {
            reference = true;
            target = v.get();
        }
    }
    void field(std::string_view n, ComponentRefBase& v) override {
        if (match(n)) {
            reference = true;
            // For a component reference the answer is the object that carries the component, so
            // both kinds of reference yield a GameObject.
            target = v.object();
        }
    }
    void field(std::string_view n, TemplateRef&) override { plain(n); }
    void field(std::string_view n, Bindings&) override { plain(n); }
    // A list counts as a plain field: references held by its elements are not searched.
    void list(std::string_view n, ListAccess&) override { plain(n); }

private:
    bool match(std::string_view n) {
        // The first field of that name wins; later ones of the same name cannot overwrite its
        // target.
        if (found || n != wanted_) return false;
        found = true;
        return true;
    }
    void plain(std::string_view n) { match(n); }
    std::string_view wanted_;
};

}  // namespace

// Follows a reference field to its object. The three failures are told apart in order, from no
// such field to wrong kind to empty, and `error` is written only when null is returned.
GameObject* field_target(Component& component, std::string_view field, std::string& error) {
    TargetFinder finder(field);
    component.visit_fields(finder);
    const std::string where = std::string(component.type_name()) + "." + std::string(field);
    if (!finder.found) {
        error = where + ": no such field";
        return nullptr;
    }
    if (!finder.reference) {
        error = where + ": not a reference";
        return nullptr;
    }
    if (finder.target == nullptr) {
        error = where + ": empty reference";
        return nullptr;
    }
    return finder.target;
}

std::vector<std::string> field_names(Component& component) {
    NameCollector names;
    component.visit_fields(names);
    // The move is explicit because a member of a local object is not moved from automatically on
    // return; without it the vector would be copied.
    return std::move(names.names);
}

}  // namespace engine
