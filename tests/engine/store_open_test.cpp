// Opening the store's file when the disk or another program stands in the way: a store that can
// be read is read, and a file that cannot be written is never written; a busy or full disk never
// holds a frame and the run says what it could not save; only a regular file or nothing at all
// is opened, and a name that leaves no room for the companion files is refused before anything
// is made.

#include "engine/store.h"

#include "engine/log.h"
#include "store_fault_vfs.h"
#include "store_test_files.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::IntKey;
using engine::Log;
using engine::SaveReport;
using engine::Store;
using engine::StoreSettings;
using engine::StringKey;
using namespace std::chrono_literals;
using store_test::fault_vfs;
using store_test::raw_sql;
using store_test::read_bytes;

// The default, 500, differs from every amount these tests save, so reading 500 back means no
// stored value reached the reader.
constexpr IntKey GameCash{"GameCash", 500};
constexpr StringKey Name{"Name", "nobody"};

// The fixture gives each test a folder, a path and a recording log of its own. The faults are one
// object for the whole process, so they are cleared on both sides of a test.
class StoreOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first call of fault_vfs() also registers the file system with SQLite, so it has to
        // run before a store is opened with that name. clear() switches the faults off but leaves
        // the counters of syncs and open files alone.
        fault_vfs().clear();
        path_ = dir_.path() / "progress.db";
        log_.set_recording(true);
    }
    void TearDown() override { fault_vfs().clear(); }

    // Only stores opened with these settings meet the faults. The test file system is not
    // registered as SQLite's default, so a store opened without them, or a plain sqlite3_open,
    // goes straight to the disk even while a fault is on.
    static StoreSettings through_faults() {
        StoreSettings settings;
        settings.vfs = store_test::kFaultVfsName;
        settings.lock_wait = 50ms;
        settings.retry_first = 1ms;
        settings.retry_longest = 10ms;
        return settings;
    }

    // A store that holds a player's progress, closed cleanly.
    void save_progress(std::int32_t cash = 12500) {
        // A log of its own keeps the lines of this preparation out of log_, whose exact contents
        // the tests compare.
        Log quiet(Log::null_sink());
        auto store = Store::open(path_.string(), quiet);
        store->set(GameCash, cash);
        store->set(Name, "Ann");
        store->commit();
        // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
        // on and fails at its own checks.
        ASSERT_TRUE(store->close().saved());
    }

    // Lists everything below the test's folder by relative path. Folders count as well as files,
    // so an empty result also proves that no subfolder was made.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
            out.push_back(fs::relative(entry.path(), dir_.path()).string());
        }
        // Directory iteration has no defined order; sorting makes the result the same from run to
        // run.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string log_text() const {
        std::string out;
        for (const std::string& line : log_.lines()) out += line + "\n";
        return out;
    }

    store_test::TempDir dir_;
    fs::path path_;
    Log log_{Log::null_sink()};
};

// ---- a store that cannot be written is read ----------------------------------------------------

// Leaves a newer value in the write-ahead log beside the file, not yet folded into it, as after a
// crash; the index file goes, as a reboot would clear it.
void leave_a_newer_value_in_the_log(const fs::path& path, std::int32_t cash) {
    // This connection never sets a journal mode. It relies on the file being in write-ahead mode
    // already, a setting SQLite keeps in the database file itself; the size check further down
    // fails if it was not.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The last connection to close normally folds the log into the database and deletes it. This
    // setting asks for the -wal file to be kept, and the next one stops the folding, so the new
    // value exists in the log alone.
    int persist = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const std::string sql = "UPDATE store SET value = " + std::to_string(cash) + " WHERE key = 'GameCash'";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Proves that frames really stayed behind. Without them the callers would be testing a cleanly
    // closed file.
    ASSERT_GT(fs::file_size(path.string() + "-wal"), 0u);
    // SQLite can rebuild the index from the log, but it must create the file to do so. With
    // read_only_folder on, x_shm_map refuses exactly that when no -shm exists.
    fs::remove(path.string() + "-shm");
}

