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
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class Log;

/// A stored value: a signed 32-bit integer or a text.
using StoreValue = std::variant<std::int32_t, std::string>;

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
