// The store's SQLite file: which paths may be opened, how a file is proven to be a store before
// anything is written to it, how a store that cannot be written is still read, and the backend
// that commits the frames (on the store's writer thread).

#include "engine/store.h"

#include "engine/internal/read_only_backend.h"
#include "engine/log.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

namespace {

using ValueMap = std::map<std::string, StoreValue, std::less<>>;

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
// IMMEDIATE takes the write lock up front, so a second program holding the file makes BEGIN
// fail at once instead of half-way through the frame's writes.
constexpr const char* begin_sql = "BEGIN IMMEDIATE";
constexpr const char* commit_sql = "COMMIT";
constexpr const char* rollback_sql = "ROLLBACK";
// The writer's own wait inside SQLite for a lock held a moment by another connection. Longer
// waits are the writer's pauses between attempts, which close() can cut short.
constexpr int writer_busy_timeout_ms = 20;
// The companions a name must leave room for: "-wal" and "-shm" beside a store, and "-journal",
// which SQLite uses for the first page of a new file, before the write-ahead log exists.
constexpr std::size_t companion_suffix_bytes = 8;
// The largest store that is copied to be read when its own folder cannot hold the files that
// reading its log needs; a player's progress is a few pages.
constexpr std::uintmax_t largest_copy_bytes = 64u << 20;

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

// Runs a statement that returns no rows and leaves it ready for the next use; SQLITE_OK when it
// ran to the end, else its error code.
int run(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Why SQLite refused, in words for a player's message, with SQLite's own words beside them.
std::string describe(int rc, sqlite3* db) {
    const std::string said = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    std::string plain;
    if (rc == SQLITE_READONLY_DIRECTORY) {
        plain = "its folder cannot be written";
    } else {
        switch (rc & 0xff) {
            case SQLITE_READONLY:
                plain = "the file cannot be written";
                break;
            case SQLITE_BUSY:
            case SQLITE_LOCKED:
                plain = "another program holds a lock on it";
                break;
            case SQLITE_FULL:
                plain = "the disk is full";
                break;
            case SQLITE_IOERR:
                plain = "the disk reported an error";
                break;
            case SQLITE_PERM:
                plain = "it may not be opened";
                break;
            default:
                return said;
        }
    }
    return plain + " (" + said + ")";
}

/// What opening a file told us about it.
enum class Verdict {
    usable,       // a store of ours (or an empty file that may become one)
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

/// How a file is opened for reading.
enum class ReadMode {
    read_write,  // the normal way; the connection is kept for writing when all goes well
    read_only,   // no writes, but the usual locks
    immutable,   // no writes and no locks: the file is taken as it lies on disk
};

struct Opened {
    Verdict verdict = Verdict::unavailable;
    int rc = SQLITE_OK;  // SQLite's code for an unavailable file
    std::string reason;
    DbPtr db;
    ValueMap values;
    bool has_store_table = false;
    bool read_only = false;  // SQLite could open the file for reading only
};

Opened refuse(Verdict verdict, std::string reason, int rc = SQLITE_OK) {
    Opened out;
    out.verdict = verdict;
    out.rc = rc;
    out.reason = std::move(reason);
    return out;
}

Opened refuse_sqlite(sqlite3* db, int rc) { return refuse(verdict_for(rc), describe(rc, db), rc); }

std::string sqlite_name(const fs::path& path) {
    // A name that starts with "file:" would be read as a URI by builds that enable them.
    std::string name = path.string();
    if (name.rfind("file:", 0) == 0) name = "./" + name;
    return name;
}

// `file:` followed by the absolute path, every byte outside the unreserved ones escaped, so
// that no name can smuggle in a parameter of its own.
std::string uri_for(const fs::path& path, const char* query) {
    std::error_code ec;
    const std::string absolute = fs::absolute(path, ec).lexically_normal().string();
    std::string out = "file:";
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : ec ? path.string() : absolute) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        }
    }
    return out + "?" + query;
}

