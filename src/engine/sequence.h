#pragma once
// Timed sequences: C++20 coroutines owned by a component and resumed by the world between
// frames. A sequence that is stopped, or whose component dies, is destroyed at once and never
// resumed again; one that waited should re-check what it holds before touching it.
//
//   engine::Sequence Blink(GameObject* o) { co_await engine::seconds(2); o->set_active(false); }
//   start_sequence(Blink(obj), "Blink");

#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

#include "engine/coroutine.h"

namespace engine {

/// What a suspended sequence waits for. Every wait counts from the frame after the one in which
/// it began. Two fields and no kind: the waits of time write one number when they suspend, which
/// is most of what a resumption costs besides the call itself.
struct Wait {
    /// More than 0: scaled seconds to wait. Otherwise +0, a wait of frames (next_frame, or
    /// until); never -0, which the sequence step uses as a mark that no wait has.
    double seconds = 0;
    /// Resumed on the first later frame where it holds. Points into the awaiter, which lives in
    /// the coroutine's frame for as long as the sequence waits on it; the world clears it when the
    /// wait ends, so the waits of time need not write it.
    const std::function<bool()>* until = nullptr;
};

namespace detail {
/// What seconds and next_frame hand to co_await: a time, nothing to destroy, taken by the
/// sequence's promise (see promise_type::await_transform). A time of +0 waits for the next
/// frame; no other time is 0 or less (see Wait).
struct TimeWait {
    double seconds = 0;
};
}  // namespace detail

class Sequence {
public:
    struct promise_type {
        Wait wait;
        Sequence get_return_object() { return Sequence(coro::coroutine_handle<promise_type>::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        /// At its end a sequence's wait reads -1, which no wait of time has, so that the step can
        /// tell the common case from one read of the wait.
        struct Ended {
            bool await_ready() const noexcept { return false; }
            void await_suspend(coro::coroutine_handle<promise_type> h) const noexcept { h.promise().wait.seconds = -1; }
            void await_resume() const noexcept {}
        };
        Ended final_suspend() noexcept { return {}; }
        /// A wait of time writes its seconds here before the sequence suspends, rather than in
        /// an awaiter's suspension: the awaiter is then empty, so the coroutine does not reach
        /// for its own handle to write them, a load and a store fewer on every resumption of
        /// the commonest wait. Every other awaitable is taken as it comes.
        coro::suspend_always await_transform(detail::TimeWait wait) noexcept {
            this->wait.seconds = wait.seconds;
            return {};
        }
        template <class Awaitable>
        Awaitable&& await_transform(Awaitable&& awaitable) noexcept {
            return static_cast<Awaitable&&>(awaitable);
        }
        void return_void() noexcept {}
        // Game code does not throw; an escaping exception is a broken invariant.
        void unhandled_exception() noexcept { std::terminate(); }
    };
    using handle_type = coro::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(handle_type h) : h_(h) {}
    Sequence(Sequence&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() {
        if (h_) h_.destroy();
    }

    /// Hands the coroutine over to the scheduler.
    [[nodiscard]] handle_type release() { return std::exchange(h_, {}); }

private:
    handle_type h_{};
};

/// Identifies a started sequence; stays valid (and harmless) after the sequence ended.
struct SequenceHandle {
    std::uint64_t id = 0;
    [[nodiscard]] constexpr bool empty() const { return id == 0; }
    friend constexpr bool operator==(SequenceHandle, SequenceHandle) = default;
};

namespace detail {
/// The awaitable of until, and the one type every wait converts to, to hand waits around.
struct WaitAwaiter {
    double seconds = 0;
    std::function<bool()> until;

    WaitAwaiter() = default;
    WaitAwaiter(TimeWait wait) : seconds(wait.seconds) {}  // NOLINT: implicit on purpose
    /// An empty predicate waits for the next frame.
    explicit WaitAwaiter(std::function<bool()> predicate) : until(std::move(predicate)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::handle_type h) const noexcept {
        Wait& into = h.promise().wait;
        into.seconds = until ? 0 : seconds;
        // This awaiter stays in the coroutine's frame while the sequence waits on it.
        into.until = until ? &until : nullptr;
    }
    void await_resume() const noexcept {}
};
}  // namespace detail

/// Waits `s` seconds of scaled time; never ends while the time scale is 0, except that a wait of
/// 0 or less ends on the next frame whatever the scale.
[[nodiscard]] inline detail::TimeWait seconds(double s) { return {s > 0 ? s : 0.0}; }

/// Waits until the next frame's sequence step.
[[nodiscard]] inline detail::TimeWait next_frame() { return {}; }

/// Waits until `predicate` holds, checked once per later frame (not in the frame it began).
[[nodiscard]] inline detail::WaitAwaiter until(std::function<bool()> predicate) {
    return detail::WaitAwaiter(std::move(predicate));
}

}  // namespace engine
