#pragma once
// The progress store: integers and strings by key. Reads come from memory; writes land in memory
// at once and reach the backend in one transaction per frame (World::tick calls commit at the
// end of every frame, and the session on quit), so the writes of one handler land together or
// not at all. A file store puts its frames on disk from a writer thread, so a slow, full or
// locked disk never holds a frame, and says at close what it could not save.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class Log;

/// A stored value: a signed 32-bit integer or a text.
using StoreValue = std::variant<std::int32_t, std::string>;

/// The kind of value a key holds.
enum class StoreKind { integer, text };

/// A key of the store with its kind and the value a read gives when the key is absent or holds
/// the other kind. It is declared once, with the key, so its default is written once:
///     static constexpr engine::IntKey GameCash{"GameCash", 0};
///     store.get(GameCash);  store.set(GameCash, 500);
/// `T` is std::int32_t or std::string. A text key holds its default as a view, so that keys can be
/// constants. A key does not own its name: it is a literal, or the name of an OwnedKey that
/// outlives every use of the key.
template <class T>
struct Key {
    static_assert(std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::string>,
                  "a stored value is a 32-bit integer or a text");
    using value_type = T;
    using default_type = std::conditional_t<std::is_same_v<T, std::string>, std::string_view, T>;
    static constexpr StoreKind kind = std::is_same_v<T, std::int32_t> ? StoreKind::integer : StoreKind::text;

    std::string_view name;
    default_type default_value;

    /// The same key for a reader whose default differs from the declared one; declare such a
    /// read beside the key rather than at the reader.
    [[nodiscard]] constexpr Key with_default(default_type other) const { return Key{name, other}; }
    /// A typed key goes wherever a key's name does (has_key, delete_key, find).
    constexpr operator std::string_view() const { return name; }
};

using IntKey = Key<std::int32_t>;
using StringKey = Key<std::string>;

/// A typed key whose name is made at run time ("HaseWeapon" followed by "6"). It owns its name
/// and its default, and stands for a Key<T> wherever one is taken while it lives.
template <class T>
class OwnedKey {
public:
    OwnedKey(std::string name, T default_value) : name_(std::move(name)), default_(std::move(default_value)) {}

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] const T& default_value() const { return default_; }
    /// A view of this key; valid while this object lives and is not changed.
    [[nodiscard]] Key<T> key() const { return Key<T>{name_, default_}; }
    operator Key<T>() const { return key(); }
    operator std::string_view() const { return name_; }

private:
    std::string name_;
    T default_;
};

/// One entry of a list of the keys a module declares, for tools that check a key against what
/// the game knows (a scenario's `store` command, for one).
struct KeyDeclaration {
    std::string_view name;  ///< the key; for an indexed family, the part before the index
    /// The kind of its values; nothing for a reserved name, which no value may take.
    std::optional<StoreKind> kind;
    /// The stored keys are the name followed by an index in decimal without leading zeros
    /// ("HaseWeapon6"); the name alone is not a key.
    bool indexed = false;

    /// True when `key` is this declaration's key, or one of its indexed family.
    [[nodiscard]] bool covers(std::string_view key) const;
};

/// One change of a frame: a value to write, or nullopt to delete the key.
using StoreChange = std::pair<std::string, std::optional<StoreValue>>;

/// Where the values live between runs.
class StoreBackend {
public:
    virtual ~StoreBackend() = default;
    /// Every stored value; called once when the store opens, on the thread that opens it.
    virtual std::map<std::string, StoreValue, std::less<>> load() = 0;
    /// Applies the changes in one transaction, in order; returns false when nothing was applied.
    /// When commits_wait() is true this runs on the store's writer thread, never on two threads
    /// at once.
    virtual bool commit(const std::vector<StoreChange>& changes) = 0;
    /// Why the last commit was refused, for messages.
    [[nodiscard]] virtual std::string error() const { return "the store refused the writes"; }
    /// Where the values are kept, for messages (a file's path).
    [[nodiscard]] virtual std::string where() const { return "the store"; }
    /// Not empty when this backend can be read but never written (a file opened read-only, or a
    /// file that could not be used at all): why, in words a player can be shown.
    [[nodiscard]] virtual std::string read_only_reason() const { return {}; }
    /// True when a commit may wait on a disk or on another program. The store then commits from
    /// a writer thread of its own, so that no frame waits.
    [[nodiscard]] virtual bool commits_wait() const { return false; }
};

/// What a store could not save.
struct SaveReport {
    /// Frames whose writes are not on disk: still on their way while the store is open, lost
    /// for good once it closed.
    std::uint64_t unsaved_frames = 0;
    std::string where;   ///< where they were to go (the store file)
    std::string reason;  ///< why the last attempt failed, or why the file cannot be written

