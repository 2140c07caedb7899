#pragma once
// Internal to the engine (World's sequence step): the sequences that wait on one clock, ordered
// by when they are due, so that a frame touches only those that are due.
//
// Most waits arrive in order: sequences resumed together that wait as long share one due time,
// and a wait that starts later and lasts as long or longer is due after the ones before it.
// Those go on the end of a sorted run of buckets, one bucket per due time holding ids in start
// order, so filing one is an append and a due bucket leaves in one copy. The few that arrive out
// of order go into a binary heap beside the run.
//
// The run keeps each sequence's handle beside its id, and each bucket the epoch since which
// every entry in it is known to be live. The owner disturbs the queue whenever a sequence may
// have gone (or may no longer be resumed) while it waited; a bucket that comes out with no
// disturbance since needs no entry looked up, and its handles can be resumed as they stand.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sequence.h"

namespace engine::detail {

class WaitQueue {
public:
    [[nodiscard]] bool empty() const { return size_ == 0; }
    /// Entries queued, those of sequences that have gone since included.
    [[nodiscard]] std::size_t size() const { return size_; }

    using Handle = Sequence::handle_type;

    /// The epoch now. An entry known live now, and pushed with it, stays known live until the
    /// next disturb.
    [[nodiscard]] std::uint64_t epoch() const { return epoch_; }
    /// Some queued sequence may have gone, or may no longer be resumed: nothing queued before
    /// now is known live any more.
    void disturb() { ++epoch_; }

    /// Queues sequence `id` (whose handle is `handle`) until the clock reads `due`. `live_since`:
    /// the epoch at which it was known live; 0 for never.
    void push(double due, std::uint64_t id, Handle handle = {}, std::uint64_t live_since = 0) {
        ++size_;
        if (head_ < buckets_.size()) {
            Bucket& last = buckets_.back();
            if (due == last.due && id > ids_[ids_end_ - 1]) {
                last.live_since = std::min(last.live_since, live_since);
                append_id(id, handle);
                return;
            }
            if (due <= last.due) {
                heap_.push_back({due, id});
                std::push_heap(heap_.begin(), heap_.end(), later);
                return;
            }
        } else {
            clear_run();
        }
        buckets_.push_back({due, ids_end_, live_since});
        append_id(id, handle);
    }

    /// Queues `n` sequences that are all due at `due`, as push would one by one. Their ids
    /// must increase (the sequence step files in start order).
    void push_run(double due, const std::uint64_t* ids, const Handle* handles, std::size_t n,
                  std::uint64_t live_since) {
        if (n == 0) return;
        if (head_ < buckets_.size()) {
            Bucket& last = buckets_.back();
            if (due < last.due || (due == last.due && ids[0] < ids_[ids_end_ - 1])) {
                for (std::size_t i = 0; i < n; ++i) push(due, ids[i], handles[i], live_since);
                return;
            }
            if (due != last.due) {
                buckets_.push_back({due, ids_end_, live_since});
            } else {
                last.live_since = std::min(last.live_since, live_since);
            }
        } else {
            clear_run();
            buckets_.push_back({due, 0, live_since});
        }
        reserve_ids(ids_end_ + n);
        std::copy(ids, ids + n, ids_.begin() + static_cast<std::ptrdiff_t>(ids_end_));
        std::copy(handles, handles + n, handles_.begin() + static_cast<std::ptrdiff_t>(ids_end_));
        ids_end_ += n;
        size_ += n;
    }

    /// As push_run, from the first `n` ids of `ids` and handles of `handles` (each holds at least
    /// that many). When nothing else is queued in the run the buffers become the run, instead
    /// of a copy of it, and come back holding the queue's old storage, their sizes kept.
    void push_run(double due, std::vector<std::uint64_t>& ids, std::vector<Handle>& handles, std::size_t n,
                  std::uint64_t live_since) {
        if (n == 0) return;
        if (head_ < buckets_.size()) {
            push_run(due, ids.data(), handles.data(), n, live_since);
            return;
        }
        clear_run();
        ids_.swap(ids);
        handles_.swap(handles);
        ids_end_ = n;
        buckets_.push_back({due, 0, live_since});
        size_ += n;
    }

    /// An entry of the heap, and of the world's lists beside the queue.
    struct Entry {
        double due;
        std::uint64_t id;
    };

    struct Popped {
        bool ordered;  ///< the ids out are still in increasing order (they were before)
        /// Every entry out is known live: none was queued before the latest disturb, and each
        /// has its handle beside it. Implies ordered.
        bool live;
    };

