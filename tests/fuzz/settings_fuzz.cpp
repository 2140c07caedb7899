// The window's settings file: any bytes give the settings or one line saying why not, never a
// crash; what is taken is within its ranges, what is refused leaves the defaults whole, and the
// settings taken, written back out, read again the same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "apps/settings.h"

namespace {

using app::settings::Settings;

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "settings_fuzz: %s\n", what);
    std::abort();
}

bool in_range(const Settings& s) {
    namespace k = app::settings;
    return s.mouse_sensitivity >= k::kMinSensitivity && s.mouse_sensitivity <= k::kMaxSensitivity &&
           s.music_volume >= 0 && s.music_volume <= 1 && s.effects_volume >= 0 && s.effects_volume <= 1 &&
           s.window_width >= k::kMinWindowWidth && s.window_width <= k::kMaxWindowWidth &&
           s.window_height >= k::kMinWindowHeight && s.window_height <= k::kMaxWindowHeight;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const Settings got = app::settings::parse(text, error);
    if (!error.empty()) {
        if (!(got == Settings{})) broken("a refused file left something but the defaults");
        if (error.find('\n') != std::string::npos) broken("the reason is more than one line");
        return 0;
    }
    if (!in_range(got)) broken("a value outside its range was taken");
    // Written rounded, as the file keeps them: read back without a word, and then stable.
    const std::string kept = app::settings::to_json(got);
    const Settings back = app::settings::parse(kept, error);
    if (!error.empty()) broken("the settings as written are refused when read back");
    if (!(app::settings::parse(app::settings::to_json(back), error) == back)) broken("a second write changed them");
    return 0;
}
