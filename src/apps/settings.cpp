#include "apps/settings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/world.h"
#include "platform/audio/audio_manager.h"

namespace app::settings {

namespace {

// The settings file is a few hundred bytes; anything far larger is not ours.
constexpr std::uintmax_t kMaxFileBytes = 64 * 1024;

// A folder the XDG rules accept: set, not empty, absolute.
bool usable(const char* folder) { return folder != nullptr && *folder == '/'; }

// Reads one key into `into` when it is there; false with `error` set when its value is of the
// wrong kind or out of [lo, hi].
template <class T>
bool read_number(const nlohmann::json& doc, const char* key, T& into, T lo, T hi, std::string& error) {
    const auto it = doc.find(key);
    if (it == doc.end()) return true;
    const bool whole = std::is_integral_v<T>;
    if (!it->is_number() || (whole && !it->is_number_integer())) {
        error = std::string("\"") + key + "\" is not " + (whole ? "a whole number" : "a number");
        return false;
    }
    const double v = it->get<double>();
    if (!std::isfinite(v) || v < static_cast<double>(lo) || v > static_cast<double>(hi)) {
        std::ostringstream range;
        range << "\"" << key << "\" is " << it->dump() << ", outside " << lo << " to " << hi;
        error = range.str();
        return false;
    }
    into = static_cast<T>(v);
    return true;
}

bool read_flag(const nlohmann::json& doc, const char* key, bool& into, std::string& error) {
    const auto it = doc.find(key);
    if (it == doc.end()) return true;
    if (!it->is_boolean()) {
        error = std::string("\"") + key + "\" is not true or false";
        return false;
    }
    into = it->get<bool>();
    return true;
}

// Writes `text` to `part`, on the disk before it returns: renamed over the settings next, it
// leaves the old file or the new one after a crash, never a short one. A link in its place is not
// followed, so the write lands in the settings' folder or nowhere.
bool write_durably(const std::filesystem::path& part, const std::string& text, std::string& error) {
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot write " + part.string() + ": " + std::strerror(errno);
        return false;
    }
    int failed = 0;
    for (std::size_t done = 0; done < text.size() && failed == 0;) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            failed = errno;
        } else if (n == 0) {
            failed = EIO;
        }
    }
    if (failed == 0 && ::fsync(fd) != 0) failed = errno;
    if (::close(fd) != 0 && failed == 0) failed = errno;
    if (failed != 0) error = "cannot write " + part.string() + ": " + std::strerror(failed);
    return failed == 0;
}

std::string refused(const std::filesystem::path& file, const std::string& why) {
    return "settings: " + file.string() + " cannot be read: " + why + "; the defaults are used";
}

}  // namespace

std::filesystem::path path_from(const char* xdg_config_home, const char* home) {
    if (usable(xdg_config_home)) return std::filesystem::path(xdg_config_home) / "sortie" / "settings.json";
    if (usable(home)) return std::filesystem::path(home) / ".config" / "sortie" / "settings.json";
    return {};
}

std::filesystem::path default_path() { return path_from(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")); }

Settings parse(const std::string& text, std::string& error) {
    Settings s;
    error.clear();
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        // nlohmann's own message names the byte; say it as a line and a column.
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i + 1 < e.byte && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        error = "not JSON at line " + std::to_string(line) + ", column " + std::to_string(column);
        return s;
    } catch (const nlohmann::json::exception&) {
        // The parser throws other kinds too: a number past a double's range (1e400) is one.
        error = "not JSON: a number out of range";
        return s;
    }
    if (!doc.is_object()) {
        error = "not a JSON object";
        return s;
    }
    Settings read;
    const bool ok = read_number(doc, "mouseSensitivity", read.mouse_sensitivity, kMinSensitivity, kMaxSensitivity,
                                error) &&
                    read_flag(doc, "invertLook", read.invert_look, error) &&
                    read_number(doc, "musicVolume", read.music_volume, 0.0f, 1.0f, error) &&
                    read_number(doc, "effectsVolume", read.effects_volume, 0.0f, 1.0f, error) &&
                    read_flag(doc, "fullscreen", read.fullscreen, error) &&
                    read_number(doc, "windowWidth", read.window_width, kMinWindowWidth, kMaxWindowWidth, error) &&
                    read_number(doc, "windowHeight", read.window_height, kMinWindowHeight, kMaxWindowHeight, error);
    return ok ? read : s;
}

Loaded load(const std::filesystem::path& path, const std::string& named) {
    Loaded out;
    const std::filesystem::path& file = path;
    const std::filesystem::path shown = named.empty() ? path : std::filesystem::path(named);
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::exists(st)) {
        // None yet: a first start, nothing wrong.
        if (!ec || ec == std::errc::no_such_file_or_directory) return out;
        out.error = refused(shown, ec.message());
        return out;
    }
    if (!std::filesystem::is_regular_file(st)) {
        out.error = refused(shown, "not a regular file");
        return out;
    }
    if (std::filesystem::file_size(file, ec) > kMaxFileBytes || ec) {
        out.error = refused(shown, ec ? ec.message() : "larger than 64 KiB");
        return out;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        out.error = refused(shown, std::strerror(errno));
        return out;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string why;
    out.settings = parse(bytes.str(), why);
    if (!why.empty()) out.error = refused(shown, why);
    return out;
}

std::string to_json(const Settings& s) {
    nlohmann::ordered_json doc;
    // Written rounded as a person would type them: 0.3, not 0.30000001192092896.
    auto rounded = [](float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; };
    doc["mouseSensitivity"] = rounded(s.mouse_sensitivity);
    doc["invertLook"] = s.invert_look;
    doc["musicVolume"] = rounded(s.music_volume);
    doc["effectsVolume"] = rounded(s.effects_volume);
    doc["fullscreen"] = s.fullscreen;
    doc["windowWidth"] = s.window_width;
    doc["windowHeight"] = s.window_height;
    return doc.dump(2) + "\n";
}

bool save(const std::filesystem::path& file, const Settings& s, std::string& error) {
    if (file.empty()) {
        error = "no folder for the settings (neither XDG_CONFIG_HOME nor HOME is set)";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
        error = "cannot make " + file.parent_path().string() + ": " + ec.message();
        return false;
    }
    const std::filesystem::path part = file.string() + ".part";
    if (!write_durably(part, to_json(s), error)) {
        // Only a half-written file of ours goes; whatever else stands in its way stays.
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(part, ec))) {
            std::filesystem::remove(part, ec);
        }
        return false;
    }
    std::filesystem::rename(part, file, ec);
    if (ec) {
        error = "cannot replace " + file.string() + ": " + ec.message();
        std::filesystem::remove(part, ec);
        return false;
    }
    return true;
}

void apply_volumes(engine::World& world, const Settings& s) {
    audio::AudioManager::get(world).set_player_volumes(s.music_volume, s.effects_volume);
}

}  // namespace app::settings
