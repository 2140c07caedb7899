#include "apps/render/text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <system_error>
#include <tuple>
#include <utility>

#include "apps/render/text_face.h"

namespace app::render {

namespace {

// Debian's packages of fonts that carry Chinese glyphs, the lightest first.
constexpr const char* kKnownFonts[] = {
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
    "/usr/share/fonts/truetype/arphic/uming.ttc",
};

// Caches grow with every distinct text shown; the HUD's clock alone makes a new one each second.
constexpr std::size_t kMaxCachedLines = 512;
constexpr std::size_t kMaxCachedFits = 512;
// Fitting text measures every way of breaking it: a typed-out description measures each of its
// prefixes again on every new character.
constexpr std::size_t kMaxCachedWidths = 4096;

bool is_space(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

// Characters after which a line may break without a space: CJK ideographs, kana, hangul and
// full-width forms, as the game's Chinese texts are written without spaces.
bool breaks_anywhere(char32_t c) {
    // The first range also holds U+3000, the ideographic space, which is why pieces() asks
    // is_space as well before it cuts.
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

// The code point at `i` of UTF-8 text, and its length in bytes; a broken byte counts as one.
char32_t decode(std::string_view s, std::size_t i, std::size_t& length) {
    // `i` must lie inside the text. The first byte gives the length and the top bits, and each
    // further byte adds six: E5 B0 84 gives 5, then 0x170, then 0x5C04.
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    char32_t c = b0;
    if (b0 >= 0xF0) {
        n = 4;
        c = b0 & 0x07u;
    } else if (b0 >= 0xE0) {
        n = 3;
        c = b0 & 0x0Fu;
    } else if (b0 >= 0xC0) {
        n = 2;
        c = b0 & 0x1Fu;
    }
    // A sequence cut short by the end of the text is taken as a single byte, so the caller still
    // moves on and nothing past the end is read.
    if (i + n > s.size()) {
        length = 1;
        return b0;
    }
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    length = n;
    return c;
}

// Pieces a line may break between: a word with the spaces after it, or one CJK character.
std::vector<std::string_view> pieces(std::string_view paragraph) {
    // The pieces are views into `paragraph` and joined together give it back unchanged. "go to 射击"
    // becomes "go ", "to ", "射" and "击"; an empty paragraph has none.
    std::vector<std::string_view> out;
    std::size_t start = 0, i = 0;
    bool in_spaces = false;
    while (i < paragraph.size()) {
        std::size_t n = 1;
        const char32_t c = decode(paragraph, i, n);
        if (breaks_anywhere(c) && !is_space(c)) {
            // A word still open before the character is closed first, which keeps the pieces in
            // text order.
            if (i > start) out.push_back(paragraph.substr(start, i - start));
            out.push_back(paragraph.substr(i, n));
            start = i + n;
            in_spaces = false;
        } else if (is_space(c)) {
            // Spaces only raise the flag. The cut waits for the next character that is not a
            // space, so a whole run of them stays with the word before it.
            in_spaces = true;
        } else if (in_spaces) {
            out.push_back(paragraph.substr(start, i - start));
            start = i;
            in_spaces = false;
        }
        i += n;
    }
    if (start < paragraph.size()) out.push_back(paragraph.substr(start));
    return out;
}

std::string_view trim_front(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return trim_front(s);
}

}  // namespace

std::filesystem::path find_font(std::string& error) {
    std::error_code ec;
    // A variable set to nothing counts as not set. One that names a missing file is an error and
    // does not fall back to the known fonts, so a mistyped path is noticed.
    if (const char* setting = std::getenv(kFontSetting); setting != nullptr && *setting != '\0') {
        if (std::filesystem::is_regular_file(setting, ec)) return setting;
        error = std::string(kFontSetting) + " names \"" + setting + "\", which is not a font file that can be read";
        return {};
    }
    for (const char* path : kKnownFonts) {
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    error = "no font with Chinese glyphs was found: install the Debian package fonts-wqy-microhei, or set " +
            std::string(kFontSetting) + " to a .ttf or .ttc file that has them";
    return {};
}

struct TextRenderer::Impl {
    std::unique_ptr<FontFace> face;
    std::map<std::pair<int, std::string>, Coverage, std::less<>> lines;
    std::map<std::tuple<std::string, int, int, int>, FittedText, std::less<>> fits;
    std::map<std::pair<int, std::string>, int, std::less<>> widths;

    const Coverage& render(const std::string& line, int size) {
        const auto key = std::make_pair(size, line);
        if (auto it = lines.find(key); it != lines.end()) return it->second;
        if (lines.size() >= kMaxCachedLines) lines.clear();
        return lines.emplace(key, line.empty() ? Coverage{} : face->coverage(line, size)).first->second;
    }
};

TextRenderer::TextRenderer(const std::filesystem::path& font) : impl_(std::make_unique<Impl>()) {
    impl_->face = open_font_face(font, error_);
}

// Defined here because unique_ptr can only delete Impl where its full definition is known.
TextRenderer::~TextRenderer() = default;

int TextRenderer::measure(std::string_view line, int size) {
    if (!ok() || line.empty()) return 0;
    auto key = std::make_pair(size, std::string(line));
    if (auto it = impl_->widths.find(key); it != impl_->widths.end()) return it->second;
    if (impl_->widths.size() >= kMaxCachedWidths) impl_->widths.clear();
    const int w = impl_->face->width(key.second, size);
    impl_->widths.emplace(std::move(key), w);
    return w;
}

FittedText TextRenderer::fit(std::string_view text, float box_width, float box_height, int max_size) {
    FittedText out;
    if (!ok()) return out;
    const int bw = std::max(1, static_cast<int>(box_width));
    const int bh = std::max(1, static_cast<int>(box_height));
    const auto key = std::make_tuple(std::string(text), bw, bh, max_size);
    if (auto it = impl_->fits.find(key); it != impl_->fits.end()) return it->second;
    if (impl_->fits.size() >= kMaxCachedFits) impl_->fits.clear();

    int size = std::max(kMinSize, max_size);
    for (;;) {
        out = FittedText{};
        out.size = size;
        out.line_height = impl_->face->line_skip(size);
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            std::string line;
            for (std::string_view piece : pieces(text.substr(start, end - start))) {
                std::string candidate = line + std::string(piece);
                if (!line.empty() && measure(trim_spaces(candidate), size) > bw) {
                    out.lines.emplace_back(trim_spaces(line));
                    line = std::string(trim_front(piece));
                } else {
                    line = std::move(candidate);
                }
            }
            out.lines.emplace_back(trim_spaces(line));
            start = end + 1;
        }
        out.width = 0;
        for (const std::string& l : out.lines) out.width = std::max(out.width, measure(l, size));
        const bool fits = out.width <= bw && static_cast<int>(out.lines.size()) * out.line_height <= bh;
        if (fits || size <= kMinSize) break;
        size = std::max(kMinSize, static_cast<int>(static_cast<float>(size) * 0.9f));
    }
    // At the smallest size what does not fit is cut off: whole lines below the box are dropped.
    const auto room = static_cast<std::size_t>(std::max(1, bh / std::max(1, out.line_height)));
    if (out.lines.size() > room) out.lines.resize(room);
    impl_->fits.emplace(key, out);
    return out;
}

void TextRenderer::draw(Picture& picture, const FittedText& text, const Box& box, Rgba colour, Rgba shadow,
                        Align align) {
    if (!ok() || text.lines.empty()) return;
    const float block = static_cast<float>(text.lines.size()) * static_cast<float>(text.line_height);
    // Two lines of 20 in a box 100 high start 30 below its top. A block taller than the box gives
    // a negative offset and sticks out equally above and below.
    float top = std::round(box.y0 + (box.height() - block) / 2);
    // The shadow's shift grows with the text: one pixel up to size 35, two from 36.
    const int offset = std::max(1, text.size / 18);
    for (const std::string& line : text.lines) {
        const Coverage& cov = impl_->render(line, text.size);
        // Negative when the line is wider than the box; centred text then spills over equally on
        // both sides.
        const float room = box.width() - static_cast<float>(cov.width);
        const float left = align == Align::centre  ? std::round(box.x0 + room / 2)
                           : align == Align::right ? std::round(box.x0 + room)
                                                   : std::round(box.x0);
        const int x0 = static_cast<int>(left), y0 = static_cast<int>(top);
        auto paint = [&](int dx, int dy, Rgba c) {
            for (int y = 0; y < cov.height; ++y) {
                for (int x = 0; x < cov.width; ++x) {
                    const std::uint8_t a = cov.alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(cov.width) +
                                                     static_cast<std::size_t>(x)];
                    // The mask's alpha becomes the blend strength from 0 to 1, which gives the
                    // glyphs soft edges; empty pixels are skipped.
                    if (a != 0) picture.blend(x0 + x + dx, y0 + y + dy, c, static_cast<float>(a) / 255.0f);
                }
            }
        };
        // The shadow goes first so that the glyphs cover it where the two overlap.
        if (shadow.a != 0) paint(offset, offset, shadow);
        paint(0, 0, colour);
        // Advances for an empty line as well, so blank lines keep their height although nothing is
        // painted for them.
        top += static_cast<float>(text.line_height);
    }
}

void TextRenderer::draw_in_box(Picture& picture, std::string_view text, const Box& box, int max_size, Rgba colour,
                               Rgba shadow, Align align) {
    // Suits text drawn every frame: the same text, box and size limit find their fit in the cache
    // while it lasts.
    draw(picture, fit(text, box.width(), box.height(), max_size), box, colour, shadow, align);
}

}  // namespace app::render
