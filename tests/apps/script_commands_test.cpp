// Each engine-level command, run through the runner against the fixture scenes: what it does
// when it can, and the failure it reports when it cannot.

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "engine/script.h"
#include "probe.h"

namespace {

// Keeps both results of a run together: the counts, and the text the runner wrote. The tests
// compare the text and also attach it to a failed count, so a mismatch shows the runner's own
// message.
struct Outcome {
    engine::Tally tally;
    std::string out;
};

// Runs a script given as text, with options, commands and an output stream built anew for the
// call, so a budget or an output line from one case cannot reach the next. The default budget is
// read from a default-made ScriptOptions rather than repeated here as a number; the Command cases
// therefore run under the engine's own default, and FrameBudget passes small ones.
Outcome run(const std::string& script, std::uint64_t frame_budget = engine::ScriptOptions{}.frame_budget) {
    engine::ScriptOptions options;
    options.frame_budget = frame_budget;
    options.modules = apps_test::test_modules();
    options.assets = apps_test::fixture_assets();
    // The commands are built from the same modules that the options carry, so the modules have to
    // be set before this line.
    const engine::ScriptCommands commands = engine::script_commands(options.modules);
    std::ostringstream out;
    // The script's text is passed in directly, and "t.sortie" is the label that comes back in
    // front of each failure, as in "t.sortie:2: start: ...". The expected outputs spell out this
    // label, so changing it here breaks them.
    const engine::Tally t = engine::run_script("t.sortie", script, options, commands, out);
    return {t, out.str()};
}

// One row of the tables below. It is an aggregate filled by position through CASE, so the order of
// its members must stay that of the macro's arguments.
struct CommandCase {
    // Also becomes the last part of the test's name, so it must be unique within its suite and
    // made of letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::string script;
    // Counts the checks that held. Commands that just do their work, such as store, start or
    // frames, add nothing: "seed 42" leaves both counts at 0.
    int passed;
    // Counts refused commands and checks that did not hold alike. A failure does not end the
    // script: after "start-at Nowhere" fails, the expect-scene on the next line still runs and
    // passes, giving 1 and 1.
    int failed;
    std::string output;  // a part of what the run writes ("" for nothing at all)
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandCase. Without it, a failing test would describe its parameter by raw bytes instead of by
// the case's name.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class Command : public ::testing::TestWithParam<CommandCase> {};

// The one body behind all the tables. Its checks are EXPECT and not ASSERT, so a wrong count does
// not hide a wrong message: both are reported from the same run.
TEST_P(Command, PassesOrReports) {
    const CommandCase& c = GetParam();
    const Outcome o = run(c.script);
    EXPECT_EQ(o.tally.passed, c.passed) << o.out;
    EXPECT_EQ(o.tally.failed, c.failed) << o.out;
    // The empty string needs a branch of its own, because find("") succeeds in any text. Through
    // the search below, a script that should be silent would pass whatever it wrote.
    if (c.output.empty()) {
        EXPECT_EQ(o.out, "");
    } else {
        // A search anywhere in the output lets a case quote just the part it is about. Cases that
        // care about the line number or the echoed command include the "t.sortie:1: ..." prefix.
        EXPECT_NE(o.out.find(c.output), std::string::npos) << "wanted: " << c.output << "\ngot: " << o.out;
    }
}

// Turns the bare identifier into the name string and spells out the CommandCase type, which Values
// needs because it cannot deduce a type from a plain braced list. Commas inside the string
// literals do not split the macro's arguments; a comma outside quotes or parentheses would.
#define CASE(name, script, passed, failed, output) \
    CommandCase { #name, script, passed, failed, output }

// What a script does before and while booting the game. Stored integers span the signed 32-bit
// range: 2147483648 is one too many, -2147483648 is still taken. Text and integer stay apart, so a
// stored text 42 is matched by the quoted "42". The start command loads the first scene but runs
// no frame, hence no log line and no updates key yet. A store between frames is seen by the next
// one: updates is set to 100, one frame runs, and 101 is expected. If start-at cannot reach its
// scene, the game stays in Startup.
INSTANTIATE_TEST_SUITE_P(
    Setup, Command,
    ::testing::Values(
        CASE(seed_takes_a_whole_number, "seed 42\n", 0, 0, ""),
        CASE(seed_refuses_a_word, "seed many\n", 0, 1, "t.sortie:1: seed many: the seed is a whole number, not many"),
        CASE(seed_refuses_a_negative, "seed -1\n", 0, 1, "the seed is a whole number"),
        CASE(store_int_writes, "store int coins 5\nexpect-key coins 5\n", 1, 0, ""),
        CASE(store_int_refuses_a_word, "store int coins five\n", 0, 1, "the value is a 32-bit integer, not five"),
        CASE(store_int_refuses_out_of_range, "store int coins 2147483648\n", 0, 1, "32-bit integer"),
        CASE(store_int_takes_the_lowest, "store int coins -2147483648\nexpect-key coins -2147483648\n", 1, 0, ""),
        CASE(store_string_keeps_blanks, "store string name \"Ann Lee \"\nexpect-key name \"Ann Lee \"\n", 1, 0, ""),
        CASE(store_string_of_digits_stays_a_text, "store string code 42\nexpect-key code \"42\"\n", 1, 0, ""),
        CASE(store_delete_removes, "store int a 1\nstore delete a\nexpect-no-key a\n", 1, 0, ""),
        CASE(store_delete_of_an_absent_key_is_harmless, "store delete a\nexpect-no-key a\n", 1, 0, ""),
        CASE(store_needs_its_arguments, "store int a\n", 0, 1, "t.sortie:1: store int a: usage: store int KEY N"),
        CASE(store_refuses_extra_words, "store delete a b\n", 0, 1, "usage: store delete KEY"),
        CASE(store_of_an_unknown_kind, "store float a 1\n", 0, 1, "unknown command \"store float\""),
        CASE(store_after_start_lands_before_the_next_frame,
             "start\nframes 1\nstore int updates 100\nframes 1\nexpect-key updates 101\n", 1, 0, ""),
        CASE(start_boots_the_first_scene,
             "start\nexpect-scene Startup\nframes 1\nexpect-log \"Probe started in Startup\"\n", 2, 0, ""),
        CASE(start_runs_no_frame, "start\nexpect-no-log \"Probe started in Startup\"\nexpect-no-key updates\n", 2, 0,
             ""),
        CASE(start_twice, "start\nstart\n", 0, 1, "t.sortie:2: start: the game has already started"),
        CASE(start_at_goes_through_the_first_scene,
             "start-at Mission\nexpect-scene Mission\nexpect-log \"Probe started in Startup\"\n"
             "expect-log \"Probe started in Mission\"\nexpect-key updates 1\n",
             4, 0, ""),
        CASE(start_at_after_start, "start\nstart-at Mission\n", 0, 1, "already started"),
        CASE(start_at_a_missing_scene, "start-at Nowhere\nexpect-scene Startup\n", 1, 1,
             "expected the scene Nowhere, found Startup"),
        CASE(start_at_a_broken_scene, "start-at Broken\n", 0, 1, "unknown component type \"NoSuchComponent\""),
        CASE(start_at_refuses_a_path, "start-at ../Mission\n", 0, 1,
             "a scene name (letters, digits and _), not ../Mission")),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// Waits turn into frames at 60 a second, rounded to the nearest: 0.508 s is 30.48 frames and runs
// 30, 0.51 s is 30.6 and runs 31. Pausing does not shorten a wait, so one second still gives 60
// updates. The cap is 86400 s, or 86400 * 60 = 5184000 frames. A count too large for 64 bits must
// get the message about the cap, not the one about whole numbers, and messages repeat the number
// as it was typed. Several of these scripts never start the game, yet their arguments are still
// judged.
INSTANTIATE_TEST_SUITE_P(
    Time, Command,
    ::testing::Values(
        CASE(frames_runs_that_many, "start\nframes 10\nexpect-key updates 10\n", 1, 0, ""),
        CASE(frames_zero, "start\nframes 0\nexpect-no-key updates\n", 1, 0, ""),
        CASE(frames_refuses_a_negative, "frames -1\n", 0, 1, "a frame count is a whole number, not -1"),
        CASE(frames_refuses_a_fraction, "frames 1.5\n", 0, 1, "a frame count is a whole number"),
        CASE(wait_runs_sixty_frames_a_second, "start\nwait 0.5\nexpect-key updates 30\n", 1, 0, ""),
        CASE(wait_rounds_down_below_a_half_frame, "start\nwait 0.508\nexpect-key updates 30\n", 1, 0, ""),
        CASE(wait_rounds_up_from_a_half_frame, "start\nwait 0.51\nexpect-key updates 31\n", 1, 0, ""),
        CASE(wait_runs_real_time_while_paused, "start\ncall Controller.Pause\nwait 1\nexpect-key updates 60\n", 1, 0,
             ""),
        CASE(wait_refuses_a_negative, "wait -1\n", 0, 1, "a wait is a number of seconds, 0 or more, not -1"),
        CASE(wait_refuses_a_word, "wait soon\n", 0, 1, "not soon"),
        CASE(wait_refuses_infinity, "wait inf\n", 0, 1, "not inf"),
        CASE(frames_at_most_a_day, "frames 5184001\n", 0, 1,
             "t.sortie:1: frames 5184001: a frame count is at most 5184000 (one simulated day), not 5184001"),
        CASE(frames_far_past_a_day, "frames 1000000000000000000\n", 0, 1,
             "a frame count is at most 5184000 (one simulated day), not 1000000000000000000"),
        CASE(frames_past_sixty_four_bits, "frames 99999999999999999999\n", 0, 1,
             "a frame count is at most 5184000 (one simulated day), not 99999999999999999999"),
        CASE(wait_at_most_a_day, "wait 86400.01\n", 0, 1,
             "t.sortie:1: wait 86400.01: a wait is at most 86400 seconds (one simulated day), not 86400.01"),
        CASE(wait_far_past_a_day, "wait 1e300\n", 0, 1,
             "a wait is at most 86400 seconds (one simulated day), not 1e300"),
        CASE(a_refused_length_runs_no_frame, "start\nframes 5184001\nwait 1e300\nexpect-no-key updates\n", 1, 2,
             "t.sortie:3: wait 1e300: a wait is at most")),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// A file's frame budget bounds what all its commands run together; a command that would pass it
// runs none of its frames.
TEST(FrameBudget, RefusesTheCommandThatWouldPassIt) {
    // Like CommandCase with a budget added, but output has another meaning here: it is the start
    // of what the run writes, not a part found anywhere.
    struct Case {
        const char* name;
        std::uint64_t budget;
        std::string script;
        int passed;
        int failed;
        std::string output;
    };
    // A refused command costs nothing. With a budget of 12, frames 10 leaves 2, frames 3 is turned
    // down, and frames 2 then brings updates to exactly 12. Waits are charged after rounding:
    // 0.0334 s is 2.004 frames and costs 2, 0.51 s costs 31 and does not fit in 30. The start-at
    // command costs two frames and is refused before it boots anything, which is why a plain start
    // still works after it under a budget of 1; start itself costs none.
    const Case cases[] = {
        {"frames up to the budget", 12, "start\nframes 10\nwait 0.0334\nexpect-key updates 12\n", 1, 0, ""},
        {"frames past it", 12, "start\nframes 10\nframes 3\nexpect-key updates 10\nframes 2\nexpect-key updates 12\n",
         2, 1, "t.sortie:3: frames 3: that passes this file's frame budget of 12 frames (2 left)\n"},
        {"a wait past it", 30, "start\nwait 0.51\nexpect-no-key updates\n", 1, 1,
         "t.sortie:2: wait 0.51: that passes this file's frame budget of 30 frames (30 left)\n"},
        {"start-at needs two frames", 1, "start-at Mission\nexpect-scene Mission\nstart\nexpect-scene Startup\n", 1, 2,
         "t.sortie:1: start-at Mission: that passes this file's frame budget of 1 frames (1 left)\n"},
        // The budget speaks, not the cap: a day is the most one command may run, and allowed.
        {"a whole day is within the cap", 10, "frames 5184000\nwait 86400\n", 0, 2,
         "t.sortie:1: frames 5184000: that passes this file's frame budget of 10 frames (10 left)\n"
         "t.sortie:2: wait 86400: that passes this file's frame budget of 10 frames (10 left)\n"},
        {"start-at within it", 2, "start-at Mission\nexpect-scene Mission\nframes 1\n", 1, 1,
         "t.sortie:3: frames 1: that passes this file's frame budget of 2 frames (0 left)\n"},
    };
    // Each row gets its own run and so a full budget. The rows share one test, so the row's name
    // goes into each message to tell them apart.
    for (const Case& c : cases) {
        const Outcome o = run(c.script, c.budget);
        EXPECT_EQ(o.tally.passed, c.passed) << c.name << "\n" << o.out;
        EXPECT_EQ(o.tally.failed, c.failed) << c.name << "\n" << o.out;
        // Comparing from the first character proves that nothing was written before the expected
        // message. If the output is shorter than expected, substr returns what there is and the
        // comparison fails without throwing. For an empty output both sides are empty, so that row
        // rests on its counts.
        EXPECT_EQ(o.out.substr(0, c.output.size()), c.output) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Input, Command,
    ::testing::Values(
        CASE(tap_runs_the_bindings, "start\ntap Canvas/CoinButton\nexpect-key coins 1\nexpect-log \"coin added\"\n", 2,
             0, ""),
        CASE(tap_through_a_field,
             "start\ncall Controller.ShowPanel\ntap @Probe.panel/GreetButton\nexpect-log greeted\n", 1, 0, ""),
        CASE(tap_a_hidden_button, "start\ntap Canvas/Panel/GreetButton\nexpect-no-log greeted\n", 1, 1,
             "the button Canvas/Panel/GreetButton is hidden"),
        CASE(tap_a_button_that_is_not_interactable, "start\ntap Canvas/PauseButton\nexpect-timescale 1\n", 1, 1,
             "the button Canvas/PauseButton is not interactable"),
        CASE(tap_what_is_no_button, "start\ntap Canvas/Title\n", 0, 1, "expected a Button on Canvas/Title, found none"),
        CASE(tap_nothing, "start\ntap Canvas/Nobody\n", 0, 1,
             "no object at Canvas/Nobody: Canvas has no child \"Nobody\""),
        CASE(tap_before_start, "tap Canvas/CoinButton\n", 0, 1, "no active object named \"Canvas\""),
        CASE(press_by_object_name, "start\npress Controller.AddCoin\nexpect-key coins 1\n", 1, 0, ""),
        CASE(press_by_component_type, "start\npress Probe.AddCoin\nexpect-key coins 1\n", 1, 0, ""),
        CASE(press_a_hidden_button, "start\npress Controller.Greet\n", 0, 1,
             "expected an active, interactable button bound to Controller.Greet, found the button "
             "Canvas/Panel/GreetButton is hidden"),
        CASE(press_once_shown,
             "start\ncall Controller.ShowPanel\npress Controller.Greet\nexpect-text Canvas/Title Hello\n", 1, 0, ""),
        CASE(press_a_button_that_is_not_interactable, "start\npress Controller.Pause\n", 0, 1, "is not interactable"),
        CASE(press_what_no_button_is_bound_to, "start\npress Controller.Spawn\n", 0, 1,
             "expected a button bound to Controller.Spawn, found none"),
        CASE(press_needs_object_and_handler, "start\npress AddCoin\n", 0, 1, "expected Object.Handler, not AddCoin"),
        CASE(call_by_object_name, "start\ncall Controller.AddCoin\nexpect-key coins 1\n", 1, 0, ""),
        CASE(call_by_component_type, "start\ncall Probe.Spawn\nexpect-text Crate(Clone)/Label crate\n", 1, 0, ""),
        CASE(call_a_handler_that_loads_a_scene, "start\ncall Controller.NextScene\nframes 1\nexpect-scene Mission\n", 1,
             0, ""),
        CASE(call_on_nothing, "start\ncall Nobody.AddCoin\n", 0, 1,
             "no active object named \"Nobody\" nor carrying a component of that type"),
        CASE(call_a_handler_that_is_not_there, "start\ncall Controller.Fly\n", 0, 1,
             "no component of Controller has a handler Fly"),
        CASE(call_on_an_object_without_handlers, "start\ncall Title.AddCoin\n", 0, 1,
             "no component of Canvas/Title has a handler AddCoin"),
        CASE(call_needs_a_handler_name, "start\ncall Controller.\n", 0, 1, "expected Object.Handler")),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// Checks compare kind as well as value: an integer 5 does not match "5", and a trailing blank in a
// text counts. Time scales compare as numbers, so 1 and 1.0 agree, and an object counts as
// inactive when a parent is. Log checks work from a mark just after the last match. Two coins give
// two lines, so the third expect-log finds 0 left. A failed expect-log leaves the mark alone, so
// the expect-no-log after it still finds the coin line. A log text must equal the whole line:
// "coin" does not match "coin added".
INSTANTIATE_TEST_SUITE_P(
    Checks, Command,
    ::testing::Values(
        CASE(expect_scene_other, "start\nexpect-scene Mission\n", 0, 1, "expected the scene Mission, found Startup"),
        CASE(expect_scene_before_start, "expect-scene Startup\n", 0, 1, "found none"),
        CASE(expect_key_absent, "expect-key coins 1\n", 0, 1,
             "t.sortie:1: expect-key coins 1: expected coins = 1, found absent"),
        CASE(expect_key_other_value, "store int coins 2\nexpect-key coins 1\n", 0, 1, "expected coins = 1, found 2"),
        CASE(expect_key_text_for_integer, "store int coins 5\nexpect-key coins \"5\"\n", 0, 1,
             "expected coins = \"5\", found 5"),
        CASE(expect_key_integer_for_text, "store string coins 5\nexpect-key coins 5\n", 0, 1,
             "expected coins = 5, found \"5\""),
        CASE(expect_key_text_differs_by_a_blank, "store string t \"01:30 \"\nexpect-key t \"01:30\"\n", 0, 1,
             "expected t = \"01:30\", found \"01:30 \""),
        CASE(expect_key_refuses_a_bare_word, "store string t x\nexpect-key t x\n", 0, 1,
             "the value is an integer, or a JSON string for a text, not x"),
        CASE(expect_no_key_present, "store int coins 3\nexpect-no-key coins\n", 0, 1, "expected no key coins, found 3"),
        CASE(expect_text_with_a_blank, "start\nexpect-text Canvas/Panel/Message \"Secret \"\n", 1, 0, ""),
        CASE(expect_text_other, "start\nexpect-text Canvas/Panel/Message Secret\n", 0, 1,
             "expected \"Secret\", found \"Secret \""),
        CASE(expect_text_without_text, "start\nexpect-text Canvas/CoinButton x\n", 0, 1,
             "expected a Text on Canvas/CoinButton, found none"),
        CASE(expect_text_nowhere, "start\nexpect-text Canvas/Nobody x\n", 0, 1, "no object at Canvas/Nobody"),
        CASE(expect_active_hidden, "start\nexpect-active Canvas/Panel false\nexpect-active Canvas/Title true\n", 2, 0,
             ""),
        CASE(expect_active_follows_the_parents, "start\nexpect-active Canvas/Panel/Message false\n", 1, 0, ""),
        CASE(expect_active_after_showing, "start\ncall Controller.ShowPanel\nexpect-active @Probe.panel/Message true\n",
             1, 0, ""),
        CASE(expect_active_other, "start\nexpect-active Canvas/Title false\n", 0, 1,
             "expected active false, found true"),
        CASE(expect_active_refuses_a_word, "start\nexpect-active Canvas/Title yes\n", 0, 1,
             "expected true or false, not yes"),
        CASE(expect_timescale_default, "start\nexpect-timescale 1\nexpect-timescale 1.0\n", 2, 0, ""),
        CASE(expect_timescale_paused, "start\ncall Controller.Pause\nexpect-timescale 0\n", 1, 0, ""),
        CASE(expect_timescale_other, "start\nexpect-timescale 0.5\n", 0, 1, "expected the time scale 0.5, found 1"),
        CASE(expect_timescale_refuses_a_word, "start\nexpect-timescale fast\n", 0, 1, "expected a number, not fast"),
        CASE(expect_log_moves_past_each_match,
             "start\ncall Controller.AddCoin\ncall Controller.AddCoin\n"
             "expect-log \"coin added\"\nexpect-log \"coin added\"\nexpect-log \"coin added\"\n",
             2, 1,
             "t.sortie:6: expect-log \"coin added\": expected a log line \"coin added\", found none among the 0 lines"),
        CASE(expect_log_needs_the_whole_line, "start\ncall Controller.AddCoin\nexpect-log coin\n", 0, 1,
             "found none among the 1 lines since the last match (the latest: \"coin added\")"),
        CASE(expect_log_skips_lines_between, "start\nframes 1\ncall Controller.AddCoin\nexpect-log \"coin added\"\n", 1,
             0, ""),
        CASE(expect_no_log_present, "start\ncall Controller.AddCoin\nexpect-no-log \"coin added\"\n", 0, 1,
             "expected no log line \"coin added\" since the last match, found 1"),
        CASE(expect_no_log_looks_after_the_mark,
             "start\ncall Controller.AddCoin\nexpect-log \"coin added\"\nexpect-no-log \"coin added\"\n", 2, 0, ""),
        CASE(expect_no_log_sees_lines_after_a_failed_expect_log,
             "start\ncall Controller.AddCoin\nexpect-log nothing\nexpect-no-log \"coin added\"\n", 0, 2, "found 1")),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// Print commands add to neither count when they succeed, so the output is what proves them. An
// absent key is a valid answer and prints "absent", whereas a missing object or Text is a failure.
// Texts print as JSON strings, with quotes escaped, which keeps the trailing blank of "Secret "
// visible and tells a text from an integer. The newline at the end of an expected output makes
// sure that nothing follows the value on its line.
INSTANTIATE_TEST_SUITE_P(
    ReadOuts, Command,
    ::testing::Values(
        CASE(print_key_integer, "store int coins 5\nprint-key coins\n", 0, 0, "key coins = 5\n"),
        CASE(print_key_text, "store string name \"A \\\"B\\\"\"\nprint-key name\n", 0, 0,
             "key name = \"A \\\"B\\\"\"\n"),
        CASE(print_key_absent, "print-key coins\n", 0, 0, "key coins = absent\n"),
        CASE(print_text, "start\nprint-text @Probe.panel/Message\n", 0, 0, "text @Probe.panel/Message = \"Secret \"\n"),
        CASE(print_text_without_text, "start\nprint-text Canvas\n", 0, 1, "expected a Text on Canvas, found none"),
        CASE(print_text_nowhere, "start\nprint-text Nobody\n", 0, 1, "no object at Nobody"),
        CASE(print_active, "start\nprint-active Canvas/Panel\nprint-active Canvas\n", 0, 0,
             "active Canvas/Panel = false\nactive Canvas = true\n"),
        CASE(print_active_nowhere, "start\nprint-active Canvas/Nobody\n", 0, 1, "Canvas has no child")),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// Fields are named Type.field and compared in JSON form, so a text needs its quotes: a bare
// Mission does not match "Mission". A reference reads as the path of its object, here
// "Canvas/Panel". Blanks split a line into words outside quotes, so the list [0.5, 0.5, 0] arrives
// as three words and draws the usage message, while the list of one binding has no blank and stays
// whole. A component that is not on the object and a field its type does not declare are failures,
// even when the expected value is none.
INSTANTIATE_TEST_SUITE_P(
    Fields, Command,
    ::testing::Values(
        CASE(expect_field_text, "start\nexpect-field Controller Probe.nextScene \"Mission\"\n", 1, 0, ""),
        CASE(expect_field_text_differs, "start\nexpect-field Controller Probe.nextScene \"Menu\"\n", 0, 1,
             "expected \"Menu\", found \"Mission\""),
        CASE(expect_field_text_is_not_a_bare_word, "start\nexpect-field Controller Probe.nextScene Mission\n", 0, 1,
             "expected Mission, found \"Mission\""),
        CASE(expect_field_reference_is_a_path, "start\nexpect-field Controller Probe.panel \"Canvas/Panel\"\n", 1, 0,
             ""),
        CASE(expect_field_flag, "start\nexpect-field Canvas/PauseButton Button.interactable false\n", 1, 0, ""),
        CASE(expect_field_number_by_value, "start\nexpect-field Canvas/Panel/List RectTransform.pivot [0.5, 0.5, 0]\n",
             0, 1, "usage"),
        CASE(expect_field_bindings_read_as_written,
             "start\nexpect-field Canvas/CoinButton Button.onClick [\"Controller.AddCoin\"]\n", 1, 0, ""),
        CASE(expect_field_of_a_missing_component, "start\nexpect-field Canvas Probe.panel none\n", 0, 1,
             "the object Canvas has no Probe"),
        CASE(expect_field_undeclared, "start\nexpect-field Controller Probe.colour none\n", 0, 1,
             "Probe declares no field \"colour\""),
        CASE(expect_field_needs_type_and_field, "start\nexpect-field Controller nextScene none\n", 0, 1,
             "expected Type.field"),
        CASE(print_field_text, "start\nprint-field Controller Ticker.key\n", 0, 0,
             "field Controller Ticker.key = \"updates\"\n"),
        CASE(expect_enabled, "start\nexpect-enabled Controller Ticker true\n", 1, 0, ""),
        CASE(expect_enabled_refuses_a_word, "start\nexpect-enabled Controller Ticker yes\n", 0, 1,
             "expected true or false"),
        CASE(expect_missing_holds, "start\nexpect-missing Canvas/Nobody\nexpect-missing Nobody\n", 2, 0, ""),
        CASE(expect_missing_finds_one, "start\nexpect-missing Canvas/Panel\n", 0, 1,
             "expected no object, found Canvas/Panel"),
        CASE(print_position, "start\nprint-position Canvas\n", 0, 0, "position Canvas = 0 0 0\n")),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// How lines are read before any command runs. Blank and comment lines do nothing, and a # after a
// command ends it. Quoting matters for the first word: "start" in quotes is not the command start.
// Windows line ends, a leading byte order mark and a missing last newline must not change a word,
// or the scene name would no longer match. In the byte order mark case the last hex escape stops
// at the s of start because s is no hex digit; a command beginning with a to f would need the
// literal split there.
INSTANTIATE_TEST_SUITE_P(
    Lines, Command,
    ::testing::Values(
        CASE(unknown_command, "fly away\n", 0, 1, "t.sortie:1: fly away: unknown command \"fly\""),
        CASE(a_quoted_word_is_no_command_name, "\"start\"\n", 0, 1, "unknown command \"start\""),
        CASE(unreadable_line, "start\ntap \"Canvas\n", 0, 1, "t.sortie:2: tap \"Canvas: a JSON string is not closed"),
        CASE(comments_and_blank_lines, "# set-up\n\n   \nstart # boot\nexpect-scene Startup # there\n", 1, 0, ""),
        CASE(windows_line_ends, "start\r\nexpect-scene Startup\r\n", 1, 0, ""),
        CASE(byte_order_mark, "\xEF\xBB\xBFstart\nexpect-scene Startup\n", 1, 0, ""),
        CASE(no_final_newline, "start\nexpect-scene Startup", 1, 0, "")),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

#undef CASE

}  // namespace
