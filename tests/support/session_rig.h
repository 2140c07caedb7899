#pragma once
// The one session rig of the tests: a world put together by a Session over the modules a test
// needs, advanced only through the session's frame driver (as every program command advances
// it), with the look-up by path that the tests read the world with.

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/frame_driver.h"
#include "engine/log.h"
#include "engine/module.h"
#include "engine/object.h"
#include "engine/session.h"
#include "engine/store.h"
#include "engine/world.h"

namespace sortie_test {

/// An object by path from the world's roots ("Canvas/LevelScreen"), shown or hidden; null if none.
inline engine::GameObject* at(const engine::World& world, std::string_view path) {
    const auto slash = path.find('/');
    for (engine::GameObject* root : world.roots()) {
        if (root->name() != path.substr(0, slash)) continue;
        if (slash == std::string_view::npos) return root;
        if (engine::GameObject* o = root->find_path(path.substr(slash + 1))) return o;
    }
    return nullptr;
}

/// `n` frames of `real_seconds` each (1/60 s unless said).
inline void frames(engine::FrameDriver& driver, int n, double real_seconds = engine::kFrameStep) {
    driver.run(n, {}, real_seconds);
}

/// Frames until `done` holds or `limit` real seconds have passed (a guard against a hang, not a
/// measure), giving other threads the processor between frames; true when it holds.
inline bool frames_until(engine::FrameDriver& driver, const std::function<bool()>& done, double limit = 20.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        driver.frame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

class SessionRig {
public:
    /// `modules` are copied: the rig keeps them for its session.
    SessionRig(engine::Modules modules, engine::SessionOptions options)
        : modules_(modules.begin(), modules.end()),
          session(modules_, std::move(options)),
          store(session.store()),
          log(session.log()),
          world(session.world()),
          driver(session.driver()) {}
    SessionRig(const SessionRig&) = delete;
    SessionRig& operator=(const SessionRig&) = delete;

    /// Frames of 1/60 s (or of `real_seconds`).
    void frames(int n, double real_seconds = engine::kFrameStep) { sortie_test::frames(driver, n, real_seconds); }
    /// Frames of 1/60 s covering `seconds` of real time (rounded to the nearest frame).
    void wait(double seconds) { frames(static_cast<int>(std::lround(seconds * 60.0))); }
    bool frames_until(const std::function<bool()>& done, double limit = 20.0) {
        return sortie_test::frames_until(driver, done, limit);
    }
    [[nodiscard]] engine::GameObject* at(std::string_view path) const { return sortie_test::at(world, path); }

private:
    std::vector<engine::Module> modules_;

public:
    engine::Session session;
    engine::Store& store;
    engine::Log& log;
    engine::World& world;
    engine::FrameDriver& driver;
};

}  // namespace sortie_test
