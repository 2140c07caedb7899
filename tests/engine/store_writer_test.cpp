// The store's writer thread, over a backend the test steers: frames are handed over without
// waiting, land in order one transaction per batch, a frame that waits is merged into the next
// batch but never into one being committed, refusals are retried whole, and closing waits a
// bounded time and says what was not saved.

#include "engine/store.h"

#include "engine/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::Log;
using engine::SaveReport;
using engine::Store;
using engine::StoreBackend;
using engine::StoreChange;
using engine::StoreSettings;
using engine::StoreValue;
using namespace std::chrono_literals;

// What the writer thread did to the backend, read by the test thread.
struct Probe {
    std::mutex mutex;
    std::condition_variable changed;
    bool hold = false;    // commits wait while true
    bool refuse = false;  // attempts are refused while true
    int attempts = 0;
    int entered = 0;                                  // attempts that began (also those still held)
    std::vector<std::vector<StoreChange>> attempted;  // every attempt, in order
    std::vector<std::vector<StoreChange>> landed;     // the attempts that landed
    std::atomic<bool> destroyed{false};

    void set(bool Probe::*flag, bool on) {
        {
            const std::lock_guard lock(mutex);
            this->*flag = on;
        }
        changed.notify_all();
    }
    void set_hold(bool on) { set(&Probe::hold, on); }
    // Wait until at least `n` attempts began, or ended; false after a generous bound.
    bool wait_entered(int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return entered >= n; });
    }
    bool wait_attempts(int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return attempts >= n; });
    }
};

class ProbeBackend final : public StoreBackend {
public:
    explicit ProbeBackend(std::shared_ptr<Probe> probe) : probe_(std::move(probe)) {}
    ~ProbeBackend() override { probe_->destroyed = true; }

    std::map<std::string, StoreValue, std::less<>> load() override { return {{"loaded", StoreValue(9)}}; }
    bool commit(const std::vector<StoreChange>& changes) override {
        std::unique_lock lock(probe_->mutex);
        ++probe_->entered;
        probe_->changed.notify_all();
        probe_->changed.wait(lock, [&] { return !probe_->hold; });
        ++probe_->attempts;
        probe_->attempted.push_back(changes);
        const bool lands = !probe_->refuse;
        if (lands) probe_->landed.push_back(changes);
        probe_->changed.notify_all();
        return lands;
    }
    [[nodiscard]] std::string error() const override { return "the probe says no"; }
    [[nodiscard]] std::string where() const override { return "the probe"; }
    [[nodiscard]] bool commits_wait() const override { return true; }

private:
    std::shared_ptr<Probe> probe_;
};

StoreSettings quick_retries() {
    StoreSettings settings;
    settings.retry_first = 1ms;
    settings.retry_longest = 4ms;
    return settings;
}

class StoreWriterTest : public ::testing::Test {
protected:
    void SetUp() override { log_.set_recording(true); }

    std::unique_ptr<Store> make_store(StoreSettings settings = quick_retries()) {
        return std::make_unique<Store>(std::make_unique<ProbeBackend>(probe_), &log_, settings);
    }

    std::shared_ptr<Probe> probe_ = std::make_shared<Probe>();
    Log log_{Log::null_sink()};
};

