#pragma once
// Internal to the engine (World's sequence step): the sequences that wait on one clock, ordered
// by when they are due, so that a frame touches only those that are due.
//
// Most waits arrive in order: sequences resumed together that wait as long share one due time,
// and a wait that starts later and lasts as long or longer is due after the ones before it.
// Those go on the end of a sorted run of buckets, one bucket per due time holding ids in start
// order, so filing one is an append and a due bucket leaves in one copy. The few that arrive out
// of order go into a binary heap beside the run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::detail {

class WaitQueue {
public:
    [[nodiscard]] bool empty() const { return size_ == 0; }
    /// Entries queued, those of sequences that have gone since included.
    [[nodiscard]] std::size_t size() const { return size_; }

    /// Queues sequence `id` until the clock reads `due`.
    void push(double due, std::uint64_t id) {
        ++size_;
        if (head_ < buckets_.size()) {
            const Bucket& last = buckets_.back();
            if (due == last.due && id > ids_[ids_end_ - 1]) {
                append_id(id);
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
        buckets_.push_back({due, ids_end_});
        append_id(id);
    }

    /// Queues `n` sequences that are all due at `due`, as push would one by one. Their ids
    /// must increase (the sequence step files in start order).
    void push_run(double due, const std::uint64_t* ids, std::size_t n) {
        if (n == 0) return;
        if (head_ < buckets_.size()) {
            const double last = buckets_.back().due;
            if (due < last || (due == last && ids[0] < ids_[ids_end_ - 1])) {
                for (std::size_t i = 0; i < n; ++i) push(due, ids[i]);
                return;
            }
            if (due != last) buckets_.push_back({due, ids_end_});
        } else {
            clear_run();
            buckets_.push_back({due, 0});
        }
        reserve_ids(ids_end_ + n);
        std::copy(ids, ids + n, ids_.begin() + static_cast<std::ptrdiff_t>(ids_end_));
        ids_end_ += n;
        size_ += n;
    }

    /// As push_run, from the first `n` ids of `buffer` (which holds at least that many). When
    /// nothing else is queued in the run the buffer becomes the run, instead of a copy of it, and
    /// `buffer` comes back holding the queue's old storage, its size kept.
    void push_run(double due, std::vector<std::uint64_t>& buffer, std::size_t n) {
        if (n == 0) return;
        if (head_ < buckets_.size()) {
            push_run(due, buffer.data(), n);
            return;
        }
        clear_run();
        ids_.swap(buffer);
        ids_end_ = n;
        buckets_.push_back({due, 0});
        size_ += n;
    }

    /// An entry of the heap, and of the world's lists beside the queue.
    struct Entry {
        double due;
        std::uint64_t id;
    };

    /// Appends the ids of every entry due at or before `now` to `out`. Returns whether `out` is
    /// still in increasing id order (it was before the call).
    bool pop_due(double now, std::vector<std::uint64_t>& out) {
        bool ordered = true;
        const std::size_t before = out.size();
        while (head_ < buckets_.size() && buckets_[head_].due <= now) {
            const auto from = ids_.begin() + static_cast<std::ptrdiff_t>(buckets_[head_].begin);
            const auto to = ids_.begin() + static_cast<std::ptrdiff_t>(
                                               head_ + 1 < buckets_.size() ? buckets_[head_ + 1].begin : ids_end_);
            if (!out.empty() && out.back() > *from) ordered = false;
            out.insert(out.end(), from, to);
            ++head_;
        }
        while (!heap_.empty() && heap_.front().due <= now) {
            if (!out.empty() && out.back() > heap_.front().id) ordered = false;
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
        return ordered;
    }

    /// Keeps only the entries for which `keep(id)` holds (dropping those of stopped sequences).
    template <class Keep>
    void filter(Keep&& keep) {
        std::vector<Bucket> buckets;
        std::vector<std::uint64_t> ids;
        for (std::size_t b = head_; b < buckets_.size(); ++b) {
            const std::size_t end = b + 1 < buckets_.size() ? buckets_[b + 1].begin : ids_end_;
            const std::size_t begin = ids.size();
            for (std::size_t i = buckets_[b].begin; i < end; ++i) {
                if (keep(ids_[i])) ids.push_back(ids_[i]);
            }
            if (ids.size() > begin) buckets.push_back({buckets_[b].due, begin});
        }
        buckets_ = std::move(buckets);
        ids_ = std::move(ids);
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
        std::size_t begin;  ///< first id in ids_; the bucket ends where the next one begins
    };
    // std::push_heap builds a max-heap; ordering by "later" puts the soonest on top, and of
    // those due together the first started.
    static bool later(const Entry& a, const Entry& b) { return a.due != b.due ? a.due > b.due : a.id > b.id; }

    void clear_run() {
        buckets_.clear();
        ids_end_ = 0;
        head_ = 0;
    }
    // ids_ is a buffer that only grows; ids_end_ marks the end of the ids in it.
    void reserve_ids(std::size_t count) {
        if (ids_.size() < count) ids_.resize(std::max(count, ids_.size() * 2));
    }
    void append_id(std::uint64_t id) {
        reserve_ids(ids_end_ + 1);
        ids_[ids_end_++] = id;
    }
    // Drops the buckets already popped once they outweigh the rest.
    void compact() {
        const std::size_t drop = buckets_[head_].begin;
        std::copy(ids_.begin() + static_cast<std::ptrdiff_t>(drop),
                  ids_.begin() + static_cast<std::ptrdiff_t>(ids_end_), ids_.begin());
        ids_end_ -= drop;
        buckets_.erase(buckets_.begin(), buckets_.begin() + static_cast<std::ptrdiff_t>(head_));
        for (Bucket& b : buckets_) b.begin -= drop;
        head_ = 0;
    }

    std::vector<Bucket> buckets_;     ///< increasing due times from head_ on
    std::vector<std::uint64_t> ids_;  ///< the buckets' ids, each bucket in increasing order
    std::size_t ids_end_ = 0;
    std::size_t head_ = 0;  ///< first bucket not yet popped
    std::vector<Entry> heap_;
    std::size_t size_ = 0;
};

}  // namespace engine::detail
