#include "engine/internal/store_writer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "engine/check.h"

namespace engine::detail {

namespace {
// After the time to finish is over, how long the thread gets to notice that it must stop (an
// attempt under way returns, the file closes) before it is left to end by itself.
constexpr std::chrono::milliseconds stop_grace{250};

// Adds `changes` to `into` in order, one change per key: a key already there keeps its place and
// takes the later change. `index` says where each key of `into` stands and is kept up to date.
void merge_changes(std::vector<StoreChange>& into, std::map<std::string, std::size_t, std::less<>>& index,
                   std::vector<StoreChange>& changes) {
    if (index.empty()) {
        for (std::size_t i = 0; i < into.size(); ++i) index.emplace(into[i].first, i);
    }
    for (auto& change : changes) {
        const auto [it, added] = index.try_emplace(change.first, into.size());
        if (added) {
            into.push_back(std::move(change));
        } else {
            into[it->second].second = std::move(change.second);
        }
    }
}

}  // namespace

struct StoreWriter::Shared {
    std::unique_ptr<StoreBackend> backend;
    std::chrono::milliseconds retry_first;
    std::chrono::milliseconds retry_longest;

    std::mutex mutex;
    std::condition_variable wake;      // for the thread: a batch arrived, or it is to stop
    std::condition_variable progress;  // for waiters: a batch landed, or the thread ended

    // Guarded by `mutex`.
    std::vector<StoreChange> waiting;  // the next batch, one change per key
    // Where each key of `waiting` stands, made only when frames are merged into it.
    std::map<std::string, std::size_t, std::less<>> waiting_index;
    std::uint64_t waiting_last = 0;                // the last frame in `waiting`
    std::vector<std::vector<StoreChange>> spares;  // emptied vectors that keep their room
    std::vector<WriterNews> news;
    std::string last_error;
    bool stopping = false;  // commit what is held, then end
    bool abandon = false;   // end now; a batch refused so far is dropped
    bool ended = false;

    // Written under `mutex`, read without it.
    std::atomic<std::uint64_t> durable{0};
    std::atomic<bool> failing{false};
    std::atomic<bool> has_news{false};
    std::atomic<bool> room{true};
};

namespace {
// Emptied vectors kept for the main thread to gather frames in.
constexpr std::size_t most_spares = 4;
}  // namespace

StoreWriter::StoreWriter(std::unique_ptr<StoreBackend> backend, std::chrono::milliseconds retry_first,
                         std::chrono::milliseconds retry_longest)
    : shared_(std::make_shared<Shared>()) {
    SORTIE_CHECK(backend != nullptr, "a store writer needs a backend");
    SORTIE_CHECK(retry_first.count() > 0 && retry_longest >= retry_first,
                 "the writer's pauses must be positive and the longest no shorter than the first");
    shared_->backend = std::move(backend);
    shared_->retry_first = retry_first;
    shared_->retry_longest = retry_longest;
    // The thread holds the shared state itself, so that a thread left to end by itself never
    // outlives what it works on.
    thread_ = std::thread([shared = shared_] { run(shared); });
}

StoreWriter::~StoreWriter() { finish(std::chrono::milliseconds::zero()); }

std::vector<StoreChange> StoreWriter::submit(std::vector<StoreChange> changes, std::uint64_t frame) {
    if (changes.empty()) return changes;
    Shared& s = *shared_;
    std::vector<StoreChange> spare;
    {
        const std::lock_guard lock(s.mutex);
        SORTIE_CHECK(!s.stopping, "a frame was handed to a store writer that is finishing");
        SORTIE_CHECK(frame > s.waiting_last, "frames reach the store writer in order");
        if (s.waiting.empty()) {
            s.waiting = std::move(changes);
            s.waiting_index.clear();
        } else {
            merge_changes(s.waiting, s.waiting_index, changes);
            changes.clear();
            spare = std::move(changes);
        }
        s.waiting_last = frame;
        s.room.store(false, std::memory_order_release);
        if (spare.capacity() == 0 && !s.spares.empty()) {
            spare = std::move(s.spares.back());
            s.spares.pop_back();
        }
    }
    s.wake.notify_one();
    return spare;
}

bool StoreWriter::has_room() const { return shared_->room.load(std::memory_order_acquire); }

std::uint64_t StoreWriter::durable() const { return shared_->durable.load(std::memory_order_acquire); }

bool StoreWriter::failing() const { return shared_->failing.load(std::memory_order_acquire); }

bool StoreWriter::has_news() const { return shared_->has_news.load(std::memory_order_acquire); }

std::vector<WriterNews> StoreWriter::take_news() {
    const std::lock_guard lock(shared_->mutex);
    shared_->has_news.store(false, std::memory_order_release);
    return std::exchange(shared_->news, {});
}

std::string StoreWriter::last_error() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->last_error;
}

bool StoreWriter::wait_durable(std::uint64_t frame, std::chrono::milliseconds timeout) {
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    s.progress.wait_for(lock, timeout, [&] { return s.durable.load() >= frame || s.ended; });
    return s.durable.load() >= frame;
}

void StoreWriter::finish(std::chrono::milliseconds timeout) {
    if (!thread_.joinable()) return;
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    s.stopping = true;
    s.wake.notify_all();
    if (!s.progress.wait_for(lock, timeout, [&] { return s.ended; })) {
        s.abandon = true;
        s.wake.notify_all();
        s.progress.wait_for(lock, stop_grace, [&] { return s.ended; });
    }
    const bool ended = s.ended;
    lock.unlock();
    if (ended) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

void StoreWriter::run(const std::shared_ptr<Shared>& shared) {
    Shared& s = *shared;
    std::unique_lock lock(s.mutex);
    auto tell = [&s](bool failing, std::string reason) {
        s.failing.store(failing, std::memory_order_release);
        s.news.push_back({failing, std::move(reason)});
        s.has_news.store(true, std::memory_order_release);
    };
    for (;;) {
        s.wake.wait(lock, [&] { return !s.waiting.empty() || s.stopping; });
        if (s.waiting.empty() || s.abandon) break;
        // From here on the batch is the thread's: later frames gather in a new one, so a batch
        // is never changed between two attempts.
        std::vector<StoreChange> batch = std::exchange(s.waiting, {});
        s.waiting_index.clear();
        const std::uint64_t last = s.waiting_last;
        s.room.store(true, std::memory_order_release);
        std::chrono::milliseconds pause = s.retry_first;
        bool landed = false;
        for (;;) {
            lock.unlock();
            landed = s.backend->commit(batch);
            std::string why = landed ? std::string() : s.backend->error();
            lock.lock();
            if (landed) break;
            if (!s.failing.load()) tell(true, why);
            s.last_error = std::move(why);
            if (s.wake.wait_for(lock, pause, [&] { return s.abandon; })) break;
            pause = std::min(pause * 2, s.retry_longest);
        }
        if (landed) {
            s.last_error.clear();
            s.durable.store(last, std::memory_order_release);
            if (s.failing.load()) tell(false, {});
        }
        s.progress.notify_all();
        if (s.abandon) break;
        // The emptied vector goes back to the main thread with its room. Emptying and freeing
        // happen outside the lock, which the main thread takes when it hands a batch over.
        lock.unlock();
        batch.clear();
        lock.lock();
        if (s.spares.size() < most_spares) s.spares.push_back(std::move(batch));
    }
    // The backend closes here, off the main thread: closing a file folds its log into it.
    lock.unlock();
    s.backend.reset();
    lock.lock();
    s.ended = true;
    s.progress.notify_all();
}

}  // namespace engine::detail
