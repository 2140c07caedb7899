// The page's fonts: the browser draws the lines with its own fonts (which carry Chinese glyphs on
// every system a phone or a desktop browser runs on) on a canvas of its own, and the renderer
// takes their coverage from it. The font's name is a CSS font family. Under Node there is no
// canvas, and the face says so.

#include <emscripten/emscripten.h>

#include "apps/render/text_face.h"

// clang-format off
EM_JS(int, sortie_text_ready, (const char* family), {
    if (typeof document === "undefined" && typeof OffscreenCanvas === "undefined") return 0;
    if (!Module.sortieText) {
        const canvas = typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(16, 16) : document.createElement("canvas");
        Module.sortieText = {canvas: canvas, context: canvas.getContext("2d", {willReadFrequently: true}), family: UTF8ToString(family)};
    }
    return Module.sortieText.context ? 1 : 0;
});

EM_JS(int, sortie_text_width, (const char* line, int size), {
    const t = Module.sortieText;
    t.context.font = size + "px " + t.family;
    return Math.ceil(t.context.measureText(UTF8ToString(line)).width);
});

EM_JS(void, sortie_text_draw, (const char* line, int size, int width, int height, unsigned char* out), {
    const t = Module.sortieText;
    if (t.canvas.width < width) t.canvas.width = width;
    if (t.canvas.height < height) t.canvas.height = height;
    const c = t.context;
    c.clearRect(0, 0, width, height);
    c.font = size + "px " + t.family;
    c.textBaseline = "top";
    c.fillStyle = "#fff";
    c.fillText(UTF8ToString(line), 0, Math.round(size * 0.1));
    const pixels = c.getImageData(0, 0, width, height).data;
    for (let i = 0, n = width * height; i < n; ++i) HEAPU8[out + i] = pixels[i * 4 + 3];
});
// clang-format on

namespace app::render {

namespace {

// The line's box: the font's size and a fifth more, as a font's own line spacing about is.
int skip_of(int size) { return size + (size + 4) / 5; }

class CanvasFace final : public FontFace {
public:
    int line_skip(int size) override { return skip_of(size); }

    int width(const std::string& line, int size) override { return sortie_text_width(line.c_str(), size); }

    Coverage coverage(const std::string& line, int size) override {
        Coverage cov;
        cov.width = width(line, size);
        cov.height = skip_of(size);
        if (cov.width <= 0) return {};
        cov.alpha.resize(static_cast<std::size_t>(cov.width) * static_cast<std::size_t>(cov.height));
        sortie_text_draw(line.c_str(), size, cov.width, cov.height, cov.alpha.data());
        return cov;
    }
};

}  // namespace

std::unique_ptr<FontFace> open_font_face(const std::filesystem::path& font, std::string& error) {
    const std::string family = font.empty() ? std::string("sans-serif") : font.string();
    if (sortie_text_ready(family.c_str()) == 0) {
        error = "no canvas to draw text on here: pictures with text are drawn in the page or by the native build";
        return nullptr;
    }
    return std::make_unique<CanvasFace>();
}

}  // namespace app::render