// Each case saves progress, takes the bytes of the files, switches on one fault and plays a frame
// through it. The run must see the stored values and keep its own changes in memory, while the
// bytes on disk stay as they were.
TEST_F(StoreOpenTest, AStoreThatCannotBeWrittenIsReadAndNeverWritten) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;  // after the progress was saved
        std::function<void()> fault;
        std::string reason;  // what the player is told
        std::int32_t cash;   // what the run plays with
    };
    // The reasons follow from what the fault file system does. read_only_file makes x_open turn a
    // read-write open of the main database into a read-only one, while read_only_folder answers
    // SQLITE_CANTOPEN, whose SQLite text is "unable to open database file". The last case expects
    // 13000, not 12500: the frames in the log must be read even though no index can be made.
    const std::vector<Case> cases = {
        {"a read-only file", nullptr, [] { fault_vfs().read_only_file = true; },
         "the file cannot be written (it is read-only)", 12500},
        {"a read-only folder", nullptr, [] { fault_vfs().read_only_folder = true; }, "unable to open database file",
         12500},
        {"a read-only folder and frames still in the log",
         [](const fs::path& p) { leave_a_newer_value_in_the_log(p, 13000); },
         [] { fault_vfs().read_only_folder = true; }, "unable to open database file", 13000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case keeps a -wal or -shm file of the case before from being
        // picked up by the next one.
        fs::remove_all(dir_.path() / "save");
        fs::create_directories(dir_.path() / "save");
        path_ = dir_.path() / "save" / "progress.db";
        log_.clear_recorded();
        save_progress();
        // An empty std::function must not be called; a null prepare means the saved file is used
        // as it is.
        if (c.prepare) c.prepare(path_);
        const std::string before = read_bytes(path_);
        const std::string log_before = read_bytes(path_.string() + "-wal");
        c.fault();

        auto store = Store::open(path_.string(), log_, through_faults());
        EXPECT_EQ(store->get(GameCash), c.cash);
        EXPECT_EQ(store->get(Name), "Ann");
        EXPECT_EQ(store->read_only_reason(), c.reason);
        // The whole log is compared, so a second line about the same trouble would fail the test
        // too.
        const std::vector<std::string> said = {"store: this run's progress will not be saved to " + path_.string() +
                                               ": " + c.reason + "; playing with the progress it holds"};
        EXPECT_EQ(log_.lines(), said);

        // With 12500 stored, the run now holds 12745 in memory. The later reopening must still
        // give 12500.
        store->set(GameCash, c.cash + 245);
        EXPECT_FALSE(store->commit());
        EXPECT_EQ(store->get(GameCash), c.cash + 245) << "the run plays on with its own progress";
        const SaveReport report = store->close();
        EXPECT_EQ(report.unsaved_frames, 1u);
        EXPECT_EQ(report.reason, c.reason);
        EXPECT_EQ(log_.lines().back(), report.message());
        // The store is destroyed before the bytes are compared, so anything it might write while
        // going away is caught as well.
        store.reset();

        EXPECT_EQ(read_bytes(path_), before) << "nothing was written over the file";
        EXPECT_EQ(read_bytes(path_.string() + "-wal"), log_before);
        fault_vfs().clear();
        auto reopened = Store::open(path_.string(), log_);
        EXPECT_EQ(reopened->get(GameCash), c.cash);
        EXPECT_TRUE(reopened->read_only_reason().empty()) << reopened->read_only_reason();
    }
    for (const std::string& name : files()) EXPECT_EQ(name.find(".corrupt-"), std::string::npos) << name;
}

// The lock comes from a LockHolder instead of the fault file system, so the store here runs on the
// default one. It must still read the newest value, also when that value is only in the
// write-ahead log.
TEST_F(StoreOpenTest, AFileLockedByAnotherProgramIsReadWithoutLocks) {
    struct Case {
        const char* name;
        std::int32_t in_log;  // a newer cash left in the write-ahead log; 0: none
    };
    for (const Case& c : {Case{"a file closed cleanly", 0}, Case{"frames still in the log", 13000}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_.path() / "save");
        fs::create_directories(dir_.path() / "save");
        path_ = dir_.path() / "save" / "progress.db";
        log_.clear_recorded();
        save_progress();
        if (c.in_log != 0) leave_a_newer_value_in_the_log(path_, c.in_log);
        const std::int32_t cash = c.in_log != 0 ? c.in_log : 12500;
        // The bytes are read before the lock is taken and again only after it is released, so the
        // test itself does not touch the file while it is locked.
        const std::string before = read_bytes(path_);
        store_test::LockHolder holder(path_);
        // Without the lock the store would open for writing and the checks below would say nothing
        // about a locked file.
        ASSERT_TRUE(holder.holding());

        StoreSettings settings;
        settings.lock_wait = 50ms;
        auto store = Store::open(path_.string(), log_, settings);
        EXPECT_EQ(store->get(GameCash), cash);
        EXPECT_EQ(store->get(Name), "Ann");
        EXPECT_EQ(store->read_only_reason(), "another program holds a lock on it (database is locked)");
        ASSERT_EQ(log_.lines().size(), 1u) << log_text();
        EXPECT_NE(log_.lines()[0].find("will not be saved"), std::string::npos) << log_.lines()[0];

        store->set(GameCash, 1);
        EXPECT_FALSE(store->commit());
        EXPECT_EQ(store->close().unsaved_frames, 1u);
        store.reset();
        // The lock has to go before the file is opened again, or this open would meet it too.
        holder.release();
        EXPECT_EQ(read_bytes(path_), before);
        auto reopened = Store::open(path_.string(), log_);
        EXPECT_EQ(reopened->get(GameCash), cash);
    }
}

