#pragma once
// Scenario scripts: one command a line, run headless against a fresh world per file.
//
// The runner knows no command by itself. Commands live in a table (ScriptCommands) keyed by one
// or two words ("frames", "store int"); the engine-level ones are added by
// add_engine_script_commands, and each module adds its own from beside its code (Module::
// script_commands), e.g.
//
//   commands.add({"kill-enemy", "head|body", ScriptCommands::Kind::action,
//                 [](ScriptRun& run, std::span<const Word> args, const ScriptLine&) {
//                     ...
//                     return CommandResult::pass();
//                 }});

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/log.h"
#include "engine/module.h"
#include "engine/registry.h"
#include "engine/session.h"
#include "engine/store.h"
#include "engine/text.h"
#include "engine/world.h"

namespace engine {

// ---- Words ----

/// One argument of a script line.
struct Word {
    std::string text;       ///< a JSON string's decoded value, or a bare word as written
    bool quoted = false;    ///< written as a JSON string ("01:30 ")
    std::size_t begin = 0;  ///< byte offset of the word in the line as written
    std::size_t end = 0;    ///< one past its last byte
};

/// The words of one line. `#` outside a JSON string starts a comment. Words are separated by
/// blanks, except inside quoted stretches, which keep blanks and `#` as written. A word that is
/// exactly one JSON string ("01:30 ") is decoded; any other word is kept as written, quotes
/// included, so JSON such as {"a": "b c"} reaches a command with its spelling (see raw_from).
struct SplitLine {
    std::vector<Word> words;
    std::string error;  ///< set when the line cannot be read; `words` is then incomplete
};
[[nodiscard]] SplitLine split_words(std::string_view line);

/// One line of a script, as handed to a command.
struct ScriptLine {
    std::string_view file;    ///< the script's name as given
    int number = 0;           ///< from 1
    std::string_view text;    ///< the line as written
    std::vector<Word> words;  ///< every word, the command's name included

    /// The line's own text from word `first` to the last word, as written (for arguments such as
    /// JSON that keep their spelling).
    [[nodiscard]] std::string_view raw_from(std::size_t first) const;
};

// ---- Commands ----

/// What a command reports: it ran (or held), or it could not, with the reason.
class CommandResult {
public:
    [[nodiscard]] static CommandResult pass() { return CommandResult(true, {}); }
    /// `why` says what was expected and what was found ("expected 3, found 2").
    [[nodiscard]] static CommandResult fail(std::string why) { return CommandResult(false, std::move(why)); }
    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] const std::string& why() const { return why_; }

private:
    CommandResult(bool ok, std::string why) : ok_(ok), why_(std::move(why)) {}
    bool ok_;
    std::string why_;
};

class ScriptRun;

/// The commands a script may use, by name.
class ScriptCommands {
public:
    /// A check that holds counts as passed; an action counts only when it fails.
    enum class Kind { action, check };
    /// `args` are the words after the command's name; `line` is the whole line.
    using Handler = std::function<CommandResult(ScriptRun& run, std::span<const Word> args, const ScriptLine& line)>;

    struct Command {
        std::string name;   ///< one word, or two ("store int") for a family of commands
        std::string usage;  ///< the arguments, one word each ("KEY N"); a last word ending in
                            ///< "..." takes one or more words
        Kind kind = Kind::action;
        Handler run;
    };

    /// Adds a command. Adding a name twice is a programming error.
    void add(Command command);
    /// Runs `setup` each time a script's world has been made, before any command uses it (the
    /// place to put a file's stand-ins in place).
    void add_setup(std::function<void(ScriptRun&)> setup);