    /// Appends the ids of every entry due at or before `now` to `out`, and to `handles` the
    /// handles queued with them while they are known live (see Popped).
    Popped pop_due(double now, std::vector<std::uint64_t>& out, std::vector<Handle>& handles) {
        bool ordered = true;
        bool live = out.size() == handles.size();
        const std::size_t before = out.size();
        if (out.empty() && handles.empty() && head_ < buckets_.size() && buckets_[head_].begin == 0 &&
            buckets_.back().due <= now) {
            // The whole run is due (as when every sequence waits alike): its buffers become out
            // and handles, instead of a copy, and the queue keeps theirs.
            for (std::size_t b = head_; b < buckets_.size(); ++b) {
                if (buckets_[b].live_since != epoch_) live = false;
                if (b > head_ && ids_[buckets_[b].begin - 1] > ids_[buckets_[b].begin]) ordered = false;
            }
            ids_.swap(out);
            handles_.swap(handles);
            out.resize(ids_end_);
            handles.resize(live ? ids_end_ : 0);
            clear_run();
        }
        while (head_ < buckets_.size() && buckets_[head_].due <= now) {
            const std::size_t from = buckets_[head_].begin;
            const std::size_t to = head_ + 1 < buckets_.size() ? buckets_[head_ + 1].begin : ids_end_;
            if (!out.empty() && out.back() > ids_[from]) ordered = false;
            out.insert(out.end(), ids_.begin() + static_cast<std::ptrdiff_t>(from),
                       ids_.begin() + static_cast<std::ptrdiff_t>(to));
            if (buckets_[head_].live_since != epoch_) live = false;
            if (live) {
                handles.insert(handles.end(), handles_.begin() + static_cast<std::ptrdiff_t>(from),
                               handles_.begin() + static_cast<std::ptrdiff_t>(to));
            }
            ++head_;
        }
        while (!heap_.empty() && heap_.front().due <= now) {
            if (!out.empty() && out.back() > heap_.front().id) ordered = false;
            live = false;
            out.push_back(heap_.front().id);
            std::pop_heap(heap_.begin(), heap_.end(), later);
            heap_.pop_back();
        }
        size_ -= out.size() - before;
        if (head_ == buckets_.size()) {
            clear_run();
        } else if (head_ > 64 && head_ * 2 > buckets_.size()) {
            compact();
        }
        return {ordered, live && ordered};
    }

    /// Keeps only the entries for which `keep(id)` holds (dropping those of stopped sequences).
    template <class Keep>
    void filter(Keep&& keep) {
        std::vector<Bucket> buckets;
        std::vector<std::uint64_t> ids;
        std::vector<Handle> handles;
        for (std::size_t b = head_; b < buckets_.size(); ++b) {
            const std::size_t end = b + 1 < buckets_.size() ? buckets_[b + 1].begin : ids_end_;
            const std::size_t begin = ids.size();
            for (std::size_t i = buckets_[b].begin; i < end; ++i) {
                if (keep(ids_[i])) {
                    ids.push_back(ids_[i]);
                    handles.push_back(handles_[i]);
                }
            }
            // What keep was told says nothing of what has gone since the entries were queued.
            if (ids.size() > begin) buckets.push_back({buckets_[b].due, begin, buckets_[b].live_since});
        }
        buckets_ = std::move(buckets);
        ids_ = std::move(ids);
        handles_ = std::move(handles);
        ids_end_ = ids_.size();
        head_ = 0;
        std::erase_if(heap_, [&](const Entry& e) { return !keep(e.id); });
        std::make_heap(heap_.begin(), heap_.end(), later);
        size_ = ids_end_ + heap_.size();
    }

    /// Subtracts `offset` from every due time, when the clock is brought back towards 0.
    /// Subtracting one value keeps the order of the times (rounding may make two neighbours
    /// equal, which the run allows); the heap is put right again.
    void shift(double offset) {
        for (std::size_t b = head_; b < buckets_.size(); ++b) buckets_[b].due -= offset;
        for (Entry& e : heap_) e.due -= offset;
        std::make_heap(heap_.begin(), heap_.end(), later);
    }

    void clear() {
        clear_run();
        heap_.clear();
        size_ = 0;
    }

private:
    struct Bucket {
        double due;
        std::size_t begin;        ///< first id in ids_; the bucket ends where the next one begins
        std::uint64_t live_since;  ///< every entry is known live since this epoch
    };
    // std::push_heap builds a max-heap; ordering by "later" puts the soonest on top, and of
    // those due together the first started.
    static bool later(const Entry& a, const Entry& b) { return a.due != b.due ? a.due > b.due : a.id > b.id; }

    void clear_run() {
        buckets_.clear();
        ids_end_ = 0;
        head_ = 0;
    }
    // ids_ and handles_ are buffers that only grow; ids_end_ marks the end of the run in them.
    void reserve_ids(std::size_t count) {
        if (ids_.size() < count) ids_.resize(std::max(count, ids_.size() * 2));
        if (handles_.size() < count) handles_.resize(std::max(count, handles_.size() * 2));
    }
    void append_id(std::uint64_t id, Handle handle) {
        reserve_ids(ids_end_ + 1);
        handles_[ids_end_] = handle;
        ids_[ids_end_++] = id;
    }
    // Drops the buckets already popped once they outweigh the rest.
    void compact() {
        const std::size_t drop = buckets_[head_].begin;
        std::copy(ids_.begin() + static_cast<std::ptrdiff_t>(drop),
                  ids_.begin() + static_cast<std::ptrdiff_t>(ids_end_), ids_.begin());
        std::copy(handles_.begin() + static_cast<std::ptrdiff_t>(drop),
                  handles_.begin() + static_cast<std::ptrdiff_t>(ids_end_), handles_.begin());
        ids_end_ -= drop;
        buckets_.erase(buckets_.begin(), buckets_.begin() + static_cast<std::ptrdiff_t>(head_));
        for (Bucket& b : buckets_) b.begin -= drop;
        head_ = 0;
    }

    std::vector<Bucket> buckets_;     ///< increasing due times from head_ on
    std::vector<std::uint64_t> ids_;  ///< the buckets' ids, each bucket in increasing order
    std::vector<Handle> handles_;     ///< beside each id, its sequence's handle
    std::uint64_t epoch_ = 1;         ///< 0 is the epoch of entries never known live
    std::size_t ids_end_ = 0;
    std::size_t head_ = 0;  ///< first bucket not yet popped
    std::vector<Entry> heap_;
    std::size_t size_ = 0;
};

}  // namespace engine::detail
