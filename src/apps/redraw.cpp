/*
 * Folds the picture's size, the game clock where a first-person view is up, and the state of each
 * laid-out element into one 64-bit number. The elements come from render::layout_ui in drawing
 * order, and the hash depends on that order as well as on the bytes. Component state that drawing
 * starts to use must be fed in here too, or a change in it goes unnoticed.
 */
#include "apps/redraw.h"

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

}  // namespace app::redraw
