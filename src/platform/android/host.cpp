#include "platform/android/host.h"

#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/background.h"
#include "engine/check.h"
#include "engine/log.h"
#include "engine/text.h"
#include "engine/world.h"
#include "platform/android/external_host.h"

namespace android {

namespace {

// The world's host: a context value, so it dies with the world after every object.
struct HostSlot {
    std::shared_ptr<HostApplication> host;
};

struct HostMakerSlot {
    HostMaker make;
};

std::shared_ptr<HostApplication> make_host(engine::World& world) {
    const auto& settings = world.options().settings;
    if (const auto it = settings.find(kHostCommandSetting); it != settings.end() && !it->second.empty()) {
        return std::make_shared<ExternalHost>(world, it->second);
    }
    if (const HostMakerSlot* maker = world.context().find<HostMakerSlot>(); maker != nullptr && maker->make) {
        if (std::shared_ptr<HostApplication> host = maker->make(world)) return host;
    }
    return std::make_shared<SimulatedHost>(world);
}

}  // namespace

// The match is exact, so "Watched" or an empty word gives nullopt.
std::optional<VideoAnswer> parse_video_answer(std::string_view word) {
    if (word == "watched") return VideoAnswer::watched;
    if (word == "skipped") return VideoAnswer::skipped;
    if (word == "silent") return VideoAnswer::silent;
    return std::nullopt;
}

std::optional<InterstitialAnswer> parse_interstitial_answer(std::string_view word) {
    if (word == "closed") return InterstitialAnswer::closed;
    if (word == "failed") return InterstitialAnswer::failed;
    if (word == "silent") return InterstitialAnswer::silent;
    return std::nullopt;
}

// The number must be a JSON string of decimal digits with an optional minus: {"cmd":"8"} gives 8,
// while {"cmd":8} and {"cmd":"+8"} give nullopt.
std::optional<std::int32_t> command_number(std::string_view message) {
    if (message.size() > kMaxMessageBytes) return std::nullopt;
    // With exceptions turned off, broken JSON gives a discarded value, which the object test below
    // refuses.
    const nlohmann::json j = nlohmann::json::parse(message, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    const auto it = j.find("cmd");
    if (it == j.end() || !it->is_string()) return std::nullopt;
    const std::string& text = it->get_ref<const std::string&>();
    // A lone "-" is not skipped as a sign, so the digit test refuses it; an empty text ends at the
    // next line.
    std::size_t at = text.size() > 1 && text[0] == '-' ? 1 : 0;
    if (at == text.size()) return std::nullopt;
    std::int64_t n = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return std::nullopt;
        n = n * 10 + (text[at] - '0');
        // The bound is one above INT32_MAX so that "-2147483648" gets through; without the minus
        // the range test below refuses it. Stopping here also keeps n from overflowing on a long
        // row of digits.
        if (n > 0x80000000LL) return std::nullopt;
    }
    if (text[0] == '-') n = -n;
    if (n > INT32_MAX || n < INT32_MIN) return std::nullopt;
    return static_cast<std::int32_t>(n);
}

// ---- HostApplication ----

HostApplication::HostApplication(engine::World& world) : log_(world.log()) {}

HostApplication::~HostApplication() = default;

std::shared_ptr<HostApplication> HostApplication::shared(engine::World& world) {
    HostSlot& slot = world.context().get_or_emplace<HostSlot>();
    if (slot.host == nullptr) {
        slot.host = make_host(world);
        HostApplication* host = slot.host.get();
        // The callback holds a plain pointer and relies on the slot, which is filled once and not
        // given another host.
        engine::BackgroundWork::of(world).add("host", [host] { return host->pending(); });
        (void)world.ensure_service<HostFrame>();
    }
    return slot.host;
}

void set_host_maker(engine::World& world, HostMaker maker) {
    world.context().get_or_emplace<HostMakerSlot>().make = std::move(maker);
}

HostApplication& HostApplication::of(engine::World& world) { return *shared(world); }

// Creates nothing, unlike of(), so asking quit_requested() in a world without a host does not
// start one.
HostApplication* HostApplication::find(const engine::World& world) {
    const HostSlot* slot = world.context().find<HostSlot>();
    return slot == nullptr ? nullptr : slot->host.get();
}

bool quit_requested(const engine::World& world) {
    const HostApplication* host = HostApplication::find(world);
    return host != nullptr && host->quit_requested();
}

CallResult HostApplication::call(std::string_view method, const JavaArgument& argument) {
    if (method == kSetListener) {
        const auto* proxy = std::get_if<std::shared_ptr<JavaProxy>>(&argument);
        // A known name with the wrong argument type is answered like an unknown name. A null proxy
        // of the right type passes here and is refused by setListener.
        if (proxy == nullptr) return CallResult::no_such_method;
        return setListener(*proxy);
    }
    if (method == kReceiveMessage) {
        const auto* text = std::get_if<std::string>(&argument);
        if (text == nullptr) return CallResult::no_such_method;
        return receiveVelmMessage(*text);
    }
    return CallResult::no_such_method;
}

CallResult HostApplication::setListener(std::shared_ptr<JavaProxy> listener) {
    if (listener == nullptr) {
        log_.write("android: setListener was given null; the listener is unchanged");
        return CallResult::refused;
    }
    if (listener->interface_name() != kListenerInterface) {
        log_.write("android: setListener wants an object implementing " + std::string(kListenerInterface) + ", not " +
                   engine::log_excerpt(listener->interface_name()));
        return CallResult::refused;
    }
    listener_ = std::move(listener);
    return CallResult::ok;
}

CallResult HostApplication::receiveVelmMessage(const std::string& message) {
    // Drops the oldest so that at most kKeptCommands wait to be taken; received_total_ still
    // counts the dropped ones.
    if (received_.size() == kKeptCommands) received_.pop_front();
    received_.push_back(message);
    ++received_total_;
    const std::optional<std::int32_t> command = command_number(message);
    if (command == kExit && !quit_requested_) {
        quit_requested_ = true;
        log_.write("android: " + describe() + " closes the game");
    }
    // Passed on even without a readable number, and the exit command too, so ok means received,
    // not understood.
    on_command(message, command);
    return CallResult::ok;
}

std::optional<std::string> HostApplication::take_received() {
    if (received_.empty()) return std::nullopt;
    std::string first = std::move(received_.front());
    received_.pop_front();
    return first;
}

bool HostApplication::deliver(const std::string& message) {
    // Held by value: the listener may be replaced by what it runs.
    const std::shared_ptr<JavaProxy> listener = listener_;
    if (listener == nullptr) {
        log_.write("android: no listener is set; the result is dropped: " + engine::log_excerpt(message));
        return false;
    }
    // Exceptions from the listener end here, so the host's frame step goes on to its next message.
    try {
        if (!listener->invoke(kListenerMethod, message)) {
            log_.write("android: the listener has no method " + std::string(kListenerMethod));
            return false;
        }
    } catch (const std::exception& e) {
        log_.write(std::string("android: the listener threw: ") + e.what());
        return false;
    } catch (...) {
        log_.write("android: the listener threw");
        return false;
    }
    return true;
}

// ---- SimulatedHost ----

SimulatedHost::SimulatedHost(engine::World& world) : HostApplication(world) {}

void SimulatedHost::set_answer_frames(int frames) {
    // With 0 frames, an answer whose listener asks again would be due at once, and the loop in
    // frame() might not end.
    SORTIE_CHECK(frames >= 1, "SimulatedHost::set_answer_frames: at least one frame");
    answer_frames_ = frames;
}

void SimulatedHost::on_command(const std::string&, std::optional<std::int32_t> command) {
    std::string answer;
    if (command == kVideo) {
        switch (video_) {
            case VideoAnswer::watched:
                answer = R"({"cmd":"8","flag":"1"})";
                break;
            case VideoAnswer::skipped:
                answer = R"({"cmd":"8","flag":"0"})";
                break;
            case VideoAnswer::silent:
                break;
        }
    } else if (command == kInterstitial) {
        switch (interstitial_) {
            case InterstitialAnswer::closed:
                answer = R"({"cmd":"9","flag":"1"})";
                break;
            case InterstitialAnswer::failed:
                answer = R"({"cmd":"9","flag":"0"})";
                break;
            case InterstitialAnswer::silent:
                break;
        }
    }
    // With frames_ at 10 and answer_frames_ at 3 the answer is due at 13, the third frame() from
    // now. The silent choices and other commands leave the text empty and schedule nothing.
    if (!answer.empty())
        scheduled_.push_back({frames_ + static_cast<std::uint64_t>(answer_frames_), std::move(answer)});
}

// Looks just at the front, so answers leave in the order asked; one due sooner, after
// answer_frames_ was lowered, waits behind an older one.
void SimulatedHost::frame() {
    ++frames_;
    // What a delivered answer makes the game ask is due in a later frame (answer_frames_ >= 1).
    while (!scheduled_.empty() && scheduled_.front().due <= frames_) {
        // Moved out and popped first, because delivery can lead back to on_command, which appends
        // to scheduled_.
        std::string message = std::move(scheduled_.front().message);
        scheduled_.pop_front();
        (void)deliver(message);
    }
}

// ---- HostFrame ----

void HostFrame::awake() { (void)world().claim_single(*this, "android: a second AndroidHost"); }

void HostFrame::on_destroy() { world().release_single(*this); }

void HostFrame::update() {
    // Uses find(), so a HostFrame in a world without a host does nothing instead of creating one.
    if (HostApplication* host = HostApplication::find(world())) host->frame();
}

}  // namespace android
