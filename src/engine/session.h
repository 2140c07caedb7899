#pragma once
// A Session puts a world together the one way every program command and every test harness
// uses: the module list, the assets folder, the log sink, the random seed and the store policy.
// The commands differ only in the options they give it and in what drives the frames.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/frame_driver.h"
#include "engine/log.h"
#include "engine/module.h"
#include "engine/registry.h"
#include "engine/store.h"
#include "engine/world.h"

namespace engine {

class ScriptCommands;

/// Which progress store a session opens. A player's progress is written only where a policy
/// says so explicitly: the memory store is the default.
struct StorePolicy {
    enum class Kind {
        memory,    ///< a fresh store that keeps nothing beyond the session
        file,      ///< the store file at `path`
        player,    ///< the player's own store (`SORTIE_STORE`, else the user's data folder)
        borrowed,  ///< a store the caller owns and keeps beyond the session (a test's)
    };
    Kind kind = Kind::memory;
    std::string path;           ///< for `file`
    Store* borrowed = nullptr;  ///< for `borrowed`; must outlive the session

    [[nodiscard]] static StorePolicy memory() { return {}; }
    /// ":memory:" is the memory store.
    [[nodiscard]] static StorePolicy file(std::string path);
    [[nodiscard]] static StorePolicy player() { return {Kind::player, {}, nullptr}; }
    [[nodiscard]] static StorePolicy borrow(Store& store) { return {Kind::borrowed, {}, &store}; }
    /// `--store PATH` when it was given, else `otherwise`.
    [[nodiscard]] static StorePolicy from_option(const std::optional<std::string>& option, StorePolicy otherwise);
    /// The path Store::open takes for this policy (":memory:" for the memory store).
    [[nodiscard]] std::string open_path() const;
    /// For messages: "a store in memory" or "the store file PATH".
    [[nodiscard]] std::string describe() const;
};

struct SessionOptions {
    std::filesystem::path assets = WorldOptions{}.assets;
    std::uint64_t seed = 1;
    int async_load_frames = WorldOptions{}.async_load_frames;
    /// Where the log goes as it is written; null: nowhere.
    std::shared_ptr<LogSink> log_sink;
    /// Keep every log line in memory as well (scripts and tests read them back).
    bool record_log = false;
    StorePolicy store;
    /// Handed to the world as WorldOptions::settings.
    std::map<std::string, std::string, std::less<>> settings{};
};

class Session {
public:
    /// Builds the component registry from `modules` and opens the store; the world is made on
    /// first use. `modules` must outlive the session.
    Session(Modules modules, SessionOptions options);
    /// close().
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// The world, made on first use: every module's on_world runs before it is returned.
    [[nodiscard]] World& world();
    [[nodiscard]] bool has_world() const { return world_ != nullptr; }
    /// What advances the world, made with it: every command and harness runs its frames
    /// through it, with what it plugs in before and after each frame.
    [[nodiscard]] FrameDriver& driver();
    [[nodiscard]] Store& store() { return *store_in_use_; }
    [[nodiscard]] Log& log() { return log_; }
    [[nodiscard]] const ComponentRegistry& registry() const { return registry_; }
    [[nodiscard]] Modules modules() const { return modules_; }
    [[nodiscard]] const SessionOptions& options() const { return options_; }

    /// The seed of the world's generator; before the world is made it becomes its first seed.
    void set_seed(std::uint64_t seed);
    /// Builds the first scene named in the assets' game.json now; "" on success, else why not.
    [[nodiscard]] std::string boot();
    /// Ends the session: the world goes first (its last callbacks may still write), then the
    /// store commits that last frame and closes, waiting its close timeout for the writer. Returns
    /// what could not be saved (the store's log line says it too); a borrowed store is only
    /// committed, and its owner reports when it closes it. Safe to call twice: later calls return
    /// the same report.
    SaveReport close();
    /// What close() reported; nothing unsaved before it ran.
    [[nodiscard]] const SaveReport& save_report() const { return save_report_; }

    /// Whether some module declares `key` (an indexed key matches its name and a decimal index).
    [[nodiscard]] bool declares_key(std::string_view key) const;

private:
    Modules modules_;
    SessionOptions options_;
    ComponentRegistry registry_;
    std::vector<KeyDeclaration> keys_;
    Log log_;
    std::unique_ptr<Store> store_;  ///< the session's own; null for a borrowed store
    Store* store_in_use_ = nullptr;
    std::unique_ptr<World> world_;
    std::unique_ptr<FrameDriver> driver_;  ///< made with the world, gone before it
    bool closed_ = false;
    SaveReport save_report_;
};

/// The script commands every module of the list brings, in list order.
[[nodiscard]] ScriptCommands script_commands(Modules modules);

}  // namespace engine
