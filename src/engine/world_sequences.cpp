// The world's sequences: starting, stopping, and the sequence step that resumes those whose
// wait is over, in the order they started.

#include "engine/world.h"

#include <algorithm>

#include "engine/internal/sequences.h"

namespace engine {

namespace {

/// How resume_alike ended.
enum class AlikeEnd {
    kRan,        ///< it resumed all it was given, or something went or was held: stop there
    kAsks,       ///< the next one asks a predicate first: not resumed
    kOtherwise,  ///< the last one resumed ended, waits otherwise, or stopped itself
};
struct Alike {
    std::size_t resumed;  ///< how many waited again as they did, resumed one after the other
    AlikeEnd end;
};

/// The sequence step's hot loop. Resumes the sequences whose handles are `h` (`n` of them, every
/// one known live at `epoch`) for as long as each suspends waiting `alike` again (as bits) and
/// the queue's epoch is still `epoch`, that is nothing went or was held; kAsks: a wait of frames
/// that asks a predicate stops it before it resumes. It is a function of its own, on a line of
/// its own, so that what is compiled around it in the step does not move its speed. The caller
/// clears seq.resuming_frame after it.
template <bool kAsks>
[[gnu::noinline, gnu::aligned(64)]] Alike resume_alike(detail::SequenceState& seq, const Sequence::handle_type* h,
                                                      std::size_t n, std::uint64_t alike, std::uint64_t epoch) {
    if (seq.timed.epoch() != epoch) return {0, AlikeEnd::kRan};
    for (std::size_t i = 0; i != n; ++i) {
        Sequence::handle_type handle = h[i];  // not const: the browser build's resume is not a const member
        if constexpr (kAsks) {
            if (handle.promise().wait.until != nullptr) [[unlikely]] return {i, AlikeEnd::kAsks};
        }
        seq.resuming_frame = handle.address();
        handle.resume();
        if (detail::bits_of(handle.promise().wait.seconds) != alike) [[unlikely]] return {i, AlikeEnd::kOtherwise};
        // A stop of this one disturbs too (see World::stop): one test for both.
        if (seq.timed.epoch() != epoch) [[unlikely]] {
            return seq.resuming_frame == nullptr ? Alike{i, AlikeEnd::kOtherwise} : Alike{i + 1, AlikeEnd::kRan};
        }
    }
    return {n, AlikeEnd::kRan};
}

}  // namespace

std::size_t World::running_sequences() const { return seq_->live; }

void World::begin_sequence_frame() {
    detail::SequenceState& seq = *seq_;
    // Waits filed from here on began in this frame.
    seq.frame_waiters_from = seq.frame_waiters.size();
    seq.frame_tail_since = ~std::uint64_t{0};
    seq.step_ahead = true;
    // Frozen (or reversed) time never brings a timed wait nearer.
    if (time_.delta > 0.0) seq.timed_clock += time_.delta;
    if (seq.timed_clock > detail::kClockRebase) {
        seq.timed.shift(seq.timed_clock);
        seq.timed_clock = 0;
    }
}

// Inline: the sequence step calls it for every sequence that is due, every frame.
// Runs the sequence `h` (whose id is `id`) until it waits again or ends. Returns its handle, or
// null when it is over (and released).
[[gnu::always_inline]] inline Sequence::handle_type World::run(detail::SequenceState& seq, std::uint64_t id,
                                                           Sequence::handle_type h) {
    const std::size_t slot = id & detail::kSequenceSlotMask;
    seq.entries[slot].executing = true;
    h.resume();
    // The list may have grown while the sequence ran; the slot still names the same entry.
    detail::SequenceEntry& r = seq.entries[slot];
    r.executing = false;
    if (r.dead || h.done()) [[unlikely]] {
        r.timed = false;  // it was visited: it has no timed entry left behind
        release(id);
        return {};
    }
    return h;
}

// As run, for the walk that resumes only timed waits: no flag is written in the entry. The world
// notes which sequence it resumes instead, and a stop of that one clears the note; between two
// resumptions of that walk no game code runs, so the note needs no clearing there. Files the
// sequence's new wait too: most wait as long as the first one filed, and that case costs one test
// of the note and one of the wait (an ended sequence's wait never passes it).
[[gnu::always_inline]] inline void World::run_due(detail::SequenceState& seq, std::uint64_t id, Sequence::handle_type h,
                                              detail::Filing& out) {
    seq.resuming = id;
    h.resume();
    if (seq.resuming == id && detail::bits_of(h.promise().wait.seconds) == out.timed_seconds) [[likely]] {
        *out.timed++ = id;
        *out.timed_handles++ = h;
        return;
    }
    if (seq.resuming != id || h.done()) [[unlikely]] {
        seq.resuming = 0;
        seq.entries[id & detail::kSequenceSlotMask].timed = false;  // see run
        release(id);
        return;
    }
    file<true>(seq, id, h, out);
}

// Files a timed wait begun outside the sequence step's walk.
void World::file_timed(detail::SequenceEntry& r, double seconds) {
    detail::SequenceState& seq = *seq_;
    // With nothing queued the clock's reading means nothing: start it again from 0.
    if (seq.timed.empty() && seq.timed_early.empty()) seq.timed_clock = 0;
    const double due = seq.timed_clock + seconds;
    r.timed = true;
    // A wait of a few nanoseconds begun earlier in this frame would be due in this frame's
    // step; it waits beside the queue until that step has taken what is due, so it counts from
    // the next frame, as every wait does. The test is the step's own, on the same clock.
    if (seq.step_ahead && due <= seq.timed_clock + detail::kWaitSlack) {
        seq.timed_early.push_back({due, r.id});
        return;
    }
    // One that its component's end holds back is not to be resumed: never known live.
    seq.timed.push(due, r.id, r.handle, r.held ? 0 : seq.timed.epoch());
}

// Frees the entry and destroys the coroutine; the caller has made sure it is not executing.
void World::release(std::uint64_t id) {
    detail::SequenceState& seq = *seq_;
    detail::SequenceEntry& r = seq.entries[id & detail::kSequenceSlotMask];
    auto h = r.handle;
    // Whether or not it waits in the queue, nothing queued is known live from here on: the rule
    // stays one line, and a frame where sequences end only checks its entries the old way.
    seq.timed.disturb();
    if (!r.dead) --seq.live;
    --r.owner->sequences_;
    const bool queued = r.timed;
    r = detail::SequenceEntry{};
    seq.free.push_back(static_cast<std::uint32_t>(id & detail::kSequenceSlotMask));
    // A stopped sequence leaves its timed entry behind, skipped when it comes due (and dropped
    // in bulk by the sequence step once such entries pile up).
    if (queued) ++seq.timed_stale;
    // Last: the frame's destructors run here and may call back into the world.
    if (h) h.destroy();
}

void World::stop(detail::SequenceEntry& r) {
    detail::SequenceState& seq = *seq_;
    if (r.dead) return;
    // A sequence that stops itself (or is stopped by its own predicate) is destroyed once it
    // suspends (in run, run_due, finish_resumed and visit_frame_wait).
    if (r.executing || r.id == seq.resuming || r.handle.address() == seq.resuming_frame) {
        if (r.id == seq.resuming) seq.resuming = 0;
        if (r.handle.address() == seq.resuming_frame) seq.resuming_frame = nullptr;
        // Whatever walk resumes it must not take it as waiting again when it next suspends.
        seq.timed.disturb();
        r.dead = true;
        --seq.live;
        return;
    }
    release(r.id);
}

SequenceHandle World::start_sequence(Component& owner, Sequence sequence, std::string name) {
    detail::SequenceState& seq = *seq_;
    auto h = sequence.release();
    if (!h) return {};
    std::uint32_t name_id = 0;
    if (!name.empty()) {
        const auto next = static_cast<std::uint32_t>(seq.names.size() + 1);
        name_id = seq.names.try_emplace(std::move(name), next).first->second;
    }
    std::uint32_t slot;
    if (!seq.free.empty()) {
        slot = seq.free.back();
        seq.free.pop_back();
    } else {
        SORTIE_CHECK(seq.entries.size() <= detail::kSequenceSlotMask, "more sequences at once than a sequence id can place");
        slot = static_cast<std::uint32_t>(seq.entries.size());
        seq.entries.emplace_back();
    }
    const std::uint64_t id = (seq.next_serial++ << detail::kSequenceSlotBits) | slot;
    detail::SequenceEntry& r = seq.entries[slot];
    r.id = id;
    r.owner = &owner;
    r.handle = h;
    r.name = name_id;
    r.held = owner.object().pending_destroy();
    ++seq.live;
    ++owner.sequences_;
    // Whatever step started it, its wait counts from the next frame's sequence step. Started
    // during that step, it lands in seq.frame_waiters after the ones being visited.
    const auto waiting = run(seq, id, h);
    if (!waiting) return SequenceHandle{id};
    if (const Wait& w = waiting.promise().wait; w.seconds > 0) {
        file_timed(seq.entries[slot], w.seconds);
        return SequenceHandle{id};
    }
    // One that its component's end holds back is not to be resumed: never known live.
    const std::uint64_t known = seq.entries[slot].held ? 0 : seq.timed.epoch();
    seq.frame_live_since = seq.frame_waiters.empty() ? known : std::min(seq.frame_live_since, known);
    seq.frame_tail_since = std::min(seq.frame_tail_since, known);
    if (seq.frame_waiters.empty() || seq.frame_waiters.back() < id) {
        seq.frame_waiters.push_back(id);
        seq.frame_handles.push_back(h);
    } else {
        // Sequences it started while it ran were filed first; it goes before them.
        const auto at = std::upper_bound(seq.frame_waiters.begin(), seq.frame_waiters.end(), id);
        seq.frame_handles.insert(seq.frame_handles.begin() + (at - seq.frame_waiters.begin()), h);
        seq.frame_waiters.insert(at, id);
    }
    return SequenceHandle{id};
}

// Files the new wait of a sequence the step has just run. The timed ones wait beside the queue
// until the walk is over (none of them is due in this frame): most share one due time, and those
// go in as one bucket.
template <bool kWasTimed>
[[gnu::always_inline]] inline void World::file(detail::SequenceState& seq, std::uint64_t id, Sequence::handle_type h,
                                            detail::Filing& out) {
    const Wait& w = h.promise().wait;
    if (w.seconds > 0) {
        const auto bits = detail::bits_of(w.seconds);
        if (bits == out.timed_seconds) {
            *out.timed++ = id;
            *out.timed_handles++ = h;
        } else if (out.timed == out.timed_first) {
            out.timed_seconds = bits;
            *out.timed++ = id;
            *out.timed_handles++ = h;
        } else {
            *out.other++ = {seq.timed_clock + w.seconds, id};
        }
        if constexpr (!kWasTimed) seq.entries[id & detail::kSequenceSlotMask].timed = true;
    } else {
        *out.next++ = id;
        *out.next_handles++ = h;
        if constexpr (kWasTimed) seq.entries[id & detail::kSequenceSlotMask].timed = false;
    }
}

// A sequence that resume_alike ran and that did not wait as before: it is released when it ended
// or stopped itself while it ran (stop marks it dead then), and files its new wait otherwise, as
// run and its callers do.
template <bool kWasTimed>
void World::finish_resumed(detail::SequenceState& seq, std::uint64_t id, Sequence::handle_type h, detail::Filing& out) {
    detail::SequenceEntry& r = seq.entries[id & detail::kSequenceSlotMask];
    if (r.dead || h.done()) {
        r.timed = false;
        release(id);
        return;
    }
    file<kWasTimed>(seq, id, h, out);
}

// A sequence waiting on frames: next_frame resumes it, until asks its predicate first.
[[gnu::always_inline]] inline void World::visit_frame_wait(detail::SequenceState& seq, std::uint64_t id, detail::Filing& out) {
    detail::SequenceEntry& r = seq.entries[id & detail::kSequenceSlotMask];
    if (r.id != id || r.held) return;  // stopped, or its component goes this frame
    Wait& w = r.handle.promise().wait;
    if (w.until != nullptr) {
        // The predicate runs inside the coroutine's frame: while it runs, a stop must not
        // destroy that frame under it.
        r.executing = true;
        const bool holds = (*w.until)();
        // The list may have grown if the predicate started a sequence.
        detail::SequenceEntry& after = seq.entries[id & detail::kSequenceSlotMask];
        after.executing = false;
        if (after.dead) {
            release(id);
            return;
        }
        if (after.held) return;
        if (!holds) {
            *out.next++ = id;
            *out.next_handles++ = after.handle;
            return;
        }
        // Over: the waits of time leave the field as they find it.
        after.handle.promise().wait.until = nullptr;
    }
    if (const auto h = run(seq, id, r.handle)) file<false>(seq, id, h, out);
}

// A sequence whose timed wait is over. `h` was read from its entry ahead of time, when the entry
// may already have been another's: it is used only once the entry still carries `id`, and ids are
// never given twice, so then it is this sequence's own. kAlone: the walk visits only timed waits
// (see run_due).
template <bool kAlone>
[[gnu::always_inline]] inline void World::visit_timed_wait(detail::SequenceState& seq, std::uint64_t id,
                                                         Sequence::handle_type h, detail::Filing& out) {
    detail::SequenceEntry& r = seq.entries[id & detail::kSequenceSlotMask];
    if (r.id != id) {  // stopped while it waited
        --seq.timed_stale;
        return;
    }
    // Held: the component goes at the end of this frame, so like the update step this one skips
    // what is marked for destruction.
    if (r.held) {
        r.timed = false;
        return;
    }
    if constexpr (kAlone) {
        run_due(seq, id, h, out);
    } else {
        if (run(seq, id, h)) file<true>(seq, id, h, out);
    }
}

// Stopped sequences leave their timed entries behind; drop them once they outnumber the live
// ones, so that long waits stopped often do not pile up. Only while every entry is in the queue.
void World::drop_stale_waits() {
    detail::SequenceState& seq = *seq_;
    if (seq.timed_stale > 64 && seq.timed_stale * 2 > seq.timed.size()) {
        seq.timed.filter([&seq](std::uint64_t id) { return seq.find(id) != nullptr; });
        seq.timed_stale = 0;
    }
}

void World::step_sequences() {
    detail::SequenceState& seq = *seq_;
    seq.due.clear();
    seq.due_handles.clear();
    // Sequences resume in the order they started, whatever they wait on, as one list always
    // did. Waits that end together mostly began together and come out in order already.
    bool due_live = false;
    if (time_.delta > 0.0 && !seq.timed.empty()) {
        const auto popped = seq.timed.pop_due(seq.timed_clock + detail::kWaitSlack, seq.due, seq.due_handles);
        if (!popped.ordered) std::sort(seq.due.begin(), seq.due.end());
        due_live = popped.live;
    }
    seq.step_ahead = false;
    // Filed before the step, these may have gone since: never known live.
    for (const detail::WaitQueue::Entry& e : seq.timed_early) seq.timed.push(e.due, e.id);
    seq.timed_early.clear();
    if (seq.due.empty() && seq.frame_waiters.empty()) {
        drop_stale_waits();
        return;
    }
    // Frame waits filed since this frame began (started in its earlier steps) sit at the end of
    // the list and count from the next frame.
    const std::size_t eligible = std::min(seq.frame_waiters_from, seq.frame_waiters.size());
    // From here seq.frame_waiters collects the sequences started during the step; they come after
    // every older one and are not visited before the next frame.
    seq.visiting.swap(seq.frame_waiters);
    seq.visiting_handles.swap(seq.frame_handles);
    const bool frames_live = seq.frame_live_since == seq.timed.epoch();
    // The visited ones file their next wait in these buffers, in start order, at most one entry
    // each (see file).
    const std::size_t most = eligible + seq.due.size();
    if (seq.next_waiters.size() < most) seq.next_waiters.resize(most);
    if (seq.next_handles.size() < most) seq.next_handles.resize(most);
    if (seq.timed_filed.size() < most) seq.timed_filed.resize(most);
    if (seq.timed_filed_handles.size() < most) seq.timed_filed_handles.resize(most);
    if (seq.timed_other.size() < most) seq.timed_other.resize(most);
    if (seq.timed.empty()) seq.timed_clock = 0;  // nothing queued: restart the clock (see file_timed)
    detail::Filing out{seq.next_waiters.data(), seq.next_handles.data(), seq.timed_filed.data(), seq.timed_filed.data(),
                      seq.timed_filed_handles.data(), detail::bits_of(-0.0), seq.timed_other.data()};
    // What the walk files is known live as of now: a sequence that goes later in the walk
    // disturbs the queue after this.
    const std::uint64_t filed_live_since = seq.timed.epoch();
    // Set when the walk's timed filing is the due lists themselves (see below).
    bool filed_is_due = false;
    // Set when the frame waits visited are their own next list (see below).
    bool next_is_visited = false;
    // Neither list changes during the walk: sequences started in it go to seq.frame_waiters or
    // straight into seq.timed.
    const std::uint64_t* f = seq.visiting.data();
    const std::uint64_t* const f_end = f + eligible;
    const std::uint64_t* t = seq.due.data();
    const std::uint64_t* const t_end = t + seq.due.size();
    if (t == t_end) {
        if (frames_live && f != f_end) {
            // As the timed walk below does: every one is live and may be resumed, and while each
            // waits on the next frame again and nothing goes, the ones visited are their own
            // next list. One that asks a predicate first, ends, waits otherwise or stops itself
            // ends that, and the walk goes on by the entries.
            const Sequence::handle_type* h = seq.visiting_handles.data();
            const Alike run = resume_alike<true>(seq, h, eligible, detail::bits_of(+0.0), filed_live_since);
            seq.resuming_frame = nullptr;
            if (run.resumed == eligible && run.end == AlikeEnd::kRan) {
                f = f_end;
                next_is_visited = true;
            } else {
                // Written out after all, up to the one that ended the run.
                out.next = std::copy(f, f + run.resumed, out.next);
                out.next_handles = std::copy(h, h + run.resumed, out.next_handles);
                f += run.resumed;
                h += run.resumed;
                if (run.end == AlikeEnd::kOtherwise) finish_resumed<false>(seq, *f++, *h++, out);
            }
        }
        for (; f != f_end; ++f) visit_frame_wait(seq, *f, out);
    } else if (f == f_end) {
        if (due_live) {
            // Every one is live and may be resumed, and their handles lie in order beside them:
            // no entry is looked up until something goes (or is held) during the walk.
            const Sequence::handle_type* h = seq.due_handles.data();
            const std::uint64_t epoch = seq.timed.epoch();
            // The first one files as usual and gives the seconds the others are compared with.
            run_due(seq, *t++, *h++, out);
            if (out.timed == out.timed_first + 1) {
                // While each waits as long again and nothing goes, the due lists are their own
                // filing: the ones resumed are filed as they stand, without a write.
                seq.resuming = 0;  // the first is on the call stack no more
                const auto left = static_cast<std::size_t>(t_end - t);
                const Alike run = resume_alike<false>(seq, h, left, out.timed_seconds, epoch);
                seq.resuming_frame = nullptr;
                if (run.resumed == left && run.end == AlikeEnd::kRan) {
                    t = t_end;
                    filed_is_due = true;
                } else {
                    // Written out after all, up to the one that broke the run.
                    out.timed = std::copy(t, t + run.resumed, out.timed);
                    out.timed_handles = std::copy(h, h + run.resumed, out.timed_handles);
                    t += run.resumed;
                    h += run.resumed;
                    if (run.end == AlikeEnd::kOtherwise) finish_resumed<true>(seq, *t++, *h++, out);
                }
            }
            // Those after one that waited otherwise: still no entry looked up while nothing goes.
            while (t != t_end && seq.timed.epoch() == epoch) run_due(seq, *t++, *h++, out);
        }
        if (t != t_end) {
            // Each handle is read one sequence ahead, so that the resumption does not wait on
            // that load behind the one before.
            Sequence::handle_type ahead = seq.handle_in_place(*t);
            for (; t + 1 != t_end; ++t) {
                const Sequence::handle_type h = ahead;
                ahead = seq.handle_in_place(t[1]);
                visit_timed_wait<true>(seq, *t, h, out);
            }
            visit_timed_wait<true>(seq, *t, ahead, out);
        }
        seq.resuming = 0;
    } else {
        while (f != f_end || t != t_end) {
            if (t == t_end || (f != f_end && *f < *t)) {
                visit_frame_wait(seq, *f++, out);
            } else {
                visit_timed_wait<false>(seq, *t, seq.handle_in_place(*t), out);
                ++t;
            }
        }
    }
    if (filed_is_due) {
        seq.timed.push_run(seq.timed_clock + detail::double_of(out.timed_seconds), seq.due, seq.due_handles,
                           seq.due.size(), filed_live_since);
    } else {
        seq.timed.push_run(seq.timed_clock + detail::double_of(out.timed_seconds), seq.timed_filed,
                           seq.timed_filed_handles, static_cast<std::size_t>(out.timed - out.timed_first),
                           filed_live_since);
    }
    for (const detail::WaitQueue::Entry* e = seq.timed_other.data(); e != out.other; ++e) {
        seq.timed.push(e->due, e->id, seq.handle_in_place(e->id), filed_live_since);
    }
    // The buffers the queue handed back may be the due lists' of a frame before, emptied; this
    // frame's due lists are spent and as long, so they file the next frame's waits instead of
    // buffers grown again and filled with zeros.
    if (seq.timed_filed.size() < seq.due.size()) seq.timed_filed.swap(seq.due);
    if (seq.timed_filed_handles.size() < seq.due_handles.size()) seq.timed_filed_handles.swap(seq.due_handles);
    // The new list: the visited ones, those filed earlier in this frame, those started during
    // the step; each part in start order and later than the one before.
    if (!next_is_visited) {
        const auto visited = static_cast<std::ptrdiff_t>(eligible);
        seq.visiting.erase(seq.visiting.begin(), seq.visiting.begin() + visited);
        seq.visiting.insert(seq.visiting.begin(), seq.next_waiters.data(), out.next);
        seq.visiting_handles.erase(seq.visiting_handles.begin(), seq.visiting_handles.begin() + visited);
        seq.visiting_handles.insert(seq.visiting_handles.begin(), seq.next_handles.data(), out.next_handles);
    }
    seq.visiting.insert(seq.visiting.end(), seq.frame_waiters.begin(), seq.frame_waiters.end());
    seq.visiting_handles.insert(seq.visiting_handles.end(), seq.frame_handles.begin(), seq.frame_handles.end());
    seq.frame_waiters.swap(seq.visiting);
    seq.frame_handles.swap(seq.visiting_handles);
    seq.visiting.clear();
    seq.visiting_handles.clear();
    // Those visited were known live when the walk began, and those filed this frame when filed.
    seq.frame_live_since = std::min(filed_live_since, seq.frame_tail_since);
    drop_stale_waits();
}

void World::stop_sequence(SequenceHandle handle) {
    detail::SequenceState& seq = *seq_;
    if (handle.empty()) return;
    if (detail::SequenceEntry* r = seq.find(handle.id)) stop(*r);
}

void World::stop_sequences(const Component& owner, std::optional<std::string_view> name) {
    detail::SequenceState& seq = *seq_;
    if (owner.sequences_ == 0) return;
    std::uint32_t name_id = 0;
    if (name && !name->empty()) {
        const auto it = seq.names.find(*name);
        if (it == seq.names.end()) return;  // no sequence ever had that name
        name_id = it->second;
    }
    // By index: a coroutine's destructors may start sequences and move the list.
    for (std::size_t i = 0; i < seq.entries.size(); ++i) {
        detail::SequenceEntry& r = seq.entries[i];
        if (r.id == 0 || r.dead || r.owner != &owner || (name && r.name != name_id)) continue;
        stop(r);
    }
}

bool World::is_running(SequenceHandle handle) const {
    detail::SequenceState& seq = *seq_;
    if (handle.empty()) return false;
    const detail::SequenceEntry* r = seq.find(handle.id);
    return r != nullptr && !r->dead;
}

}  // namespace engine
