#include "apps/web/page_host.h"

#include <utility>
#include <vector>

#include "engine/log.h"
#include "engine/text.h"

namespace app::web {

using android::ExternalHost;
using android::LineSplitter;

PageHost::PageHost(engine::World& world, Send send) : HostApplication(world), send_(std::move(send)) {
    log().write("android: the host is " + describe());
}

void PageHost::on_command(const std::string& message, std::optional<std::int32_t> command) {
    // The same messages an external host reads, one a line: a line break could not go as one.
    if (message.find('\n') != std::string::npos || message.find('\r') != std::string::npos) {
        log().write("android: a command with a line break cannot go to " + describe() +
                    " as one line; dropped: " + engine::log_excerpt(message));
        return;
    }
    if (command == kVideo || command == kVideoFail || command == kInterstitial) ++outstanding_;
    send_(message);
}

void PageHost::result(std::string_view bytes) {
    // Cut as the external host's output is: a text with line breaks is that many results.
    LineSplitter splitter;
    std::vector<LineSplitter::Line> lines;
    splitter.feed(bytes, lines);
    splitter.finish(lines);
    for (LineSplitter::Line& line : lines) {
        const std::size_t size = line.text.size() + sizeof(LineSplitter::Line);
        if (inbox_.size() >= ExternalHost::kInboxLines || inbox_bytes_ + size > ExternalHost::kInboxBytes) {
            ++dropped_;
            continue;
        }
        inbox_bytes_ += size;
        inbox_.push_back(std::move(line));
    }
    note_dropped(dropped_noted_ == 0);
}

void PageHost::refused(std::size_t bytes) {
    LineSplitter::Line line;
    line.refused_bytes = bytes;
    if (inbox_.size() >= ExternalHost::kInboxLines) {
        ++dropped_;
        note_dropped(dropped_noted_ == 0);
        return;
    }
    inbox_bytes_ += sizeof(LineSplitter::Line);
    inbox_.push_back(std::move(line));
}

void PageHost::note_dropped(bool now) {
    if (dropped_ == dropped_noted_) return;
    if (!now && frames_ - dropped_note_frame_ < ExternalHost::kDropNoteFrames) return;
    log().write(android::dropped_lines_note(dropped_ - dropped_noted_, describe()));
    dropped_noted_ = dropped_;
    dropped_note_frame_ = frames_;
}

void PageHost::frame() {
    ++frames_;
    for (std::size_t n = 0; n < ExternalHost::kLinesPerFrame && !inbox_.empty(); ++n) {
        LineSplitter::Line line = std::move(inbox_.front());
        inbox_.pop_front();
        inbox_bytes_ -= line.text.size() + sizeof(LineSplitter::Line);
        if (line.refused()) {
            log().write(android::refused_line_note(line.refused_bytes, describe()));
            continue;
        }
        if (line.text.empty()) continue;  // a blank line carries no message
        if (outstanding_ > 0) --outstanding_;
        (void)deliver(line.text);
    }
    note_dropped(false);
}

}  // namespace app::web
