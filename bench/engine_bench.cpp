// The frame loop's own cost, each measured against the cheapest plain loop that does the same
// work, timed in alternating batches within one run so both see the same machine state. The
// "ratio" counter is engine time over baseline time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/sequence.h"
#include "engine/store.h"
#include "engine/world.h"

namespace {

constexpr int kObjects = 1000;
constexpr int kBatch = 20;

class Idle final : public engine::Component {
public:
    static constexpr std::string_view kType = "Idle";
    void update() override {}
};

// The baseline's objects. A second override that some object could be keeps the compiler from
// guessing the target and skipping the virtual call.
struct Plain {
    virtual ~Plain() = default;
    virtual void update() = 0;
};
struct PlainIdle final : Plain {
    void update() override {}
};
struct PlainBusy final : Plain {
    int calls = 0;
    void update() override { ++calls; }
};

struct Bench {
    engine::ComponentRegistry registry;
    engine::Store store;
    engine::Log log{engine::Log::null_sink()};
    engine::World world{registry, store, log};
};

// Runs `engine` and `baseline` kBatch times each per iteration, alternating, and reports the
// ratio of their total times and the time of one run of each.
template <class Engine, class Baseline>
void alternate(benchmark::State& state, Engine&& engine, Baseline&& baseline) {
    using clock = std::chrono::steady_clock;
    clock::duration engine_time{};
    clock::duration baseline_time{};
    for (auto _ : state) {
        const auto t0 = clock::now();
        for (int i = 0; i < kBatch; ++i) engine();
        const auto t1 = clock::now();
        for (int i = 0; i < kBatch; ++i) baseline();
        const auto t2 = clock::now();
        engine_time += t1 - t0;
        baseline_time += t2 - t1;
    }
    const double runs = static_cast<double>(state.iterations()) * kBatch;
    const auto ns = [](clock::duration d) { return static_cast<double>(std::chrono::nanoseconds(d).count()); };
    state.counters["ratio"] = ns(engine_time) / ns(baseline_time);
    state.counters["engine_ns"] = ns(engine_time) / runs;
    state.counters["baseline_ns"] = ns(baseline_time) / runs;
}

// A frame of 1,000 objects with one component each whose update is empty, against 1,000 virtual
// calls on heap objects. Goal: a ratio of at most 3.
void BM_FrameOfIdleComponents_VsVirtualCalls(benchmark::State& state) {
    Bench b;
    for (int i = 0; i < kObjects; ++i) b.world.create("Idle" + std::to_string(i)).add<Idle>();
    b.world.tick();  // every component starts in the first frame

    bool busy = false;
    benchmark::DoNotOptimize(busy);
    std::vector<std::unique_ptr<Plain>> plain;
    for (int i = 0; i < kObjects; ++i) {
        plain.push_back(busy ? std::unique_ptr<Plain>(std::make_unique<PlainBusy>()) : std::make_unique<PlainIdle>());
    }

    alternate(
        state, [&] { b.world.tick(); },
        [&] {
            for (const auto& p : plain) p->update();
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_FrameOfIdleComponents_VsVirtualCalls);

engine::Sequence every_frame() {
    for (;;) co_await engine::next_frame();
}

// 1,000 sequences each waiting for the next frame, all resumed in one tick, against 1,000
// std::function calls. Goal: a ratio of at most 3.
void BM_FrameOfWaitingSequences_VsFunctionCalls(benchmark::State& state) {
    Bench b;
    Idle& owner = b.world.create("Owner").add<Idle>();
    for (int i = 0; i < kObjects; ++i) owner.start_sequence(every_frame());
    b.world.tick();

    std::vector<std::function<void()>> calls;
    for (int i = 0; i < kObjects; ++i) calls.emplace_back([] {});

    alternate(
        state, [&] { b.world.tick(); },
        [&] {
            for (const auto& f : calls) f();
            benchmark::ClobberMemory();
        });
    if (b.world.running_sequences() != static_cast<std::size_t>(kObjects)) state.SkipWithError("sequences ended");
}
BENCHMARK(BM_FrameOfWaitingSequences_VsFunctionCalls);

}  // namespace
