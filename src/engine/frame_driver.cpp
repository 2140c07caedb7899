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
    // A removed entry keeps its place with an empty step until the list is walked again, so a
    // step that removes another while the list is being walked does not move what is walked.
    for (auto* steps : {&before_, &after_}) {
        for (auto& e : *steps) {
            if (e.id == id) e.step = nullptr;
        }
    }
}

void FrameDriver::run_steps(std::vector<Entry>& steps) {
    // Walk by index: a step may add another, which then first runs in the next frame.
    const std::size_t count = steps.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!steps[i].step) continue;
        Step step = steps[i].step;  // a copy: the step may remove itself while it runs
        step(world_);
    }
    std::erase_if(steps, [](const Entry& e) { return !e.step; });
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
