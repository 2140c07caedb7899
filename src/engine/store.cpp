#include "engine/store.h"

#include "engine/log.h"

#include <sqlite3.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

namespace {

using ValueMap = std::map<std::string, StoreValue, std::less<>>;

class MemoryBackend final : public StoreBackend {
public:
    ValueMap load() override { return values_; }

    bool commit(const std::vector<StoreChange>& changes) override {
        for (const auto& [key, value] : changes) {
            if (value) {
                values_.insert_or_assign(key, *value);
            } else if (auto it = values_.find(key); it != values_.end()) {
                values_.erase(it);
            }
        }
        return true;
    }

private:
    ValueMap values_;
};

// ---- SQLite ------------------------------------------------------------------------------------

// The value column has no declared type on purpose: SQLite then keeps each value exactly as it
// was bound, so a text of digits ("007") stays a text instead of being turned into 7.
constexpr const char* create_table_sql =
    "CREATE TABLE IF NOT EXISTS store ("
    "key TEXT PRIMARY KEY NOT NULL, "
    "value NOT NULL CHECK (typeof(value) IN ('integer', 'text'))"
    ") WITHOUT ROWID";
constexpr const char* upsert_sql =
    "INSERT INTO store (key, value) VALUES (?1, ?2) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value";
constexpr const char* delete_sql = "DELETE FROM store WHERE key = ?1";
constexpr const char* select_all_sql = "SELECT key, value FROM store";
// IMMEDIATE takes the write lock up front, so a second process holding the file makes BEGIN
// wait (busy timeout) instead of failing half-way through the frame's writes.
constexpr const char* begin_sql = "BEGIN IMMEDIATE";
constexpr const char* commit_sql = "COMMIT";
constexpr const char* rollback_sql = "ROLLBACK";
constexpr int busy_timeout_ms = 2000;

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

int prepare(sqlite3* db, const char* sql, StmtPtr& out) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    out.reset(raw);
    return rc;
}

int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Runs a statement that returns no rows and leaves it ready for the next use.
bool run(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE;
}

/// What opening a file told us about it.
enum class Verdict {
    usable,       // a store of ours (or an empty file that now is one)
    not_a_store,  // garbage, damaged or someone else's database: to be moved aside
    unavailable,  // a store we cannot use right now (permissions, locks, I/O): left alone
};

// Only answers that describe the bytes of the file mean "not a store". Locks, permissions and
// I/O errors say nothing about the content, and a file must never be moved aside for them.
Verdict verdict_for(int rc) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
            return Verdict::not_a_store;
        default:
            return Verdict::unavailable;
    }
}

struct Opened {
    Verdict verdict = Verdict::unavailable;
    std::string reason;
    DbPtr db;
    ValueMap values;
};

Opened refuse(Verdict verdict, std::string reason) {
    Opened out;
    out.verdict = verdict;
    out.reason = std::move(reason);
    return out;
}

Opened refuse_sqlite(sqlite3* db, int rc) {
    return refuse(verdict_for(rc), sqlite3_errmsg(db));
}

std::string sqlite_name(const fs::path& path) {
    // A name that starts with "file:" would be read as a URI by builds that enable them.
    std::string name = path.string();
    if (name.rfind("file:", 0) == 0) name = "./" + name;
    return name;
}

