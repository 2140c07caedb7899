#include "engine/script.h"

#include <algorithm>
#include <streambuf>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/internal/bounded_file.h"
#include "engine/check.h"
#include "engine/internal/scene_loader.h"

namespace engine {

// ---- Words ----

namespace {

// Newline is left out because run_script has already cut the text at '\n'. Counting '\r' as blank
// lets files with CRLF line ends split the same way.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// From the opening quote at `at`: the offset one past the closing quote, or npos when the line
// ends first. Escapes are skipped here and checked when the string is decoded.
std::size_t skip_string(std::string_view line, std::size_t at) {
    for (std::size_t i = at + 1; i < line.size(); ++i) {
        if (line[i] == '\\') {
            // Steps over the escaped character, so an escaped quote does not end the string: for
            // "a\"b" the scan passes the inner quote and returns 6, the full length.
            ++i;
        } else if (line[i] == '"') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

}  // namespace

// Splits at blanks, with '#' starting a comment even straight after a word: ab#cd gives the one
// word ab. Inside a JSON string blanks and '#' are ordinary characters. On an error the words
// found so far stay in the result, so callers must look at `error` first.
SplitLine split_words(std::string_view line) {
    SplitLine out;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && blank(line[i])) ++i;
        if (i == line.size() || line[i] == '#') break;
        Word w;
        w.begin = i;
        // Set only when a string opens the word; npos can never equal w.end, so a word without a
        // leading string is never taken as quoted.
        std::size_t first_string_end = std::string_view::npos;
        while (i < line.size() && !blank(line[i]) && line[i] != '#') {
            if (line[i] != '"') {
                ++i;
                continue;
            }
            // A string may also sit inside a word: key="a b" stays one word, because the scan
            // jumps over the whole string, blank included.
            const std::size_t end = skip_string(line, i);
            if (end == std::string_view::npos) {
                out.error = "a JSON string is not closed";
                return out;
            }
            if (i == w.begin) first_string_end = end;
            i = end;
        }
        w.end = i;
        const std::string_view written = line.substr(w.begin, w.end - w.begin);
        // Decodes only a word that is one string from end to end. "a b" becomes the text a b with
        // `quoted` set, while "a"b ends past its first string and so keeps its quotes and
        // backslashes as written.
        if (first_string_end == w.end) {
            // The false argument turns off exceptions: bad input, such as an unknown escape, comes
            // back as a discarded value and is reported below.
            const auto parsed = nlohmann::json::parse(written, nullptr, false);
            if (parsed.is_discarded() || !parsed.is_string()) {
                out.error = "not a valid JSON string: " + std::string(written);
                return out;
            }
            w.text = parsed.get<std::string>();
            w.quoted = true;
        } else {
            w.text = std::string(written);
        }
        out.words.push_back(std::move(w));
    }
    return out;
}

// The source text from word `first` to the end of the last word, with inner spacing and quotes as
// written and any trailing comment left off. Word offsets count from the start of the split line,
// so `text` must be that same view. Past the last word the result is empty.
std::string_view ScriptLine::raw_from(std::size_t first) const {
    if (first >= words.size()) return {};
    return text.substr(words[first].begin, words.back().end - words[first].begin);
}

// ---- Commands ----

namespace {

// The arguments a usage string asks for: its words, less the trailing ones in brackets
// ("[SECONDS]"), which may be left out; a last word ending in "..." takes the rest.
struct Arity {
    std::size_t min = 0;
    std::size_t optional = 0;
    bool rest = false;
    [[nodiscard]] bool accepts(std::size_t n) const { return n >= min && (rest || n <= min + optional); }
};

// Usage "NAME [SECONDS]" gives min 1 and optional 1, so one or two arguments pass; "PATH VALUE..."
// gives min 2 with `rest`, so two or more pass. An empty usage accepts no arguments.
Arity arity_of(std::string_view usage) {
    Arity a;
    const SplitLine words = split_words(usage);
    for (const Word& w : words.words) {
        if (w.text.size() >= 2 && w.text.front() == '[' && w.text.back() == ']') {
            ++a.optional;
        } else {
            ++a.min;
        }
    }
    if (!words.words.empty()) {
        const std::string& last = words.words.back().text;
        // The dots must end the word itself: a last word "[X...]" ends in a bracket, so it counts
        // as one optional argument and does not take the rest.
        a.rest = last.size() >= 3 && last.compare(last.size() - 3, 3, "...") == 0;
    }
    return a;
}

}  // namespace

void ScriptCommands::add(Command command) {
    SORTIE_CHECK(!command.name.empty() && command.run, "a script command needs a name and a handler");
    // The key is a copy because the stored command keeps its own name, which run_script prints in
    // the usage message.
    std::string name = command.name;
    // emplace leaves an existing entry untouched and returns false, which the next check turns
    // into an error for a duplicate name.
    const bool inserted = commands_.emplace(std::move(name), std::move(command)).second;
    SORTIE_CHECK(inserted, "script command added twice");
}

void ScriptCommands::add_setup(std::function<void(ScriptRun&)> setup) { setups_.push_back(std::move(setup)); }

// Tries the two-word name before the one-word name, so "store x" wins over a plain "store" when
// both exist. A quoted word never names a command, which keeps a string argument from being read
// as a second name word. `name_words` is written only on a match and tells the caller where the
// arguments start.
const ScriptCommands::Command* ScriptCommands::find(const std::vector<Word>& words, std::size_t& name_words) const {
    if (words.empty() || words[0].quoted) return nullptr;
    if (words.size() >= 2 && !words[1].quoted) {
        if (auto it = commands_.find(words[0].text + " " + words[1].text); it != commands_.end()) {
            name_words = 2;
            return &it->second;
        }
    }
    if (auto it = commands_.find(words[0].text); it != commands_.end()) {
        name_words = 1;
        return &it->second;
    }
    return nullptr;
}

bool ScriptCommands::is_family(std::string_view first_word) const {
    // The space is part of the prefix, so "store" matches "store x" but not "stored x". As the
    // keys are sorted, the first key not below the prefix is the only one that needs a look.
    const std::string prefix = std::string(first_word) + " ";
    auto it = commands_.lower_bound(prefix);
    return it != commands_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

// ---- ScriptRun ----

namespace {

SessionOptions session_options(const ScriptOptions& o, std::shared_ptr<LogSink> log_lines) {
    SessionOptions so;
    so.assets = o.assets;
    so.seed = o.seed;
    // The runner keeps the lines itself, and only those a check can still look at.
    so.log_sink = std::move(log_lines);
    so.record_log = false;
    so.settings = o.settings;
    // A fresh memory store for each file unless the run names one.
    so.store = StorePolicy::from_option(o.store, StorePolicy::memory());
    return so;
}

}  // namespace

// Every line of the game log goes on to the program's sink and stays here until a match moves
// past it.
class ScriptRun::LogLines final : public LogSink {
public:
    explicit LogLines(std::shared_ptr<LogSink> next) : next_(std::move(next)) {}
    void write(std::string_view line) override {
        if (next_) next_->write(line);
        lines.emplace_back(line);
        bytes += line.size();
        while (lines.size() > kLogWindowLines || bytes > kLogWindowBytes) {
            bytes -= lines.front().size();
            lines.pop_front();
            ++lost;
        }
    }
    void drop(std::size_t count) {
        count = std::min(count, lines.size());
        for (std::size_t i = 0; i < count; ++i) bytes -= lines[i].size();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count));
        lost = 0;
    }
    std::deque<std::string> lines;
    std::size_t bytes = 0;
    std::uint64_t lost = 0;

private:
    std::shared_ptr<LogSink> next_;
};

