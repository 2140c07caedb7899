#include "engine/internal/log_forward.h"

#include <string_view>
#include <utility>

namespace engine {

namespace {

class ForwardSink final : public LogSink {
public:
    explicit ForwardSink(std::shared_ptr<LogSink> target) : target_(std::move(target)) {}
    void write(std::string_view line) override { target_->write(line); }
    void write_from(std::string_view source, std::string_view line) override { target_->write_from(source, line); }

private:
    std::shared_ptr<LogSink> target_;
};

}  // namespace

std::unique_ptr<LogSink> forward_to(std::shared_ptr<LogSink> target) {
    // Swapping null for a dropping sink lets ForwardSink::write dereference its target unchecked.
    if (!target) return Log::null_sink();
    return std::make_unique<ForwardSink>(std::move(target));
}

}  // namespace engine
