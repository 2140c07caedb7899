#pragma once
// The host application played by the page's own script: a page that embeds the game sets
// window.sortieHost with receive(message) before the game starts, each command message goes to
// it as the text an external host reads on a line, and its results come back through
// window.sortie.hostResult(text). A result is outside input: cut and checked as an external
// host's output is (one message a line, at most the bridge's message size, a bounded backlog
// with what is past it dropped and counted, a few lines a frame), then given to the listener on
// the main thread at the host's frame step.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "platform/android/external_host.h"
#include "platform/android/host.h"

namespace app::web {

class PageHost final : public android::HostApplication {
public:
    /// Where the command messages go (the page's window.sortieHost.receive).
    using Send = std::function<void(const std::string&)>;

    PageHost(engine::World& world, Send send);

    /// A result from the page, as its bytes; queued for the next frame steps.
    void result(std::string_view bytes);
    /// A result the page found too long to copy in, by its length in bytes.
    void refused(std::size_t bytes);

    void frame() override;
    [[nodiscard]] bool pending() const override { return !inbox_.empty() || outstanding_ > 0; }
    [[nodiscard]] std::string describe() const override { return "the page's host window.sortieHost"; }

private:
    void on_command(const std::string& message, std::optional<std::int32_t> command) override;
    void note_dropped(bool now);

    Send send_;
    std::deque<android::LineSplitter::Line> inbox_;
    std::size_t inbox_bytes_ = 0;
    int outstanding_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t dropped_ = 0, dropped_noted_ = 0, dropped_note_frame_ = 0;
};

}  // namespace app::web
