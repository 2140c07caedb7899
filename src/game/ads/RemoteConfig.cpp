#include "game/ads/RemoteConfig.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"
#include "platform/net/http.h"

namespace game {

namespace {

using Json = nlohmann::json;

/// Decimal integer text as a 32-bit integer: an optional sign, then digits only.
std::optional<std::int32_t> DecimalInt32(std::string_view text) {
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || p != end) return std::nullopt;
    return value;
}

/// The string member `name` of `object`, or null when it is missing or not a string.
const std::string* StringMember(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

/// The integer behind the string member `name`, or nothing when it is missing, not a string or
/// not decimal integer text.
std::optional<std::int32_t> IntMember(const Json& object, const char* name) {
    const std::string* text = StringMember(object, name);
    return text == nullptr ? std::nullopt : DecimalInt32(*text);
}

class EntryReader {
public:
    EntryReader(engine::Log& log, const Json& data) : log_(log), data_(data) {}

    /// The entry under `code`: null when there is none, and also (after a log line that ends
    /// the run) when it is not an object; `ok()` tells the two apart.
    const Json* entry(const char* code) {
        const auto it = data_.find(code);
        if (it == data_.end()) return nullptr;
        if (!it->is_object()) {
            log_.write(std::string("RequestServer: entry \"") + code +
                       "\" is not an object; it and the entries after it are not applied");
            ok_ = false;
            return nullptr;
        }
        return &*it;
    }
    [[nodiscard]] bool ok() const { return ok_; }

    /// Ends the run at a malformed member of an entry; false, for the caller to return.
    bool malformed(const char* code, const char* member) {
        log_.write(std::string("RequestServer: entry \"") + code + "\" has a \"" + member +
                   "\" that is missing, not a string or not a decimal integer; the run ends there");
        ok_ = false;
        return false;
    }

private:
    engine::Log& log_;
    const Json& data_;
    bool ok_ = true;
};

/// The entries in their fixed order; false when one was malformed.
bool ApplyEntries(Const::Switches& switches, engine::Log& log, const Json& data) {
    EntryReader reader(log, data);

    if (const Json* e = reader.entry("1002")) {
        const auto status = IntMember(*e, "status");
        if (!status) return reader.malformed("1002", "status");
        switches.permanent_banner = *status == 1;
    }
    if (!reader.ok()) return false;

    if (const Json* e = reader.entry("1011")) {
        const auto status = IntMember(*e, "status");
        if (!status) return reader.malformed("1011", "status");
        switches.forceToExit = *status == 1;
    }
    if (!reader.ok()) return false;

    if (const Json* e = reader.entry("1014")) {
        const std::string* s = StringMember(*e, "status");
        if (s == nullptr) return reader.malformed("1014", "status");
        log.write("statusStr ========" + *s);
        const auto rate = IntMember(*e, "rate");
        if (!rate) return reader.malformed("1014", "rate");
        switches.table_screen_rate = *rate;
        log.write("table_screen_rate ============" + std::to_string(switches.table_screen_rate));
        // The rate is stored before the status is converted, so a bad status keeps the new rate.
        const auto status = DecimalInt32(*s);
        if (!status) return reader.malformed("1014", "status");
        switches.autoVedio = *status == 1;
    }
    if (!reader.ok()) return false;

    if (const Json* e = reader.entry("1006")) {
        const std::string* s = StringMember(*e, "status");
        if (s == nullptr) return reader.malformed("1006", "status");
        log.write("statusStr2222222 ============" + *s);
        const auto status = DecimalInt32(*s);
        if (!status) return reader.malformed("1006", "status");
        if (*status == 1) {
            log.write("statusStr222222222 ============" + *s);
            switches.table_screen = true;
        } else {
            switches.table_screen = false;
        }
        const auto rate = IntMember(*e, "rate");
        if (!rate) return reader.malformed("1006", "rate");
        switches.table_screen_rate1 = *rate;
        log.write("table_screen_rate1 ============" + std::to_string(switches.table_screen_rate1));
    }
    return reader.ok();
}

constexpr std::string_view kUnchanged = "; the switches are unchanged";

// clang 14 cannot emit a coroutine that is a free function when the function sanitizer and the
// fuzzer's coverage counters are both on ("Cannot represent a difference across sections"); a
// member coroutine it can. Run reads nothing of its object, so the temporary may go at once.
struct SwitchRequest {
    engine::Sequence Run(engine::Component& owner) const;
};

}  // namespace

Const::Service& TakeServiceSettings(engine::World& world) {
    Const::Service& service = Const::service(world);
    if (service.base.empty()) service.base = std::string(world.options().setting(kConfigUrlSetting));
    if (service.ca_file.empty()) service.ca_file = std::string(world.options().setting(kConfigCaSetting));
    return service;
}

void ApplySwitchReply(Const::Switches& switches, engine::Log& log, std::string_view body) {
    // The log escapes what the service sends: a line break in it cannot forge a line.
    log.write("===================" + std::string(body));

    // The reply object is encoded twice: a JSON string whose content is its JSON text.
    const Json outer = Json::parse(body, nullptr, false);
    if (outer.is_discarded()) {
        log.write(std::string("RequestServer: the reply is not JSON") + std::string(kUnchanged));
        return;
    }
    if (!outer.is_string()) {
        log.write(std::string("RequestServer: the reply is not a JSON string") + std::string(kUnchanged));
        return;
    }
    const Json reply = Json::parse(outer.get_ref<const std::string&>(), nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) {
        log.write(std::string("RequestServer: the reply's string does not hold a JSON object") +
                  std::string(kUnchanged));
        return;
    }

    const auto status_it = reply.find("status");
    if (status_it == reply.end()) {
        log.write(std::string("RequestServer: the reply has no \"status\"") + std::string(kUnchanged));
        return;
    }
    const std::optional<std::int32_t> status =
        status_it->is_string() ? DecimalInt32(status_it->get_ref<const std::string&>()) : std::nullopt;
    if (!status) {
        log.write(std::string("RequestServer: the reply's \"status\" is not a string of a decimal integer") +
                  std::string(kUnchanged));
        return;
    }
    if (*status != 1) return;

    switches.adShow = true;

    const auto data = reply.find("data");
    if (data == reply.end()) return;
    if (!data->is_object()) {
        log.write("RequestServer: the reply's \"data\" is not an object; only adShow was set");
        return;
    }
    (void)ApplyEntries(switches, log, *data);
}

void ApplySwitchReply(engine::World& world, std::string_view body) {
    ApplySwitchReply(Const::switches(world), world.log(), body);
}

engine::Sequence RunSwitchRequest(engine::Component& owner) { return SwitchRequest{}.Run(owner); }

engine::Sequence SwitchRequest::Run(engine::Component& owner) const {
    engine::World& world = owner.world();
    const Const::Service service = TakeServiceSettings(world);
    const std::string url = Const::SERVER_URL(world);
    if (url.empty()) {
        world.log().write("RequestServer: no configuration service is set (--config-url URL or SORTIE_CONFIG_URL)" +
                          std::string(kUnchanged));
        co_return;
    }

    const net::Form form{
        {"gameid", std::to_string(Const::GAME_ID)},
        {"platid", std::to_string(Const::PLAT_ID)},
        {"versionnumber", std::to_string(Const::VERSION_CODE)},
    };
    // The request sets no time limit of its own: it ends when the service answers, when the
    // bridge stops it, or when the world goes (which cancels it).
    net::PostOptions options;
    options.ca_file = service.ca_file;
    options.connect_timeout = std::chrono::milliseconds(0);
    options.total_timeout = std::chrono::milliseconds(0);
    net::Post post = net::HttpClient::of(world).post_form(url, form, options);
    while (!post.done()) co_await engine::next_frame();

    const net::Response& response = post.response();
    if (!response.error.empty()) {
        world.log().write(response.error);
        co_return;
    }
    ApplySwitchReply(world, response.body);
}

}  // namespace game
