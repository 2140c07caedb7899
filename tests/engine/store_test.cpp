#include "engine/store.h"

#include "engine/log.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::Log;
using engine::Store;
using engine::StoreBackend;
using engine::StoreChange;
using engine::StoreValue;

// Opened in binary mode so bytes compare exactly. A missing file gives an empty string, just as an
// empty file does, so callers that care check for existence or for a non-empty result.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever is at the path, including a store created there earlier; companion files such
// as -wal are not touched.
void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs SQL on a file with plain SQLite, outside the store, to build files the store must face.
void raw_sql(const fs::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    // A failed ASSERT returns from this helper only, and the caller carries on.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The message is copied because the buffer belongs to SQLite and is freed on the next line.
    // The pointer stays null when the SQL succeeds, and building a string from null is undefined,
    // hence the test. The result is asserted last, so a failure still frees the message and closes
    // the database.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// A folder of its own for each test, removed afterwards.
class StoreFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_ / "progress.db";
        log_.set_recording(true);
    }

    // Goes through sqlite_backend rather than Store::open, because open falls back to memory when
    // the file is unusable and a test could then pass without touching the disk. ADD_FAILURE is
    // used since an ASSERT cannot return from a function with a result; callers must check for
    // null.
    std::unique_ptr<Store> open_file_store() {
        auto backend = Store::sqlite_backend(path_, log_);
        if (!backend) {
            ADD_FAILURE() << "no store at " << path_ << ": " << (log_.lines().empty() ? "" : log_.lines().back());
            return nullptr;
        }
        return std::make_unique<Store>(std::move(backend));
    }

    // Every file in the folder whose name marks it as moved aside.
    std::vector<fs::path> moved_aside() const {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            // Companions are renamed along with their database and so carry the same mark, for
            // example progress.db.corrupt-20250101-120000-wal. Leaving them out makes one moved
            // database count as one entry.
            const bool companion = name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
            if (name.find(".corrupt-") != std::string::npos && !companion) out.push_back(entry.path());
        }
        return out;
    }

    sortie_test::ScratchDir scratch_{"sortie-store-test"};
    fs::path dir_ = scratch_.root();
    fs::path path_;
    Log log_{Log::null_sink()};
};

// ---- reads, writes and their kinds -------------------------------------------------------------

struct ReadCase {
    const char* name;
    // Works on the key "k", the one expect_reads looks at; other keys appear only to show that
    // they do not affect it.
    std::function<void(Store&)> writes;
    std::optional<std::int32_t> want_int;    // nullopt: every fallback comes back
    std::optional<std::string> want_string;  // nullopt: every fallback comes back
    // True exactly when one of the two wanted values is set. It is kept apart because has_key must
    // also hold for 0 and for an empty text.
    bool want_key;
};

// One table serves both the file and the memory test, which holds the two backends to the same
// behaviour. The cases capture nothing and leave "k" in a known state when run on a store without
// it.
const std::vector<ReadCase>& read_cases() {
    static const std::vector<ReadCase> cases = {
        {"absent key", [](Store&) {}, std::nullopt, std::nullopt, false},
        {"integer", [](Store& s) { s.set_int("k", 42); }, 42, std::nullopt, true},
        {"zero is a value", [](Store& s) { s.set_int("k", 0); }, 0, std::nullopt, true},
        {"lowest integer", [](Store& s) { s.set_int("k", std::numeric_limits<std::int32_t>::min()); },
         std::numeric_limits<std::int32_t>::min(), std::nullopt, true},
        {"highest integer", [](Store& s) { s.set_int("k", std::numeric_limits<std::int32_t>::max()); },
         std::numeric_limits<std::int32_t>::max(), std::nullopt, true},
        {"text", [](Store& s) { s.set_string("k", "hello"); }, std::nullopt, "hello", true},
        {"empty text is a value", [](Store& s) { s.set_string("k", ""); }, std::nullopt, "", true},
        {"text of digits stays a text", [](Store& s) { s.set_string("k", "007"); }, std::nullopt, "007", true},
        {"text with a zero byte and non-ASCII",
         [](Store& s) { s.set_string("k", std::string("a\0b \xe4\xb8\xad", 6)); }, std::nullopt,
         std::string("a\0b \xe4\xb8\xad", 6), true},
        {"text replaced by an integer",
         [](Store& s) {
             // The kind belongs to the last write, not to the key: after this pair find_string
             // must give nothing and find_int must give 5.
             s.set_string("k", "old");
             s.set_int("k", 5);
         },
         5, std::nullopt, true},
        {"integer replaced by a text",
         [](Store& s) {
             s.set_int("k", 5);
             s.set_string("k", "new");
         },
         std::nullopt, "new", true},
        {"deleted integer",
         [](Store& s) {
             s.set_int("k", 5);
             s.delete_key("k");
         },
         std::nullopt, std::nullopt, false},
        {"written again after a delete",
         [](Store& s) {
             s.set_int("k", 5);
             s.delete_key("k");
             s.set_string("k", "back");
         },
         std::nullopt, "back", true},
        {"other keys are not it",
         [](Store& s) {
             // Key names match whole and by case, so neither a longer name nor an upper-case one
             // may answer for "k".
             s.set_int("k2", 1);
             s.set_int("K", 2);
         },
         std::nullopt, std::nullopt, false},
    };
    return cases;
}