const char* vfs_name(const StoreSettings& settings) { return settings.vfs.empty() ? nullptr : settings.vfs.c_str(); }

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

// ---- Which paths may be opened -----------------------------------------------------------------

/// What stands at the store's path before anything is opened.
struct PathCheck {
    std::optional<std::string> refusal;  // why nothing may be opened there
    bool exists = false;
};

std::string kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Opening a named pipe for reading waits for a writer, and opening a device may act on it, so
// only a regular file (or a link to one) or nothing at all is let through, and a name that
// would leave no room for the files SQLite keeps beside it is refused before anything is made.
PathCheck check_path(const fs::path& path, const StoreSettings& settings) {
    PathCheck out;
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") {
        out.refusal = "it names a folder, not a file";
        return out;
    }
    long name_max = NAME_MAX;
    {
        const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
        errno = 0;
        if (const long limit = pathconf(parent.c_str(), _PC_NAME_MAX); limit > 0) name_max = limit;
    }
    if (name.size() + companion_suffix_bytes > static_cast<std::size_t>(name_max)) {
        out.refusal = "its name is " + std::to_string(name.size()) + " bytes long, and the files kept beside it (\"" +
                      name.substr(0, 8) + "...-journal\") need up to " + std::to_string(companion_suffix_bytes) +
                      " more than the " + std::to_string(name_max) + " a name may have here";
        return out;
    }
    const sqlite3_vfs* vfs = sqlite3_vfs_find(vfs_name(settings));
    if (vfs == nullptr) {
        out.refusal = "SQLite has no file system named \"" + settings.vfs + "\"";
        return out;
    }
    std::error_code ec;
    const std::string absolute = fs::absolute(path, ec).string();
    if (!ec && absolute.size() + companion_suffix_bytes >= static_cast<std::size_t>(vfs->mxPathname)) {
        out.refusal = "its full path is " + std::to_string(absolute.size()) + " bytes long; SQLite takes paths of " +
                      std::to_string(vfs->mxPathname - 1 - static_cast<int>(companion_suffix_bytes)) +
                      " bytes at most for a store";
        return out;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        // Missing, or behind a folder we may not enter: the folder's creation or SQLite says why.
        return out;
    }
    if (S_ISLNK(st.st_mode)) {
        if (stat(path.c_str(), &st) != 0) {
            out.refusal = "it is a link to nothing (" + std::string(std::strerror(errno)) + ")";
            return out;
        }
    }
    if (!S_ISREG(st.st_mode)) {
        out.refusal = "it is " + kind_of(st.st_mode) + ", not a store file";
        return out;
    }
    out.exists = true;
    return out;
}

// The first bytes of the file, read without waiting: nothing when the file is missing or not
// a regular file any more (it was swapped since the check), which the caller refuses.
struct Head {
    bool regular = false;
    bool missing = false;
    std::string bytes;
};