// Runs `body` in a child process as a user whom file modes bind (nobody, when the tests run as
// root); returns what it returned, or nothing when no such user can be taken on here.
std::optional<std::string> run_unprivileged(const std::function<std::string()>& body) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    // An exit code apart from the 0 and 1 used below, so that "no such user here" can be told from
    // a child that failed.
    constexpr int cannot_drop = 77;
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        // The user id goes last: once root is given up, the process may no longer change its
        // groups. When the tests do not run as root nothing is changed, as file modes bind that
        // user already.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(cannot_drop);
        }
        const std::string said = body();
        const bool sent = write(out[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        // _exit skips the exit handlers and the flushing of buffers inherited from the parent,
        // which would otherwise run or be printed twice.
        _exit(sent ? 0 : 1);
    }
    // The parent must drop its own writing end. While it is open the pipe never reports its end,
    // and the loop below would wait for ever.
    close(out[1]);
    std::string said;
    char buffer[512];
    // Reading runs until the end of the pipe and comes before waitpid, so a child with much to say
    // is not stuck on a full pipe while the parent waits for it to exit.
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        said.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == cannot_drop) return std::nullopt;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed: " << said;
    return said;
}

// The same promise as with the injected faults, checked against real file modes. Root passes those
// by, so the store is opened in an unprivileged child.
TEST_F(StoreOpenTest, AReadOnlyFileOrFolderOnTheRealDiskIsRead) {
    struct Case {
        const char* name;
        fs::perms file;
        fs::perms folder;
    };
    const std::vector<Case> cases = {
        {"a file of mode 0444", fs::perms(0444), fs::perms(0755)},
        {"a folder of mode 0555", fs::perms(0644), fs::perms(0555)},
    };
    // The other user must be able to pass through this folder to reach the one below it.
    fs::permissions(dir_.path(), fs::perms(0755));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path save = dir_.path() / "save";
        // An ordinary user cannot remove entries from a folder of mode 0555, so the owner's rights
        // are put back before it is cleared.
        if (fs::exists(save)) fs::permissions(save, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(save);
        fs::create_directories(save);
        path_ = save / "progress.db";
        save_progress();
        // Under root the saved files belong to root, and the child would be held back by ownership
        // instead of the mode under test. Given to the child's user, a 0444 file sits in a folder
        // that user can write, and a 0555 folder holds a file that user can write.
        if (geteuid() == 0) {
            ASSERT_EQ(chown(save.c_str(), 65534, 65534), 0);
            ASSERT_EQ(chown(path_.c_str(), 65534, 65534), 0);
        }
        // The modes come last, since saving needs both the file and the folder writable.
        fs::permissions(path_, c.file);
        fs::permissions(save, c.folder);
        const std::string before = read_bytes(path_);

        const auto said = run_unprivileged([&] {
            Log log(Log::null_sink());
            log.set_recording(true);
            auto store = Store::open(path_.string(), log);
            // The answer has the form cash|name|reason|log lines, and the unsaved frames are added
            // after close. For these cases it starts with "12500|Ann|" and ends with "|1|1".
            std::string out = std::to_string(store->get(GameCash)) + "|" + store->get(Name) + "|" +
                              store->read_only_reason() + "|" + std::to_string(log.lines().size());
            store->set(GameCash, 1);
            store->commit();
            return out + "|" + std::to_string(store->close().unsaved_frames);
        });
        // GTEST_SKIP returns from the test, so the remaining cases are not tried either.
        if (!said) GTEST_SKIP() << "no unprivileged user can be taken on here";
        const auto bar = said->find('|');
        ASSERT_NE(bar, std::string::npos) << *said;
        EXPECT_EQ(said->substr(0, bar), "12500") << *said;
        EXPECT_NE(said->find("|Ann|"), std::string::npos) << *said;
        EXPECT_NE(said->find("cannot be written"), std::string::npos) << *said;
        EXPECT_TRUE(said->ends_with("|1|1")) << "one line said so; the one frame was not saved: " << *said;
        EXPECT_EQ(read_bytes(path_), before);
    }
}

