#include "apps/redraw.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "apps/render/canvas.h"
#include "engine/ui.h"
#include "platform/fps/fps.h"
#include "platform/fps/navigation.h"

namespace app::redraw {

namespace {

// FNV-1a over the bytes of each value, in order.
class Hash {
public:
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h_ ^= b[i];
            h_ *= 0x100000001b3ULL;
        }
    }
    template <class T>
    void value(const T& v) {
        // The raw bytes are hashed, padding included, so only types without padding give a
        // repeatable result.
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(&v, sizeof v);
    }
    void text(std::string_view s) {
        // The length goes first to keep neighbours apart: "ab" then "c" would otherwise feed the
        // same bytes as "a" then "bc".
        value(s.size());
        bytes(s.data(), s.size());
    }
    [[nodiscard]] std::uint64_t get() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

bool shown(const engine::Component* c) { return c != nullptr && c->is_active_and_enabled(); }

}  // namespace

std::uint64_t screen_signature(engine::World& world, int width, int height) {
    Hash h;
    h.value(width);
    h.value(height);
    // The view moves with the clock: walls, soldiers, blinking mines, the weapon in hand.
    const fps::PlayerController* player = world.find_component<fps::PlayerController>();
    if (player != nullptr && fps::FloorPlan::active(world) != nullptr) {
        h.value(world.time().time);
        h.value(player->dead());
    }
    for (const render::UiBox& e : render::layout_ui(world, width, height)) {
        const engine::GameObject& o = *e.object;
        // The address stands for the element's identity, so swapping one object for a lookalike
        // changes the result.
        h.value(&o);
        h.value(e.box);
        h.value(e.clip);
        if (const auto* image = o.get<engine::Image>(); shown(image)) {
            // The letter marks which component follows, so one kind's fields cannot pass for
            // another's, and hiding a component changes the hash.
            h.value('i');
            h.text(image->sprite);
            h.value(image->color);
        }
        if (const auto* button = o.get<engine::Button>(); shown(button)) {
            h.value('b');
            h.value(button->interactable);
        }
        if (const auto* slider = o.get<engine::Slider>(); shown(slider)) {
            h.value('s');
            h.value(slider->value);
        }
        if (const auto* label = o.get<engine::Text>(); shown(label)) {
            h.value('t');
            h.text(label->text);
        }
    }
    return h.get();
}

void FrameCounter::forget_before(double now) {
    while (!times_.empty() && times_.front() <= now - 1.0) {
        times_.pop_front();
        renders_.pop_front();
    }
}

void FrameCounter::shown(double at, double render_seconds) {
    times_.push_back(at);
    renders_.push_back(render_seconds);
    forget_before(at);
}

const std::string& FrameCounter::text(double now) {
    if (text_made_ && now - text_at_ < 1.0) return text_;
    forget_before(now);
    double sum = 0;
    for (double r : renders_) sum += r;
    const double ms = renders_.empty() ? 0 : sum / static_cast<double>(renders_.size()) * 1000.0;
    char line[64];
    std::snprintf(line, sizeof line, "%zu fps · %.1f ms", times_.size(), ms);
    text_ = line;
    text_at_ = now;
    text_made_ = true;
    return text_;
}

bool Pacer::due(engine::World& world, int width, int height, std::uint64_t overlay, std::uint64_t changes,
                bool stepped, double now) {
    if (drawn_at_ < 0 || width != width_ || height != height_ || changes != changes_ ||
        now - drawn_at_ >= kStillRefreshSeconds) {
        return true;
    }
    // Between two steps nothing on the screen moves: the fingerprint is not worked out again.
    return stepped && (screen_signature(world, width, height) ^ overlay) != signature_;
}

void Pacer::drawn(engine::World& world, int width, int height, std::uint64_t overlay, std::uint64_t changes,
                  double now) {
    drawn_at_ = now;
    width_ = width;
    height_ = height;
    changes_ = changes;
    signature_ = screen_signature(world, width, height) ^ overlay;
}

}  // namespace app::redraw