Head read_head(const fs::path& path) {
    Head out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        out.missing = errno == ENOENT;
        // An unreadable file is for SQLite to report.
        out.regular = errno != ENOENT;
        return out;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        out.regular = true;
        char buffer[16];
        ssize_t got = 0;
        do {
            got = ::read(fd, buffer, sizeof buffer);
        } while (got < 0 && errno == EINTR);
        if (got > 0) out.bytes.assign(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return out;
}

// ---- Reading a file ----------------------------------------------------------------------------

// Opens `path` and proves that it is a store before anything is written to it. SQLite opens any
// file without looking at it, so the proof is a real read: the schema, a quick integrity check,
// the shape of our table and every row. Nothing is written here in any mode.
Opened read_store(const fs::path& path, ReadMode mode, const StoreSettings& settings, Log& log) {
    // SQLite starts by opening the companions of a file (and rebuilds the -shm index) before it
    // ever looks at the header, so a file without one is turned away here, leaving every
    // companion exactly as it was. An empty file is an empty database and passes.
    const Head head = read_head(path);
    if (!head.regular && !head.missing) return refuse(Verdict::unavailable, "it is not a regular file any more");
    if (head.missing && mode != ReadMode::read_write) return refuse(Verdict::unavailable, "it is missing");
    static constexpr char magic[] = "SQLite format 3";  // with its 0 byte: 16 bytes
    if (!head.bytes.empty() &&
        (head.bytes.size() < sizeof magic || std::memcmp(head.bytes.data(), magic, sizeof magic) != 0)) {
        return refuse(Verdict::not_a_store, "it has no SQLite header");
    }

    std::string name;
    int flags = 0;
    switch (mode) {
        case ReadMode::read_write:
            name = sqlite_name(path);
            flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
            break;
        case ReadMode::read_only:
            name = sqlite_name(path);
            flags = SQLITE_OPEN_READONLY;
            break;
        case ReadMode::immutable:
            name = uri_for(path, "immutable=1");
            flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
            break;
    }
    sqlite3* raw = nullptr;
    const int open_rc = sqlite3_open_v2(name.c_str(), &raw, flags, vfs_name(settings));
    DbPtr db(raw);
    if (open_rc != SQLITE_OK) {
        return refuse(Verdict::unavailable,
                      db ? describe(sqlite3_extended_errcode(db.get()), db.get()) : "out of memory",
                      db ? sqlite3_extended_errcode(db.get()) : open_rc);
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), static_cast<int>(settings.lock_wait.count()));
    // Until the file is known to be ours, closing it must not fold a leftover WAL into it.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    Opened out;
    out.read_only = sqlite3_db_readonly(db.get(), "main") == 1;
    bool has_other_objects = false;
    {
        StmtPtr schema;
        int rc = prepare(db.get(), "SELECT type, name FROM sqlite_master", schema);
        if (rc != SQLITE_OK) return refuse_sqlite(db.get(), rc);
        while ((rc = sqlite3_step(schema.get())) == SQLITE_ROW) {
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 0));
            const auto* object = reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 1));
            const std::string_view type_view = type ? type : "";
            const std::string_view name_view = object ? object : "";
            if (type_view == "table" && name_view == "store") {
                out.has_store_table = true;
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
    if (!out.has_store_table && has_other_objects) {
        // Somebody else's database: using it would mean writing our table into their file.
        return refuse(Verdict::not_a_store, "a database without a store table");
    }
    if (out.has_store_table) {
        StmtPtr info;
        int rc = prepare(db.get(), "PRAGMA table_info(store)", info);
        if (rc != SQLITE_OK) return refuse_sqlite(db.get(), rc);
        int columns = 0;
        bool key_ok = false;
        bool value_ok = false;
        while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
            ++columns;
            const auto* column = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 2));
            const std::string_view name_view = column ? column : "";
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
        if (const int read_rc = read_all(db.get(), out.values, path, &log); read_rc != SQLITE_OK) {
            return refuse_sqlite(db.get(), read_rc);
        }
    }
    out.verdict = Verdict::usable;
    out.db = std::move(db);
    return out;
}

// Reads a copy of the file and its write-ahead log, made in a private folder. An immutable read
// looks at the file alone, so the frames still in a log (a run that crashed) would be missed
// when the file's own folder cannot hold the index that reading the log needs, or another
// program's lock keeps the usual read out.
Opened read_copy(const fs::path& path, Log& log) {
    std::error_code ec;
    const fs::path wal = path.string() + "-wal";
    const std::uintmax_t wal_size = fs::file_size(wal, ec);
    if (ec || wal_size == 0) return refuse(Verdict::unavailable, "it has no log to read");
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size + wal_size > largest_copy_bytes) return refuse(Verdict::unavailable, "it is too large to copy");
    const fs::path temp = fs::temp_directory_path(ec);
    std::string pattern = ((ec ? fs::path("/tmp") : temp) / "sortie-store-read-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return refuse(Verdict::unavailable, std::strerror(errno));
    const fs::path folder = pattern;
    const fs::path copy = folder / "progress.db";
    Opened out;
    if (fs::copy_file(path, copy, ec) && fs::copy_file(wal, copy.string() + "-wal", ec)) {
        // The copy is ours, in a folder of ours: the default file system reads it.
        out = read_store(copy, ReadMode::read_only, StoreSettings{}, log);
        out.db.reset();
    } else {
        out = refuse(Verdict::unavailable, ec.message());
    }
    fs::remove_all(folder, ec);
    return out;
}

