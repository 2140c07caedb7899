// The browser build has no window of its own: the page is its window (src/apps/web/page_main.cpp),
// and under Node `play` says where to play instead.

#include "apps/window.h"

namespace app::window {

namespace {

constexpr const char* kPlayInPage = "the browser build plays in its page: ./run web";

}  // namespace

std::string video_unavailable() { return kPlayInPage; }

int run_play_command(const Options&, const std::optional<std::string>&, const std::filesystem::path&,
                     std::shared_ptr<engine::LogSink>, std::ostream&, std::ostream& err) {
    err << "sortie play: " << kPlayInPage << "\n";
    return 1;
}

}  // namespace app::window
