// Building and destroying a world is linear in its objects: a scene of 1,000,000 top-level
// objects is loaded and torn down against one of 100,000, timed in alternation within one run.
// The "ratio" counter is the larger scene's median time over the smaller's; linear work keeps it
// near 10 (each world gives its objects' pages back to the system as it dies, so both scenes pay
// for that within their own time), and a walk over the roots per root would put it near 100.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/store.h"
#include "engine/world.h"

namespace {

namespace fs = std::filesystem;

// An assets folder of its own holding scenes/Roots<N>.json with N empty top-level objects.
// The objects are as small as a scene file allows, so that a million fit in the file limit.
class RootScenes {
public:
    RootScenes() : dir_(fs::temp_directory_path() / ("sortie_world_bench_" + std::to_string(::getpid()))) {
        fs::create_directories(dir_ / "scenes");
    }
    ~RootScenes() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    RootScenes(const RootScenes&) = delete;
    RootScenes& operator=(const RootScenes&) = delete;

    std::string write(int count) {
        const std::string name = "Roots" + std::to_string(count);
        std::ofstream out(dir_ / "scenes" / (name + ".json"));
        out << "{\"objects\":[";
        for (int i = 0; i < count; ++i) out << (i == 0 ? "" : ",") << "{\"name\":\"o\"}";
        out << "]}";
        return name;
    }
    [[nodiscard]] const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

// Loads `scene` into a fresh world and destroys the world; false when the load failed.
bool build_and_tear_down(const fs::path& assets, const std::string& scene, std::size_t expected) {
    engine::ComponentRegistry registry;
    engine::Store store;
    engine::Log log{engine::Log::null_sink()};
    auto world = std::make_unique<engine::World>(registry, store, log, engine::WorldOptions{.assets = assets});
    if (!world->load_scene_now(scene).empty()) return false;
    const bool complete = world->roots().size() == expected;
    world.reset();
    return complete;
}

void BM_BuildAndTearDownMillionRoots_VsHundredThousand(benchmark::State& state) {
    constexpr int kSmall = 100'000;
    constexpr int kLarge = 1'000'000;
    RootScenes scenes;
    const std::string small = scenes.write(kSmall);
    const std::string large = scenes.write(kLarge);
    std::vector<double> small_ms;
    std::vector<double> large_ms;
    // Each run starts as a player's load does, from a heap that holds no pages another run
    // warmed: without the trim the smaller scene would refill the pages the larger one left
    // behind, and its time would leave out the page faults that the larger one pays.
    const auto timed = [&](const std::string& scene, std::size_t count, std::vector<double>& into) {
        ::malloc_trim(0);
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = build_and_tear_down(scenes.dir(), scene, count);
        into.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        return ok;
    };
    for (auto _ : state) {
        if (!timed(small, kSmall, small_ms) || !timed(large, kLarge, large_ms)) {
            state.SkipWithError("a scene did not load whole");
            return;
        }
    }
    // Medians: a run that another process on the machine slowed does not move them.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["ratio"] = median(large_ms) / median(small_ms);
    state.counters["small_ms"] = median(small_ms);
    state.counters["large_ms"] = median(large_ms);
}
BENCHMARK(BM_BuildAndTearDownMillionRoots_VsHundredThousand)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
