#pragma once
// Text for the pictures: a TrueType font with Chinese glyphs, lines wrapped and sized to fit a
// box. Needs no display: only the font library, never SDL's video.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apps/render/picture.h"

namespace app::render {

/// The environment setting that names the font file (a .ttf, .otf or .ttc), overriding the search.
inline constexpr const char* kFontSetting = "SORTIE_FONT";

/// The font to draw with: the file named by $SORTIE_FONT when that is set (it must exist), else
/// the first installed of the fonts with Chinese glyphs this program knows (Debian's
/// fonts-wqy-microhei first). An empty path, with `error` saying what to do, when there is none.
[[nodiscard]] std::filesystem::path find_font(std::string& error);

/// A box in pixels, [x0, x1) × [y0, y1).
struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    [[nodiscard]] float width() const { return x1 - x0; }
    [[nodiscard]] float height() const { return y1 - y0; }
    [[nodiscard]] bool contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

enum class Align { left, centre, right };

/// Text in a box, as fitted: the font size in pixels and the lines it breaks into.
struct FittedText {
    int size = 0;
    std::vector<std::string> lines;
    int line_height = 0;  ///< pixels from one line's top to the next
    int width = 0;        ///< of the widest line
};

/// Draws UTF-8 text with one font at any size. Not copyable; one per thread.
class TextRenderer {
public:
    /// Opens `font`. When it cannot be opened or has no Chinese glyphs, error() says so and
    /// drawing does nothing.
    explicit TextRenderer(const std::filesystem::path& font);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    [[nodiscard]] bool ok() const { return error_.empty(); }
    [[nodiscard]] const std::string& error() const { return error_; }

    /// Width in pixels of one line at `size` pixels.
    [[nodiscard]] int measure(std::string_view line, int size);
    /// The largest size up to `max_size` (and down to a legible minimum) at which `text`, broken
    /// at spaces, between Chinese characters and at '\n', fits the box.
    [[nodiscard]] FittedText fit(std::string_view text, float box_width, float box_height, int max_size);
    /// Draws fitted text in `box`, the block centred vertically, each line aligned as asked, with
    /// a one-pixel-ish drop shadow in `shadow` when its alpha is not 0.
    void draw(Picture& picture, const FittedText& text, const Box& box, Rgba colour, Rgba shadow,
              Align align = Align::centre);
    /// fit() then draw().
    void draw_in_box(Picture& picture, std::string_view text, const Box& box, int max_size, Rgba colour, Rgba shadow,
                     Align align = Align::centre);

    /// Sizes below this are not used: the text is cut off instead of becoming unreadable.
    static constexpr int kMinSize = 9;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string error_;
};

}  // namespace app::render
