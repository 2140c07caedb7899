// A value of the other kind than a read expects: a text that is exactly an integer's decimal form
// is read as that integer, and the next write stores an integer; anything else gives the
// reader's default and one log line for the key, and nothing is written over it by a read.

#include "engine/store.h"

#include "engine/log.h"
#include "store_test_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using engine::IntKey;
using engine::Log;
using engine::Store;
using engine::StoreValue;
using engine::StringKey;

constexpr IntKey GameCash{"GameCash", 500};

struct TextCase {
    std::string text;
    std::optional<std::int32_t> integer;  // nullopt: not an integer, the default is read
};

const std::vector<TextCase>& text_cases() {
    static const std::vector<TextCase> cases = {
        {"12500", 12500},
        {"0", 0},
        {"-5", -5},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"1e3", std::nullopt},
        {"99999999999", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"+5", std::nullopt},
        {"007", std::nullopt},
        {"-0", std::nullopt},
        {"-", std::nullopt},
        {"0x10", std::nullopt},
        {"12\n", std::nullopt},
    };
    return cases;
}

TEST(StoreKinds, ATextUnderAnIntegerKeyIsReadOnlyWhenItIsExactlyAnInteger) {
    for (const TextCase& c : text_cases()) {
        SCOPED_TRACE("\"" + c.text + "\"");
        Log log(Log::null_sink());
        log.set_recording(true);
        Store store(Store::memory_backend(), &log);
        store.set_string("GameCash", c.text);

        EXPECT_EQ(store.get(GameCash), c.integer.value_or(500));
        EXPECT_EQ(store.get_int("GameCash", -1), c.integer.value_or(-1));
        EXPECT_EQ(store.find_int("GameCash"), c.integer);
        EXPECT_EQ(store.find_string("GameCash"), c.text) << "the text is still what is stored";
        if (c.integer) {
            EXPECT_TRUE(log.lines().empty()) << log.lines().front();
            // The next write of the key is an integer.
            store.set(GameCash, store.get(GameCash) / 2);
            EXPECT_EQ(store.find("GameCash"), StoreValue(*c.integer / 2));
        } else {
            ASSERT_EQ(log.lines().size(), 1u) << "one line for the key, however often it is read";
            const std::string& line = log.lines()[0];
            EXPECT_NE(line.find("\"GameCash\""), std::string::npos) << line;
            EXPECT_NE(line.find("the text"), std::string::npos) << line;
            if (c.text.find('\n') == std::string::npos) {
                EXPECT_NE(line.find("\"" + c.text + "\""), std::string::npos) << line;
            } else {
                EXPECT_NE(line.find("\\x0a"), std::string::npos) << "control bytes are shown escaped: " << line;
            }
            // Written anew and wrong again, the key is named again.
            store.set_string("GameCash", "x" + c.text);
            EXPECT_EQ(store.get(GameCash), 500);
            EXPECT_EQ(log.lines().size(), 2u);
        }
    }
}

TEST(StoreKinds, AnIntegerUnderATextKeyGivesTheDefaultAndIsNamedOnce) {
    constexpr StringKey Name{"Name", "nobody"};
    Log log(Log::null_sink());
    log.set_recording(true);
    Store store(Store::memory_backend(), &log);
    store.set_int("Name", 12);
    EXPECT_EQ(store.get(Name), "nobody");
    EXPECT_EQ(store.get_string("Name", "x"), "x");
    EXPECT_EQ(store.find_string("Name"), std::nullopt);
    EXPECT_EQ(store.find_int("Name"), 12);
    const std::vector<std::string> said = {
        "store: key \"Name\" holds the integer 12, not a text; its text reads give their default"};
    EXPECT_EQ(log.lines(), said);

    // Without a log the read is the same, and quiet.
    Store quiet;
    quiet.set_int("Name", 12);
    EXPECT_EQ(quiet.get(Name), "nobody");
}

TEST(StoreKinds, AFileValueOfTheOtherKindIsReadAndOnlyAWriteReplacesIt) {
    store_test::TempDir dir;
    const auto path = dir.path() / "progress.db";
    {
        Log quiet(Log::null_sink());
        auto store = Store::open(path.string(), quiet);
        store->set_int("placeholder", 0);
        store->commit();
        ASSERT_TRUE(store->close().saved());
    }
    // As another version of the game, or a hand edit, may have left them.
    store_test::raw_sql(path, "INSERT INTO store VALUES ('GameCash', '12500'), ('Gernade', '1e3')");
    Log log(Log::null_sink());
    log.set_recording(true);
    {
        auto store = Store::open(path.string(), log);
        EXPECT_EQ(store->get(GameCash), 12500);
        EXPECT_EQ(store->get(IntKey{"Gernade", 3}), 3);
        store->set(GameCash, store->get(GameCash) + 245);
        store->commit();
        ASSERT_TRUE(store->close().saved());
    }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("\"Gernade\" holds the text \"1e3\""), std::string::npos) << log.lines()[0];
    EXPECT_EQ(store_test::raw_sql(path, "SELECT typeof(value) || ' ' || value FROM store WHERE key = 'GameCash'"),
              "integer 12745");
    EXPECT_EQ(store_test::raw_sql(path, "SELECT typeof(value) || ' ' || value FROM store WHERE key = 'Gernade'"),
              "text 1e3")
        << "a read never writes";
}

}  // namespace