// Reads every row. Rows whose value is neither a 32-bit integer nor a text were not written by
// this program; they are skipped (and named in the log when there is one) rather than guessed at.
int read_all(sqlite3* db, ValueMap& values, const fs::path& path, Log* log) {
    StmtPtr select;
    if (const int rc = prepare(db, select_all_sql, select); rc != SQLITE_OK) return rc;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        const auto* key_text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
        if (key_text == nullptr) continue;
        std::string key(key_text, static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 0)));
        const int type = sqlite3_column_type(select.get(), 1);
        if (type == SQLITE_INTEGER) {
            const sqlite3_int64 number = sqlite3_column_int64(select.get(), 1);
            if (number >= std::numeric_limits<std::int32_t>::min() &&
                number <= std::numeric_limits<std::int32_t>::max()) {
                values.insert_or_assign(std::move(key), static_cast<std::int32_t>(number));
                continue;
            }
        } else if (type == SQLITE_TEXT) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 1));
            if (text != nullptr) {
                const auto size = static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 1));
                values.insert_or_assign(std::move(key), std::string(text, size));
                continue;
            }
        }
        if (log != nullptr) {
            log->write("store: ignoring key \"" + key + "\" in " + path.string() +
                       ": its value is not a 32-bit integer or a text");
        }
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Opens `path` and proves that it is a store before anything is written to it. SQLite opens any
// file without looking at it, so the proof is a real read: the schema, a quick integrity check,
// the shape of our table and every row.
Opened open_file(const fs::path& path, Log& log) {
    // SQLite starts by opening the companions of a file (and rebuilds the -shm index) before it
    // ever looks at the header, so a file without one is turned away here, leaving every
    // companion exactly as it was. An empty file is an empty database and passes.
    if (std::ifstream in(path, std::ios::binary); in) {
        static constexpr char magic[] = "SQLite format 3";  // with its 0 byte: 16 bytes
        char head[sizeof magic] = {};
        in.read(head, sizeof head);
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got > 0 && (got < sizeof head || std::memcmp(head, magic, sizeof head) != 0)) {
            return refuse(Verdict::not_a_store, "it has no SQLite header");
        }
    }
    sqlite3* raw = nullptr;
    const int open_rc = sqlite3_open_v2(sqlite_name(path).c_str(), &raw,
                                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    DbPtr db(raw);
    if (open_rc != SQLITE_OK) {
        return refuse(Verdict::unavailable, db ? sqlite3_errmsg(db.get()) : "out of memory");
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), busy_timeout_ms);
    // Until the file is known to be ours, closing it must not fold a leftover WAL into it.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (sqlite3_db_readonly(db.get(), "main") == 1) {
        return refuse(Verdict::unavailable, "the file is read-only");
    }

    bool has_store_table = false;
    bool has_other_objects = false;
    {
        StmtPtr schema;
        int rc = prepare(db.get(), "SELECT type, name FROM sqlite_master", schema);
        if (rc != SQLITE_OK) return refuse_sqlite(db.get(), rc);
        while ((rc = sqlite3_step(schema.get())) == SQLITE_ROW) {
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 0));
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 1));
            const std::string_view type_view = type ? type : "";
            const std::string_view name_view = name ? name : "";
            if (type_view == "table" && name_view == "store") {
                has_store_table = true;
            } else if (name_view != "sqlite_autoindex_store_1") {
                has_other_objects = true;
            }
        }
        if (rc != SQLITE_DONE) return refuse_sqlite(db.get(), rc);
    }
    {
        StmtPtr check;
        int rc = prepare(db.get(), "PRAGMA quick_check", check);
        if (rc != SQLITE_OK) return refuse_sqlite(db.get(), rc);
        rc = sqlite3_step(check.get());
        if (rc != SQLITE_ROW) return refuse_sqlite(db.get(), rc);
        const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
        const std::string_view answer = first ? first : "";
        if (answer != "ok") {
            return refuse(Verdict::not_a_store, "integrity check: " + std::string(answer));
        }
    }
    if (!has_store_table && has_other_objects) {
        // Somebody else's database: using it would mean writing our table into their file.
        return refuse(Verdict::not_a_store, "a database without a store table");
    }
    if (has_store_table) {
        StmtPtr info;
        int rc = prepare(db.get(), "PRAGMA table_info(store)", info);
        if (rc != SQLITE_OK) return refuse_sqlite(db.get(), rc);
        int columns = 0;
        bool key_ok = false;
        bool value_ok = false;
        while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
            ++columns;
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 2));
            const std::string_view name_view = name ? name : "";
            const std::string_view type_view = type ? type : "";
            const int pk = sqlite3_column_int(info.get(), 5);
            if (name_view == "key") key_ok = type_view == "TEXT" && pk == 1;
            // A typed value column would convert texts of digits into numbers.
            if (name_view == "value") value_ok = type_view.empty() && pk == 0;
        }
        if (rc != SQLITE_DONE) return refuse_sqlite(db.get(), rc);
        if (columns != 2 || !key_ok || !value_ok) {
            return refuse(Verdict::not_a_store, "its store table has another shape");
        }
    }

    Opened out;
    if (has_store_table) {
        if (const int rc = read_all(db.get(), out.values, path, &log); rc != SQLITE_OK) {
            return refuse_sqlite(db.get(), rc);
        }
    }

    // The file is ours (or empty): from here on it may be written.
    {
        StmtPtr mode;
        int rc = prepare(db.get(), "PRAGMA journal_mode=WAL", mode);
        if (rc != SQLITE_OK) return refuse_sqlite(db.get(), rc);
        rc = sqlite3_step(mode.get());
        if (rc != SQLITE_ROW) return refuse_sqlite(db.get(), rc);
        const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0));
        if (answer == nullptr || std::string_view(answer) != "wal") {
            log.write("store: " + path.string() + " cannot use a write-ahead log; using journal mode " +
                      (answer ? answer : "unknown"));
        }
    }
    if (const int rc = exec(db.get(), "PRAGMA synchronous=NORMAL"); rc != SQLITE_OK) {
        return refuse_sqlite(db.get(), rc);
    }
    if (!has_store_table) {
        if (const int rc = exec(db.get(), create_table_sql); rc != SQLITE_OK) {
            return refuse_sqlite(db.get(), rc);
        }
    }
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    out.verdict = Verdict::usable;
    out.db = std::move(db);
    return out;
}