// Makes a proven store ready for writing: a write-ahead log, every commit synced to disk, and
// our table. SQLITE_OK, or the code of the step that failed.
int make_writable(Opened& opened, const fs::path& path, Log& log) {
    sqlite3* db = opened.db.get();
    {
        StmtPtr mode;
        int rc = prepare(db, "PRAGMA journal_mode=WAL", mode);
        if (rc != SQLITE_OK) return rc;
        rc = sqlite3_step(mode.get());
        if (rc != SQLITE_ROW) return rc;
        const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0));
        if (answer == nullptr || std::string_view(answer) != "wal") {
            log.write("store: " + path.string() + " cannot use a write-ahead log; using journal mode " +
                      (answer ? answer : "unknown"));
        }
    }
    // A frame the writer reports on disk must survive a crash of the machine, not only of the
    // program; the writer thread pays for the sync, never a frame.
    if (const int rc = exec(db, "PRAGMA synchronous=FULL"); rc != SQLITE_OK) return rc;
    if (!opened.has_store_table) {
        if (const int rc = exec(db, create_table_sql); rc != SQLITE_OK) return rc;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    sqlite3_busy_timeout(db, writer_busy_timeout_ms);
    return SQLITE_OK;
}

// ---- Backends ----------------------------------------------------------------------------------

class SqliteBackend final : public StoreBackend {
public:
    SqliteBackend(DbPtr db, ValueMap loaded, std::string where)
        : db_(std::move(db)), loaded_(std::move(loaded)), where_(std::move(where)) {}

    // Prepares the statements every commit uses; SQLITE_OK, or the code that stopped it.
    int prepare_statements() {
        for (auto [sql, stmt] :
             {std::pair{begin_sql, &begin_}, std::pair{commit_sql, &commit_}, std::pair{rollback_sql, &rollback_},
              std::pair{upsert_sql, &upsert_}, std::pair{delete_sql, &delete_}}) {
            if (const int rc = prepare(db_.get(), sql, *stmt); rc != SQLITE_OK) return rc;
        }
        return SQLITE_OK;
    }
    [[nodiscard]] sqlite3* db() const { return db_.get(); }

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
        if (const int rc = run(begin_.get()); rc != SQLITE_OK) return fail(rc);
        for (const auto& [key, value] : changes) {
            if (const int rc = apply(key, value); rc != SQLITE_OK) return fail(rc);
        }
        if (const int rc = run(commit_.get()); rc != SQLITE_OK) return fail(rc);
        return true;
    }

    [[nodiscard]] std::string error() const override { return error_; }
    [[nodiscard]] std::string where() const override { return where_; }
    [[nodiscard]] bool commits_wait() const override { return true; }