TEST_F(StoreWriterTest, FramesLandInOrderAndAWaitingFrameJoinsTheNextBatchOnly) {
    auto store = make_store();
    EXPECT_EQ(store->get_int("loaded", 0), 9);
    probe_->set_hold(true);

    store->set_int("a", 1);
    store->set_int("b", 1);
    EXPECT_TRUE(store->commit());
    // The thread took frame 1 and is inside its commit; frames 2 and 3 come while it waits.
    ASSERT_TRUE(probe_->wait_entered(1));
    store->set_int("a", 2);
    store->set_int("c", 2);
    EXPECT_TRUE(store->commit());
    store->set_int("a", 3);
    store->delete_key("b");
    EXPECT_TRUE(store->commit());
    EXPECT_TRUE(store->commit()) << "a frame without writes is no frame";

    EXPECT_EQ(store->last_frame(), 3u);
    EXPECT_EQ(store->durable_frame(), 0u);
    EXPECT_FALSE(store->idle());
    EXPECT_EQ(store->unsaved().unsaved_frames, 3u);
    EXPECT_EQ(store->get_int("a", 0), 3) << "reads come from memory, not from the writer";
    EXPECT_FALSE(store->has_key("b"));
    // Every frame that ended goes to the writer now, though frame 1 still holds it.
    EXPECT_FALSE(store->wait_idle(0ms));

    probe_->set_hold(false);
    ASSERT_TRUE(store->wait_idle(10s));
    EXPECT_EQ(store->durable_frame(), 3u);
    EXPECT_TRUE(store->unsaved().saved());

    const std::lock_guard lock(probe_->mutex);
    const std::vector<std::vector<StoreChange>> want = {
        {{"a", StoreValue(1)}, {"b", StoreValue(1)}},
        // Frames 2 and 3 in one transaction: each key once, its last change, "b" deleted.
        {{"a", StoreValue(3)}, {"c", StoreValue(2)}, {"b", std::nullopt}},
    };
    EXPECT_EQ(probe_->landed, want);
    EXPECT_EQ(probe_->attempts, 2);
    EXPECT_TRUE(log_.lines().empty()) << log_.lines().front();
}

TEST_F(StoreWriterTest, ARefusedBatchIsRetriedWholeWhileLaterFramesWait) {
    auto store = make_store();
    probe_->refuse = true;
    store->set_int("a", 1);
    store->set_string("t", "x");
    EXPECT_TRUE(store->commit()) << "nothing was refused yet";
    ASSERT_TRUE(probe_->wait_attempts(3));

    // The main thread hears of the refusal at its next commit and says it once in the log.
    store->set_int("a", 2);
    EXPECT_FALSE(store->commit());
    store->set_int("a", 3);
    EXPECT_FALSE(store->commit());
    EXPECT_EQ(store->durable_frame(), 0u);
    probe_->set(&Probe::refuse, false);
    ASSERT_TRUE(store->wait_idle(10s));
    EXPECT_TRUE(store->commit()) << "the writes land again";
    EXPECT_EQ(store->durable_frame(), 3u);

    const std::lock_guard lock(probe_->mutex);
    const std::vector<StoreChange> first = {{"a", StoreValue(1)}, {"t", StoreValue(std::string("x"))}};
    ASSERT_GE(probe_->attempted.size(), 5u);
    // Every attempt up to the one that landed carried the first frame alone and unchanged.
    for (std::size_t i = 0; i + 1 < probe_->attempted.size(); ++i) {
        EXPECT_EQ(probe_->attempted[i], first) << "attempt " << i;
    }
    const std::vector<std::vector<StoreChange>> landed = {first, {{"a", StoreValue(3)}}};
    EXPECT_EQ(probe_->landed, landed);
    const std::vector<std::string> lines = {
        "store: cannot write to the probe: the probe says no; this run's writes are kept and retried",
        "store: writes reach the probe again",
    };
    EXPECT_EQ(log_.lines(), lines);
}

TEST_F(StoreWriterTest, CloseWaitsItsTimeThenSaysWhatWasNotSaved) {
    struct Case {
        const char* name;
        bool hold;    // the backend does not return (a disk that hangs)
        bool refuse;  // or it refuses every attempt
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"refused for good", false, true, "the probe says no"},
        {"a disk that hangs", true, false, "they were still on their way to the disk after 30 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe_ = std::make_shared<Probe>();
        log_.clear_recorded();
        probe_->hold = c.hold;
        probe_->refuse = c.refuse;
        auto store = make_store();
        store->set_int("a", 1);
        store->commit();
        ASSERT_TRUE(probe_->wait_entered(1));
        store->set_int("a", 2);
        store->commit();

        const SaveReport report = store->close(30ms);
        EXPECT_EQ(report.unsaved_frames, 2u);
        EXPECT_EQ(report.where, "the probe");
        EXPECT_EQ(report.reason, c.reason);
        const std::string line = "progress: 2 frames of writes could not be saved to the probe: " + c.reason;
        EXPECT_EQ(report.message(), line);
        ASSERT_FALSE(log_.lines().empty());
        EXPECT_EQ(log_.lines().back(), line);

        // Closed: a second close says the same, and writes stay in memory.
        EXPECT_EQ(store->close(30ms).message(), line);
        EXPECT_TRUE(store->idle());
        store->set_int("a", 3);
        EXPECT_FALSE(store->commit());
        EXPECT_EQ(store->get_int("a", 0), 3);

        // A thread left inside a hung commit ends once the disk answers, and takes the backend
        // with it.
        store.reset();
        probe_->set_hold(false);
        for (int i = 0; i < 10000 && !probe_->destroyed; ++i) std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(probe_->destroyed);
    }
}