void expect_reads(const Store& store, const ReadCase& c) {
    // Two different fallbacks per read, so a fallback that leaks from one read into another, or
    // a stored value equal to one fallback by chance, shows.
    for (const std::int32_t fallback : {-7, 1234}) {
        // With no wanted integer the fallback itself is expected. For the text "007" the two turns
        // must give -7 and then 1234, since a leading zero keeps it from being read as the integer
        // 7.
        EXPECT_EQ(store.get_int("k", fallback), c.want_int.value_or(fallback)) << fallback;
    }
    for (const std::string fallback : {"none", "other"}) {
        EXPECT_EQ(store.get_string("k", fallback), c.want_string.value_or(fallback)) << fallback;
    }
    EXPECT_EQ(store.has_key("k"), c.want_key);

    // The typed reads tell the kinds apart without a fallback, and a typed key's default is the
    // fallback of the plain read.
    EXPECT_EQ(store.find_int("k"), c.want_int);
    EXPECT_EQ(store.find_string("k"), c.want_string);
    // No case wants both kinds, so at most one of the next two lines fills this in, and an empty
    // result stands for a key that is absent. A text such as "12" would not fit this table,
    // because it reads as an integer while being stored as a text.
    std::optional<StoreValue> want;
    if (c.want_int) want = StoreValue(*c.want_int);
    if (c.want_string) want = StoreValue(*c.want_string);
    EXPECT_EQ(store.find("k"), want);
    for (const std::int32_t fallback : {-7, 1234}) {
        EXPECT_EQ(store.get(engine::IntKey{"k", fallback}), c.want_int.value_or(fallback)) << fallback;
    }
    for (const std::string_view fallback : {"none", "other"}) {
        // A string_view does not convert to std::string implicitly, so value_or needs the string
        // built first.
        EXPECT_EQ(store.get(engine::StringKey{"k", fallback}), c.want_string.value_or(std::string(fallback)))
            << fallback;
    }
}

TEST_F(StoreFileTest, ReadsSeeWritesAtOnceAndAfterReopen) {
    for (const ReadCase& c : read_cases()) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty folder; otherwise the "k" left by the previous case would
        // be loaded and the absent-key case would only hold by its place in the table.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        {
            // The store lives in this inner block so that it is closed before the file is opened
            // again. The later reads then come from the file and not from values still held in
            // memory.
            auto store = open_file_store();
            ASSERT_NE(store, nullptr);
            // A value the case never touches, committed first, must stay as it was.
            store->set_string("bystander", "still here");
            ASSERT_TRUE(store->commit());
            c.writes(*store);
            {
                SCOPED_TRACE("before commit");
                expect_reads(*store, c);
            }
            ASSERT_TRUE(store->commit());
            EXPECT_EQ(store->pending(), 0u);
        }
        auto reopened = open_file_store();
        ASSERT_NE(reopened, nullptr);
        {
            SCOPED_TRACE("after reopen");
            expect_reads(*reopened, c);
        }
        EXPECT_EQ(reopened->get_string("bystander", ""), "still here");
        EXPECT_TRUE(moved_aside().empty());
    }
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log_.lines().empty()) << log_.lines().front();
}

TEST(StoreMemory, ReadsSeeWritesAtOnce) {
    for (const ReadCase& c : read_cases()) {
        SCOPED_TRACE(c.name);
        Store store;
        c.writes(store);
        expect_reads(store, c);
        EXPECT_TRUE(store.commit());
        // The second round shows that a commit empties the pending changes without altering what
        // reads return.
        expect_reads(store, c);
    }
}

