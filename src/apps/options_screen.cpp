#include "apps/options_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>

#include "apps/render/canvas.h"

namespace app::options_screen {

namespace {

constexpr float kSensitivityStep = 0.05f;
constexpr float kVolumeStep = 0.1f;
// The panel on the reference canvas, and each row's height there.
constexpr float kPanelWidth = 760, kRowHeight = 62, kTop = 250;

constexpr int kRows = static_cast<int>(Row::count);

Row row_at(int i) { return static_cast<Row>(std::clamp(i, 0, kRows - 1)); }

// A step up or down that lands on the step's grid, so that 0.15 - 0.05 shows 0.10, not 0.0999.
float stepped(float v, float step, int dir, float lo, float hi) {
    const float on_grid = std::round(v / step) * step;
    float next = on_grid + static_cast<float>(dir) * step;
    if (std::abs(on_grid - v) > step * 0.01f) next = dir > 0 ? std::ceil(v / step) * step : std::floor(v / step) * step;
    return std::clamp(next, lo, hi);
}

std::string percent(float v) { return std::to_string(static_cast<int>(std::lround(v * 100))) + "%"; }
std::string on_off(bool v) { return v ? "开" : "关"; }

const char* label_of(Row r) {
    switch (r) {
        case Row::sensitivity:
            return "鼠标灵敏度";
        case Row::invert:
            return "反转上下视角";
        case Row::music:
            return "音乐音量";
        case Row::effects:
            return "音效音量";
        case Row::fullscreen:
            return "全屏 (F11)";
        case Row::window_size:
            return "窗口大小";
        default:
            return "关闭 (Esc)";
    }
}

std::string value_of(Row r, const settings::Settings& s) {
    char buf[48];
    switch (r) {
        case Row::sensitivity:
            std::snprintf(buf, sizeof buf, "%.2f°/像素", static_cast<double>(s.mouse_sensitivity));
            return buf;
        case Row::invert:
            return on_off(s.invert_look);
        case Row::music:
            return percent(s.music_volume);
        case Row::effects:
            return percent(s.effects_volume);
        case Row::fullscreen:
            return on_off(s.fullscreen);
        case Row::window_size:
            std::snprintf(buf, sizeof buf, "%d×%d", s.window_width, s.window_height);
            return buf;
        default:
            return {};
    }
}

bool is_switch(Row r) { return r == Row::invert || r == Row::fullscreen; }

}  // namespace

bool reaches_game(const input::Event& e) {
    using T = input::Event::Type;
    switch (e.type) {
        case T::key_down:
        case T::button_down:
        case T::pad_down:
        case T::pad_up:
        case T::motion:
        case T::wheel:
        case T::finger:
        case T::touch_down:
        case T::touch_move:
            return false;
        default:
            return true;
    }
}

void OptionsScreen::open(const settings::Settings& now) {
    settings_ = now;
    // Opened again while up (full screen changed by its key): the row chosen stays.
    if (!open_) chosen_ = Row::sensitivity;
    open_ = true;
}

Outcome OptionsScreen::change(Row row, int step) {
    settings::Settings& s = settings_;
    const settings::Settings before = s;
    switch (row) {
        case Row::sensitivity: {
            // A file may hold less than the screen's own lowest step; "−" never raises it.
            const float next =
                stepped(s.mouse_sensitivity, kSensitivityStep, step, kSensitivityStep, settings::kMaxSensitivity);
            s.mouse_sensitivity = step < 0 ? std::min(s.mouse_sensitivity, next) : std::max(s.mouse_sensitivity, next);
            break;
        }
        case Row::invert:
            s.invert_look = !s.invert_look;
            break;
        case Row::music:
            s.music_volume = stepped(s.music_volume, kVolumeStep, step, 0, 1);
            break;
        case Row::effects:
            s.effects_volume = stepped(s.effects_volume, kVolumeStep, step, 0, 1);
            break;
        case Row::fullscreen:
            s.fullscreen = !s.fullscreen;
            break;
        case Row::window_size: {
            // The next offered size up or down from the one now, which a file may have set to
            // any size.
            const int area = s.window_width * s.window_height;
            const Size* pick = nullptr;
            if (step > 0) {
                for (const Size& z : kWindowSizes) {
                    if (z.width * z.height > area) {
                        pick = &z;
                        break;
                    }
                }
            } else {
                for (const Size& z : kWindowSizes) {
                    if (z.width * z.height < area) pick = &z;
                }
            }
            if (pick != nullptr) {
                s.window_width = pick->width;
                s.window_height = pick->height;
            }
            break;
        }
        default:
            open_ = false;
            return Outcome::closed;
    }
    return s == before ? Outcome::nothing : Outcome::changed;
}

Outcome OptionsScreen::key(input::Key key) {
    using input::Key;
    if (!open_) return Outcome::nothing;
    const int at = static_cast<int>(chosen_);
    switch (key) {
        case Key::escape:
        case Key::f2:
            open_ = false;
            return Outcome::closed;
        case Key::up:
        case Key::w:
            chosen_ = row_at((at + kRows - 1) % kRows);
            return Outcome::moved;
        case Key::down:
        case Key::s:
            chosen_ = row_at((at + 1) % kRows);
            return Outcome::moved;
        case Key::left:
        case Key::a:
            return change(chosen_, -1);
        case Key::right:
        case Key::d:
            return change(chosen_, +1);
        case Key::enter:
            return is_switch(chosen_) || chosen_ == Row::close ? change(chosen_, +1) : Outcome::nothing;
        default:
            return Outcome::nothing;
    }
}

OptionsScreen::RowBoxes OptionsScreen::boxes(Row row, int w, int h) {
    const render::CanvasMapping m = render::map_canvas(w, h);
    const float top = kTop - static_cast<float>(row) * kRowHeight;
    const render::Box r{m.x(-kPanelWidth / 2 + 20), m.y(top), m.x(kPanelWidth / 2 - 20), m.y(top - kRowHeight + 8)};
    const float side = r.height();
    const render::Box plus{r.x1 - side, r.y0, r.x1, r.y1};
    const render::Box minus{plus.x0 - side * 3.2f, r.y0, plus.x0 - side * 2.2f, r.y1};
    return {r, minus, plus};
}

Outcome OptionsScreen::click(float x, float y, int w, int h) {
    if (!open_) return Outcome::nothing;
    for (int i = 0; i < kRows; ++i) {
        const Row row = row_at(i);
        const RowBoxes b = boxes(row, w, h);
        if (!b.row.contains(x, y)) continue;
        chosen_ = row;
        if (is_switch(row) || row == Row::close) return change(row, +1);
        if (b.plus.contains(x, y)) return change(row, +1);
        if (b.minus.contains(x, y)) return change(row, -1);
        return Outcome::moved;
    }
    return Outcome::nothing;
}

void OptionsScreen::draw(render::Picture& picture, render::TextRenderer& text) const {
    if (!open_) return;
    const int w = picture.width(), h = picture.height();
    const render::CanvasMapping m = render::map_canvas(w, h);
    picture.fill_rect(0, 0, static_cast<float>(w), static_cast<float>(h), {0, 0, 0, 150});
    const render::Box panel{m.x(-kPanelWidth / 2), m.y(330), m.x(kPanelWidth / 2),
                            m.y(kTop - kRows * kRowHeight - 50)};
    picture.fill_rect(panel.x0, panel.y0, panel.x1, panel.y1, {28, 32, 40, 240});
    picture.frame_rect(panel.x0, panel.y0, panel.x1, panel.y1, std::max(1.0f, 2 * m.scale), {236, 200, 96, 220});
    const int size = static_cast<int>(24 * m.scale);
    const render::Rgba light{236, 236, 230, 255}, none{0, 0, 0, 0}, shadow{0, 0, 0, 160};
    text.draw_in_box(picture, "桌面选项", {panel.x0, m.y(320), panel.x1, m.y(kTop + 10)}, static_cast<int>(32 * m.scale),
                     light, shadow);
    for (int i = 0; i < kRows; ++i) {
        const Row row = row_at(i);
        const RowBoxes b = boxes(row, w, h);
        const bool chosen = row == chosen_;
        picture.fill_rect(b.row.x0, b.row.y0, b.row.x1, b.row.y1, chosen ? render::Rgba{70, 84, 104, 255} : render::Rgba{44, 50, 60, 255});
        if (chosen) picture.frame_rect(b.row.x0, b.row.y0, b.row.x1, b.row.y1, std::max(1.0f, 2 * m.scale),
                                       {236, 200, 96, 255});
        if (row == Row::close) {
            text.draw_in_box(picture, label_of(row), b.row, size, light, none);
            continue;
        }
        const render::Box label{b.row.x0 + 14 * m.scale, b.row.y0, b.row.x0 + b.row.width() * 0.5f, b.row.y1};
        text.draw_in_box(picture, label_of(row), label, size, light, none, render::Align::left);
        const render::Box value{b.minus.x1, b.row.y0, b.plus.x0, b.row.y1};
        text.draw_in_box(picture, value_of(row, settings_), value, size, {255, 220, 120, 255}, none);
        if (!is_switch(row)) {
            for (const auto& [box, sign] : {std::pair{b.minus, "−"}, std::pair{b.plus, "+"}}) {
                picture.fill_rect(box.x0, box.y0, box.x1, box.y1, {90, 100, 116, 255});
                text.draw_in_box(picture, sign, box, size, light, none);
            }
        }
    }
    const render::Box foot{panel.x0 + 10 * m.scale, m.y(kTop - kRows * kRowHeight), panel.x1 - 10 * m.scale,
                           panel.y1 - 6 * m.scale};
    text.draw_in_box(picture, "↑↓ 选择 · ←→ 调整 · Enter 切换 · Esc/F2 关闭" + (status_.empty() ? "" : "\n" + status_),
                     foot, static_cast<int>(16 * m.scale), {190, 196, 204, 255}, none);
}

std::uint64_t OptionsScreen::state() const {
    if (!open_) return 0;
    std::uint64_t hsh = std::hash<std::string>{}(settings::to_json(settings_) + status_);
    return hsh * 31 + static_cast<std::uint64_t>(chosen_) + 1;
}

}  // namespace app::options_screen
