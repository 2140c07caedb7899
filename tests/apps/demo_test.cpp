// The headless demo: its options, and one whole run of the game from start-up to a won mission.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "apps/demo.h"
#include "apps/options.h"
#include "apps/program.h"
#include "engine/log.h"
#include "engine/store.h"
#include "engine/world.h"
#include "game/modules.h"
#include "platform/fps/fps.h"

namespace {

// The level number after `level`, in two digits.
std::string two_digits_after(const std::string& level) {
    // std::stoi reads in base 10, leading zero or not, so "01" gives "02" and "09" gives "10",
    // which needs no padding. Text that doesn't start with a number makes it throw.
    const int n = std::stoi(level) + 1;
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// Each row gives the words as typed and what must be left once the options are gone. The level
// counts wherever it stands, before the command or after it, and the second row shows that "--seed
// 2" leaves the words as well.
TEST(DemoOptions, TheLevelOptionIsTakenOutOfTheWords) {
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> rest;  ///< the command and its own words
        std::optional<std::string> level;
        const char* error;
    } cases[] = {
        {{"demo"}, {"demo"}, std::nullopt, ""},
        {{"demo", "--level", "03", "--seed", "2"}, {"demo"}, "03", ""},
        {{"--level", "11", "demo"}, {"demo"}, "11", ""},
        {{"demo", "--level"}, {"demo"}, std::nullopt, "--level needs a value"},
    };
    for (const auto& c : cases) {
        const app::Options o = app::parse_options(c.words);
        // The command and its arguments are joined again so that one comparison covers both: a
        // word left behind or lost shows up as a different list.
        std::vector<std::string> rest{o.command};
        rest.insert(rest.end(), o.args.begin(), o.args.end());
        EXPECT_EQ(rest, c.rest);
        EXPECT_EQ(o.level, c.level);
        EXPECT_EQ(o.error, c.error);
    }
    // Only the form is judged here: two digits, and not "00". "99" passes although no such level
    // need exist; whether the game has the level is decided when the demo runs, as the last test
    // shows with "12".
    for (const char* good : {"01", "09", "11", "99"}) EXPECT_TRUE(app::demo::valid_level(good)) << good;
    for (const char* bad : {"", "1", "001", "00", "1a", " 1", "-1"}) EXPECT_FALSE(app::demo::valid_level(bad)) << bad;
}

// Runs the whole program in-process and checks its exit status: 0 for a completed demo, 2 for
// words it can't accept. The last row has a well-formed level, but its command takes none.
TEST(DemoOptions, TheProgramTakesALevelForTheDemoOnly) {
    const struct {
        std::vector<std::string> words;
        int status;
        const char* out;  // the start of standard output, or ""
        const char* err;  // a part of standard error, or ""
    } cases[] = {
        {{"demo", "--level", "02", "--seed", "3"}, 0, "demo: completed; levels won 02, ", ""},
        {{"demo", "--level", "2"}, 2, "", "--level takes a level's two digits (01, 02, ...), not \"2\""},
        {{"demo", "--level"}, 2, "", "--level needs a value"},
        {{"--level", "01", "script", "a.sortie"}, 2, "", "--level goes with demo, play and shot only"},
    };
    for (const auto& c : cases) {
        // These shared options go in front of the case's words, not behind them. In the third case
        // "--level" has to stay the last word, or the word after it could be taken for its value.
        std::vector<std::string> words = {"--store", ":memory:", "--log", "/dev/null"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        std::ostringstream out, err;
        EXPECT_EQ(app::run_program(words, {}, out, err), c.status) << out.str() << err.str();
        // rfind with position 0 tests for a prefix. An empty expectation matches any text, so the
        // refused cases check nothing on standard output, and the completed one checks nothing on
        // standard error.
        EXPECT_EQ(out.str().rfind(c.out, 0), 0u) << out.str();
        EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
    }
}

class DemoRun : public ::testing::Test {
protected:
    static app::demo::DemoResult run(const std::string& level, std::uint64_t seed) {
        app::demo::DemoOptions o;
        o.session.seed = seed;
        o.level = level;
        return app::demo::run_demo(game::modules(), o);
    }
};

// One seeded run covers the chain win, pay, purchase, next win. The later checks build on each
// other, so the outcome and the number of missions are asserted before the list is indexed.
TEST_F(DemoRun, TheBotPlaysFromStartUpThroughTheStoreToTheNextLevel) {
    const app::demo::DemoResult r = run("01", 7);
    ASSERT_EQ(r.outcome, app::demo::Outcome::completed) << app::demo::summary(r);
    // The index size() - 2 below is unsigned: with a single mission it would wrap round to a huge
    // number and read outside the vector.
    ASSERT_GE(r.missions.size(), 2u);
    // The first level is won, the next one after the purchase too, and nothing is lost between.
    EXPECT_EQ(r.missions.front().level, "01");
    for (const app::demo::MissionPlayed& m : r.missions) EXPECT_TRUE(m.won) << m.level << " " << m.how;
    // Compares the last mission with the one before it, so the check holds for more than two
    // missions too; after "01" it expects "02".
    EXPECT_EQ(r.missions.back().level, two_digits_after(r.missions[r.missions.size() - 2].level));
    for (const app::demo::MissionPlayed& m : r.missions) {
        EXPECT_GT(m.seconds, 0.0);
        EXPECT_LT(m.seconds, 120.0);  // below every level's time limit
    }
    // The first start seeds the cash; the cheapest weapon of the store is bought with it.
    EXPECT_EQ(r.cash_before, 500);
    EXPECT_EQ(r.bought, "Shotgun");
    // The price is above the 500 the run starts with, so the purchase depends on what the first
    // mission pays.
    EXPECT_EQ(r.price, 1000);
    EXPECT_EQ(r.weapons, (std::vector<std::string>{"Shotgun", "M4"}));
    EXPECT_GT(r.cash_after, r.cash_before) << "two won missions pay more than the weapon cost";
    EXPECT_GT(r.frames, 0);
    // Time is counted in frames at 60 to the second, not by the clock: 600 frames are 10 seconds
    // however fast the run goes.
    EXPECT_DOUBLE_EQ(r.seconds(), static_cast<double>(r.frames) / 60.0);

    const std::string line = app::demo::summary(r);
    EXPECT_EQ(line.rfind("demo: completed; levels won 01, ", 0), 0u) << line;
    EXPECT_NE(line.find("; bought Shotgun for 1000; weapons owned Shotgun, M4; cash 500 -> " +
                        std::to_string(r.cash_after) + "; " + std::to_string(r.frames) + " frames, "),
              std::string::npos)
        << line;
}

// Runs level 4 twice, from an empty store and from one where it is open already. Only the first
// run may write the missing progress and log that it did; both must end with the same stored
// value.
TEST_F(DemoRun, ALaterLevelIsOpenedAsThePlayerWhoWonTheOnesBeforeWouldHaveIt) {
    struct Lines final : engine::LogSink {
        std::vector<std::string> lines;
        // The line arrives as a view, so it is copied into a string that can still be read after
        // the run.
        void write(std::string_view line) override { lines.emplace_back(line); }
    };
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "level 4 open already" : "a first start");
        auto sink = std::make_shared<Lines>();
        // Lent to the run rather than owned by it, so the stored progress can be read back
        // afterwards. A new one for each pass keeps the first pass's wins out of the second.
        engine::Store progress;  // in memory
        if (open) progress.set_int("LevelCompleteByUser", 5);
        app::demo::DemoOptions o;
        o.session.seed = 7;
        o.session.log_sink = sink;
        o.session.store = engine::StorePolicy::borrow(progress);
        o.level = "04";
        const app::demo::DemoResult r = app::demo::run_demo(game::modules(), o);
        ASSERT_EQ(r.outcome, app::demo::Outcome::completed) << app::demo::summary(r);
        ASSERT_GE(r.missions.size(), 2u);
        EXPECT_EQ(r.missions.front().level, "04");
        EXPECT_EQ(r.missions.back().level, "05");
        const std::string said =
            "demo: level 04 is not open yet; stored LevelCompleteByUser 3, the progress of a player who has won the "
            "levels before it";
        // Counts lines equal to the whole text, so a changed number or a repeated message fails
        // too.
        EXPECT_EQ(std::count(sink->lines.begin(), sink->lines.end(), said), open ? 0 : 1);
        // Winning level 4 stores 4, whatever was stored before; level 5 is then won too.
        EXPECT_EQ(progress.get_int("LevelCompleteByUser", 0), 5);
    }
}