    [[nodiscard]] bool saved() const { return unsaved_frames == 0; }
    /// "progress: 3 frames of writes could not be saved to FILE: REASON"; empty when saved.
    [[nodiscard]] std::string message() const;
};

/// How a store opens, writes and closes.
struct StoreSettings {
    /// How long close() waits for the writer to put the frames already committed on disk.
    std::chrono::milliseconds close_timeout{5000};
    /// The writer's first pause after a refused commit; each further refusal doubles it, up to
    /// `retry_longest`.
    std::chrono::milliseconds retry_first{10};
    std::chrono::milliseconds retry_longest{1000};
    /// How long opening a file waits for another program's lock before it reads the file
    /// without locks (and then only reads it).
    std::chrono::milliseconds lock_wait{500};
    /// The SQLite VFS to open files through, by its registered name; empty: the default one.
    /// Tests use it to inject faults of the disk.
    std::string vfs;
};

namespace detail {
class StoreWriter;
}

/// The progress store. Used from one thread (the main thread); when its backend's commits may
/// wait, a writer thread of its own puts the frames on disk in order, and the main thread never
/// touches the disk after opening.
class Store {
public:
    /// A store over a memory backend (unit tests, `--store :memory:`).
    Store();
    /// Loads every value from `backend`. A null backend (a file that could not be opened) is
    /// taken as the memory backend. `log`, when given, hears about values of the wrong kind and
    /// about writes that do not reach the backend; it must outlive the store.
    explicit Store(std::unique_ptr<StoreBackend> backend, Log* log = nullptr, StoreSettings settings = {});
    /// close() with the settings' timeout.
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    /// The integer under `key`, or `fallback` when the key is absent or holds something else. A
    /// text that is exactly a 32-bit integer in decimal ("12500", "-5"; not "007", "+5" or " 12")
    /// is read as that integer, and the next write of the key stores an integer. Any other value
    /// gives the fallback and one log line for the key.
    [[nodiscard]] std::int32_t get_int(std::string_view key, std::int32_t fallback) const;
    /// The text under `key`, or `fallback` when the key is absent or holds an integer (which the
    /// log names once).
    [[nodiscard]] std::string get_string(std::string_view key, std::string_view fallback) const;
    [[nodiscard]] bool has_key(std::string_view key) const;

    /// The value under `key`, of whichever kind is stored; nothing when the key is absent.
    [[nodiscard]] std::optional<StoreValue> find(std::string_view key) const;
    /// The integer under `key`, read as get_int reads it; nothing when there is none.
    [[nodiscard]] std::optional<std::int32_t> find_int(std::string_view key) const;
    /// The text under `key`; nothing when the key is absent or holds an integer.
    [[nodiscard]] std::optional<std::string> find_string(std::string_view key) const;

    /// The value under a typed key, or the key's default when it is absent or of the other kind.
    [[nodiscard]] std::int32_t get(const IntKey& key) const { return get_int(key.name, key.default_value); }
    [[nodiscard]] std::string get(const StringKey& key) const { return get_string(key.name, key.default_value); }
    /// Writes a typed key; a value of the key's kind only.
    void set(const IntKey& key, std::int32_t value) { set_int(key.name, value); }
    void set(const StringKey& key, std::string_view value) { set_string(key.name, value); }

    /// Replaces any earlier value of either kind.
    void set_int(std::string_view key, std::int32_t value);
    void set_string(std::string_view key, std::string_view value);
    void delete_key(std::string_view key);

    /// Ends a frame: the writes made since the last commit become one frame, which reaches the
    /// backend in one transaction (merged with later frames while it waits, never split). With a
    /// writer thread it touches no disk: the frame goes to the writer, or waits on this thread,
    /// merged per key, until the writer has room. Returns false while writes are known not to
    /// reach the backend (the writer's last attempt was refused, a read-only store, a closed
    /// one); refused writes are kept and retried.
    bool commit();
    /// Writes waiting for the next commit.
    [[nodiscard]] std::size_t pending() const { return pending_.size(); }

    /// Frames with writes are numbered from 1 as commit() ends them. The last one ended.
    [[nodiscard]] std::uint64_t last_frame() const { return last_frame_; }
    /// The last frame whose writes are on disk (with the memory backend: taken by it); every
    /// frame before it is there too.
    [[nodiscard]] std::uint64_t durable_frame() const;
    /// True when no frame is on its way to the backend: nothing left for the writer thread, or
    /// no writer thread at all.
    [[nodiscard]] bool idle() const;
    /// Hands every frame that ended to the writer and waits until idle() or until `timeout` has
    /// passed; returns idle(). Writes not ended by commit() yet are not part of any frame and
    /// are not waited for.
    bool wait_idle(std::chrono::milliseconds timeout);
    /// The frames not on disk yet, where they go and why the last attempt failed.
    [[nodiscard]] SaveReport unsaved() const;
    /// Not empty when this run's writes will never be saved (the file is read-only, locked by
    /// another program, or could not be used): why, for a message to the player.
    [[nodiscard]] const std::string& read_only_reason() const { return read_only_reason_; }

