#pragma once
// Work that runs beside the frame loop: a store write on its way to disk, an HTTP request, a
// message from a host process not yet handed to the main thread. Each module that starts such
// work registers a probe here, once per world; `settle` in scenario scripts runs frames until
// no probe reports anything pending, and a program about to quit can ask the same.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class World;

class BackgroundWork {
public:
    /// True while the work it watches has something pending. Called on the main thread between
    /// frames; must not block.
    using Probe = std::function<bool()>;

    /// Adds a probe under a name that messages show ("store", "http", "host").
    void add(std::string name, Probe probe) { probes_.push_back({std::move(name), std::move(probe)}); }
    /// Whether any probe reports pending work.
    [[nodiscard]] bool pending() const {
        for (const auto& p : probes_) {
            if (p.probe()) return true;
        }
        return false;
    }
    /// The names of the probes that report pending work, in the order they were added.
    [[nodiscard]] std::vector<std::string> pending_names() const {
        std::vector<std::string> out;
        for (const auto& p : probes_) {
            if (p.probe()) out.push_back(p.name);
        }
        return out;
    }

    /// The world's registry (made on first use).
    [[nodiscard]] static BackgroundWork& of(World& world);

private:
    struct Entry {
        std::string name;
        Probe probe;
    };
    std::vector<Entry> probes_;
};

}  // namespace engine
