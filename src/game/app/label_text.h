#pragma once
// The number formats of the game's labels (the head-up display, the menu's counters, the loading
// screens), written into a small buffer so that a label that shows the same value as last frame
// costs no allocation.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace engine {
struct AsyncLoad;
class Slider;
class Text;
class World;
}  // namespace engine

namespace game {

/// A short formatted text held in place.
class ShortText {
public:
    [[nodiscard]] std::string_view view() const { return {data_, size_}; }
    void append(std::string_view s);
    void append_integer(std::int64_t value, int min_digits);

private:
    char data_[48]{};
    std::size_t size_ = 0;
};

/// A decimal integer with at least two digits, sign before the digits: 7 is "07", 12 is "12",
/// -1 is "-01", 123 is "123".
[[nodiscard]] ShortText two_digits(std::int64_t value);
/// A plain decimal integer: 645 is "645", -3 is "-3".
[[nodiscard]] ShortText decimal(std::int64_t value);
/// Remaining time as minutes ":" seconds, each with at least two digits, then one space:
/// 90 is "01:30 ", 6000 is "100:00 ". Minutes are not capped. A negative time (a frame step
/// longer than what was left) shows as "00:00 ".
[[nodiscard]] ShortText time_text(float seconds);

/// What a loading screen shows for an asynchronous load's progress (which rises from 0 towards
/// 0.9): the bar's fill, progress / 0.9 clamped to 0..1, and the percentage, the whole percent of
/// that fill less one once it is at least 1, then " %". A full bar reads "99 %", never "100 %".
struct LoadingReadout {
    float bar = 0.0f;
    ShortText text;
};
[[nodiscard]] LoadingReadout loading_readout(float progress);

/// Shows an asynchronous load's progress on a loading screen's bar and percentage label; either
/// may be missing. Called every frame by the loading sequences of the menu and the mission.
void show_loading_progress(const engine::AsyncLoad& load, engine::Slider* slider, engine::Text* progressText);

/// Sets the label's text when it differs; a missing label is skipped. True when it wrote.
bool write_text(engine::Text* label, std::string_view text);

}  // namespace game
