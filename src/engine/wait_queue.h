#pragma once
// Internal to the engine (World's sequence step): the sequences that wait on one clock, ordered
// by when they are due, so a frame touches only those that are due.
//
// Most waits arrive in order: a wait that starts later and lasts as long as or longer than the
// ones before it is due after them. Those go on the end of a sorted run (no search, no sift);
// the others go into a binary heap beside it. The next due entry is the smaller front of the two.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace engine::detail {

class WaitQueue {
public:
    struct Entry {
        double due = 0;        ///< clock reading at which the wait is over
        std::uint64_t id = 0;  ///< the sequence's id (start order)
        friend bool operator<(const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.id < b.id;
        }
    };

    [[nodiscard]] bool empty() const { return head_ == run_.size() && heap_.empty(); }
    [[nodiscard]] std::size_t size() const { return run_.size() - head_ + heap_.size(); }

    void push(Entry e) {
        if (head_ == run_.size()) {
            run_.clear();
            head_ = 0;
        }
        if (run_.size() == head_ || !(e < run_.back())) {
            run_.push_back(e);
        } else {
            heap_.push_back(e);
            std::push_heap(heap_.begin(), heap_.end(), later);
        }
    }

    /// Moves every entry due at or before `now` to the end of `out`, soonest first.
    void pop_due(double now, std::vector<Entry>& out) {
        for (;;) {
            const bool from_run = head_ < run_.size();
            const bool from_heap = !heap_.empty();
            if (from_run && (!from_heap || run_[head_] < heap_.front())) {
                if (run_[head_].due > now) break;
                out.push_back(run_[head_++]);
            } else if (from_heap) {
                if (heap_.front().due > now) break;
                out.push_back(heap_.front());
                std::pop_heap(heap_.begin(), heap_.end(), later);
                heap_.pop_back();
            } else {
                break;
            }
        }
        // The popped front of the run is dead space; drop it once it outweighs the rest.
        if (head_ == run_.size()) {
            run_.clear();
            head_ = 0;
        } else if (head_ > 64 && head_ * 2 > run_.size()) {
            run_.erase(run_.begin(), run_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }

    /// Keeps only the entries for which `keep` holds (dropping those of stopped sequences).
    template <class Keep>
    void filter(Keep&& keep) {
        run_.erase(run_.begin(), run_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
        std::erase_if(run_, [&](const Entry& e) { return !keep(e); });
        std::erase_if(heap_, [&](const Entry& e) { return !keep(e); });
        std::make_heap(heap_.begin(), heap_.end(), later);
    }

    /// Subtracts `offset` from every due time, when the clock is brought back towards 0.
    /// Subtracting one value keeps the order of the times, but rounding may make two neighbours
    /// equal and leave their ids out of order: both structures are put right again.
    void shift(double offset) {
        for (std::size_t i = head_; i < run_.size(); ++i) run_[i].due -= offset;
        for (Entry& e : heap_) e.due -= offset;
        const auto from = run_.begin() + static_cast<std::ptrdiff_t>(head_);
        if (!std::is_sorted(from, run_.end())) std::sort(from, run_.end());
        std::make_heap(heap_.begin(), heap_.end(), later);
    }

    void clear() {
        run_.clear();
        heap_.clear();
        head_ = 0;
    }

private:
    // std::push_heap builds a max-heap; ordering by "later" puts the soonest on top.
    static bool later(const Entry& a, const Entry& b) { return b < a; }

    std::vector<Entry> run_;  ///< sorted from head_ on
    std::size_t head_ = 0;
    std::vector<Entry> heap_;
};

}  // namespace engine::detail