private:
    int apply(const std::string& key, const std::optional<StoreValue>& value) {
        // The texts stay alive until the statement is reset inside `run`, so SQLite need not
        // copy them.
        sqlite3_stmt* stmt = value ? upsert_.get() : delete_.get();
        if (const int rc = sqlite3_bind_text64(stmt, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
            rc != SQLITE_OK) {
            return rc;
        }
        if (value) {
            const int rc = std::holds_alternative<std::int32_t>(*value)
                               ? sqlite3_bind_int(stmt, 2, std::get<std::int32_t>(*value))
                               : sqlite3_bind_text64(stmt, 2, std::get<std::string>(*value).data(),
                                                     std::get<std::string>(*value).size(), SQLITE_STATIC, SQLITE_UTF8);
            if (rc != SQLITE_OK) return rc;
        }
        return run(stmt);
    }

    bool fail(int rc) {
        // The words first: a rollback replaces SQLite's last message.
        error_ = describe(rc, db_.get());
        // Some failures end the transaction by themselves; only roll back one that is open.
        if (sqlite3_get_autocommit(db_.get()) == 0) run(rollback_.get());
        return false;
    }

    // Declared first so that it closes after the statements are finalised.
    DbPtr db_;
    std::optional<ValueMap> loaded_;
    std::string where_;
    std::string error_;
    StmtPtr begin_;
    StmtPtr commit_;
    StmtPtr rollback_;
    StmtPtr upsert_;
    StmtPtr delete_;
};

using internal::ReadOnlyBackend;

// ---- Moving a file aside -----------------------------------------------------------------------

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
        log.write("store: " + path.string() + " is not a readable store (" + reason + ") and cannot be moved to " +
                  aside + ": " + ec.message());
        return std::nullopt;
    }
    for (const char* suffix : companion_suffixes) {
        const fs::path companion = path.string() + suffix;
        if (!exists_quietly(companion)) continue;
        fs::rename(companion, aside + suffix, ec);
        if (ec) {
            // A stale log left beside a fresh database would be replayed into it.
            log.write("store: moved " + path.string() + " (not a readable store: " + reason + ") to " + aside +
                      " but cannot move " + companion.string() + ": " + ec.message());
            return std::nullopt;
        }
    }
    return fs::path(aside);
}

// Removes what an open that failed made of a file that was not there before: the file while it
// is still empty, and its companions. Nothing that holds a byte of progress goes.
void remove_what_was_made(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size != 0) return;
    fs::remove(path, ec);
    for (const char* suffix : companion_suffixes) fs::remove(path.string() + suffix, ec);
}

// ---- Opening -----------------------------------------------------------------------------------

struct OpenResult {
    std::unique_ptr<StoreBackend> backend;
    std::string refusal;  // when there is no backend: why (already in the log)
};

OpenResult refused(const fs::path& path, std::string reason, Log& log) {
    log.write("store: cannot use " + path.string() + ": " + reason);
    return {nullptr, std::move(reason)};
}

OpenResult read_only(const fs::path& path, ValueMap values, std::string reason, Log& log) {
    log.write("store: this run's progress will not be saved to " + path.string() + ": " + reason +
              "; playing with the progress it holds");
    return {std::make_unique<ReadOnlyBackend>(std::move(values), path.string(), std::move(reason)), {}};
}