// ---- a full or busy disk never holds a frame ---------------------------------------------------

TEST_F(StoreOpenTest, AFullDiskAtOpenKeepsWhatTheFileHolds) {
    {
        SCOPED_TRACE("a store that needs no room to open");
        save_progress();
        // From here x_write answers SQLITE_FULL for every file of this file system. Reading still
        // works, so a finished store opens as usual and only its new frame fails.
        fault_vfs().full = true;
        auto store = Store::open(path_.string(), log_, through_faults());
        EXPECT_EQ(store->get(GameCash), 12500);
        store->set(GameCash, 12745);
        store->commit();
        // The disk stays full, so no retry can succeed; the limit keeps close from waiting for
        // one.
        const SaveReport report = store->close(200ms);
        EXPECT_EQ(report.message(), "progress: 1 frame of writes could not be saved to " + path_.string() +
                                        ": the disk is full (database or disk is full)");
        // The store goes before the fault does, so nothing it held can reach the disk once there
        // is room. The next read must give 12500, not 12745.
        store.reset();
        fault_vfs().clear();
        EXPECT_EQ(Store::open(path_.string(), log_)->get(GameCash), 12500);
    }
    {
        SCOPED_TRACE("an empty file that would become a store");
        fs::remove(path_);
        // SQLite takes a file of no bytes for an empty database. Making a store of it needs
        // writes, which the full disk refuses, so the run gets defaults and the file must stay at
        // 0 bytes.
        store_test::write_bytes(path_, "");
        log_.clear_recorded();
        fault_vfs().full = true;
        auto store = Store::open(path_.string(), log_, through_faults());
        EXPECT_EQ(store->read_only_reason(), "the disk is full (database or disk is full)");
        EXPECT_EQ(store->get(GameCash), 500);
        store.reset();
        EXPECT_EQ(fs::file_size(path_), 0u);
    }
    {
        SCOPED_TRACE("no file yet");
        fs::remove(path_);
        log_.clear_recorded();
        // The disk is still full here, as the fault was not cleared after the block above.
        auto store = Store::open(path_.string(), log_, through_faults());
        EXPECT_NE(store->read_only_reason().find("the disk is full"), std::string::npos) << store->read_only_reason();
        EXPECT_EQ(log_.lines().back(), "store: keeping progress in memory for this run; it will not be saved");
        store->set(GameCash, 1);
        EXPECT_FALSE(store->commit());
        store.reset();
        EXPECT_TRUE(files().empty()) << "nothing is left behind: " << files().front();
    }
}

TEST_F(StoreOpenTest, ADiskThatFillsUpRefusesFramesUntilItHasRoom) {
    auto store = Store::open(path_.string(), log_, through_faults());
    store->set(GameCash, 1);
    store->commit();
    // Frame 1 is on disk before the fault starts, which fixes durable_frame at 1 for the checks
    // below.
    ASSERT_TRUE(store->wait_idle(10s));

    fault_vfs().full = true;
    // Frames 2, 3 and 4 each change both keys, so finding 4 together with "frame 4" at the end
    // shows that the last frame arrived whole.
    for (std::int32_t cash = 2; cash <= 4; ++cash) {
        store->set(GameCash, cash);
        store->set(Name, "frame " + std::to_string(cash));
        store->commit();
    }
    // The refusal reaches the main thread at a later frame; no frame waits for it.
    while (store->commit()) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(store->durable_frame(), 1u);
    // The loop above commits with nothing newly set, and those calls do not count as frames: the
    // number stays at the 3 that carried writes.
    EXPECT_EQ(store->unsaved().unsaved_frames, 3u);
    EXPECT_EQ(store->unsaved().reason, "the disk is full (database or disk is full)");

    fault_vfs().full = false;
    // The writes are retried without any call from the game; with these settings the pause between
    // tries is at most 10 ms, far inside the limit.
    ASSERT_TRUE(store->wait_idle(10s));
    // A commit after the recovery answers true again. The log compared below has one line for the
    // refusal and one for the recovery, however many tries lay between.
    EXPECT_TRUE(store->commit());
    EXPECT_TRUE(store->close().saved());
    const std::vector<std::string> said = {
        "store: cannot write to " + path_.string() +
            ": the disk is full (database or disk is full); this run's writes are kept and retried",
        "store: writes reach " + path_.string() + " again",
    };
    EXPECT_EQ(log_.lines(), said);
    store.reset();
    auto reopened = Store::open(path_.string(), log_);
    EXPECT_EQ(reopened->get(GameCash), 4);
    EXPECT_EQ(reopened->get(Name), "frame 4");
}

