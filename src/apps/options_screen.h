#pragma once
// The window's own options screen (F2), drawn by the window over the game and apart from the
// game's settings screen: mouse sensitivity, inverted look, music and effects volume, full screen
// and the window's size. Up and Down choose a row, Left and Right (or a click on its − and +)
// change it, Enter or a click toggles a switch, Esc or F2 closes it. Every change is the caller's
// to apply and keep at once.

#include <cstdint>
#include <string>
#include <vector>

#include "apps/input.h"
#include "apps/render/picture.h"
#include "apps/render/text.h"
#include "apps/settings.h"

namespace app::options_screen {

enum class Row : std::uint8_t { sensitivity, invert, music, effects, fullscreen, window_size, close, count };

/// The window sizes the screen offers, smallest first.
struct Size {
    int width, height;
};
inline constexpr Size kWindowSizes[] = {{960, 540}, {1280, 720}, {1600, 900}, {1920, 1080}};

/// Whether an event that comes while the screen is up still reaches the game's controls: the
/// releases do, so that a key or a button held as the screen opened is not held still when it
/// closes; the presses, the pointer and the controller's buttons are the screen's.
[[nodiscard]] bool reaches_game(const input::Event& e);

/// What a key or a click did.
enum class Outcome : std::uint8_t { nothing, moved, changed, closed };

class OptionsScreen {
public:
    [[nodiscard]] bool is_open() const { return open_; }
    /// Shows `now`; a screen already open keeps its chosen row.
    void open(const settings::Settings& now);
    void close() { open_ = false; }

    [[nodiscard]] const settings::Settings& settings() const { return settings_; }
    [[nodiscard]] Row chosen() const { return chosen_; }
    /// The line under the rows: where the settings are kept, or why they could not be.
    void set_status(std::string line) { status_ = std::move(line); }
    [[nodiscard]] const std::string& status() const { return status_; }

    Outcome key(input::Key key);
    /// A click at picture point (x, y) on a picture of `w` × `h`.
    Outcome click(float x, float y, int w, int h);

    void draw(render::Picture& picture, render::TextRenderer& text) const;
    /// Changes whenever what the screen shows changes (for the still-screen fingerprint).
    [[nodiscard]] std::uint64_t state() const;

    /// Where each row and its − and + lie on a picture of `w` × `h`.
    struct RowBoxes {
        render::Box row, minus, plus;
    };
    [[nodiscard]] static RowBoxes boxes(Row row, int w, int h);

private:
    Outcome change(Row row, int step);

    bool open_ = false;
    Row chosen_ = Row::sensitivity;
    settings::Settings settings_;
    std::string status_;
};

}  // namespace app::options_screen
