#pragma once
// The progress store: integers and strings by key. Reads come from memory; writes land in memory
// at once and reach the backend in one transaction per frame (World::tick calls commit at the
// end of every frame, and the program calls it on quit), so the writes of one handler land
// together or not at all.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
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
    static constexpr StoreKind kind =
        std::is_same_v<T, std::int32_t> ? StoreKind::integer : StoreKind::text;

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
    OwnedKey(std::string name, T default_value)
        : name_(std::move(name)), default_(std::move(default_value)) {}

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
    /// Every stored value; called once when the store opens.
    virtual std::map<std::string, StoreValue, std::less<>> load() = 0;
    /// Applies the changes in one transaction, in order; returns false when nothing was applied.
    virtual bool commit(const std::vector<StoreChange>& changes) = 0;
};

class Store {
public:
    /// A store over a memory backend (unit tests, `--store :memory:`).
    Store();
    /// Loads every value from `backend`. A null backend (a file that could not be opened) is
    /// taken as the memory backend.
    explicit Store(std::unique_ptr<StoreBackend> backend);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    /// The integer under `key`, or `fallback` when the key is absent or holds a text.
    [[nodiscard]] std::int32_t get_int(std::string_view key, std::int32_t fallback) const;
    /// The text under `key`, or `fallback` when the key is absent or holds an integer.
    [[nodiscard]] std::string get_string(std::string_view key, std::string_view fallback) const;
    [[nodiscard]] bool has_key(std::string_view key) const;

    /// The value under `key`, of whichever kind is stored; nothing when the key is absent.
    [[nodiscard]] std::optional<StoreValue> find(std::string_view key) const;
    /// The integer under `key`; nothing when the key is absent or holds a text.
    [[nodiscard]] std::optional<std::int32_t> find_int(std::string_view key) const;
    /// The text under `key`; nothing when the key is absent or holds an integer.
    [[nodiscard]] std::optional<std::string> find_string(std::string_view key) const;

    /// The value under a typed key, or the key's default when it is absent or of the other kind.
    [[nodiscard]] std::int32_t get(const IntKey& key) const {
        return get_int(key.name, key.default_value);
    }
    [[nodiscard]] std::string get(const StringKey& key) const {
        return get_string(key.name, key.default_value);
    }
    /// Writes a typed key; a value of the key's kind only.
    void set(const IntKey& key, std::int32_t value) { set_int(key.name, value); }
    void set(const StringKey& key, std::string_view value) { set_string(key.name, value); }

    /// Replaces any earlier value of either kind.
    void set_int(std::string_view key, std::int32_t value);
    void set_string(std::string_view key, std::string_view value);
    void delete_key(std::string_view key);

    /// Sends the writes made since the last commit to the backend in one transaction.
    /// Returns false when the backend refused them (they are kept and retried next time).
    bool commit();
    /// Writes waiting for the next commit.
    [[nodiscard]] std::size_t pending() const { return pending_.size(); }

    /// A backend that keeps nothing beyond the process.
    static std::unique_ptr<StoreBackend> memory_backend();
    /// The SQLite file at `path` (WAL journal). The folder is created when missing. A file that
    /// is not a readable store is renamed aside with a timestamp (a line in `log` says so) and a
    /// fresh store starts; it is never overwritten. Returns null only when no store can be made
    /// at that path at all (the reason is logged).
    static std::unique_ptr<StoreBackend> sqlite_backend(const std::filesystem::path& path, Log& log);

    /// `$XDG_DATA_HOME/sortie/progress.db`, else `~/.local/share/sortie/progress.db`.
    [[nodiscard]] static std::filesystem::path default_path();
    /// The store to open: the option when given, else `SORTIE_STORE`, else the default path.
    /// ":memory:" means the memory backend.
    [[nodiscard]] static std::string choose_path(const std::optional<std::string>& option);
    /// Opens the store named by `path` (":memory:" or a file), falling back to memory with a log
    /// line when the file cannot be used.
    [[nodiscard]] static std::unique_ptr<Store> open(const std::string& path, Log& log);

private:
    // Adds a change for `key`, replacing one already waiting for it.
    void record(std::string_view key, std::optional<StoreValue> value);

    std::unique_ptr<StoreBackend> backend_;
    std::map<std::string, StoreValue, std::less<>> values_;
    std::vector<StoreChange> pending_;
    // Where each key's change stands in `pending_`.
    std::map<std::string, std::size_t, std::less<>> pending_index_;
};

}  // namespace engine