class SqliteBackend final : public StoreBackend {
public:
    SqliteBackend(DbPtr db, ValueMap loaded) : db_(std::move(db)), loaded_(std::move(loaded)) {}

    // Prepares the statements every commit uses; false when the connection cannot.
    bool prepare_statements() {
        return prepare(db_.get(), begin_sql, begin_) == SQLITE_OK &&
               prepare(db_.get(), commit_sql, commit_) == SQLITE_OK &&
               prepare(db_.get(), rollback_sql, rollback_) == SQLITE_OK &&
               prepare(db_.get(), upsert_sql, upsert_) == SQLITE_OK &&
               prepare(db_.get(), delete_sql, delete_) == SQLITE_OK;
    }
    [[nodiscard]] std::string error() const { return sqlite3_errmsg(db_.get()); }

    ValueMap load() override {
        // The rows were read once already to prove the file; hand those over the first time.
        if (loaded_) {
            ValueMap out = std::move(*loaded_);
            loaded_.reset();
            return out;
        }
        ValueMap values;
        if (read_all(db_.get(), values, {}, nullptr) != SQLITE_OK) values.clear();
        return values;
    }

    bool commit(const std::vector<StoreChange>& changes) override {
        if (changes.empty()) return true;
        if (!run(begin_.get())) return false;
        for (const auto& [key, value] : changes) {
            if (!apply(key, value)) return roll_back();
        }
        if (!run(commit_.get())) return roll_back();
        return true;
    }

private:
    bool apply(const std::string& key, const std::optional<StoreValue>& value) {
        // The texts stay alive until the statement is reset inside `run`, so SQLite need not
        // copy them.
        sqlite3_stmt* stmt = value ? upsert_.get() : delete_.get();
        if (sqlite3_bind_text64(stmt, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8) !=
            SQLITE_OK) {
            return false;
        }
        if (value) {
            const int rc = std::holds_alternative<std::int32_t>(*value)
                               ? sqlite3_bind_int(stmt, 2, std::get<std::int32_t>(*value))
                               : sqlite3_bind_text64(stmt, 2, std::get<std::string>(*value).data(),
                                                     std::get<std::string>(*value).size(),
                                                     SQLITE_STATIC, SQLITE_UTF8);
            if (rc != SQLITE_OK) return false;
        }
        return run(stmt);
    }

