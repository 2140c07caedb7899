#include "game/app/label_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/ui.h"
#include "engine/world.h"

namespace game {

void ShortText::append(std::string_view s) {
    const std::size_t n = std::min(s.size(), sizeof(data_) - size_);
    std::copy_n(s.data(), n, data_ + size_);
    size_ += n;
}

void ShortText::append_integer(std::int64_t value, int min_digits) {
    // Magnitude as unsigned so that the most negative value has one too.
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(value + 1)) + 1u : static_cast<std::uint64_t>(value);
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof(digits), magnitude);
    (void)ec;  // 24 characters hold any 64-bit value
    const auto count = static_cast<int>(end - digits);
    if (negative) append("-");
    for (int i = count; i < min_digits; ++i) append("0");
    append(std::string_view(digits, static_cast<std::size_t>(count)));
}

ShortText two_digits(std::int64_t value) {
    ShortText t;
    t.append_integer(value, 2);
    return t;
}

ShortText decimal(std::int64_t value) {
    ShortText t;
    t.append_integer(value, 1);
    return t;
}

ShortText time_text(float seconds) {
    double t = static_cast<double>(seconds);
    if (!(t > 0.0)) t = 0.0;  // negative or NaN
    // Far beyond any level's time limit; keeps the minute count inside an integer.
    t = std::min(t, 1e15);
    const auto minutes = static_cast<std::int64_t>(std::floor(t / 60.0));
    const auto secs = static_cast<std::int64_t>(std::floor(std::fmod(t, 60.0)));
    ShortText out;
    out.append_integer(minutes, 2);
    out.append(":");
    out.append_integer(secs, 2);
    out.append(" ");
    return out;
}

LoadingReadout loading_readout(float progress) {
    LoadingReadout r;
    r.bar = std::clamp(progress / 0.9f, 0.0f, 1.0f);
    const auto i = static_cast<std::int32_t>(r.bar * 100.0f);  // the bar is at most 1, so i at most 100
    r.text = decimal(i >= 1 ? i - 1 : i);
    r.text.append(" %");
    return r;
}

void show_loading_progress(const engine::AsyncLoad& load, engine::Slider* slider, engine::Text* progressText) {
    const LoadingReadout readout = loading_readout(load.progress);
    if (slider != nullptr) slider->value = readout.bar;
    write_text(progressText, readout.text.view());
}

bool write_text(engine::Text* label, std::string_view text) {
    if (label == nullptr || label->text == text) return false;
    label->text.assign(text);
    return true;
}

}  // namespace game
