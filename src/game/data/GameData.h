#pragma once
// The level catalogue: one per world, its records set in the scene file of the scene that
// carries it (the first scene). The first one to start registers and survives scene
// loads; a later copy removes its own object and leaves the registered one in place.

#include <cstdint>
#include <vector>

#include "engine/object.h"
#include "game/data/LevelInformation.h"

namespace engine {
class World;
}

namespace game {

class GameData final : public engine::Component {
public:
    static constexpr std::string_view kType = "GameData";

    /// The world's registered catalogue; null until one has started, and again once it is
    /// destroyed.
    [[nodiscard]] static GameData* instance(const engine::World& world);

    /// The record at position i describes level i + 1. Set in the scene file.
    std::vector<LevelDataType::LevelInformation> allLevelInformation;

    void visit_fields(engine::FieldVisitor& v) override { v.field("allLevelInformation", allLevelInformation); }

    // Registration happens in start, not awake: readers (level selection, mission set-up) live
    // in later scenes than the catalogue, so the first scene's start is early enough.
    void start() override;
    void on_destroy() override;

    /// The record of level index + 1. `index` must lie inside the catalogue (a caller that cannot
    /// promise that uses findLevelInformation).
    [[nodiscard]] const LevelDataType::LevelInformation& getSelectedLevelInformation(std::int32_t index) const;
    /// The record at `index`, or null when the catalogue has none there.
    [[nodiscard]] const LevelDataType::LevelInformation* findLevelInformation(std::int32_t index) const;
};

}  // namespace game