OpenResult open_backend(const fs::path& path, Log& log, const StoreSettings& settings) {
    const PathCheck check = check_path(path, settings);
    if (check.refusal) return refused(path, *check.refusal, log);
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) {
            return refused(path, "cannot create the folder " + path.parent_path().string() + ": " + ec.message(), log);
        }
    }
    const bool existed = check.exists;

    Opened opened = read_store(path, ReadMode::read_write, settings, log);
    if (opened.verdict == Verdict::not_a_store) {
        // Closed before the move; nothing was written to it.
        opened.db.reset();
        const auto aside = move_aside(path, opened.reason, log);
        if (!aside) return {nullptr, "it is not a readable store and cannot be moved aside"};
        const std::string reason = std::move(opened.reason);
        opened = read_store(path, ReadMode::read_write, settings, log);
        if (opened.verdict == Verdict::usable && !opened.read_only) {
            log.write("store: " + path.string() + " is not a readable store (" + reason + "); moved it to " +
                      aside->string() + " and started a fresh store");
        } else {
            opened.db.reset();
            remove_what_was_made(path);
            log.write("store: " + path.string() + " is not a readable store (" + reason + "); moved it to " +
                      aside->string() + " but cannot start a fresh store: " +
                      (opened.reason.empty() ? "the folder cannot be written" : opened.reason));
            return {nullptr, "a fresh store cannot be started there"};
        }
    }

    if (opened.verdict == Verdict::usable) {
        if (opened.read_only) {
            opened.db.reset();
            if (!existed) {
                remove_what_was_made(path);
                return refused(path, "it cannot be created for writing", log);
            }
            return read_only(path, std::move(opened.values), "the file cannot be written (it is read-only)", log);
        }
        int rc = make_writable(opened, path, log);
        std::unique_ptr<SqliteBackend> backend;
        if (rc == SQLITE_OK) {
            backend = std::make_unique<SqliteBackend>(std::move(opened.db), std::move(opened.values), path.string());
            rc = backend->prepare_statements();
            if (rc == SQLITE_OK) return {std::move(backend), {}};
        }
        sqlite3* db = backend ? backend->db() : opened.db.get();
        const std::string reason = describe(sqlite3_extended_errcode(db), db);
        ValueMap values = backend ? backend->load() : std::move(opened.values);
        backend.reset();
        opened.db.reset();
        if (!existed) {
            remove_what_was_made(path);
            return refused(path, reason, log);
        }
        return read_only(path, std::move(values), reason, log);
    }

    // Unavailable: the file could not be read the normal way. When it holds progress, it is read
    // without writing (and, should that meet a lock, without locking) and never moved aside:
    // whatever a later read finds, this run writes nothing over it.
    opened.db.reset();
    if (!existed) {
        remove_what_was_made(path);
        return refused(path, opened.reason, log);
    }
    std::string first_reason = opened.reason;
    if ((opened.rc & 0xff) == SQLITE_CANTOPEN) {
        // SQLite could not make the files it keeps beside the database.
        const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
        if (access(folder.c_str(), W_OK) != 0) first_reason = "its folder cannot be written (" + first_reason + ")";
    }
    const bool locked = (opened.rc & 0xff) == SQLITE_BUSY || (opened.rc & 0xff) == SQLITE_LOCKED;
    // Behind another program's lock a second locking read would only wait again. A copy may
    // catch the other program half-way through a write; then the file alone is read.
    enum class Way { read_only, copy, immutable };
    for (const Way way : {Way::read_only, Way::copy, Way::immutable}) {
        if (way == Way::read_only && locked) continue;
        Opened again =
            way == Way::copy
                ? read_copy(path, log)
                : read_store(path, way == Way::read_only ? ReadMode::read_only : ReadMode::immutable, settings, log);
        if (again.verdict == Verdict::usable) {
            again.db.reset();
            return read_only(path, std::move(again.values), first_reason, log);
        }
        if (again.verdict == Verdict::not_a_store && way != Way::copy) {
            return refused(path,
                           "it is not a readable store (" + again.reason + ") and cannot be written (" + first_reason +
                               "); it is left as it is",
                           log);
        }
    }
    return refused(path, first_reason, log);
}

}  // namespace

std::unique_ptr<StoreBackend> Store::sqlite_backend(const fs::path& path, Log& log, const StoreSettings& settings) {
    return open_backend(path, log, settings).backend;
}

std::unique_ptr<Store> Store::open(const std::string& path, Log& log, const StoreSettings& settings) {
    if (path == ":memory:") return std::make_unique<Store>(memory_backend(), &log, settings);
    OpenResult opened = open_backend(path, log, settings);
    if (!opened.backend) {
        log.write("store: keeping progress in memory for this run; it will not be saved");
        opened.backend =
            std::make_unique<ReadOnlyBackend>(ValueMap{}, path, "the file could not be used: " + opened.refusal);
    }
    return std::make_unique<Store>(std::move(opened.backend), &log, settings);
}

}  // namespace engine
