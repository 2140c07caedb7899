#include "game/data/GameData.h"

#include "engine/check.h"

#include "engine/world.h"

namespace game {

GameData* GameData::instance(const engine::World& world) { return world.single<GameData>(); }

void GameData::start() { (void)world().claim_single(*this); }

void GameData::on_destroy() { world().release_single(*this); }

const LevelDataType::LevelInformation& GameData::getSelectedLevelInformation(std::int32_t index) const {
    const auto* record = findLevelInformation(index);
    SORTIE_CHECK(record != nullptr, "level index outside the catalogue");
    return *record;
}

const LevelDataType::LevelInformation* GameData::findLevelInformation(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= allLevelInformation.size()) return nullptr;
    return &allLevelInformation[static_cast<std::size_t>(index)];
}

}  // namespace game
