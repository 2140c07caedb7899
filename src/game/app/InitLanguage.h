#pragma once
// Fills the dictionary (LangMgr) and keeps its object for the rest of the run.
//
// Placement: on a root object of the first scene. The fill happens in awake, and the engine
// wakes every object of a scene before any of them starts, so every TextTranslate of that scene
// (wherever it stands in the file) and of every later scene finds the dictionary filled.
// Code that calls getWord from its own awake in the first scene must stand after this object
// in the file; a text looked up before the fill keeps its English key.

#include <string_view>

#include "engine/object.h"

namespace game {

class InitLanguage final : public engine::Component {
public:
    static constexpr std::string_view kType = "InitLanguage";

    void awake() override;
    /// Keeps this object across scene loads, then fills the dictionary (already full by now
    /// unless something emptied it since awake; a second fill changes nothing).
    void start() override;
};

}  // namespace game