TEST(StoreMemory, BackendAppliesChangesInOrder) {
    auto backend = Store::memory_backend();
    // A change without a value is a removal. Applied in order, "n" becomes 3 and then a text,
    // "gone" is added and removed, and removing "never", which was not there, is no error. One
    // entry is left, so a backend that applied the list in another order would show.
    ASSERT_TRUE(backend->commit({{"n", StoreValue(3)},
                                 {"gone", StoreValue(1)},
                                 {"gone", std::nullopt},
                                 {"n", StoreValue(std::string("text"))},
                                 {"never", std::nullopt}}));
    const auto values = backend->load();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.at("n"), StoreValue(std::string("text")));
}

// ---- typed keys --------------------------------------------------------------------------------

template <class K, class V>
concept Settable = requires(Store& store, const K& key, V value) {
    // The expression is only checked for whether it compiles, never run. A call that does not fit
    // makes the concept false instead of stopping the build, which lets the refusals below be
    // asserted as well.
    store.set(key, value);
};

// A typed key takes values of its own kind only.
static_assert(Settable<engine::IntKey, std::int32_t>);
static_assert(Settable<engine::StringKey, std::string_view>);
static_assert(Settable<engine::StringKey, const char*>);
// The refused pairs guard against a value landing under a key as the wrong kind: it has to be a
// compile error, not a conversion at run time.
static_assert(!Settable<engine::IntKey, const char*>);
static_assert(!Settable<engine::IntKey, std::string>);
static_assert(!Settable<engine::StringKey, std::int32_t>);
static_assert(Settable<engine::OwnedKey<std::int32_t>, std::int32_t>);
static_assert(!Settable<engine::OwnedKey<std::int32_t>, std::string_view>);
static_assert(engine::IntKey::kind == engine::StoreKind::integer);
static_assert(engine::StringKey::kind == engine::StoreKind::text);

TEST(StoreTypedKeys, WritesLandAsTheKeysKindAndReachTheBackendAsOneChangeEach) {
    constexpr engine::IntKey cash{"cash", 0};
    constexpr engine::StringKey level{"level", "01"};
    auto backend = Store::memory_backend();
    // Moving the unique_ptr hands over ownership but leaves the object where it is, so this
    // pointer can look at the backend's own values after the commit. It is valid only while the
    // store lives.
    StoreBackend* seen = backend.get();
    Store store(std::move(backend));

    EXPECT_EQ(store.get(cash), 0);
    EXPECT_EQ(store.get(level), "01");
    store.set(cash, 500);
    store.set(cash, 645);
    store.set(level, "007");
    EXPECT_EQ(store.find("cash"), StoreValue(645));
    EXPECT_EQ(store.find("level"), StoreValue(std::string("007")));
    // Three writes touch two keys; the 500 is replaced by 645 before anything is sent.
    EXPECT_EQ(store.pending(), 2u);
    ASSERT_TRUE(store.commit());
    const auto values = seen->load();
    EXPECT_EQ(values.at("cash"), StoreValue(645));
    EXPECT_EQ(values.at("level"), StoreValue(std::string("007")));

    // A text that is exactly an integer's decimal form is read as that integer; the text stays
    // what it is until the key is written again. Any other text is the other kind: the default.
    store.set_string("cash", "12");
    EXPECT_EQ(store.get(cash), 12);
    EXPECT_EQ(store.find_int("cash"), 12);
    EXPECT_EQ(store.find_string("cash"), "12");
    store.set_string("cash", "12 coins");
    EXPECT_EQ(store.get(cash), 0);
    EXPECT_EQ(store.find_int("cash"), std::nullopt);
}

