// The font files of the window's build, read by SDL_ttf.

#include <algorithm>
#include <map>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_ttf.h>

#include "apps/render/text.h"
#include "apps/render/text_face.h"

namespace app::render {

namespace {

// A character every Chinese label of the game needs: 射 (shoot).
constexpr Uint32 kChineseProbe = 0x5C04;

class TtfFace final : public FontFace {
public:
    std::string path;
    std::map<int, TTF_Font*> fonts;
    bool ttf_started = false;

    ~TtfFace() override {
        for (auto& [size, font] : fonts) TTF_CloseFont(font);
        if (ttf_started) TTF_Quit();
    }

    TTF_Font* font(int size) {
        size = std::clamp(size, 1, 512);
        if (auto it = fonts.find(size); it != fonts.end()) return it->second;
        TTF_Font* f = TTF_OpenFont(path.c_str(), size);
        if (f != nullptr) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
        fonts.emplace(size, f);
        return f;
    }

    int line_skip(int size) override {
        TTF_Font* f = font(size);
        return f != nullptr ? TTF_FontLineSkip(f) : size;
    }

    int width(const std::string& line, int size) override {
        TTF_Font* f = font(size);
        int w = 0, h = 0;
        if (f == nullptr || TTF_SizeUTF8(f, line.c_str(), &w, &h) != 0) w = 0;
        return w;
    }

    Coverage coverage(const std::string& line, int size) override {
        Coverage cov;
        TTF_Font* f = font(size);
        SDL_Surface* surface = f != nullptr ? TTF_RenderUTF8_Blended(f, line.c_str(), {255, 255, 255, 255}) : nullptr;
        if (surface != nullptr) {
            // Blended text comes as 32-bit pixels; only the alpha (the glyphs' coverage) is kept.
            SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(surface);
            if (argb != nullptr) {
                cov.width = argb->w;
                cov.height = argb->h;
                cov.alpha.resize(static_cast<std::size_t>(cov.width) * static_cast<std::size_t>(cov.height));
                SDL_LockSurface(argb);
                for (int y = 0; y < cov.height; ++y) {
                    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) +
                                                                      static_cast<std::ptrdiff_t>(y) * argb->pitch);
                    for (int x = 0; x < cov.width; ++x) {
                        cov.alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(cov.width) +
                                  static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(row[x] >> 24);
                    }
                }
                SDL_UnlockSurface(argb);
                SDL_FreeSurface(argb);
            }
        }
        return cov;
    }
};

}  // namespace

std::unique_ptr<FontFace> open_font_face(const std::filesystem::path& font, std::string& error) {
    auto face = std::make_unique<TtfFace>();
    face->path = font.string();
    if (TTF_Init() != 0) {
        error = std::string("the font library did not start: ") + TTF_GetError();
        return nullptr;
    }
    face->ttf_started = true;
    TTF_Font* probe = face->font(16);
    if (probe == nullptr) {
        error = "cannot open the font \"" + face->path + "\": " + TTF_GetError();
        return nullptr;
    }
    if (TTF_GlyphIsProvided32(probe, kChineseProbe) == 0) {
        error = "the font \"" + face->path + "\" has no Chinese glyphs; set " + kFontSetting +
                " to one that has (fonts-wqy-microhei installs one)";
        return nullptr;
    }
    return face;
}

}  // namespace app::render
