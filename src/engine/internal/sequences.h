#pragma once
// Internal to the engine: the state of a world's sequence scheduler (world_sequences.cpp).
//
// Each sequence waits in one place: frame_waiters (next_frame and until, visited every frame, in
// start order) or timed (seconds of scaled time, by due time, visited only when due). There are
// no waits on unscaled time; a second queue on real time would sit beside.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/internal/wait_queue.h"
#include "engine/sequence.h"

namespace engine {

class Component;

namespace detail {

// A wait's seconds as bits and back, for the step's one-read comparisons. The builtin rather than
// std::bit_cast: the browser build's standard library has no <bit> cast yet.
[[nodiscard]] constexpr std::uint64_t bits_of(double d) noexcept { return __builtin_bit_cast(std::uint64_t, d); }
[[nodiscard]] constexpr double double_of(std::uint64_t b) noexcept { return __builtin_bit_cast(double, b); }

/// A wait of whole frames lands on its frame despite rounding in the sum of the deltas.
inline constexpr double kWaitSlack = 1e-9;
/// The clock of timed waits is brought back to 0 past this many seconds, so that due times stay
/// small numbers whose rounding is far below kWaitSlack.
inline constexpr double kClockRebase = 4096.0;

/// A started sequence. Its id holds its place in SequenceState::entries in the low bits and the
/// start count above them, so ids order sequences by start and find their entry at once.
struct SequenceEntry {
    std::uint64_t id = 0;  ///< 0: a free place
    Component* owner = nullptr;
    Sequence::handle_type handle{};
    std::uint32_t name = 0;  ///< in SequenceState::names; 0 for none
    bool dead = false;       ///< stopped while on the call stack: destroyed once it suspends
    bool executing = false;  ///< on the call stack now (or SequenceState::resuming)
    bool held = false;       ///< its component is marked for destruction: never resumed again
    bool timed = false;      ///< has a timed entry (queued, or beside the queue until the step)
};

inline constexpr int kSequenceSlotBits = 24;
inline constexpr std::uint64_t kSequenceSlotMask = (std::uint64_t{1} << kSequenceSlotBits) - 1;

/// Where the sequence step files the waits of the sequences it runs.
struct Filing {
    std::uint64_t* next;         ///< frame waits
    Sequence::handle_type* next_handles;  ///< beside each of those, its handle
    std::uint64_t* timed_first;  ///< timed waits as long as the first one filed, in start order
    std::uint64_t* timed;
    Sequence::handle_type* timed_handles;  ///< beside each of those, its handle
    /// The bits of that first wait's seconds (those of -0, which no wait has, before it). The
    /// clock stands still during the walk, so equal waits are due together; comparing bits
    /// spares a sum and a load per sequence.
    std::uint64_t timed_seconds;
    WaitQueue::Entry* other;  ///< timed waits due at other times
};

struct SequenceState {
    std::vector<SequenceEntry> entries;
    std::vector<std::uint32_t> free;
    std::size_t live = 0;
    std::uint64_t next_serial = 1;
    std::map<std::string, std::uint32_t, std::less<>> names;  ///< each name given, numbered from 1
    std::vector<std::uint64_t> frame_waiters;
    std::vector<Sequence::handle_type> frame_handles;  ///< beside frame_waiters
    std::size_t frame_waiters_from = 0;  ///< frame_waiters from here on were filed this frame
    /// Every entry of frame_waiters is known live since this epoch (of the timed queue's, which
    /// every sequence that goes or is held disturbs); 0 for never.
    std::uint64_t frame_live_since = 0;
    /// The least such epoch of the frame waits filed since this frame began.
    std::uint64_t frame_tail_since = ~std::uint64_t{0};
    WaitQueue timed;
    double timed_clock = 0;       ///< scaled seconds summed over frames with a positive delta
    std::size_t timed_stale = 0;  ///< entries of timed whose sequence has gone
    // Scratch of the sequence step, kept so a frame allocates nothing.
    std::vector<std::uint64_t> visiting;
    std::vector<Sequence::handle_type> visiting_handles;  ///< beside visiting
    std::vector<std::uint64_t> next_waiters;     ///< a buffer: only the part the step fills counts
    std::vector<Sequence::handle_type> next_handles;  ///< likewise, beside next_waiters
    std::vector<std::uint64_t> timed_filed;      ///< likewise
    std::vector<Sequence::handle_type> timed_filed_handles;  ///< likewise, beside timed_filed
    std::vector<WaitQueue::Entry> timed_other;   ///< likewise
    std::vector<WaitQueue::Entry> timed_early;   ///< tiny waits filed before this frame's step
    bool step_ahead = false;                     ///< inside a tick, before the sequence step took what is due
    std::vector<std::uint64_t> due;
    std::vector<Sequence::handle_type> due_handles;  ///< beside due, when the queue knew them live
    /// The sequence that the walk over timed waits alone resumes now (see World::run_due), or 0.
    std::uint64_t resuming = 0;
    /// As resuming, by the coroutine's frame, for the part of that walk that does not read ids
    /// (see World::step_sequences). Never null while a sequence is resumed there.
    const void* resuming_frame = nullptr;

    /// The handle in the place of `id`, which may be another sequence's by now: to be used only
    /// once that place is seen to carry `id` still. The place itself exists as long as the id.
    [[nodiscard]] Sequence::handle_type handle_in_place(std::uint64_t id) const {
        return entries[id & kSequenceSlotMask].handle;
    }
    /// The entry of the sequence with that id, or null once it has gone.
    [[nodiscard]] SequenceEntry* find(std::uint64_t id) {
        const std::size_t slot = id & kSequenceSlotMask;
        return slot < entries.size() && entries[slot].id == id ? &entries[slot] : nullptr;
    }
    [[nodiscard]] const SequenceEntry* find(std::uint64_t id) const {
        const std::size_t slot = id & kSequenceSlotMask;
        return slot < entries.size() && entries[slot].id == id ? &entries[slot] : nullptr;
    }
};

}  // namespace detail
}  // namespace engine
