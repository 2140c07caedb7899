#pragma once
// The scenes the game moves between, by the names of their files in assets/scenes/. Declared
// once here: the menu loads the mission by this name, the mission returns to the menu by it, and
// the programs that bring a world to a scene read it from here.

#include <string_view>

namespace game {

struct SceneName {
    static constexpr std::string_view MainMenu{"MainMenu"};
    static constexpr std::string_view Game{"Game"};
};

}  // namespace game