    bool roll_back() {
        // Some failures end the transaction by themselves; only roll back one that is open.
        if (sqlite3_get_autocommit(db_.get()) == 0) run(rollback_.get());
        return false;
    }

    // Declared first so that it closes after the statements are finalised.
    DbPtr db_;
    std::optional<ValueMap> loaded_;
    StmtPtr begin_;
    StmtPtr commit_;
    StmtPtr rollback_;
    StmtPtr upsert_;
    StmtPtr delete_;
};

std::string timestamp_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return std::string(text, n);
}

// The files SQLite keeps beside a database; they belong to it and travel with it.
constexpr const char* companion_suffixes[] = {"-wal", "-shm", "-journal"};

bool exists_quietly(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// Moves `path` and its companions to an unused `<name>.corrupt-<time>[-N]`; returns the new
// name, or nullopt (with a log line) when the main file or a companion could not be moved.
std::optional<fs::path> move_aside(const fs::path& path, const std::string& reason, Log& log) {
    const std::string base = path.string() + ".corrupt-" + timestamp_now();
    std::string aside = base;
    auto taken = [](const std::string& name) {
        if (exists_quietly(name)) return true;
        for (const char* suffix : companion_suffixes) {
            if (exists_quietly(name + suffix)) return true;
        }
        return false;
    };
    for (int n = 2; taken(aside); ++n) aside = base + "-" + std::to_string(n);

    std::error_code ec;
    fs::rename(path, aside, ec);
    if (ec) {
        log.write("store: " + path.string() + " is not a readable store (" + reason +
                  ") and cannot be moved to " + aside + ": " + ec.message());
        return std::nullopt;
    }
    for (const char* suffix : companion_suffixes) {
        const fs::path companion = path.string() + suffix;
        if (!exists_quietly(companion)) continue;
        fs::rename(companion, aside + suffix, ec);
        if (ec) {
            // A stale log left beside a fresh database would be replayed into it.
            log.write("store: moved " + path.string() + " (not a readable store: " + reason +
                      ") to " + aside + " but cannot move " + companion.string() + ": " +
                      ec.message());
            return std::nullopt;
        }
    }
    return fs::path(aside);
}

}  // namespace

// ---- Store -------------------------------------------------------------------------------------

Store::Store() : Store(memory_backend()) {}

Store::Store(std::unique_ptr<StoreBackend> backend) : backend_(std::move(backend)) {
    if (!backend_) backend_ = memory_backend();
    values_ = backend_->load();
}

Store::~Store() = default;

std::int32_t Store::get_int(std::string_view key, std::int32_t fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const auto* number = std::get_if<std::int32_t>(&it->second);
    return number ? *number : fallback;
}

std::string Store::get_string(std::string_view key, std::string_view fallback) const {
    const auto it = values_.find(key);
    if (it != values_.end()) {
        if (const auto* text = std::get_if<std::string>(&it->second)) return *text;
    }
    return std::string(fallback);
}

bool Store::has_key(std::string_view key) const { return values_.find(key) != values_.end(); }

std::optional<StoreValue> Store::find(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::int32_t> Store::find_int(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (const auto* number = std::get_if<std::int32_t>(&it->second)) return *number;
    return std::nullopt;
}

std::optional<std::string> Store::find_string(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&it->second)) return *text;
    return std::nullopt;
}

