#include "engine/frame_driver.h"

#include <algorithm>
#include <utility>

namespace engine {

FrameDriver::StepId FrameDriver::before_frame(Step step) {
    before_.push_back({next_id_, std::move(step)});
    return next_id_++;
}

FrameDriver::StepId FrameDriver::after_frame(Step step) {
    after_.push_back({next_id_, std::move(step)});
    return next_id_++;
}

void FrameDriver::remove(StepId id) {
    const auto match = [id](const Entry& e) { return e.id == id; };
    for (auto* steps : {&before_, &after_}) {
        if (!running_) {
            std::erase_if(*steps, match);
            continue;
        }
        // While the lists are walked an entry keeps its place, so that nothing walked moves and
        // a step that removes itself is not destroyed while it runs.
        for (auto& e : *steps) {
            if (match(e)) e.removed = true;
        }
    }
}

void FrameDriver::run_steps(std::deque<Entry>& steps) {
    // Walk by index: a step may add another, which then first runs in the next frame.
    const std::size_t count = steps.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!steps[i].removed) steps[i].step(world_);
    }
    std::erase_if(steps, [](const Entry& e) { return e.removed; });
}

void FrameDriver::frame(double real_seconds) {
    // A step (or a callback inside the world's step) asking for a frame would walk the step
    // lists while they are being walked; it is refused like the world's own nested tick.
    if (running_ || world_.in_step()) {
        world_.log().write("frame driver: a frame was asked for inside a frame; it did not run");
        return;
    }
    running_ = true;
    run_steps(before_);
    world_.tick(real_seconds);
    ++frames_;
    run_steps(after_);
    running_ = false;
}

long long FrameDriver::run(long long count, const std::function<bool()>& stop, double real_seconds) {
    long long ran = 0;
    while (ran < count) {
        frame(real_seconds);
        ++ran;
        if (stop && stop()) break;
    }
    return ran;
}

}  // namespace engine
