#pragma once
// What the text renderer asks of a font: its line spacing, a line's width and the coverage of
// its glyphs at a size in pixels. The window's build reads a font file (SDL_ttf, text_ttf.cpp);
// the page's draws with the browser's own fonts (web_text_face.cpp). Layout, caches and blending
// are the renderer's (text.cpp), the same for both.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace app::render {

/// A line's glyphs as 8-bit coverage, row by row, `width` × `height`.
struct Coverage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> alpha;
};

class FontFace {
public:
    virtual ~FontFace() = default;
    /// Pixels from one line's top to the next at `size`.
    [[nodiscard]] virtual int line_skip(int size) = 0;
    /// Width in pixels of one line (not empty) at `size`; 0 when it cannot be measured.
    [[nodiscard]] virtual int width(const std::string& line, int size) = 0;
    /// One line (not empty) drawn at `size`; empty when it cannot be drawn.
    [[nodiscard]] virtual Coverage coverage(const std::string& line, int size) = 0;
};

/// The font `font` names, ready to draw; null with `error` saying why it cannot be used (it
/// cannot be opened, or it has no Chinese glyphs).
[[nodiscard]] std::unique_ptr<FontFace> open_font_face(const std::filesystem::path& font, std::string& error);

}  // namespace app::render