// Members are built in the order the class declares them: the stream needs escaping_ and the
// session needs log_lines_, so both must stay declared ahead of their users. The log sink is
// shared, with the run keeping one reference to read the lines and another going into the
// session's options.
ScriptRun::ScriptRun(const ScriptOptions& options, const ScriptCommands& commands, std::ostream& out)
    : options_(options),
      commands_(commands),
      escaping_(std::make_unique<EscapingBuffer>(out)),
      out_(escaping_.get()),
      log_lines_(std::make_shared<LogLines>(options.log_sink)),
      session_(options.modules, session_options(options, log_lines_)) {}

// run_script has already called finish by the time this runs, so finish has to bear a second call.
// The flush pushes out a last line without a newline, which means `out` must outlive the run.
ScriptRun::~ScriptRun() {
    finish();
    out_.flush();
}

const std::deque<std::string>& ScriptRun::log_lines() const { return log_lines_->lines; }

std::uint64_t ScriptRun::log_lines_lost() const { return log_lines_->lost; }

void ScriptRun::drop_log_lines(std::size_t count) { log_lines_->drop(count); }

std::uint64_t ScriptRun::frames_left() const {
    // With a budget of 100 and 30 frames run this gives 70. The min stops the unsigned subtraction
    // from wrapping to a huge number if the count ever exceeds the budget.
    return options_.frame_budget - std::min(options_.frame_budget, frames_run_);
}

