// The scenario-script commands that need only the engine: set-up, time, input, checks and
// read-outs. Commands run between frames, so a store write or a tap here lands before the next
// frame's first step.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "engine/charconv.h"
#include "engine/background.h"
#include "engine/boot.h"
#include "engine/script.h"
#include "engine/ui.h"

namespace engine {

namespace {

using Kind = ScriptCommands::Kind;
using Args = std::span<const Word>;

template <class T>
bool parse_whole(std::string_view text, T& out) {
    const char* end = text.data() + text.size();
    const auto [p, ec] = engine::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && !text.empty();
}

// Digits only, but more than the type holds.
template <class T>
bool too_large(std::string_view text) {
    T unused{};
    const char* end = text.data() + text.size();
    const auto [p, ec] = engine::from_chars(text.data(), end, unused);
    return ec == std::errc::result_out_of_range && p == end;
}

// from_chars reads "inf" and "nan" as doubles, so the finite check has to follow the parse.
// Without it a NaN would pass range tests such as `s < 0`, which are false for NaN.
bool parse_number(std::string_view text, double& out) {
    if (!parse_whole(text, out)) return false;
    return std::isfinite(out);
}

std::string format_number(double x) {
    char buffer[32];
    const auto [p, ec] = engine::to_chars(buffer, buffer + sizeof buffer, x);
    return ec == std::errc() ? std::string(buffer, p) : std::string("?");
}

// Completes a message with the word that was refused. A word written as a JSON string is shown as
// one again, so blanks or an empty text stay visible in the message.
CommandResult bad_word(std::string_view what, const Word& word) {
    return CommandResult::fail(std::string(what) + ", not " + (word.quoted ? quote(word.text) : word.text));
}

// Splits "Object.Handler" at its last dot; false when either side is empty.
bool split_binding(std::string_view text, std::string_view& object, std::string_view& handler) {
    // Searching from the end lets the object part hold dots itself: "A.B.Play" splits into "A.B"
    // and "Play". Both results are views into `text` and last no longer than it does; they are
    // left untouched when the split fails.
    const auto dot = text.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == text.size()) return false;
    object = text.substr(0, dot);
    handler = text.substr(dot + 1);
    return true;
}

// Why a button cannot be tapped now; "" when it can.
std::string untappable(const Button& b) {
    // The tests run in a fixed order and the first that applies is reported, so a hidden button
    // that is also disabled is called hidden.
    const std::string where = b.object().path();
    if (!b.object().active_in_hierarchy()) return "the button " + where + " is hidden";
    if (!b.enabled()) return "the button on " + where + " is disabled";
    if (b.object().pending_destroy()) return "the button " + where + " is being destroyed";
    if (!b.interactable) return "the button " + where + " is not interactable";
    return {};
}

// The object at PATH and, for the commands that read one, its text label.
struct Found {
    // Null means the lookup failed and `error` holds the whole message for the script. The pointer
    // is borrowed from the world, so each command looks its path up afresh instead of keeping one.
    GameObject* object = nullptr;
    std::string error;
};

Found at_path(ScriptRun& run, const Word& path) {
    Found f;
    // `run.world()` makes the world when there is none yet, so a path command used before `start`
    // fails here with a path error, not for want of a world.
    f.object = resolve_path(run.world(), path.text, f.error);
    if (f.object == nullptr) f.error = "no object at " + path.text + ": " + f.error;
    return f;
}

// The same two words that `expect-active` accepts, so a state shown by `print-active` can be
// copied into a check.
const char* flag(bool on) { return on ? "true" : "false"; }

// A key that no module declares is most often a misspelt one: the game would never read it.
void warn_undeclared(ScriptRun& run, const Word& key, const ScriptLine& line) {
    // Only a warning: the caller goes on to change the store. It is written to the run's own log,
    // so it joins the lines that `expect-log` and `expect-no-log` search.
    if (run.session().declares_key(key.text)) return;
    run.log().write("script " + std::string(line.file) + ":" + std::to_string(line.number) +
                    ": warning: no module declares the key " + quote(key.text));
}

// The handlers here and in the groups below index `args` directly. The words in a command's usage
// string and the indexes its handler reads must therefore be changed together.
void add_setup_commands(ScriptCommands& c) {
    c.add({"seed", "N", Kind::action, [](ScriptRun& run, Args a, const ScriptLine&) {
               std::uint64_t n = 0;
               // Parsed as unsigned 64-bit, so "-1" is refused instead of wrapping round to a huge
               // seed.
               if (!parse_whole(a[0].text, n)) return bad_word("the seed is a whole number", a[0]);
               run.set_seed(n);
               return CommandResult::pass();
           }});
    c.add({"store int", "KEY N", Kind::action, [](ScriptRun& run, Args a, const ScriptLine& line) {
               std::int32_t n = 0;
               // The value is parsed before the warning and the write, so a refused command leaves
               // both log and store alone. 2147483647 is the largest value taken; 2147483648 is
               // refused.
               if (!parse_whole(a[1].text, n)) return bad_word("the value is a 32-bit integer", a[1]);
               warn_undeclared(run, a[0], line);
               run.store().set_int(a[0].text, n);
               return CommandResult::pass();
           }});
    c.add({"store string", "KEY TEXT", Kind::action, [](ScriptRun& run, Args a, const ScriptLine& line) {
               warn_undeclared(run, a[0], line);
               // The value is stored as a text whatever it looks like: `store string k 5` must be
               // checked with `expect-key k "5"`, since a bare 5 there means an integer.
               run.store().set_string(a[0].text, a[1].text);
               return CommandResult::pass();
           }});
    c.add({"store delete", "KEY", Kind::action, [](ScriptRun& run, Args a, const ScriptLine& line) {
               warn_undeclared(run, a[0], line);
               run.store().delete_key(a[0].text);
               return CommandResult::pass();
           }});
    c.add({"start", "", Kind::action, [](ScriptRun& run, Args, const ScriptLine&) {
               if (run.started()) return CommandResult::fail("the game has already started");
               // The flag is set only after a boot without error, so a failed `start` does not
               // block a later one. No frame is run here: the first scene's objects start in the
               // next `frames` or `wait`.
               if (std::string error = boot_first_scene(run.world()); !error.empty()) {
                   return CommandResult::fail(error);
               }
               run.set_started();
               return CommandResult::pass();
           }});
    // Boots the first scene, gives it one frame to start, asks for SCENE and runs a second frame
    // in which the switch happens. It thus costs two frames of the budget. With fewer than two
    // left, `run_frames(2)` is called just for its failure message, as it then runs none.
    c.add({"start-at", "SCENE", Kind::action, [](ScriptRun& run, Args a, const ScriptLine&) {
               if (run.started()) return CommandResult::fail("the game has already started");
               const std::string& scene = a[0].text;
               if (!World::plain_name(scene)) return bad_word("a scene name (letters, digits and _)", a[0]);
               // Its two frames must fit the budget before anything boots: a refused command
               // changes nothing.
               if (run.frames_left() < 2) return run.run_frames(2);
               World& world = run.world();
               if (std::string error = boot_first_scene(world); !error.empty()) return CommandResult::fail(error);
               // Set before the two frames run, because the game is booted from here on. If a
               // later step fails, another `start` or `start-at` is still refused.
               run.set_started();
               if (CommandResult r = run.run_frames(1); !r.ok()) return r;  // the first scene's objects start
               if (!world.load_scene(scene)) return CommandResult::fail("the scene " + scene + " was refused");
               // Remembers how many log lines there were before the switching frame. A failure
               // then quotes the latest line only if that frame wrote one, and not some older,
               // unrelated line.
               const std::size_t before = run.log_lines().size();
               if (CommandResult r = run.run_frames(1); !r.ok()) return r;  // the frame that switches
               // An accepted `load_scene` is only a request, so success is judged by the scene
               // that is active after the frame.
               if (world.active_scene() != scene) {
                   const auto& lines = run.log_lines();
                   return CommandResult::fail("expected the scene " + scene + ", found " + world.active_scene() +
                                              (lines.size() > before ? " (" + lines.back() + ")" : std::string()));
               }
               return CommandResult::pass();
           }});
}

// What a log check could not see: the lines that fell out of the runner's window.
std::string lost_from_window(const ScriptRun& run) {
    if (run.log_lines_lost() == 0) return {};
    return "; " + std::to_string(run.log_lines_lost()) + " earlier lines fell out of the window (the latest " +
           std::to_string(ScriptRun::kLogWindowLines) + " lines, " + std::to_string(ScriptRun::kLogWindowBytes / (1024 * 1024)) +
           " MiB at the most) before a check looked at them";
}

void add_time_commands(ScriptCommands& c) {
    c.add({"frames", "N", Kind::action, [](ScriptRun& run, Args a, const ScriptLine&) {
               std::uint64_t n = 0;
               if (!parse_whole(a[0].text, n) && !too_large<std::uint64_t>(a[0].text)) {
                   return bad_word("a frame count is a whole number", a[0]);
               }
               if (too_large<std::uint64_t>(a[0].text) || n > kMaxFrames) {
                   return bad_word("a frame count is at most " + std::to_string(kMaxFrames) + " (one simulated day)",
                                   a[0]);
               }
               return run.run_frames(n);
           }});
    c.add({"wait", "SECONDS", Kind::action, [](ScriptRun& run, Args a, const ScriptLine&) {
               double s = 0;
               if (!parse_number(a[0].text, s) || s < 0) {
                   return bad_word("a wait is a number of seconds, 0 or more", a[0]);
               }
               // Checked before the rounding: a double past the range of the frame count has no
               // rounded value.
               if (s > kMaxWaitSeconds) {
                   return bad_word(
                       "a wait is at most " + format_number(kMaxWaitSeconds) + " seconds (one simulated day)", a[0]);
               }
               return run.run_frames(static_cast<std::uint64_t>(std::llround(s / kFrameStep)));
           }});
    // Frames run as fast as the machine goes, while real time bounds the wait: what is pending
    // runs on other threads or in other processes, not on the simulated clock.
    c.add({"settle", "[SECONDS]", Kind::check, [](ScriptRun& run, Args a, const ScriptLine&) {
               double limit = 10.0;
               if (!a.empty() && (!parse_number(a[0].text, limit) || limit < 0 || limit > 3600)) {
                   return bad_word("settle waits a number of real seconds, 0 to 3600", a[0]);
               }
               World& world = run.world();
               const BackgroundWork& work = BackgroundWork::of(world);
               const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
               while (work.pending()) {
                   if (std::chrono::steady_clock::now() >= until) {
                       std::string names;
                       for (const std::string& n : work.pending_names()) names += (names.empty() ? "" : ", ") + n;
                       return CommandResult::fail("still pending after " + format_number(limit) + " s: " + names);
                   }
                   run.session().driver().frame();
                   // Give the other threads the processor: a frame here takes microseconds.
                   std::this_thread::sleep_for(std::chrono::microseconds(200));
               }
               return CommandResult::pass();
           }});
}

void add_input_commands(ScriptCommands& c) {
    c.add({"tap", "PATH", Kind::action, [](ScriptRun& run, Args a, const ScriptLine&) {
               const Found f = at_path(run, a[0]);
               if (f.object == nullptr) return CommandResult::fail(f.error);
               auto* button = f.object->get<Button>();
               if (button == nullptr) return CommandResult::fail("expected a Button on " + a[0].text + ", found none");
               if (std::string why = untappable(*button); !why.empty()) return CommandResult::fail(why);
               button->click();
               return CommandResult::pass();
           }});
    c.add({"press", "Object.Handler", Kind::action, [](ScriptRun& run, Args a, const ScriptLine&) {
               std::string_view object, handler;
               if (!split_binding(a[0].text, object, handler)) return bad_word("expected Object.Handler", a[0]);
               std::vector<Button*> bound;
               for (Button* b : run.world().view_all<Button>()) {
                   if (b->bound_to(a[0].text)) bound.push_back(b);
               }
               for (Button* b : bound) {
                   if (untappable(*b).empty()) {
                       b->click();
                       return CommandResult::pass();
                   }
               }
               if (bound.empty()) {
                   return CommandResult::fail("expected a button bound to " + a[0].text + ", found none");
               }
               return CommandResult::fail("expected an active, interactable button bound to " + a[0].text + ", found " +
                                          untappable(*bound.front()));
           }});
    // A key at the window: the binding of the topmost shown screen, as Esc or Enter presses it;
    // "pause" is the window losing focus.
    c.add({"key", "back|confirm|reload|switch|grenade|health|store|pause", Kind::action,
           [](ScriptRun& run, Args a, const ScriptLine&) {
               constexpr std::string_view kKeys[] = {"back",    "confirm", "reload", "switch",
                                                     "grenade", "health",  "store",  "pause"};
               if (std::find(std::begin(kKeys), std::end(kKeys), a[0].text) == std::end(kKeys)) {
                   return bad_word("a key is back, confirm, reload, switch or grenade, or a button's key: health, store or pause", a[0]);
               }
               KeyBindings* top = KeyBindings::topmost(run.world());
               if (top == nullptr) return CommandResult::fail("no shown screen binds keys");
               // A screen without a binding for the key ignores it, as the window does.
               (void)top->press(a[0].text);
               return CommandResult::pass();
           }});
    c.add({"call", "Object.Handler", Kind::action, [](ScriptRun& run, Args a, const ScriptLine&) {
               std::string_view name, handler;
               if (!split_binding(a[0].text, name, handler)) return bad_word("expected Object.Handler", a[0]);
               GameObject* o = find_object(run.world(), name);
               if (o == nullptr) {
                   return CommandResult::fail("no active object named \"" + std::string(name) +
                                              "\" nor carrying a component of that type");
               }
               for (std::size_t i = 0; i < o->components().size(); ++i) {
                   Component& comp = *o->components()[i];
                   // The handler may destroy the object: nothing of it is touched afterwards.
                   if (comp.has_handler(handler)) {
                       comp.call_handler(handler);
                       return CommandResult::pass();
                   }
               }
               return CommandResult::fail("no component of " + o->path() + " has a handler " + std::string(handler));
           }});
}

void add_checks(ScriptCommands& c) {
    c.add({"expect-scene", "NAME", Kind::check, [](ScriptRun& run, Args a, const ScriptLine&) {
               const std::string& now = run.world().active_scene();
               if (now == a[0].text) return CommandResult::pass();
               return CommandResult::fail("expected the scene " + a[0].text + ", found " +
                                          (now.empty() ? std::string("none") : now));
           }});
    c.add({"expect-key", "KEY VALUE", Kind::check, [](ScriptRun& run, Args a, const ScriptLine&) {
               StoreValue want;
               if (a[1].quoted) {
                   want = a[1].text;
               } else {
                   std::int32_t n = 0;
                   if (!parse_whole(a[1].text, n)) {
                       return bad_word("the value is an integer, or a JSON string for a text", a[1]);
                   }
                   want = n;
               }
               const auto have = read_key(run.store(), a[0].text);
               if (have && *have == want) return CommandResult::pass();
               return CommandResult::fail("expected " + a[0].text + " = " + show_value(want) + ", found " +
                                          (have ? show_value(*have) : std::string("absent")));
           }});
    c.add({"expect-no-key", "KEY", Kind::check, [](ScriptRun& run, Args a, const ScriptLine&) {
               const auto have = read_key(run.store(), a[0].text);
               if (!have) return CommandResult::pass();
               return CommandResult::fail("expected no key " + a[0].text + ", found " + show_value(*have));
           }});
    c.add({"expect-text", "PATH TEXT", Kind::check, [](ScriptRun& run, Args a, const ScriptLine&) {
               const Found f = at_path(run, a[0]);
               if (f.object == nullptr) return CommandResult::fail(f.error);
               const auto* text = f.object->get<Text>();
               if (text == nullptr) return CommandResult::fail("expected a Text on " + a[0].text + ", found none");
               if (text->text == a[1].text) return CommandResult::pass();
               return CommandResult::fail("expected " + quote(a[1].text) + ", found " + quote(text->text));
           }});
    // Active means active in the hierarchy: what the player would see, whatever hides it.
    c.add({"expect-active", "PATH true|false", Kind::check, [](ScriptRun& run, Args a, const ScriptLine&) {
               if (a[1].text != "true" && a[1].text != "false") return bad_word("expected true or false", a[1]);
               const bool want = a[1].text == "true";
               const Found f = at_path(run, a[0]);
               if (f.object == nullptr) return CommandResult::fail(f.error);
               const bool have = f.object->active_in_hierarchy();
               if (have == want) return CommandResult::pass();
               return CommandResult::fail(std::string("expected active ") + flag(want) + ", found " + flag(have));
           }});
    c.add({"expect-timescale", "X", Kind::check, [](ScriptRun& run, Args a, const ScriptLine&) {
               double want = 0;
               if (!parse_number(a[0].text, want)) return bad_word("expected a number", a[0]);
               const double have = run.world().time().scale;
               // The scale is a float: compare at float precision.
               if (std::abs(have - want) <= 1e-6 * std::max(1.0, std::abs(want))) return CommandResult::pass();
               return CommandResult::fail("expected the time scale " + format_number(want) + ", found " +
                                          format_number(have));
           }});
    c.add({"expect-log", "TEXT", Kind::check, [](ScriptRun& run, Args a, const ScriptLine&) {
               const auto& lines = run.log_lines();
               if (const auto it = std::find(lines.begin(), lines.end(), a[0].text); it != lines.end()) {
                   run.drop_log_lines(static_cast<std::size_t>(it - lines.begin()) + 1);
                   return CommandResult::pass();
               }
               std::string found = "none among the " + std::to_string(lines.size()) + " lines since the last match";
               if (!lines.empty()) found += " (the latest: " + quote(lines.back()) + ")";
               return CommandResult::fail("expected a log line " + quote(a[0].text) + ", found " + found +
                                          lost_from_window(run));
           }});
    c.add({"expect-no-log", "TEXT", Kind::check, [](ScriptRun& run, Args a, const ScriptLine&) {
               const auto& lines = run.log_lines();
               const auto count = std::count(lines.begin(), lines.end(), a[0].text);
               if (count == 0 && run.log_lines_lost() > 0) {
                   return CommandResult::fail("cannot tell whether a log line " + quote(a[0].text) +
                                              " came since the last match" + lost_from_window(run));
               }
               if (count == 0) return CommandResult::pass();
               return CommandResult::fail("expected no log line " + quote(a[0].text) + " since the last match, found " +
                                          std::to_string(count));
           }});
}

// Being actions, the read-outs add nothing to the passed count. `print-key` reports a missing key
// as absent and passes, while the other two fail when their path leads nowhere.
void add_read_outs(ScriptCommands& c) {
    c.add({"print-key", "KEY", Kind::action, [](ScriptRun& run, Args a, const ScriptLine&) {
               const auto have = read_key(run.store(), a[0].text);
               // `show_value` keeps the kinds apart in the output: an integer 3 prints as 3, a
               // text as "3".
               run.out() << "key " << a[0].text << " = " << (have ? show_value(*have) : std::string("absent")) << '\n';
               return CommandResult::pass();
           }});
    c.add({"print-text", "PATH", Kind::action, [](ScriptRun& run, Args a, const ScriptLine&) {
               const Found f = at_path(run, a[0]);
               if (f.object == nullptr) return CommandResult::fail(f.error);
               const auto* text = f.object->get<Text>();
               if (text == nullptr) return CommandResult::fail("expected a Text on " + a[0].text + ", found none");
               run.out() << "text " << a[0].text << " = " << quote(text->text) << '\n';
               return CommandResult::pass();
           }});
    c.add({"print-active", "PATH", Kind::action, [](ScriptRun& run, Args a, const ScriptLine&) {
               const Found f = at_path(run, a[0]);
               if (f.object == nullptr) return CommandResult::fail(f.error);
               run.out() << "active " << a[0].text << " = " << flag(f.object->active_in_hierarchy()) << '\n';
               return CommandResult::pass();
           }});
}

}  // namespace

// Declared by hand, so the definition must keep this signature and stay in namespace engine, or
// the program will not link.
void add_field_script_commands(ScriptCommands& commands);  // script_fields.cpp

// The groups share one table keyed by name, so a name may appear in only one of them; adding it
// twice is a programming error. The order of these calls does not affect which command a line
// finds.
void add_engine_script_commands(ScriptCommands& commands) {
    add_field_script_commands(commands);
    add_setup_commands(commands);
    add_time_commands(commands);
    add_input_commands(commands);
    add_checks(commands);
    add_read_outs(commands);
}

}  // namespace engine
