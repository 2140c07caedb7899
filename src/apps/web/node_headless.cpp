// What the browser build's program cannot do without a page: a window to play in, the font for
// the pictures, PNG files. Under Node it runs the headless commands (demo, script) as the native
// program does; these say why the others are not there, and what to run instead.

#include "apps/render/shot.h"
#include "apps/render/text.h"
#include "apps/window.h"

namespace app {

namespace {

constexpr const char* kPlayInPage = "the browser build plays in its page: ./run web";

}  // namespace

namespace window {

std::string video_unavailable() { return kPlayInPage; }

int run_play_command(const Options&, const std::optional<std::string>&, const std::filesystem::path&,
                     std::shared_ptr<engine::LogSink>, std::ostream&, std::ostream& err) {
    err << "sortie play: " << kPlayInPage << "\n";
    return 1;
}

}  // namespace window

namespace render {

std::filesystem::path find_font(std::string& error) {
    error = kPlayInPage;
    return {};
}

struct TextRenderer::Impl {};

TextRenderer::TextRenderer(const std::filesystem::path&) : error_(kPlayInPage) {}
TextRenderer::~TextRenderer() = default;

int run_shot_command(const Options&, const ShotRequest&, const std::filesystem::path&,
                     std::shared_ptr<engine::LogSink>, std::ostream&, std::ostream& err) {
    err << "sortie shot: pictures are made by the native build (" << kPlayInPage << ")\n";
    return 1;
}

}  // namespace render

}  // namespace app
