// The headless demo: its options, and one whole run of the game from start-up to a won mission.

#include <gtest/gtest.h>

#include <cmath>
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
        std::vector<std::string> rest{o.command};
        rest.insert(rest.end(), o.args.begin(), o.args.end());
        EXPECT_EQ(rest, c.rest);
        EXPECT_EQ(o.level, c.level);
        EXPECT_EQ(o.error, c.error);
    }
    for (const char* good : {"01", "09", "11", "99"}) EXPECT_TRUE(app::demo::valid_level(good)) << good;
    for (const char* bad : {"", "1", "001", "00", "1a", " 1", "-1"}) EXPECT_FALSE(app::demo::valid_level(bad)) << bad;
}

TEST(DemoOptions, TheProgramTakesALevelForTheDemoOnly) {
    const struct {
        std::vector<std::string> words;
        int status;
        const char* out;  // the start of standard output, or ""
        const char* err;  // a part of standard error, or ""
    } cases[] = {
        {{"demo", "--level", "02", "--seed", "3"}, 0, "demo: level 02 won in ", ""},
        {{"demo", "--level", "2"}, 2, "", "--level takes a level's two digits (01, 02, ...), not \"2\""},
        {{"demo", "--level"}, 2, "", "--level needs a value"},
        {{"--level", "01", "script", "a.sortie"}, 2, "", "--level goes with demo, play and shot only"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = {"--store", ":memory:", "--log", "/dev/null"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        std::ostringstream out, err;
        EXPECT_EQ(app::run_program(words, {}, out, err), c.status) << out.str() << err.str();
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

TEST_F(DemoRun, TheBotWinsTheFirstLevelFromStartUpAndIsPaid) {
    const app::demo::DemoResult r = run("01", 7);
    ASSERT_EQ(r.outcome, app::demo::Outcome::won) << app::demo::summary(r);
    // The first start seeds the cash; the won mission pays its bonus and the kills on top.
    EXPECT_EQ(r.cash_before, 500);
    EXPECT_GE(r.cash_after, r.cash_before + 200);
    EXPECT_GT(r.seconds, 0.0);
    EXPECT_LT(r.seconds, 120.0);  // the level's time limit
    const std::string line = app::demo::summary(r);
    EXPECT_EQ(line.rfind("demo: level 01 won in ", 0), 0u) << line;
    EXPECT_NE(line.find(", cash 500 -> " + std::to_string(r.cash_after)), std::string::npos) << line;
}

TEST_F(DemoRun, ALevelTheGameDoesNotHaveIsRefused) {
    app::demo::DemoResult r = run("1", 1);
    EXPECT_EQ(r.outcome, app::demo::Outcome::failed);
    EXPECT_NE(r.message.find("two digits"), std::string::npos) << r.message;

    r = run("12", 1);
    EXPECT_EQ(r.outcome, app::demo::Outcome::failed);
    EXPECT_NE(r.message.find("level 12 does not exist"), std::string::npos) << r.message;
}

}  // namespace