    /// The command the line's words name (two-word names first), with the number of words its
    /// name takes; null when there is none.
    [[nodiscard]] const Command* find(const std::vector<Word>& words, std::size_t& name_words) const;
    /// Whether some command's name starts with this word and another ("store" for "store int").
    [[nodiscard]] bool is_family(std::string_view first_word) const;
    [[nodiscard]] const std::vector<std::function<void(ScriptRun&)>>& setups() const { return setups_; }

private:
    std::map<std::string, Command, std::less<>> commands_;
    std::vector<std::function<void(ScriptRun&)>> setups_;
};

/// Adds the engine-level commands: seed, store, start, start-at, frames, wait, tap, press, call,
/// expect-scene, expect-key, expect-no-key, expect-text, expect-active, expect-timescale,
/// expect-log, expect-no-log, print-key, print-text, print-active.
void add_engine_script_commands(ScriptCommands& commands);

// ---- Running ----

/// The most a scenario script file may hold.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{1} << 20;
/// The most one `wait` runs, and one `frames`: one simulated day.
inline constexpr double kMaxWaitSeconds = 86400;
inline constexpr std::uint64_t kMaxFrames = 5'184'000;
static_assert(kMaxWaitSeconds / kFrameStep == static_cast<double>(kMaxFrames));

struct ScriptOptions {
    /// What each file's world is made of; must outlive the run.
    Modules modules;
    std::filesystem::path assets = WorldOptions{}.assets;
    std::uint64_t seed = 1;  ///< each file's world starts with it; `seed N` changes it
    /// A store that every file opens in turn (":memory:" or a file). None: a fresh memory store
    /// for each file, so a script never touches the player's progress by accident.
    std::optional<std::string> store;
    /// Where the game log goes besides each file's recording; null keeps it recorded only.
    std::shared_ptr<LogSink> log_sink;
    /// The frames one file may run in all (frames, wait, start-at). A command that would go past
    /// it fails and runs none, so a fuzzer's input cannot run for long.
    std::uint64_t frame_budget = std::numeric_limits<std::uint64_t>::max();
    /// Where the line about progress a file's store could not save goes as well, besides the
    /// log and the run's output (standard error, when the log goes elsewhere); null: nowhere.
    std::ostream* unsaved_lines = nullptr;
    /// Each file's world gets them as WorldOptions::settings.
    std::map<std::string, std::string, std::less<>> settings{};
};

/// The state of one script file: its session (log recording from the first line, store, and the
/// world, made on first use). Commands reach everything through it.
class ScriptRun {
public:
    ScriptRun(const ScriptOptions& options, const ScriptCommands& commands, std::ostream& out);
    ~ScriptRun();
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    /// The file's world; made (with the setups of the command table) on first use.
    [[nodiscard]] World& world();
    [[nodiscard]] bool has_world() const { return session_.has_world(); }
    [[nodiscard]] Store& store() { return session_.store(); }
    [[nodiscard]] Log& log() { return session_.log(); }
    [[nodiscard]] Session& session() { return session_; }
    /// Where print-* lines go (standard output for the program). Control characters written
    /// here reach the caller's stream escaped (see escape_controls); a newline ends a line.
    [[nodiscard]] std::ostream& out() { return out_; }
    [[nodiscard]] const ScriptOptions& options() const { return options_; }

    /// Seeds the world's generator: before the world exists it becomes WorldOptions::seed.
    void set_seed(std::uint64_t seed);

    /// True once `start` or `start-at` booted the game.
    [[nodiscard]] bool started() const { return started_; }
    void set_started() { started_ = true; }

    /// Runs `n` frames of the world; none, and a failure saying so, when that would pass the
    /// file's frame budget (ScriptOptions::frame_budget).
    [[nodiscard]] CommandResult run_frames(std::uint64_t n);
    /// The frames this file may still run.
    [[nodiscard]] std::uint64_t frames_left() const;

    /// The window of log lines a check looks at holds at most this many lines and bytes; the
    /// oldest fall out first, so a world that logs without pause costs bounded memory.
    static constexpr std::size_t kLogWindowLines = 20000;
    static constexpr std::size_t kLogWindowBytes = 8 * 1024 * 1024;