TEST(StoreTypedKeys, AnotherDefaultOrAnOwnedNameReadsTheSameKey) {
    constexpr engine::IntKey completed{"completed", 0};
    constexpr engine::IntKey focus = completed.with_default(1);
    // Changing the default yields a new key with the same name and leaves the first one as it was.
    static_assert(focus.name == completed.name && focus.default_value == 1);
    static_assert(completed.default_value == 0);
    Store store;
    EXPECT_EQ(store.get(completed), 0);
    EXPECT_EQ(store.get(focus), 1);
    store.set(focus, 4);
    // The default is not stored and plays no part in identity. Before the write the two keys read
    // 0 and 1; after it both would read 4, as the name alone selects the value.
    EXPECT_EQ(store.get(completed), 4);

    std::string stem = "owned";
    const engine::OwnedKey<std::int32_t> owned(stem + "6", 1);
    stem = "changed";  // the key keeps its own copy of the name
    EXPECT_EQ(owned.name(), "owned6");
    EXPECT_EQ(store.get(owned), 1);
    store.set(owned, 3);
    // The owned key's name is plain text in the store, so an untyped read of "owned6" finds the
    // same value. The fallback of -1 differs from both the default 1 and the written 3.
    EXPECT_EQ(store.get_int("owned6", -1), 3);
    EXPECT_TRUE(store.has_key(owned));
    store.delete_key(owned);
    EXPECT_EQ(store.find(owned), std::nullopt);
}

TEST(StoreTypedKeys, ADeclarationCoversItsKeyOrItsIndexedFamily) {
    const engine::KeyDeclaration plain{"Cash", engine::StoreKind::integer, false};
    const engine::KeyDeclaration family{"Slot", engine::StoreKind::integer, true};
    // A plain declaration matches its exact name. A family needs the name followed by a decimal
    // index in its one normal form: "Slot0" and "Slot12" pass, while a bare "Slot", a leading zero
    // as in "Slot07", a sign, a space or trailing letters do not.
    const std::tuple<const engine::KeyDeclaration*, std::string_view, bool> cases[] = {
        {&plain, "Cash", true},     {&plain, "Cash1", false},   {&plain, "cash", false},    {&plain, "Cas", false},
        {&family, "Slot0", true},   {&family, "Slot7", true},   {&family, "Slot12", true},  {&family, "Slot", false},
        {&family, "Slot07", false}, {&family, "Slot-1", false}, {&family, "Slot+1", false}, {&family, "Slot1a", false},
        {&family, "Slot 1", false}, {&family, "Other1", false},
    };
    for (const auto& [declaration, key, covered] : cases) {
        EXPECT_EQ(declaration->covers(key), covered) << declaration->name << " / " << key;
    }
}

// ---- pending writes ----------------------------------------------------------------------------

TEST_F(StoreFileTest, UncommittedWritesNeverReachTheFile) {
    {
        auto store = open_file_store();
        ASSERT_NE(store, nullptr);
        store->set_int("cash", 100);
        store->set_int("owned", 0);
        ASSERT_TRUE(store->commit());

        // These writes differ from the committed values in each way possible: changed, added and
        // deleted. If any leaked into the file, one of the checks after reopening would notice.
        store->set_int("cash", 40);
        store->set_int("owned", 1);
        store->set_string("new", "x");
        store->delete_key("cash");
        // Four writes on three keys: the delete of "cash" replaces its pending 40 instead of
        // adding a change.
        EXPECT_EQ(store->pending(), 3u);
        EXPECT_FALSE(store->has_key("cash"));
        EXPECT_EQ(store->get_int("owned", -1), 1);
        // Dropped without a commit, as when the program dies mid-frame.
    }
    auto reopened = open_file_store();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->get_int("cash", -1), 100);
    EXPECT_EQ(reopened->get_int("owned", -1), 0);
    EXPECT_FALSE(reopened->has_key("new"));
    EXPECT_EQ(reopened->pending(), 0u);
}

// A backend that refuses commits while told to, and records what it was sent.
struct BackendProbe {
    bool refuse = false;
    // One inner list per commit that reached the backend, refused ones included.
    std::vector<std::vector<StoreChange>> received;
};

// Refers to a probe owned by the test, since the backend itself disappears into the store. The
// probe must be declared before the store so that it outlives it.
class ProbeBackend final : public StoreBackend {
public:
    explicit ProbeBackend(BackendProbe& probe) : probe_(probe) {}
    std::map<std::string, StoreValue, std::less<>> load() override { return {{"loaded", StoreValue(9)}}; }
    bool commit(const std::vector<StoreChange>& changes) override {
        // Recorded before answering, so that a refused batch can be counted too.
        probe_.received.push_back(changes);
        return !probe_.refuse;
    }

private:
    BackendProbe& probe_;
};

