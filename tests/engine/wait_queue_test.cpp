// The queue of timed waits (internal to the world's sequence step), against a plain model.

#include "engine/internal/wait_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace {

using engine::detail::WaitQueue;
using Ids = std::vector<std::uint64_t>;

Ids pop(WaitQueue& q, double now) {
    Ids out;
    if (!q.pop_due(now, out)) {
        EXPECT_FALSE(std::is_sorted(out.begin(), out.end())) << "said unordered, but was ordered";
        std::sort(out.begin(), out.end());
    }
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
    return out;
}

TEST(WaitQueue, HandsOutWhatIsDueInStartOrderAndKeepsTheRest) {
    WaitQueue q;
    q.push(1.0, 1);
    q.push(1.0, 2);
    q.push(2.0, 3);
    q.push(0.5, 4);  // out of order: due before those filed earlier
    q.push(1.0, 5);  // same time as the first bucket, filed late
    EXPECT_EQ(q.size(), 5u);
    EXPECT_EQ(pop(q, 0.25), Ids{});
    EXPECT_EQ(pop(q, 1.0), (Ids{1, 2, 4, 5}));
    EXPECT_EQ(q.size(), 1u);
    EXPECT_EQ(pop(q, 10.0), (Ids{3}));
    EXPECT_TRUE(q.empty());
}

TEST(WaitQueue, ARunPushedTogetherComesOutTogether) {
    WaitQueue q;
    const Ids ids{10, 11, 12, 13};
    q.push_run(3.0, ids.data(), ids.size());
    q.push(3.0, 14);
    q.push(4.0, 15);
    const Ids later{20, 21};
    q.push_run(3.5, later.data(), later.size());  // before the last bucket: one by one
    EXPECT_EQ(pop(q, 3.0), (Ids{10, 11, 12, 13, 14}));
    EXPECT_EQ(pop(q, 3.9), (Ids{20, 21}));
    EXPECT_EQ(pop(q, 4.0), (Ids{15}));
}

// The world's step hands its buffer over and writes into whatever comes back: only the part
// that counts is queued, and nothing queued lives in the buffer it gets back.
TEST(WaitQueue, ARunHandedOverInABufferIsQueuedWithoutTheRestOfTheBuffer) {
    WaitQueue q;
    Ids buffer{10, 11, 12, 0, 0};
    q.push_run(1.0, buffer, 3);  // into an empty queue: taken whole
    std::fill(buffer.begin(), buffer.end(), std::uint64_t{99});
    buffer.assign({20, 21, 0});
    q.push_run(2.0, buffer, 2);  // behind a queued run: copied
    std::fill(buffer.begin(), buffer.end(), std::uint64_t{99});
    q.push(2.0, 22);
    EXPECT_EQ(q.size(), 6u);
    EXPECT_EQ(pop(q, 1.0), (Ids{10, 11, 12}));
    EXPECT_EQ(pop(q, 2.0), (Ids{20, 21, 22}));
    EXPECT_TRUE(q.empty());
}

TEST(WaitQueue, FilterDropsTheEntriesItIsToldToAndShiftMovesEveryDueTime) {
    WaitQueue q;
    for (std::uint64_t id = 1; id <= 6; ++id) q.push(static_cast<double>(id % 3), id);
    q.filter([](std::uint64_t id) { return id % 2 == 0; });
    EXPECT_EQ(q.size(), 3u);
    q.shift(10.0);
    EXPECT_EQ(pop(q, -9.5), (Ids{6}));
    EXPECT_EQ(pop(q, -8.0), (Ids{2, 4}));
    EXPECT_TRUE(q.empty());
}

// Random pushes and pops against a multimap of due time to id.
TEST(WaitQueue, AgreesWithAPlainModelOverManyRandomSteps) {
    std::mt19937_64 random(7);
    WaitQueue q;
    std::multimap<double, std::uint64_t> model;
    std::uint64_t next_id = 1;
    double now = 0;
    for (int step = 0; step < 20000; ++step) {
        const int pushes = static_cast<int>(random() % 8);
        const double common = now + static_cast<double>(random() % 20) / 10.0;
        Ids run;
        for (int i = 0; i < pushes; ++i) {
            const std::uint64_t id = next_id++;
            // Often the same due time (sequences that wait alike), sometimes any.
            const double due = random() % 3 != 0 ? common : now + static_cast<double>(random() % 50) / 10.0;
            if (due == common && random() % 2 == 0) {
                run.push_back(id);
            } else {
                q.push(due, id);
            }
            model.emplace(due, id);
        }
        // Either form of a run: copied, or handed over in a buffer that may come back as the
        // queue's old storage (then written over, as the world's step does with its buffer).
        if (random() % 2 == 0) {
            q.push_run(common, run.data(), run.size());
        } else {
            const std::size_t n = run.size();
            run.resize(n + random() % 3, 0);  // a buffer holds more than the part that counts
            q.push_run(common, run, n);
            std::fill(run.begin(), run.end(), std::uint64_t{999999});
        }
        if (step % 997 == 0) {
            q.filter([](std::uint64_t id) { return id % 5 != 0; });
            std::erase_if(model, [](const auto& e) { return e.second % 5 == 0; });
        }
        now += 0.1;
        Ids expected;
        while (!model.empty() && model.begin()->first <= now) {
            expected.push_back(model.begin()->second);
            model.erase(model.begin());
        }
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(pop(q, now), expected) << "step " << step;
        ASSERT_EQ(q.size(), model.size()) << "step " << step;
    }
}

}  // namespace
