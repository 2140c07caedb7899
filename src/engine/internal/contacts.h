#pragma once
// Internal to the engine: the state of a world's trigger step (world_contacts.cpp).

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/handle.h"
#include "engine/physics.h"

namespace engine::detail {

/// An enter event waiting for the next trigger step, named by handles and ids so that it can be
/// checked again before delivery.
struct QueuedContact {
    Handle a_object, b_object;
    std::uint64_t a_id = 0, b_id = 0;
};

struct ContactState {
    /// Pairs of collider ids that overlapped in the last trigger step, sorted.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> overlaps;
    std::vector<QueuedContact> queued;
    // Scratch of the trigger step, kept so a quiet frame allocates nothing.
    struct Shape {
        Collider* collider;
        const GameObject* root;
        ColliderShape shape;
        std::size_t order;  ///< position in the scene's collider list
    };
    std::vector<Shape> shapes;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> now;
    std::vector<std::pair<std::size_t, std::size_t>> entered;
};

}  // namespace engine::detail