CommandResult ScriptRun::run_frames(std::uint64_t n) {
    if (n > frames_left()) {
        return CommandResult::fail("that passes this file's frame budget of " + std::to_string(options_.frame_budget) +
                                   " frames (" + std::to_string(frames_left()) + " left)");
    }
    (void)world();  // the file's setups run before its first frame
    FrameDriver& driver = session_.driver();
    for (std::uint64_t i = 0; i < n; ++i) {
        driver.frame();
        ++frames_run_;
    }
    return CommandResult::pass();
}

// Runs the setups on the first call only, once the session has given its world. Commands should
// reach the world through here, not through the session, or they may see it before setup.
World& ScriptRun::world() {
    World& w = session_.world();
    if (!set_up_) {
        // Set before the loop because a setup receives this run and may call world() itself;
        // setting it afterwards would start the setups again without end.
        set_up_ = true;
        for (const auto& setup : commands_.setups()) setup(*this);
    }
    return w;
}

void ScriptRun::set_seed(std::uint64_t seed) { session_.set_seed(seed); }

void ScriptRun::finish() {
    // State may point into the world, and the world's last callbacks may still write to the store.
    states_.clear();
    session_.close();
}

// ---- Running ----

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

// Runs one file to its end: a bad line or failed command is counted and reported, and the next
// line still runs. The session, frame budget and states are new for each call, so nothing held in
// the run carries over between files.
Tally run_script(std::string_view file, std::string_view text, const ScriptOptions& options,
                 const ScriptCommands& commands, std::ostream& out) {
    Tally tally;
    ScriptRun run(options, commands, out);

    int number = 0;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view raw = text.substr(at, nl - at);
        at = nl + 1;
        ++number;
        if (number == 1 && raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);  // a byte-order mark

        SplitLine split = split_words(raw);
        // `raw` must be the very view that was split, after the byte-order mark is removed, or the
        // word offsets would be wrong in raw_from.
        ScriptLine line{file, number, raw, std::move(split.words)};
        auto report = [&](std::string_view shown, const std::string& why) {
            ++tally.failed;
            // Escaped as a whole: a decoded word in `why` may hold a newline.
            run.out() << escape_controls(std::string(file) + ':' + std::to_string(number) + ": " + std::string(shown) +
                                         (shown.empty() ? "" : ": ") + why)
                      << '\n';
        };
        if (!split.error.empty()) {
            // Shows the trimmed line and not raw_from(0), which would stop at the last word
            // completed before the error.
            report(trim(raw), split.error);
            continue;
        }
        if (line.words.empty()) continue;

        std::size_t name_words = 0;
        const ScriptCommands::Command* command = commands.find(line.words, name_words);
        if (command == nullptr) {
            // Within a family ("store ...") the second word is the one that is wrong: show both.
            std::string name = line.words[0].text;
            if (line.words.size() >= 2 && commands.is_family(name)) name += " " + line.words[1].text;
            report(line.raw_from(0), "unknown command \"" + name + "\"");
            continue;
        }
        // A view into line.words, so it lasts only for this line; a handler that needs an argument
        // later has to copy it.
        const std::span<const Word> args = std::span<const Word>(line.words).subspan(name_words);
        const Arity arity = arity_of(command->usage);
        if (!arity.accepts(args.size())) {
            report(line.raw_from(0), "usage: " + command->name + (command->usage.empty() ? "" : " " + command->usage));
            continue;
        }
        const CommandResult result = command->run(run, args, line);
        if (!result.ok()) {
            report(line.raw_from(0), result.why());
        } else if (command->kind == ScriptCommands::Kind::check) {
            // Only a check that succeeds counts as passed. Other commands add nothing on success,
            // yet they count as failed when they go wrong.
            ++tally.passed;
        }
    }
    // Progress that did not reach the file is a failure of the run, whatever the checks said.
    run.finish();
    // Read only after finish, as closing the session can still bring writes to the store. A file
    // whose checks all passed thus still fails when its progress was not saved.
    if (const SaveReport& saved = run.session().save_report(); !saved.saved()) {
        ++tally.failed;
        out << file << ": " << saved.message() << '\n';
        // An optional second place for the bare message, without the file name.
        if (options.unsaved_lines != nullptr) *options.unsaved_lines << saved.message() << '\n';
    }
    return tally;
}