TEST(StorePending, RefusedCommitKeepsChangesForTheNextOne) {
    BackendProbe probe;
    Store store(std::make_unique<ProbeBackend>(probe));
    // The store is filled from the backend's load when it is built, without a commit or any other
    // call.
    EXPECT_EQ(store.get_int("loaded", 0), 9);

    EXPECT_TRUE(store.commit());
    EXPECT_TRUE(probe.received.empty()) << "nothing to send, nothing sent";

    store.set_int("a", 1);
    store.set_int("a", 2);
    store.set_string("b", "x");
    // The pair does not cancel out: "b" is still sent as a removal, although the backend never
    // held it. Dropping the change would be wrong whenever an older value was already stored.
    store.delete_key("b");
    // One change per key, the last write of each.
    EXPECT_EQ(store.pending(), 2u);

    probe.refuse = true;
    EXPECT_FALSE(store.commit());
    EXPECT_EQ(store.pending(), 2u);
    EXPECT_EQ(store.get_int("a", 0), 2) << "reads still see the refused writes";

    // New writes merge with the refused ones: "a" goes from 2 to 4 in its existing entry, and "c"
    // is added as a third.
    store.set_int("c", 3);
    store.set_int("a", 4);
    EXPECT_FALSE(store.commit());

    probe.refuse = false;
    EXPECT_TRUE(store.commit());
    EXPECT_EQ(store.pending(), 0u);
    // Two refused batches and one accepted. The last must hold the whole backlog, not just what
    // was written since the previous attempt, and the comparison with the wanted list covers its
    // order as well.
    ASSERT_EQ(probe.received.size(), 3u);
    const std::vector<StoreChange> want = {{"a", StoreValue(4)}, {"b", std::nullopt}, {"c", StoreValue(3)}};
    EXPECT_EQ(probe.received.back(), want);

    EXPECT_TRUE(store.commit());
    // An accepted batch is not sent again.
    EXPECT_EQ(probe.received.size(), 3u);
}

TEST(StorePending, NullBackendFallsBackToMemory) {
    Store store(nullptr);
    store.set_int("a", 1);
    // Memory is the real backend here, so the commit succeeds, unlike the fallback of Store::open
    // for an unusable path, which refuses.
    EXPECT_TRUE(store.commit());
    EXPECT_EQ(store.get_int("a", 0), 1);
}

// ---- files that are not stores -----------------------------------------------------------------

struct BadFileCase {
    const char* name;
    std::function<void(const fs::path&)> make;
};