TEST_F(StoreWriterTest, CloseLetsTheFramesAlreadyCommittedLand) {
    auto store = make_store();
    probe_->set_hold(true);
    store->set_int("a", 1);
    store->commit();
    ASSERT_TRUE(probe_->wait_entered(1));
    store->set_int("b", 2);
    store->commit();
    store->set_int("never", 1);  // not committed: a frame cut short is no frame

    std::thread release([this] {
        // Holds on until close() waits, so the frames are still queued when it begins.
        std::this_thread::sleep_for(20ms);
        probe_->set_hold(false);
    });
    const SaveReport report = store->close(10s);
    release.join();
    EXPECT_TRUE(report.saved()) << report.message();
    EXPECT_EQ(store->durable_frame(), 2u);
    EXPECT_TRUE(probe_->destroyed) << "the backend closed with the writer";
    const std::lock_guard lock(probe_->mutex);
    ASSERT_EQ(probe_->landed.size(), 2u);
    EXPECT_EQ(probe_->landed[1], (std::vector<StoreChange>{{"b", StoreValue(2)}}));
    EXPECT_TRUE(log_.lines().empty()) << log_.lines().front();
}

// ---- stores without a writer thread ------------------------------------------------------------

TEST(StoreWithoutWriter, TheMemoryStoreIsDoneAtEveryCommit) {
    Log log(Log::null_sink());
    log.set_recording(true);
    Store store(Store::memory_backend(), &log);
    for (int frame = 1; frame <= 3; ++frame) {
        store.set_int("a", frame);
        EXPECT_TRUE(store.commit());
        EXPECT_EQ(store.last_frame(), static_cast<std::uint64_t>(frame));
        EXPECT_EQ(store.durable_frame(), store.last_frame());
        EXPECT_TRUE(store.idle());
    }
    EXPECT_TRUE(store.wait_idle(0ms));
    EXPECT_TRUE(store.close().saved());
    EXPECT_TRUE(log.lines().empty());
}

// A backend that commits on the caller's thread and refuses while told to.
class RefusingBackend final : public StoreBackend {
public:
    explicit RefusingBackend(const bool& refuse) : refuse_(refuse) {}
    std::map<std::string, StoreValue, std::less<>> load() override { return {}; }
    bool commit(const std::vector<StoreChange>&) override { return !refuse_; }
    [[nodiscard]] std::string error() const override { return "refused"; }
    [[nodiscard]] std::string where() const override { return "the test"; }

private:
    const bool& refuse_;
};

TEST(StoreWithoutWriter, FramesRefusedUntilCloseAreReported) {
    bool refuse = false;
    Log log(Log::null_sink());
    log.set_recording(true);
    Store store(std::make_unique<RefusingBackend>(refuse), &log);
    store.set_int("a", 1);
    ASSERT_TRUE(store.commit());
    refuse = true;
    for (int frame = 0; frame < 3; ++frame) {
        store.set_int("a", 2 + frame);
        EXPECT_FALSE(store.commit());
    }
    EXPECT_FALSE(store.commit()) << "a retry without new writes is no new frame";
    EXPECT_EQ(store.unsaved().unsaved_frames, 3u);
    const SaveReport report = store.close();
    EXPECT_EQ(report.message(), "progress: 3 frames of writes could not be saved to the test: refused");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], report.message());

    // One frame is said in the singular.
    refuse = true;
    Store one(std::make_unique<RefusingBackend>(refuse));
    one.set_int("a", 1);
    one.commit();
    EXPECT_EQ(one.close().message(), "progress: 1 frame of writes could not be saved to the test: refused");
}

}  // namespace