    /// The game log lines a check can still look at: those written since the last `expect-log`
    /// match (every line, before the first match), oldest first, the latest kLogWindowLines at
    /// most. The session's Log records none.
    [[nodiscard]] const std::deque<std::string>& log_lines() const;
    /// Lines written since the last match that fell out of the window before a check saw them.
    [[nodiscard]] std::uint64_t log_lines_lost() const;
    /// Drops the first `count` of log_lines(): a match has moved past them for good, so a long
    /// script keeps only the stretch between two matches.
    void drop_log_lines(std::size_t count);

    /// State that a family of commands keeps for the length of one file (made on first use,
    /// gone with the file, before its world).
    template <class T>
    [[nodiscard]] T& state() {
        std::shared_ptr<void>& slot = states_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

    /// Ends the file: its state and world go, then the store commits and closes.
    void finish();

private:
    class LogLines;

    const ScriptOptions& options_;
    const ScriptCommands& commands_;
    std::unique_ptr<EscapingBuffer> escaping_;  ///< a script line, key or path echoed raw could retitle the terminal
    std::ostream out_;
    std::shared_ptr<LogLines> log_lines_;  ///< made before the session, which writes to it
    Session session_;
    bool set_up_ = false;
    std::map<std::type_index, std::shared_ptr<void>> states_;
    bool started_ = false;
    std::uint64_t frames_run_ = 0;
};

struct Tally {
    int passed = 0;  ///< checks that held
    int failed = 0;  ///< checks that did not hold and commands that could not run
};

/// Runs one script's text in a fresh ScriptRun. Writes a line "FILE:LINE: ..." to `out` for each
/// failure, and the print-* lines; no closing line. A store that could not save every frame of
/// the file counts as a failure, with a line "FILE: progress: ...".
Tally run_script(std::string_view file, std::string_view text, const ScriptOptions& options,
                 const ScriptCommands& commands, std::ostream& out);

/// Runs each file in turn, then writes the closing line "N passed, M failed". A file that cannot
/// be read, is no regular file (a directory, a FIFO, a device) or holds more than
/// kMaxScriptBytes counts as one failure, with a line saying which. Returns the exit status: 0
/// when nothing failed, else 1.
int run_scripts(const std::vector<std::string>& files, const ScriptOptions& options, const ScriptCommands& commands,
                std::ostream& out);
/// The same with the commands of `options.modules`.
int run_scripts(const std::vector<std::string>& files, const ScriptOptions& options, std::ostream& out);

// ---- Finding things (for commands) ----

/// The first active object named `name`, or else the first active object carrying a component
/// whose type is named `name` (kept objects first, then the scene, depth first).
[[nodiscard]] GameObject* find_object(World& world, std::string_view name);

/// A script PATH: "Name/Child/Child" (the first name among active objects, the rest children,
/// active or not) or "@Object.field.field/Child" (Object as in find_object; each ".field" follows
/// a reference field of a component on the current object; then children). Null with `error`
/// set when the path leads nowhere.
[[nodiscard]] GameObject* resolve_path(World& world, std::string_view path, std::string& error);

/// A value for messages and print lines: an integer bare, a text as a JSON string.
[[nodiscard]] std::string show_value(const StoreValue& value);
/// A text as a JSON string (invalid UTF-8 replaced, never thrown on).
[[nodiscard]] std::string quote(std::string_view text);
/// The value under `key`, of whichever kind it holds; nullopt when absent.
[[nodiscard]] std::optional<StoreValue> read_key(const Store& store, std::string_view key);

/// The names a module's command file uses, in one line: `using namespace engine::script_api;`.
namespace script_api {
using engine::CommandResult;
using engine::quote;
using engine::ScriptLine;
using engine::ScriptRun;
using Kind = engine::ScriptCommands::Kind;
using Args = std::span<const engine::Word>;
}  // namespace script_api

}  // namespace engine