// Each case runs the same course: build the file, keep its bytes, open a store over it, then
// compare the renamed file with the kept bytes and reopen the fresh store.
TEST_F(StoreFileTest, FileThatIsNotAStoreIsMovedAsideWithItsBytes) {
    // The header case gives the length 16 explicitly so that the zero byte ending the header is
    // written; with the 4080 filler bytes that makes 4096.
    const std::vector<BadFileCase> cases = {
        {"random bytes",
         [](const fs::path& p) {
             std::string bytes(8192, '\0');
             // A fixed seed gives the same bytes on each run, so a failure can be repeated.
             // Unsigned arithmetic wraps by definition, and the shift skips the low bits, which
             // are the least random in such a generator.
             unsigned state = 12345;
             for (char& c : bytes) {
                 state = state * 1103515245u + 12345u;
                 c = static_cast<char>(state >> 16);
             }
             write_bytes(p, bytes);
         }},
        {"a text file", [](const fs::path& p) { write_bytes(p, "cash=100\nowned=1\n"); }},
        {"a SQLite header over garbage",
         [](const fs::path& p) { write_bytes(p, std::string("SQLite format 3\0", 16) + std::string(4080, '\x5a')); }},
        {"another program's database",
         [](const fs::path& p) {
             // A perfectly valid database, but without the store's table: being readable by SQLite
             // is not enough to be taken over and written to.
             raw_sql(p,
                     "CREATE TABLE scores (player TEXT, points INTEGER);"
                     "INSERT INTO scores VALUES ('x', 3);");
         }},
        {"a store table of another shape",
         [](const fs::path& p) { raw_sql(p, "CREATE TABLE store (id INTEGER PRIMARY KEY, key TEXT, value TEXT);"); }},
        {"a store table whose values are typed",
         [](const fs::path& p) { raw_sql(p, "CREATE TABLE store (key TEXT PRIMARY KEY NOT NULL, value INTEGER);"); }},
        {"a store cut short",
         [](const fs::path& p) {
             {
                 // A separate log keeps messages from building the file out of log_, where exactly
                 // one line is expected later.
                 Log quiet{Log::null_sink()};
                 Store store(Store::sqlite_backend(p, quiet));
                 // 400 values of 200 bytes are about 80,000 bytes, so cutting the file in half is
                 // certain to lose pages that hold data.
                 for (int i = 0; i < 400; ++i) {
                     store.set_string("key" + std::to_string(i), std::string(200, 'v'));
                 }
                 ASSERT_TRUE(store.commit());
             }
             // A log left beside the file could supply the missing pages again, and the case would
             // no longer test a damaged store.
             ASSERT_FALSE(fs::exists(p.string() + "-wal")) << "the log was folded in on close";
             fs::resize_file(p, fs::file_size(p) / 2);
         }},
    };
    for (const BadFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        log_.clear_recorded();
        c.make(path_);
        const std::string original = read_bytes(path_);
        // An assertion that fails inside make ends only that function. This check stops the case
        // when no file was produced, and an empty file would be accepted as a new store anyway.
        ASSERT_FALSE(original.empty());

        {
            auto store = open_file_store();
            ASSERT_NE(store, nullptr);
            // "cash" occurs in the text file and "key0" in the shortened store; nothing is
            // salvaged from either.
            EXPECT_FALSE(store->has_key("cash"));
            EXPECT_FALSE(store->has_key("key0"));
            store->set_int("cash", 5);
            ASSERT_TRUE(store->commit());
        }

        const auto aside = moved_aside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(read_bytes(aside[0]), original);
        const std::string aside_name = aside[0].filename().string();
        EXPECT_TRUE(aside_name.starts_with("progress.db.corrupt-")) << aside_name;
        // progress.db.corrupt-YYYYMMDD-HHMMSS
        EXPECT_EQ(aside_name.size(), std::string("progress.db.corrupt-20250101-120000").size());

        ASSERT_EQ(log_.lines().size(), 1u);
        const std::string& line = log_.lines()[0];
        // The moved file's name begins with the original path, so finding the path alone would
        // prove nothing. The space after it shows that the original is named in its own right.
        EXPECT_NE(line.find(path_.string() + " "), std::string::npos) << line;
        EXPECT_NE(line.find(aside[0].string()), std::string::npos) << line;

        auto reopened = open_file_store();
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(reopened->get_int("cash", 0), 5);
        EXPECT_EQ(moved_aside().size(), 1u) << "the fresh store is a store";
    }
}

// A foreign database in WAL mode whose log outlives the connection, as after a crash.
void make_foreign_database_with_log(const fs::path& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    int persist = 1;
    // SQLite normally deletes the log when the last connection closes. This setting keeps it on
    // disk, and it must be made before the close.
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; CREATE TABLE scores (points INTEGER);"
                           "INSERT INTO scores VALUES (1), (2), (3);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

TEST_F(StoreFileTest, CompanionFilesTravelWithTheFileMovedAside) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::vector<std::string> compared;  // suffixes whose bytes must arrive unchanged
    };
    const std::vector<Case> cases = {
        {"garbage with leftover companions",
         [](const fs::path& p) {
             write_bytes(p, "not a database, though it sits where one should");
             write_bytes(p.string() + "-wal", "old log bytes");
             write_bytes(p.string() + "-shm", "old index bytes");
             write_bytes(p.string() + "-journal", "old journal bytes");
         },
         {"", "-wal", "-shm", "-journal"}},
        // SQLite rebuilds the -shm index of a log it reads, so only the file and its log, which
        // hold data, are compared.
        {"a foreign database with its log", make_foreign_database_with_log, {"", "-wal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        c.make(path_);
        std::vector<std::string> before;
        // The empty suffix stands for the database file itself.
        for (const std::string& suffix : c.compared) {
            // A missing file reads as empty, so without this check a companion that was never
            // there would compare equal to one that was never moved.
            ASSERT_TRUE(fs::exists(path_.string() + suffix)) << suffix;
            before.push_back(read_bytes(path_.string() + suffix));
        }
        {
            auto store = open_file_store();
            ASSERT_NE(store, nullptr);
            EXPECT_FALSE(store->has_key("points"));
            store->set_int("a", 1);
            ASSERT_TRUE(store->commit());
        }
        const auto aside = moved_aside();
        ASSERT_EQ(aside.size(), 1u);
        for (std::size_t i = 0; i < c.compared.size(); ++i) {
            // The suffix follows the new name, which keeps a database and its log a matching pair:
            // SQLite looks for the log at the database's name plus -wal.
            EXPECT_EQ(read_bytes(aside[0].string() + c.compared[i]), before[i]) << c.compared[i];
        }
        // SQLite takes a journal beside a database as an unfinished transaction to roll back, so
        // an old one must not stay next to the new store.
        EXPECT_FALSE(fs::exists(path_.string() + "-journal"));
        auto reopened = open_file_store();
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(reopened->get_int("a", 0), 1);
    }
}

TEST_F(StoreFileTest, SecondBadFileDoesNotReplaceTheFirstOneMovedAside) {
    // Usually both land in the same second, which takes the counter suffix.
    for (const std::string bytes : {"first garbage file", "second garbage file"}) {
        // On the second turn this overwrites the store that the first turn created, which was
        // closed at the end of that turn. The path therefore holds garbage again and a second file
        // has to be moved.
        write_bytes(path_, bytes);
        auto store = open_file_store();
        ASSERT_NE(store, nullptr);
    }
    const auto aside = moved_aside();
    ASSERT_EQ(aside.size(), 2u);
    std::vector<std::string> contents = {read_bytes(aside[0]), read_bytes(aside[1])};
    // Directory entries come in no fixed order, so the contents are sorted before they are
    // compared.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first garbage file", "second garbage file"}));
}

TEST_F(StoreFileTest, EmptyFileBecomesAStoreWithoutBeingMoved) {
    // SQLite treats a file of zero length as a new, empty database, so there is nothing to
    // preserve and nothing to log.
    write_bytes(path_, "");
    {
        auto store = open_file_store();
        ASSERT_NE(store, nullptr);
        store->set_int("a", 1);
        ASSERT_TRUE(store->commit());
    }
    EXPECT_TRUE(moved_aside().empty());
    EXPECT_TRUE(log_.lines().empty());
    auto reopened = open_file_store();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->get_int("a", 0), 1);
}

