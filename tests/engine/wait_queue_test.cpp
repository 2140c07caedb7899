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
using Handles = std::vector<WaitQueue::Handle>;

// A handle that stands for sequence `id`: never resumed here, only compared.
WaitQueue::Handle handle_of(std::uint64_t id) {
    return WaitQueue::Handle::from_address(reinterpret_cast<void*>(static_cast<std::uintptr_t>(id) * 16));
}
Handles handles_of(const Ids& ids) {
    Handles out;
    for (const std::uint64_t id : ids) out.push_back(handle_of(id));
    return out;
}

// Pops what is due, in start order. Where the queue says they are live, each handle must be the
// one queued with its id.
Ids pop(WaitQueue& q, double now, bool* live = nullptr) {
    Ids out;
    Handles handles;
    const WaitQueue::Popped popped = q.pop_due(now, out, handles);
    if (!popped.ordered) {
        EXPECT_FALSE(std::is_sorted(out.begin(), out.end())) << "said unordered, but was ordered";
        std::sort(out.begin(), out.end());
    }
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
    if (popped.live) {
        EXPECT_TRUE(popped.ordered);
        EXPECT_EQ(handles, handles_of(out));
    }
    if (live != nullptr) *live = popped.live;
    return out;
}

void push(WaitQueue& q, double due, std::uint64_t id) { q.push(due, id, handle_of(id), q.epoch()); }
void push_run(WaitQueue& q, double due, const Ids& ids) {
    const Handles handles = handles_of(ids);
    q.push_run(due, ids.data(), handles.data(), ids.size(), q.epoch());
}

TEST(WaitQueue, HandsOutWhatIsDueInStartOrderAndKeepsTheRest) {
    WaitQueue q;
    push(q, 1.0, 1);
    push(q, 1.0, 2);
    push(q, 2.0, 3);
    push(q, 0.5, 4);  // out of order: due before those filed earlier
    push(q, 1.0, 5);  // same time as the first bucket, filed late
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
    push_run(q, 3.0, ids);
    push(q, 3.0, 14);
    push(q, 4.0, 15);
    const Ids later{20, 21};
    push_run(q, 3.5, later);  // before the last bucket: one by one
    EXPECT_EQ(pop(q, 3.0), (Ids{10, 11, 12, 13, 14}));
    EXPECT_EQ(pop(q, 3.9), (Ids{20, 21}));
    EXPECT_EQ(pop(q, 4.0), (Ids{15}));
}

// The world's step hands its buffer over and writes into whatever comes back: only the part
// that counts is queued, and nothing queued lives in the buffer it gets back.
TEST(WaitQueue, ARunHandedOverInABufferIsQueuedWithoutTheRestOfTheBuffer) {
    WaitQueue q;
    Ids buffer{10, 11, 12, 0, 0};
    Handles handles = handles_of(buffer);
    q.push_run(1.0, buffer, handles, 3, q.epoch());  // into an empty queue: taken whole
    std::fill(buffer.begin(), buffer.end(), std::uint64_t{99});
    std::fill(handles.begin(), handles.end(), handle_of(99));
    buffer.assign({20, 21, 0});
    handles = handles_of(buffer);
    q.push_run(2.0, buffer, handles, 2, q.epoch());  // behind a queued run: copied
    std::fill(buffer.begin(), buffer.end(), std::uint64_t{99});
    std::fill(handles.begin(), handles.end(), handle_of(99));
    push(q, 2.0, 22);
    EXPECT_EQ(q.size(), 6u);
    bool live = false;
    EXPECT_EQ(pop(q, 1.0, &live), (Ids{10, 11, 12}));
    EXPECT_TRUE(live);
    EXPECT_EQ(pop(q, 2.0, &live), (Ids{20, 21, 22}));
    EXPECT_TRUE(live);
    EXPECT_TRUE(q.empty());
}

TEST(WaitQueue, FilterDropsTheEntriesItIsToldToAndShiftMovesEveryDueTime) {
    WaitQueue q;
    for (std::uint64_t id = 1; id <= 6; ++id) push(q, static_cast<double>(id % 3), id);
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
                push(q, due, id);
            }
            model.emplace(due, id);
        }
        // Either form of a run: copied, or handed over in a buffer that may come back as the
        // queue's old storage (then written over, as the world's step does with its buffer).
        if (random() % 2 == 0) {
            push_run(q, common, run);
        } else {
            const std::size_t n = run.size();
            run.resize(n + random() % 3, 0);  // a buffer holds more than the part that counts
            Handles handles = handles_of(run);
            q.push_run(common, run, handles, n, q.epoch());
            std::fill(run.begin(), run.end(), std::uint64_t{999999});
            std::fill(handles.begin(), handles.end(), handle_of(999999));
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
        // Now and then an entry is said to have gone, as a stopped sequence's would.
        if (random() % 16 == 0) q.disturb();
        ASSERT_EQ(pop(q, now), expected) << "step " << step;
        ASSERT_EQ(q.size(), model.size()) << "step " << step;
    }
}

// Entries are handed out as known live only when nothing may have gone since each was queued:
// the sequence step then resumes their handles without looking any of them up, so a wrong
// "live" would resume a sequence that is gone.
TEST(WaitQueue, SaysTheEntriesAreLiveOnlyWhenNothingMayHaveGoneSinceTheyWereQueued) {
    struct Case {
        const char* what;
        void (*fill)(WaitQueue&);
        bool live;
    };
    const Case cases[] = {
        {"a run and an entry queued alike", [](WaitQueue& q) { push_run(q, 1.0, {1, 2}); push(q, 1.0, 3); }, true},
        {"disturbed after queueing",
         [](WaitQueue& q) {
             push_run(q, 1.0, {1, 2});
             q.disturb();
         },
         false},
        {"queued after a disturb", [](WaitQueue& q) { q.disturb(); push_run(q, 1.0, {1, 2}); }, true},
        {"one known live before a disturb joins a bucket queued after it",
         [](WaitQueue& q) {
             const std::uint64_t before = q.epoch();
             q.disturb();
             push_run(q, 1.0, {1, 2});
             q.push(1.0, 3, handle_of(3), before);
         },
         false},
        {"a run known live before a disturb joins a bucket queued after it",
         [](WaitQueue& q) {
             const std::uint64_t before = q.epoch();
             q.disturb();
             push(q, 1.0, 1);
             const Ids ids{2, 3};
             const Handles handles = handles_of(ids);
             q.push_run(1.0, ids.data(), handles.data(), ids.size(), before);
         },
         false},
        {"one never known live", [](WaitQueue& q) { push(q, 1.0, 1); q.push(1.0, 2); }, false},
        {"one out of order, from the heap", [](WaitQueue& q) { push(q, 1.0, 2); push(q, 0.5, 1); }, false},
        {"kept by a filter after a disturb",
         [](WaitQueue& q) {
             push_run(q, 1.0, {1, 2, 3});
             q.disturb();
             q.filter([](std::uint64_t id) { return id != 2; });
         },
         false},
        {"a clean bucket after a dirty one that went earlier",
         [](WaitQueue& q) {
             push(q, 0.5, 1);
             q.disturb();
             pop(q, 0.5);
             push_run(q, 1.0, {2, 3});
         },
         true},
    };
    for (const Case& c : cases) {
        WaitQueue q;
        c.fill(q);
        bool live = !c.live;
        const Ids out = pop(q, 1.0, &live);
        EXPECT_FALSE(out.empty()) << c.what;
        EXPECT_EQ(live, c.live) << c.what;
    }
}

}  // namespace
