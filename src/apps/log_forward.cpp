/*
 * Wraps a shared log sink in one with a single owner, so several owners can write to the same
 * target.
 */
#include "apps/log_forward.h"

#include <string_view>
#include <utility>

namespace app {

namespace {

class ForwardSink final : public engine::LogSink {
public:
    explicit ForwardSink(std::shared_ptr<engine::LogSink> target) : target_(std::move(target)) {}
    void write(std::string_view line) override { target_->write(line); }

private:
    std::shared_ptr<engine::LogSink> target_;
};

}  // namespace

std::unique_ptr<engine::LogSink> forward_to(std::shared_ptr<engine::LogSink> target) {
    // Tested here because ForwardSink::write uses its target unchecked.
    if (!target) return engine::Log::null_sink();
    return std::make_unique<ForwardSink>(std::move(target));
}

}  // namespace app