bool KeyDeclaration::covers(std::string_view key) const {
    if (!indexed) return key == name;
    if (!key.starts_with(name)) return false;
    const std::string_view index = key.substr(name.size());
    if (index.empty() || (index.size() > 1 && index.front() == '0')) return false;
    return std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void Store::set_int(std::string_view key, std::int32_t value) {
    if (auto it = values_.find(key); it != values_.end()) {
        it->second = value;
    } else {
        values_.emplace(std::string(key), value);
    }
    record(key, StoreValue(value));
}

void Store::set_string(std::string_view key, std::string_view value) {
    if (auto it = values_.find(key); it != values_.end()) {
        it->second = std::string(value);
    } else {
        values_.emplace(std::string(key), std::string(value));
    }
    record(key, StoreValue(std::string(value)));
}

void Store::delete_key(std::string_view key) {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    // Recorded even when memory has no such key: the file may hold a row that was skipped at
    // load, and a delete must reach it too.
    record(key, std::nullopt);
}

void Store::record(std::string_view key, std::optional<StoreValue> value) {
    // One change per key: the last write wins, so a key written every frame while the backend
    // refuses commits does not pile up.
    if (auto it = pending_index_.find(key); it != pending_index_.end()) {
        pending_[it->second].second = std::move(value);
        return;
    }
    pending_index_.emplace(std::string(key), pending_.size());
    pending_.emplace_back(std::string(key), std::move(value));
}

bool Store::commit() {
    if (pending_.empty()) return true;
    if (!backend_->commit(pending_)) return false;
    pending_.clear();
    pending_index_.clear();
    return true;
}

std::unique_ptr<StoreBackend> Store::memory_backend() { return std::make_unique<MemoryBackend>(); }

std::unique_ptr<StoreBackend> Store::sqlite_backend(const fs::path& path, Log& log) {
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) {
            log.write("store: cannot create the folder " + path.parent_path().string() + ": " +
                      ec.message());
            return nullptr;
        }
    }
    Opened opened = open_file(path, log);
    if (opened.verdict == Verdict::not_a_store) {
        // Closed before the move; nothing was written to it.
        opened.db.reset();
        const auto aside = move_aside(path, opened.reason, log);
        if (!aside) return nullptr;
        const std::string reason = std::move(opened.reason);
        opened = open_file(path, log);
        if (opened.verdict == Verdict::usable) {
            log.write("store: " + path.string() + " is not a readable store (" + reason +
                      "); moved it to " + aside->string() + " and started a fresh store");
        } else {
            log.write("store: " + path.string() + " is not a readable store (" + reason +
                      "); moved it to " + aside->string() + " but cannot start a fresh store: " +
                      opened.reason);
            return nullptr;
        }
    }
    if (opened.verdict != Verdict::usable) {
        log.write("store: cannot use " + path.string() + ": " + opened.reason);
        return nullptr;
    }
    auto backend = std::make_unique<SqliteBackend>(std::move(opened.db), std::move(opened.values));
    if (!backend->prepare_statements()) {
        log.write("store: cannot use " + path.string() + ": " + backend->error());
        return nullptr;
    }
    return backend;
}

fs::path Store::default_path() {
    // Relative values are invalid by the XDG rules and are ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
        return fs::path(xdg) / "sortie" / "progress.db";
    }
    std::string home;
    if (const char* env = std::getenv("HOME"); env && *env) {
        home = env;
    } else {
        passwd entry{};
        passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
            found->pw_dir) {
            home = found->pw_dir;
        }
    }
    // No home at all: the working folder is the only place left.
    const fs::path root = home.empty() ? fs::path(".") : fs::path(home);
    return root / ".local" / "share" / "sortie" / "progress.db";
}

std::string Store::choose_path(const std::optional<std::string>& option) {
    // An empty value counts as not given (`SORTIE_STORE= sortie ...` clears the variable).
    if (option && !option->empty()) return *option;
    if (const char* env = std::getenv("SORTIE_STORE"); env && *env) return env;
    return default_path().string();
}

std::unique_ptr<Store> Store::open(const std::string& path, Log& log) {
    if (path == ":memory:") return std::make_unique<Store>();
    auto backend = sqlite_backend(path, log);
    if (!backend) {
        log.write("store: keeping progress in memory for this run; it will not be saved");
        return std::make_unique<Store>();
    }
    return std::make_unique<Store>(std::move(backend));
}

}  // namespace engine
