#include "engine/session.h"

#include <algorithm>

#include "engine/background.h"
#include "engine/boot.h"
#include "engine/internal/log_forward.h"
#include "engine/script.h"

namespace engine {

// ---- StorePolicy ----

StorePolicy StorePolicy::file(std::string path) {
    if (path == ":memory:") return memory();
    return {Kind::file, std::move(path), nullptr};
}

StorePolicy StorePolicy::from_option(const std::optional<std::string>& option, StorePolicy otherwise) {
    return option ? file(*option) : std::move(otherwise);
}

std::string StorePolicy::open_path() const {
    switch (kind) {
        case Kind::memory:
        case Kind::borrowed:
            return ":memory:";
        case Kind::file:
            return path;
        case Kind::player:
            return Store::choose_path(std::nullopt);
    }
    return ":memory:";
}

std::string StorePolicy::describe() const {
    if (kind == Kind::borrowed) return "a store the caller keeps";
    // Judged by the path rather than the kind, so a player policy whose SORTIE_STORE is ":memory:"
    // is also described as a store in memory.
    const std::string at = open_path();
    return at == ":memory:" ? "a store in memory" : "the store file " + at;
}

// ---- Session ----

Session::Session(Modules modules, SessionOptions options)
    : modules_(modules), options_(std::move(options)), log_(forward_to(options_.log_sink)) {
    for (const Module& m : modules_) {
        if (m.components != nullptr) m.components(registry_);
        if (m.keys != nullptr) m.keys(keys_);
    }
    log_.set_recording(options_.record_log);
    // A borrowed policy with a null pointer takes the other branch, where open_path gives
    // ":memory:", so the session opens a store of its own instead.
    if (options_.store.kind == StorePolicy::Kind::borrowed && options_.store.borrowed != nullptr) {
        store_in_use_ = options_.store.borrowed;
    } else {
        store_ = Store::open(options_.store.open_path(), log_);
        store_in_use_ = store_.get();
    }
}

Session::~Session() { close(); }

World& Session::world() {
    if (!world_) {
        WorldOptions wo;
        wo.assets = options_.assets;
        wo.seed = options_.seed;
        wo.async_load_frames = options_.async_load_frames;
        wo.settings = options_.settings;
        world_ = std::make_unique<World>(registry_, *store_in_use_, log_, std::move(wo));
        // Frames the store writer has not made durable yet are work beside the frame loop.
        Store* store = store_in_use_;
        BackgroundWork::of(*world_).add("store", [store] { return !store->idle(); });
        for (const Module& m : modules_) {
            if (m.on_world != nullptr) m.on_world(*world_);
        }
        driver_ = std::make_unique<FrameDriver>(*world_);
    }
    return *world_;
}

FrameDriver& Session::driver() {
    (void)world();
    return *driver_;
}

void Session::set_seed(std::uint64_t seed) {
    options_.seed = seed;
    if (world_) world_->random().seed(seed);
}

std::string Session::boot() { return boot_first_scene(world()); }

SaveReport Session::close() {
    if (closed_) return save_report_;
    closed_ = true;
    driver_.reset();
    world_.reset();
    store_in_use_->commit();
    if (store_) save_report_ = store_->close();
    return save_report_;
}

bool Session::declares_key(std::string_view key) const {
    // An indexed declaration named level covers level12, but neither level alone nor level012.
    return std::any_of(keys_.begin(), keys_.end(), [key](const KeyDeclaration& k) { return k.covers(key); });
}

ScriptCommands script_commands(Modules modules) {
    ScriptCommands commands;
    for (const Module& m : modules) {
        if (m.script_commands != nullptr) m.script_commands(commands);
    }
    return commands;
}

}  // namespace engine
