#pragma once
// The one way a world advances: what a driver plugs in before a frame (a window's input values,
// the bot's taps), the world's own step, then what comes after (a recording's lines). A loop of
// ours calls it, and so can a caller that is handed one frame at a time from outside (a
// browser's animation callback), so no caller owns a loop the frame cannot be lifted out of.

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

#include "engine/world.h"

namespace engine {

class FrameDriver {
public:
    /// Runs once per frame, before or after the world's step. It may tap buttons, set input,
    /// read the world; it must not advance the world itself (the world refuses a nested step).
    using Step = std::function<void(World&)>;
    /// Names a plugged-in step so that it can be taken out again.
    using StepId = std::uint64_t;

    /// Drives `world`, which must outlive the driver.
    explicit FrameDriver(World& world) : world_(world) {}
    FrameDriver(const FrameDriver&) = delete;
    FrameDriver& operator=(const FrameDriver&) = delete;

    /// `step` runs before every frame from the next one on, after the steps added before it.
    StepId before_frame(Step step);
    /// `step` runs after every frame's world step, after the steps added before it.
    StepId after_frame(Step step);
    /// Takes a step out; an unknown id (or one removed already) changes nothing. A step may
    /// remove itself or another while it runs: a removed step does not run again, not even later
    /// in the same frame.
    void remove(StepId id);

    /// One frame of `real_seconds`: the before-steps, the world's step, the after-steps. Asked
    /// for from inside a frame (by a step or a world callback), it is refused with a log line.
    void frame(double real_seconds = kFrameStep);
    /// Up to `count` frames of `real_seconds`; after each, `stop` (when given) may end the run.
    /// Returns the frames run.
    long long run(long long count, const std::function<bool()>& stop = {}, double real_seconds = kFrameStep);

    [[nodiscard]] World& world() { return world_; }
    /// Frames this driver has run.
    [[nodiscard]] std::uint64_t frames() const { return frames_; }

private:
    struct Entry {
        StepId id;
        Step step;
        bool removed = false;  ///< taken out while its list was walked; erased after the walk
    };
    // A deque: a step added while the list is walked does not move the step that is running.
    void run_steps(std::deque<Entry>& steps);

    World& world_;
    std::deque<Entry> before_;
    std::deque<Entry> after_;
    StepId next_id_ = 1;
    std::uint64_t frames_ = 0;
    bool running_ = false;
};

/// A step plugged into a driver for as long as this lives: whoever plugs in a step that captures
/// something shorter-lived than the driver holds one, so the step goes with what it captures.
class PluggedStep {
public:
    PluggedStep() = default;
    PluggedStep(FrameDriver& driver, FrameDriver::StepId id) : driver_(&driver), id_(id) {}
    ~PluggedStep() { reset(); }
    PluggedStep(PluggedStep&& other) noexcept
        : driver_(std::exchange(other.driver_, nullptr)), id_(std::exchange(other.id_, 0)) {}
    PluggedStep& operator=(PluggedStep&& other) noexcept {
        if (this != &other) {
            reset();
            driver_ = std::exchange(other.driver_, nullptr);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    /// Takes the step out now.
    void reset() {
        if (driver_ != nullptr) driver_->remove(id_);
        driver_ = nullptr;
    }

private:
    FrameDriver* driver_ = nullptr;
    FrameDriver::StepId id_ = 0;
};

}  // namespace engine
