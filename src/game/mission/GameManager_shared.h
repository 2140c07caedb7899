#pragma once
// Small helpers that the mission controller's topic files share (GameManager.cpp and its
// GameManager_*.cpp companions). Not part of the controller's interface: nothing outside those
// files includes this header.

#include "engine/object.h"
#include "platform/fps/fps.h"

namespace game::mission_shared {

/// The weapon component on the object behind `ref`, or null.
inline fps::Weapon* WeaponOf(const engine::ObjectRef& ref) {
    engine::GameObject* o = ref.get();
    return o != nullptr ? o->get<fps::Weapon>() : nullptr;
}

}  // namespace game::mission_shared