TEST_F(StoreFileTest, ValuesOfAnotherKindAreSkippedAndTheRestLoads) {
    {
        auto store = open_file_store();
        ASSERT_NE(store, nullptr);
        store->set_int("good", 1);
        store->set_string("text", "t");
        ASSERT_TRUE(store->commit());
    }
    // The value is 2 to the power of 40, far above the 32-bit limit of 2147483647. SQLite stores
    // it without complaint, so the range has to be checked when the store loads.
    raw_sql(path_, "INSERT INTO store VALUES ('huge', 1099511627776);");
    {
        auto store = open_file_store();
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->get_int("good", 0), 1);
        EXPECT_EQ(store->get_string("text", ""), "t");
        EXPECT_FALSE(store->has_key("huge"));
        EXPECT_EQ(store->get_int("huge", -1), -1);
        // One unusable row costs one message naming its key; it does not condemn the file, and the
        // other rows still load.
        ASSERT_EQ(log_.lines().size(), 1u);
        EXPECT_NE(log_.lines()[0].find("\"huge\""), std::string::npos) << log_.lines()[0];
        // The unreadable row stays in the table, so this write has to replace it rather than clash
        // with it. The reopen below reads 2.
        store->set_int("huge", 2);
        ASSERT_TRUE(store->commit());
    }
    EXPECT_TRUE(moved_aside().empty());
    auto reopened = open_file_store();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->get_int("huge", -1), 2);
}