TEST_F(StoreOpenTest, AnotherConnectionsWriteLockNeverHoldsAFrame) {
    // 100 is what the file holds while the lock lasts, distinct from each amount the run sets
    // later.
    save_progress(100);
    auto store = Store::open(path_.string(), log_, through_faults());
    ASSERT_TRUE(store->read_only_reason().empty());

    // Another connection takes the write lock and keeps it while the game plays on.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write. In
    // write-ahead mode readers are not blocked by it, so the check below can still read 100 from
    // the file.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store->set(GameCash, 12500);
    EXPECT_TRUE(store->commit()) << "the frame is handed over, not written, by the main thread";
    while (store->commit()) std::this_thread::sleep_for(1ms);
    // These five frames set 12500 up to 12504. With the frame before the loop that makes six, the
    // number durable_frame must reach once the lock is gone.
    for (int frame = 0; frame < 5; ++frame) {
        store->set(GameCash, 12500 + frame);
        EXPECT_FALSE(store->commit());
    }
    EXPECT_EQ(store->get(GameCash), 12504);
    // Frames are counted from the opening of this store; the commit made by save_progress is not
    // among them.
    EXPECT_EQ(store->durable_frame(), 0u);
    EXPECT_FALSE(store->idle());
    EXPECT_EQ(raw_sql(path_, "SELECT value FROM store WHERE key = 'GameCash'"), "100");

    // The transaction wrote nothing, so ending it only frees the lock.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    ASSERT_TRUE(store->wait_idle(10s));
    EXPECT_EQ(store->durable_frame(), 6u);
    EXPECT_TRUE(store->commit());
    const std::vector<std::string> said = {
        "store: cannot write to " + path_.string() +
            ": another program holds a lock on it (database is locked); this run's writes are kept and retried",
        "store: writes reach " + path_.string() + " again",
    };
    EXPECT_EQ(log_.lines(), said);
    EXPECT_EQ(raw_sql(path_, "SELECT value FROM store WHERE key = 'GameCash'"), "12504");
}

// ---- what may stand at the path ----------------------------------------------------------------

