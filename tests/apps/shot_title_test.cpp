// A screen's Chinese title in a `sortie shot` picture, found by drawing the same string with the
// program's own text renderer and looking for its glyphs in the picture: no stored screenshot.

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <png.h>

#include "apps/program.h"
#include "apps/render/picture.h"
#include "apps/render/text.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

struct Rgb {
    int width = 0, height = 0;
    std::vector<png_byte> pixels;  ///< RGBA
    [[nodiscard]] float light(int x, int y) const {
        const png_byte* p = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4];
        return (0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]) / 255.0f;
    }
};

Rgb read_png(const fs::path& file) {
    Rgb out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_NE(png_image_begin_read_from_file(&image, file.c_str()), 0) << image.message;
    image.format = PNG_FORMAT_RGBA;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    EXPECT_NE(png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr), 0) << image.message;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    return out;
}

// The share of a string's glyph pixels that are light in the shot, with the pixels between the
// glyphs dark, at the best place within `area`: 1 where the string is drawn light on a darker
// ground, far less where another string is.
float best_match(const Rgb& shot, app::render::TextRenderer& text, const std::string& title, int size,
                 const app::render::Box& area) {
    const int w = text.measure(title, size) + 8, h = size * 2;
    app::render::Picture glyphs(w, h, {0, 0, 0, 255});
    app::render::FittedText fitted;
    fitted.size = size;
    fitted.lines = {title};
    fitted.line_height = size + size / 4;
    fitted.width = w - 8;
    text.draw(glyphs, fitted, {0, 0, static_cast<float>(w), static_cast<float>(h)}, {255, 255, 255, 255}, {0, 0, 0, 0});
    std::vector<std::pair<int, int>> ink, gap;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int v = glyphs.at(x, y).r;
            if (v > 200) ink.emplace_back(x, y);
            // Well clear of a glyph (and of its drop shadow in the shot): the ground.
            bool near = false;
            for (int dy = -3; dy <= 3 && !near; ++dy) {
                for (int dx = -3; dx <= 3 && !near; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    near = xx >= 0 && yy >= 0 && xx < w && yy < h && glyphs.at(xx, yy).r > 20;
                }
            }
            if (!near) gap.emplace_back(x, y);
        }
    }
    EXPECT_GT(ink.size(), 200u) << title;
    float best = 0;
    for (int oy = static_cast<int>(area.y0); oy + h <= static_cast<int>(area.y1); ++oy) {
        for (int ox = static_cast<int>(area.x0); ox + w <= static_cast<int>(area.x1); ++ox) {
            int lit = 0, dark = 0;
            for (const auto& [x, y] : ink) lit += shot.light(ox + x, oy + y) > 0.85f ? 1 : 0;
            if (lit < static_cast<int>(ink.size()) * 8 / 10) continue;
            for (const auto& [x, y] : gap) dark += shot.light(ox + x, oy + y) < 0.7f ? 1 : 0;
            const float score = std::min(static_cast<float>(lit) / static_cast<float>(ink.size()),
                                         static_cast<float>(dark) / static_cast<float>(gap.size()));
            best = std::max(best, score);
        }
    }
    return best;
}

TEST(ShotTitle, TheFailedScreenShowsItsChineseTitle) {
    std::string error;
    const fs::path font = app::render::find_font(error);
    if (font.empty()) GTEST_SKIP() << error;
    const sortie_test::ScratchDir scratch("sortie-shot-title");
    const fs::path& dir = scratch.root();
    const fs::path file = dir / "failed.png";
    std::ostringstream out, err;
    // Level 02's clock runs out with its briefing still open: the failed screen over it.
    ASSERT_EQ(app::run_program({"--store", ":memory:", "--log", "/dev/null", "shot", "Game", file.string(), "--level",
                                "02", "--seconds", "63"},
                               {}, out, err),
              0)
        << err.str();
    const Rgb shot = read_png(file);
    ASSERT_EQ(shot.width, 1280);
    app::render::TextRenderer text(font);
    ASSERT_TRUE(text.ok()) << text.error();
    // The title's rectangle is 600 × 80 at 1280 × 720, the size fitted to it as the screens fit it.
    const int size = text.fit("游戏失败", 600, 80, 46).size;
    const app::render::Box upper_half{300, 60, 980, 360};
    EXPECT_GT(best_match(shot, text, "游戏失败", size, upper_half), 0.95f);
    // The same search finds no other title there: the match tells the strings apart.
    EXPECT_LT(best_match(shot, text, "游戏胜利", size, upper_half), 0.9f);
    // Nor the briefing's title, which lies under the failed screen's panel.
    EXPECT_LT(best_match(shot, text, "目标", text.fit("目标", 600, 60, 46).size, upper_half), 0.9f);
    fs::remove_all(dir);
}

}  // namespace