TEST_F(StoreFileTest, MissingFoldersAreCreated) {
    path_ = dir_ / "a" / "b" / "progress.db";
    {
        // Neither "a" nor "a/b" exists yet. Were the file not created, open would fall back to
        // memory, which the file check and the empty log below would expose.
        auto store = Store::open(path_.string(), log_);
        store->set_int("a", 1);
        ASSERT_TRUE(store->commit());
    }
    EXPECT_TRUE(fs::is_regular_file(path_));
    auto reopened = Store::open(path_.string(), log_);
    EXPECT_EQ(reopened->get_int("a", 0), 1);
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(StoreFileTest, UnusablePathFallsBackToMemoryAndTouchesNothing) {
    // A plain file where the folder should be: no store can be made there.
    write_bytes(dir_ / "blocker", "keep me");
    path_ = dir_ / "blocker" / "progress.db";
    EXPECT_EQ(Store::sqlite_backend(path_, log_), nullptr);
    ASSERT_EQ(log_.lines().size(), 1u);
    EXPECT_NE(log_.lines()[0].find((dir_ / "blocker").string()), std::string::npos);

    // Cleared so that the count of two further down covers Store::open alone.
    log_.clear_recorded();
    auto store = Store::open(path_.string(), log_);
    ASSERT_NE(store, nullptr);
    EXPECT_NE(store->read_only_reason().find((dir_ / "blocker").string()), std::string::npos)
        << store->read_only_reason();
    store->set_int("a", 1);
    // Reporting success here would let a caller believe the value is on disk. The read that
    // follows still sees it, and the one failed commit counts as one unsaved frame.
    EXPECT_FALSE(store->commit()) << "the write stays in memory and is not reported saved";
    EXPECT_EQ(store->get_int("a", 0), 1);
    EXPECT_EQ(store->unsaved().unsaved_frames, 1u);
    EXPECT_EQ(log_.lines().size(), 2u) << "the reason and the fallback";
    EXPECT_EQ(read_bytes(dir_ / "blocker"), "keep me");
}

TEST_F(StoreFileTest, DirectoryAtThePathIsLeftAlone) {
    fs::create_directories(path_);
    // A directory could be renamed as easily as a file, but it is not a damaged store: the backend
    // gives up and leaves it in place.
    EXPECT_EQ(Store::sqlite_backend(path_, log_), nullptr);
    EXPECT_TRUE(fs::is_directory(path_));
    EXPECT_TRUE(moved_aside().empty());
}

// ---- where the store lives ---------------------------------------------------------------------

// Sets the variables the path depends on for one test and puts the old ones back after.
class StorePathTest : public ::testing::Test {
protected:
    // Holds the variables that are restored afterwards; a test that sets another one must add it
    // here, or the change leaks into later tests of the same process.
    static constexpr const char* names[] = {"SORTIE_STORE", "XDG_DATA_HOME", "HOME"};

    void SetUp() override {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            // The value is copied because the pointer from getenv may stop being valid once the
            // variable is set again. An unset variable is kept as nullopt, apart from one set to
            // an empty text.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) set(name, value);
    }
    // No value removes the variable, while an empty text sets it to empty. The path tests need
    // both, since each must be treated as not given.
    static void set(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The order is the option, SORTIE_STORE, XDG_DATA_HOME, then HOME, with empty entries passed over.
// The first two are used as they stand; the others get a folder and file name appended, so "/xdg"
// gives /xdg/sortie/progress.db. A relative data home such as "rel/data" is skipped and HOME
// decides.
TEST_F(StorePathTest, ChoosePathPrecedence) {
    struct Case {
        const char* name;
        std::optional<std::string> option, sortie_store, xdg, home;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"option wins", "/o/p.db", "/env/p.db", "/xdg", "/home/u", "/o/p.db"},
        {"option memory", ":memory:", "/env/p.db", "/xdg", "/home/u", ":memory:"},
        {"variable next", std::nullopt, "/env/p.db", "/xdg", "/home/u", "/env/p.db"},
        {"empty option is not given", "", "/env/p.db", "/xdg", "/home/u", "/env/p.db"},
        {"variable memory", std::nullopt, ":memory:", "/xdg", "/home/u", ":memory:"},
        {"data home next", std::nullopt, std::nullopt, "/xdg", "/home/u", "/xdg/sortie/progress.db"},
        {"empty variable is not given", std::nullopt, "", "/xdg", "/home/u", "/xdg/sortie/progress.db"},
        {"home last", std::nullopt, std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share/sortie/progress.db"},
        {"empty data home is ignored", std::nullopt, std::nullopt, "", "/home/u",
         "/home/u/.local/share/sortie/progress.db"},
        {"relative data home is ignored", std::nullopt, std::nullopt, "rel/data", "/home/u",
         "/home/u/.local/share/sortie/progress.db"},
    };
    // All three variables are set or removed on each turn, so no case sees what the one before it
    // left behind or what the machine running the tests has set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set("SORTIE_STORE", c.sortie_store);
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(Store::choose_path(c.option), c.want);
    }
}

TEST_F(StorePathTest, DefaultPathIgnoresTheStoreVariable) {
    set("SORTIE_STORE", "/env/p.db");
    set("XDG_DATA_HOME", "/xdg");
    // HOME is left as it is, because an absolute data home is chosen before it is looked at.
    EXPECT_EQ(Store::default_path(), fs::path("/xdg/sortie/progress.db"));
}

}  // namespace