TEST_F(DemoRun, ShortOfCashTheBotPlaysOnUntilItCanBuy) {
    struct Lines final : engine::LogSink {
        std::vector<std::string> lines;
        void write(std::string_view line) override { lines.emplace_back(line); }
    };
    auto sink = std::make_shared<Lines>();
    engine::Store progress;
    // A stored 0 is not the same as no value: a first start would seed the cash with 500.
    progress.set_int("GameCash", 0);  // a player who has spent all his cash
    app::demo::DemoOptions o;
    o.session.seed = 7;
    o.session.log_sink = sink;
    o.session.store = engine::StorePolicy::borrow(progress);
    const app::demo::DemoResult r = app::demo::run_demo(game::modules(), o);
    ASSERT_EQ(r.outcome, app::demo::Outcome::completed) << app::demo::summary(r);
    // Level 1 pays too little for any weapon: the store is seen and left, level 2 is played on,
    // then the store again, the purchase, and level 3.
    EXPECT_EQ(r.levels_won(), (std::vector<std::string>{"01", "02", "03"}));
    EXPECT_EQ(r.bought, "Shotgun");
    // Counts the lines that contain the text anywhere, unlike the whole-line count in the test
    // above; a line containing it twice counts once.
    auto said = [&](std::string_view part) {
        return std::count_if(sink->lines.begin(), sink->lines.end(),
                             [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    // Two visits to the store, one refusal and one purchase: together they show that the bot left
    // empty-handed the first time and came back after level 2.
    EXPECT_EQ(said("bot: taps Weapon Store"), 2);
    EXPECT_EQ(said("costs more than its"), 1);
    EXPECT_EQ(said("bot: bought Shotgun for 1000"), 1);
}

// Two different refusals, both reported as a failed outcome with a message: "1" has the wrong
// form, while "12" is well formed but not among the game's levels.
TEST_F(DemoRun, ALevelTheGameDoesNotHaveIsRefused) {
    app::demo::DemoResult r = run("1", 1);
    EXPECT_EQ(r.outcome, app::demo::Outcome::failed);
    EXPECT_NE(r.message.find("two digits"), std::string::npos) << r.message;

    r = run("12", 1);
    EXPECT_EQ(r.outcome, app::demo::Outcome::failed);
    EXPECT_NE(r.message.find("level 12 does not exist"), std::string::npos) << r.message;
}

}  // namespace