// A file that cannot be read, or exceeds kMaxScriptBytes, counts as one failure and the others
// still run. The result suits a process exit code: 0 when nothing failed, which includes an empty
// list, otherwise 1.
int run_scripts(const std::vector<std::string>& files, const ScriptOptions& options, const ScriptCommands& commands,
                std::ostream& out) {
    Tally total;
    for (const std::string& file : files) {
        std::string text;
        std::string why;
        if (!read_bounded_file(file, kMaxScriptBytes, text, why)) {
            out << escape_controls(file + ": " + why) << '\n';
            ++total.failed;
            continue;
        }
        const Tally t = run_script(file, text, options, commands, out);
        total.passed += t.passed;
        total.failed += t.failed;
    }
    out << total.passed << " passed, " << total.failed << " failed\n";
    out.flush();
    return total.failed == 0 ? 0 : 1;
}

int run_scripts(const std::vector<std::string>& files, const ScriptOptions& options, std::ostream& out) {
    // Built once and shared by every file, unlike the run, which is new for each.
    const ScriptCommands commands = script_commands(options.modules);
    return run_scripts(files, options, commands, out);
}

// ---- Finding things ----

namespace {

// Depth first, parents before children, so the nearest match down the first branch wins. An
// inactive object ends the search of its whole subtree.
GameObject* find_carrier(GameObject& o, std::string_view type) {
    if (!o.active_in_hierarchy()) return nullptr;
    if (o.find_component(type) != nullptr) return &o;
    for (GameObject* c : o.children()) {
        if (GameObject* f = find_carrier(*c, type)) return f;
    }
    return nullptr;
}

// Walks "A/B/C" below `at`; `shown` is the path so far, for the message.
GameObject* walk_children(GameObject* at, std::string_view rest, std::string shown, std::string& error) {
    // For "B/C" the first pass looks up B and leaves C, and the second leaves nothing. An empty
    // `rest` returns `at` itself, so callers can pass a path without children unchanged.
    while (at != nullptr && !rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        GameObject* next = at->child(part);
        if (next == nullptr) {
            error = shown + " has no child \"" + std::string(part) + "\"";
            return nullptr;
        }
        shown += "/" + std::string(part);
        at = next;
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    return at;
}

}  // namespace

// An object's name takes precedence over a component type: only when no object has the name are
// the roots searched, in order, for an active carrier of that type.
GameObject* find_object(World& world, std::string_view name) {
    if (GameObject* o = world.find(name)) return o;
    for (GameObject* root : world.roots()) {
        if (GameObject* o = find_carrier(*root, name)) return o;
    }
    return nullptr;
}

// Returns null with `error` set when a step fails. A plain path is an object name followed by
// child names. In "@Panel.target.label/Icon" the cut at the first '/' leaves the chain
// "Panel.target.label"; the walk finds Panel, follows its field target, then the field label of
// the object reached, and finally takes the child Icon. Dots count as separators only in the part
// after '@' and before the first '/'.
GameObject* resolve_path(World& world, std::string_view path, std::string& error) {
    if (path.empty()) {
        error = "an empty path";
        return nullptr;
    }
    const auto slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (slash != std::string_view::npos && rest.empty()) {
        error = "the path ends with '/'";
        return nullptr;
    }

    if (head.front() != '@') {
        GameObject* first = world.find(head);
        if (first == nullptr) {
            error = "no active object named \"" + std::string(head) + "\"";
            return nullptr;
        }
        return walk_children(first, rest, std::string(head), error);
    }

    // "@Object.field.field"
    std::string_view chain = head.substr(1);
    const auto dot = chain.find('.');
    const std::string_view start = chain.substr(0, dot);
    if (start.empty()) {
        error = "\"@\" needs an object or component type name";
        return nullptr;
    }
    GameObject* at = find_object(world, start);
    if (at == nullptr) {
        error = "no active object named \"" + std::string(start) + "\" nor carrying a component of that type";
        return nullptr;
    }
    std::string shown = "@" + std::string(start);
    if (dot != std::string_view::npos) {
        std::string_view fields = chain.substr(dot + 1);
        while (true) {
            const auto next_dot = fields.find('.');
            const std::string_view field = fields.substr(0, next_dot);
            if (field.empty()) {
                error = shown + ": an empty field name";
                return nullptr;
            }
            // The first component that declares the field answers for the object.
            Component* owner = nullptr;
            for (const auto& c : at->components()) {
                const auto names = field_names(*c);
                if (std::find(names.begin(), names.end(), field) != names.end()) {
                    owner = c.get();
                    break;
                }
            }
            // Names the object actually reached as well as the path, since after a field or a
            // look-up by type the path alone does not tell which object it is.
            const std::string where = shown + " (object \"" + at->name() + "\")";
            if (owner == nullptr) {
                error = where + ": no component there has a field \"" + std::string(field) + "\"";
                return nullptr;
            }
            GameObject* target = field_target(*owner, field, error);
            if (target == nullptr) {
                // field_target has put its own reason in `error`; this adds the place in front of
                // it.
                error = where + ": " + error;
                return nullptr;
            }
            shown += "." + std::string(field);
            at = target;
            if (next_dot == std::string_view::npos) break;
            fields.remove_prefix(next_dot + 1);
        }
    }
    return walk_children(at, rest, shown, error);
}

// Writes text as a JSON string, the form split_words reads back as a quoted word. Non-ASCII
// characters stay as they are, and the replace handler puts U+FFFD for invalid UTF-8, where the
// default handler would throw.
std::string quote(std::string_view text) {
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Numbers print bare and strings quoted, so the number 5 and the string "5" look different in a
// message.
std::string show_value(const StoreValue& value) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) return std::to_string(*i);
    return quote(std::get<std::string>(value));
}

std::optional<StoreValue> read_key(const Store& store, std::string_view key) { return store.find(key); }

}  // namespace engine
