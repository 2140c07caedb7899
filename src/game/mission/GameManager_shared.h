#pragma once
// Small helpers that the mission controller's topic files share (GameManager.cpp and its
// GameManager_*.cpp companions). Not part of the controller's interface: nothing outside those
// files includes this header.

#include "engine/object.h"
#include "platform/fps/fps.h"

namespace game::mission_shared {

/// Shows or hides the object behind `ref`; an empty reference is skipped.
inline void Show(const engine::ObjectRef& ref, bool on) {
    if (engine::GameObject* o = ref.get()) o->set_active(on);
}

/// The weapon component on the object behind `ref`, or null.
inline fps::Weapon* WeaponOf(const engine::ObjectRef& ref) {
    engine::GameObject* o = ref.get();
    return o != nullptr ? o->get<fps::Weapon>() : nullptr;
}

}  // namespace game::mission_shared