    /// Ends the store: the frames already committed get `timeout` to reach the disk (writes not
    /// committed are dropped, as a frame cut short would be); then the writer stops, and what
    /// was not saved is reported, in the log as well. Later calls return the same report. The
    /// store still answers reads afterwards, but writes stay in memory.
    SaveReport close(std::chrono::milliseconds timeout);
    SaveReport close() { return close(settings_.close_timeout); }
    [[nodiscard]] bool closed() const { return closed_; }

    /// A backend that keeps nothing beyond the process.
    static std::unique_ptr<StoreBackend> memory_backend();
    /// The SQLite file at `path` (WAL journal, every commit synced to disk). Only a regular file
    /// (or a link to one) or a missing one is opened; a name too long for the companion files is
    /// refused before anything is made. The folder is created when missing. A file that is not
    /// a readable store is renamed aside with a timestamp (a line in `log` says so) and a fresh
    /// store starts; it is never overwritten. A store that can be read but not written (a
    /// read-only file or folder, a full disk, another program's lock) is read and kept
    /// read-only, and `log` says once that this run's progress will not be saved. Returns null
    /// only when no store can be read at that path at all (the reason is logged).
    static std::unique_ptr<StoreBackend> sqlite_backend(const std::filesystem::path& path, Log& log,
                                                        const StoreSettings& settings = {});

    /// `$XDG_DATA_HOME/sortie/progress.db`, else `~/.local/share/sortie/progress.db`.
    [[nodiscard]] static std::filesystem::path default_path();
    /// The store to open: the option when given, else `SORTIE_STORE`, else the default path.
    /// ":memory:" means the memory backend.
    [[nodiscard]] static std::string choose_path(const std::optional<std::string>& option);
    /// Opens the store named by `path` (":memory:" or a file). When the file cannot be used the
    /// store keeps this run's progress in memory: a log line says so, read_only_reason() says
    /// why, and every frame of writes counts as unsaved.
    [[nodiscard]] static std::unique_ptr<Store> open(const std::string& path, Log& log,
                                                     const StoreSettings& settings = {});

private:
    // Adds a change for `key`, replacing one already waiting for it.
    void record(std::string_view key, std::optional<StoreValue> value);
    // Says once per key that it holds a value of the other kind than a read expects.
    void report_wrong_kind(std::string_view key, const StoreValue& found) const;
    // Writes the writer's news to the log.
    void drain_writer_news();

    Log* log_ = nullptr;
    StoreSettings settings_;
    std::string where_;
    std::string read_only_reason_;
    // Exactly one of the two: the backend itself (commits on this thread), or the writer thread
    // that owns it.
    std::unique_ptr<StoreBackend> backend_;
    std::unique_ptr<detail::StoreWriter> writer_;

    std::map<std::string, StoreValue, std::less<>> values_;
    // The writes of the frame under way.
    std::vector<StoreChange> pending_;
    // Where each key's change stands in `pending_` (valid while `gathering == gathering_`) and in
    // `outbox_` (valid while `outbox_round == outbox_round_`). Entries outlive the frame, so that
    // a key written every frame costs no allocation; there is one per key ever written, and map
    // nodes stay where they are, so `pending_slots_` may point at them.
    struct PendingSlot {
        std::size_t index = 0;
        std::uint64_t gathering = 0;
        std::size_t outbox_index = 0;
        std::uint64_t outbox_round = 0;
    };
    std::map<std::string, PendingSlot, std::less<>> pending_index_;
    std::vector<PendingSlot*> pending_slots_;  // beside `pending_`, one per change
    std::uint64_t gathering_ = 1;
    // With a writer thread: the frames that ended while the writer had no room, merged per key,
    // handed over once it has; every frame in it is whole. `outbox_frame_` is its last frame.
    std::vector<StoreChange> outbox_;
    std::uint64_t outbox_round_ = 1;
    std::uint64_t outbox_frame_ = 0;
    // Hands `outbox_` to the writer, merged into a batch still waiting there if need be.
    void hand_over();
    // Whether anything was written since the last commit, which makes a new frame.
    bool fresh_writes_ = false;
    std::uint64_t last_frame_ = 0;
    // Without a writer: the last frame the backend took, and why it last refused.
    std::uint64_t durable_frame_ = 0;
    std::string last_error_;
    bool closed_ = false;
    SaveReport final_report_;
    // Keys already named in the log for holding the other kind of value.
    mutable std::set<std::string, std::less<>> wrong_kind_reported_;
};

}  // namespace engine
