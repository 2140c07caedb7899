#include "engine/store_writer.h"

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
}  // namespace

struct StoreWriter::Shared {
    std::unique_ptr<StoreBackend> backend;
    std::chrono::milliseconds retry_first;
    std::chrono::milliseconds retry_longest;

    std::mutex mutex;
    std::condition_variable wake;      // for the thread: a frame arrived, or it is to stop
    std::condition_variable progress;  // for waiters: a batch landed, or the thread ended

    // Guarded by `mutex`.
    std::vector<StoreChange> waiting;  // the next batch, one change per key
    // Where each key stands in `waiting`; made only when a second frame joins the batch.
    std::map<std::string, std::size_t, std::less<>> waiting_index;
    std::uint64_t waiting_last = 0;    // the last frame merged into `waiting`
    std::vector<WriterNews> news;
    std::string last_error;
    bool stopping = false;  // commit what is held, then end
    bool abandon = false;   // end now; a batch refused so far is dropped
    bool ended = false;

    // Written under `mutex`, read without it.
    std::atomic<std::uint64_t> durable{0};
    std::atomic<bool> failing{false};
    std::atomic<bool> has_news{false};
};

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

void StoreWriter::submit(std::vector<StoreChange> changes, std::uint64_t frame) {
    if (changes.empty()) return;
    Shared& s = *shared_;
    {
        const std::lock_guard lock(s.mutex);
        SORTIE_CHECK(!s.stopping, "a frame was handed to a store writer that is finishing");
        SORTIE_CHECK(frame > s.waiting_last, "frames reach the store writer in order");
        if (s.waiting.empty()) {
            s.waiting = std::move(changes);
            s.waiting_index.clear();
        } else {
            // The thread has not taken the batch yet, so both frames land in one transaction:
            // whole, and in order, since each key keeps only its last change.
            if (s.waiting_index.empty()) {
                for (std::size_t i = 0; i < s.waiting.size(); ++i) s.waiting_index.emplace(s.waiting[i].first, i);
            }
            for (auto& change : changes) {
                const auto [it, added] = s.waiting_index.try_emplace(change.first, s.waiting.size());
                if (added) {
                    s.waiting.push_back(std::move(change));
                } else {
                    s.waiting[it->second].second = std::move(change.second);
                }
            }
        }
        s.waiting_last = frame;
    }
    s.wake.notify_one();
}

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
        const std::vector<StoreChange> batch = std::exchange(s.waiting, {});
        s.waiting_index.clear();
        const std::uint64_t last = s.waiting_last;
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
            s.durable.store(last, std::memory_order_release);
            if (s.failing.load()) tell(false, {});
        }
        s.progress.notify_all();
        if (s.abandon) break;
    }
    // The backend closes here, off the main thread: closing a file folds its log into it.
    lock.unlock();
    s.backend.reset();
    lock.lock();
    s.ended = true;
    s.progress.notify_all();
}

}  // namespace engine::detail