TEST_F(StoreOpenTest, OnlyARegularFileOrNothingIsOpened) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir, const fs::path& path)> make;
        std::string refusal;  // empty: the store opens
    };
    const std::vector<Case> cases = {
        {"a named pipe", [](const fs::path&, const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
         "it is a named pipe, not a store file"},
        {"a link to a device", [](const fs::path&, const fs::path& p) { fs::create_symlink("/dev/null", p); },
         "it is a device, not a store file"},
        {"a folder", [](const fs::path&, const fs::path& p) { fs::create_directories(p); },
         "it is a folder, not a store file"},
        {"a link to nothing", [](const fs::path& d, const fs::path& p) { fs::create_symlink(d / "gone.db", p); },
         "it is a link to nothing (No such file or directory)"},
        {"a link to a store",
         [](const fs::path& d, const fs::path& p) {
             Log quiet(Log::null_sink());
             auto real = Store::open((d / "real.db").string(), quiet);
             real->set(GameCash, 12500);
             real->commit();
             ASSERT_TRUE(real->close().saved());
             fs::create_symlink(d / "real.db", p);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = dir_.path() / "case";
        fs::remove_all(dir);
        fs::create_directories(dir);
        path_ = dir / "progress.db";
        c.make(dir, path_);
        // symlink_status looks at the link itself, where status would follow it and report the
        // target.
        const auto type = fs::symlink_status(path_).type();
        std::set<std::string> before;
        for (const auto& entry : fs::directory_iterator(dir)) before.insert(entry.path().filename());
        log_.clear_recorded();

        // Reading a pipe would wait for a writer for ever; this ends the test instead.
        alarm(60);
        auto store = Store::open(path_.string(), log_);
        // Cancels the alarm, whose signal would otherwise end the whole test process during a
        // later case.
        alarm(0);
        if (c.refusal.empty()) {
            EXPECT_TRUE(log_.lines().empty()) << log_text();
            EXPECT_EQ(store->get(GameCash), 12500);
            store->set(GameCash, 1);
            store->commit();
            EXPECT_TRUE(store->close().saved());
            // The write must go to the link's target. Were the link replaced by a new file,
            // real.db would still hold 12500 in the next check.
            EXPECT_TRUE(fs::is_symlink(path_));
            EXPECT_EQ(Store::open((dir / "real.db").string(), log_)->get(GameCash), 1);
            continue;
        }
        const std::vector<std::string> said = {
            "store: cannot use " + path_.string() + ": " + c.refusal,
            "store: keeping progress in memory for this run; it will not be saved",
        };
        EXPECT_EQ(log_.lines(), said);
        EXPECT_EQ(store->read_only_reason(), "the file could not be used: " + c.refusal);
        store->set(GameCash, 1);
        EXPECT_FALSE(store->commit());
        EXPECT_EQ(store->close().unsaved_frames, 1u);
        EXPECT_EQ(fs::symlink_status(path_).type(), type);
        std::set<std::string> after;
        for (const auto& entry : fs::directory_iterator(dir)) after.insert(entry.path().filename());
        EXPECT_EQ(after, before) << "nothing was made beside it";
    }
}

TEST_F(StoreOpenTest, ANameWithoutRoomForItsCompanionsIsRefusedBeforeAnythingIsMade) {
    const long name_max = pathconf(dir_.path().c_str(), _PC_NAME_MAX);
    // pathconf gives -1 on failure or when there is no limit. This stops the test before such a
    // value is cast to an unsigned size.
    ASSERT_GT(name_max, 8);
    // "-journal", the longest of the files kept beside a store, must fit.
    const auto longest = static_cast<std::size_t>(name_max) - 8;
    {
        SCOPED_TRACE("the longest name that leaves room");
        path_ = dir_.path() / std::string(longest, 'n');
        auto store = Store::open(path_.string(), log_);
        EXPECT_TRUE(store->read_only_reason().empty()) << store->read_only_reason();
        store->set(GameCash, 7);
        store->commit();
        EXPECT_TRUE(store->close().saved());
        store.reset();
        EXPECT_EQ(Store::open(path_.string(), log_)->get(GameCash), 7);
        EXPECT_TRUE(log_.lines().empty()) << log_text();
        // The folder must be empty again, because each refused case below checks that nothing at
        // all is in it.
        fs::remove(path_);
    }
    // Each folder name is short by itself, so it is the whole path that is too long: four of them
    // with their separators take 484 bytes and "/progress.db" another 12, on top of the test
    // folder's own path.
    const std::string deep_name(120, 'd');
    const std::vector<std::pair<const char*, fs::path>> refused = {
        {"one byte more", dir_.path() / std::string(longest + 1, 'n')},
        {"the longest name a folder takes", dir_.path() / std::string(static_cast<std::size_t>(name_max), 'n')},
        {"in a folder yet to be made", dir_.path() / "sub" / std::string(longest + 1, 'n')},
        {"a path longer than SQLite takes",
         dir_.path() / deep_name / deep_name / deep_name / deep_name / "progress.db"},
    };
    for (const auto& [name, path] : refused) {
        SCOPED_TRACE(name);
        log_.clear_recorded();
        auto store = Store::open(path.string(), log_);
        // Two lines are expected, as for the other files that cannot be used: the refusal with its
        // cause, then the note that progress stays in memory.
        ASSERT_EQ(log_.lines().size(), 2u) << log_text();
        EXPECT_NE(log_.lines()[0].find("bytes"), std::string::npos) << log_.lines()[0];
        EXPECT_NE(store->read_only_reason().find("bytes"), std::string::npos);
        store->set(GameCash, 1);
        EXPECT_FALSE(store->commit());
        store.reset();
        // files() lists folders too, so this also fails if "sub" or one of the deep folders was
        // made before the name was refused.
        EXPECT_TRUE(files().empty()) << "made: " << files().front();
    }
}

}  // namespace
