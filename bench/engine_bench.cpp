// The frame loop's own cost, each measured against the cheapest plain loop that does the same
// work, timed in alternating batches within one run so both see the same machine state. The
// "ratio" counter is engine time over baseline time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "engine/frame_driver.h"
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
    engine::FrameDriver driver{world};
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
    b.driver.frame();  // every component starts in the first frame

    bool busy = false;
    benchmark::DoNotOptimize(busy);
    std::vector<std::unique_ptr<Plain>> plain;
    for (int i = 0; i < kObjects; ++i) {
        plain.push_back(busy ? std::unique_ptr<Plain>(std::make_unique<PlainBusy>()) : std::make_unique<PlainIdle>());
    }

    alternate(
        state, [&] { b.driver.frame(); },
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
    b.driver.frame();

    std::vector<std::function<void()>> calls;
    for (int i = 0; i < kObjects; ++i) calls.emplace_back([] {});

    alternate(
        state, [&] { b.driver.frame(); },
        [&] {
            for (const auto& f : calls) f();
            benchmark::ClobberMemory();
        });
    if (b.world.running_sequences() != static_cast<std::size_t>(kObjects)) state.SkipWithError("sequences ended");
}
BENCHMARK(BM_FrameOfWaitingSequences_VsFunctionCalls);

engine::Sequence wait_forever() {
    for (;;) co_await engine::seconds(1e9);
}

// Waiting costs nothing: a frame while 10,000 sequences wait on seconds that are far from over,
// against the same frame of a world where none wait. Both worlds hold 1,000 idle components
// besides. Goal: a ratio of at most 1.2.
void BM_FrameWithTenThousandTimedWaits_VsFrameWithNone(benchmark::State& state) {
    constexpr int kWaiting = 10000;
    auto populate = [](Bench& b) {
        for (int i = 0; i < kObjects; ++i) b.world.create("Idle" + std::to_string(i)).add<Idle>();
        return &b.world.create("Owner").add<Idle>();
    };
    Bench waiting;
    Idle* owner = populate(waiting);
    for (int i = 0; i < kWaiting; ++i) owner->start_sequence(wait_forever());
    waiting.driver.frame();
    Bench idle;
    populate(idle);
    idle.driver.frame();

    alternate(
        state, [&] { waiting.driver.frame(); }, [&] { idle.driver.frame(); });
    if (waiting.world.running_sequences() != static_cast<std::size_t>(kWaiting)) state.SkipWithError("sequences ended");
}
BENCHMARK(BM_FrameWithTenThousandTimedWaits_VsFrameWithNone);

// Counts its resumptions in a counter of its own: one shared counter would chain every
// resumption to the one before through memory, and measure that chain instead.
engine::Sequence every_step_in_seconds(std::uint64_t* resumes) {
    for (;;) {
        co_await engine::seconds(engine::kFrameStep);
        ++*resumes;
    }
}

// 1,000 sequences waiting on seconds, all due in the same frame and resumed in it (each waits
// one frame step of scaled time, so every tick is such a frame), against 1,000 std::function
// calls. Each sequence counts its resumptions, so that the benchmark can tell they all ran;
// each function counts its calls the same way, so that both sides do the same work. Goal: a
// ratio of at most 2.
void BM_FrameResumingTimedSequences_VsFunctionCalls(benchmark::State& state) {
    Bench b;
    Idle& owner = b.world.create("Owner").add<Idle>();
    std::vector<std::uint64_t> resumes(kObjects, 0);
    for (int i = 0; i < kObjects; ++i)
        owner.start_sequence(every_step_in_seconds(&resumes[static_cast<std::size_t>(i)]));
    const auto total = [&] { return std::accumulate(resumes.begin(), resumes.end(), std::uint64_t{0}); };
    b.driver.frame();

    std::vector<std::uint64_t> called(kObjects, 0);
    std::vector<std::function<void()>> calls;
    for (std::size_t i = 0; i < called.size(); ++i) calls.emplace_back([count = &called[i]] { ++*count; });

    const std::uint64_t frames_before = b.world.time().frame;
    const std::uint64_t resumes_before = total();
    alternate(
        state, [&] { b.driver.frame(); },
        [&] {
            for (const auto& f : calls) f();
            benchmark::ClobberMemory();
        });
    // Every frame must have resumed every one of them, or the ratio measures something else.
    if (total() - resumes_before != (b.world.time().frame - frames_before) * kObjects) {
        state.SkipWithError("a frame did not resume every sequence");
    }
}
BENCHMARK(BM_FrameResumingTimedSequences_VsFunctionCalls);

// The floor under the one above: the same 1,000 sequences resumed straight from an array of
// their handles, with no world and no scheduling at all, against the same function calls. It
// says what the compiler's resumption of a coroutine costs beside a std::function call, so the
// scheduler's own share is the difference between the two ratios.
void BM_BareResumesOfTheSameSequences_VsFunctionCalls(benchmark::State& state) {
    std::vector<std::uint64_t> resumes(kObjects, 0);
    std::vector<engine::Sequence::handle_type> handles;
    for (std::size_t i = 0; i < resumes.size(); ++i) {
        handles.push_back(every_step_in_seconds(&resumes[i]).release());
        handles.back().resume();  // to its first wait, as a start does
    }
    std::vector<std::uint64_t> called(kObjects, 0);
    std::vector<std::function<void()>> calls;
    for (std::size_t i = 0; i < called.size(); ++i) calls.emplace_back([count = &called[i]] { ++*count; });

    alternate(
        state,
        [&] {
            for (auto h : handles) h.resume();
            benchmark::ClobberMemory();
        },
        [&] {
            for (const auto& f : calls) f();
            benchmark::ClobberMemory();
        });
    if (resumes.front() != called.front()) state.SkipWithError("the two sides did not run alike");
    for (const auto h : handles) h.destroy();
}
BENCHMARK(BM_BareResumesOfTheSameSequences_VsFunctionCalls);

}  // namespace
