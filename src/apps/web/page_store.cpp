#include "apps/web/page_store.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/log.h"

// clang-format off
EM_JS(char*, sortie_store_text, (int what), {
    // 0: the stored keys as read (JSON); 1: why this tab may not write ("" when it may); 2: why
    // the browser refused a write ("" when none was refused).
    const s = what === 0 ? (Module.sortieStored || "{}") : what === 1 ? (Module.sortieStoreHeld || "")
                                                                      : (Module.sortieStoreFailed || "");
    const n = lengthBytesUTF8(s) + 1;
    const p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});

EM_JS(void, sortie_store_commit, (const char* changes), {
    Module.sortieStoreCommit(JSON.parse(UTF8ToString(changes)));
});
// clang-format on

namespace app::web {

namespace {

std::string take_text(int what) {
    char* p = sortie_store_text(what);
    std::string out(p);
    std::free(p);
    return out;
}

class PageBackend final : public engine::StoreBackend {
public:
    explicit PageBackend(engine::Log& log) : log_(log), held_(take_text(1)) {}

    std::map<std::string, engine::StoreValue, std::less<>> load() override {
        std::map<std::string, engine::StoreValue, std::less<>> values;
        const nlohmann::json stored = nlohmann::json::parse(take_text(0), nullptr, false);
        if (!stored.is_object()) {
            log_.write("store: the page's stored progress is not readable; starting without it");
            return values;
        }
        for (const auto& [key, value] : stored.items()) {
            if (value.is_number_integer() && value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max()) {
                values.emplace(key, static_cast<std::int32_t>(value.get<std::int64_t>()));
            } else if (value.is_string()) {
                values.emplace(key, value.get<std::string>());
            } else {
                log_.write("store: the page's stored key " + nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                           " holds neither a whole number nor a text; it is left out");
            }
        }
        return values;
    }

    bool commit(const std::vector<engine::StoreChange>& changes) override {
        if (!held_.empty()) return false;
        failed_ = take_text(2);
        if (!failed_.empty()) return false;
        nlohmann::json list = nlohmann::json::array();
        for (const auto& [key, value] : changes) {
            if (!value) {
                list.push_back({key, nullptr});
            } else if (const auto* n = std::get_if<std::int32_t>(&*value)) {
                list.push_back({key, *n});
            } else {
                list.push_back({key, std::get<std::string>(*value)});
            }
        }
        sortie_store_commit(list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        return true;
    }

    [[nodiscard]] std::string error() const override { return held_.empty() ? failed_ : held_; }
    [[nodiscard]] std::string where() const override { return "the page's IndexedDB"; }
    [[nodiscard]] std::string read_only_reason() const override { return held_; }

private:
    engine::Log& log_;
    std::string held_;
    std::string failed_;
};

}  // namespace

std::unique_ptr<engine::StoreBackend> page_store_backend(engine::Log& log) {
    return std::make_unique<PageBackend>(log);
}

}  // namespace app::web
