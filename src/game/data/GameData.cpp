/*
 * Keeps the first catalogue to start, removes later copies, and finds level records by zero-based
 * position.
 */
#include "game/data/GameData.h"

#include "engine/check.h"
#include "engine/world.h"

namespace game {

GameData* GameData::instance = nullptr;

void GameData::start() {
    if (instance != nullptr && instance != this) {
        // on_destroy clears `instance`, so a non-null one is live.
        world().destroy(object());
        return;
    }
    instance = this;
    world().keep(object());
}

void GameData::on_destroy() {
    // A later copy was never registered, so the comparison keeps its removal from clearing the
    // pointer.
    if (instance == this) instance = nullptr;
}

const LevelDataType::LevelInformation& GameData::getSelectedLevelInformation(std::int32_t index) const {
    const auto* record = findLevelInformation(index);
    SORTIE_CHECK(record != nullptr, "level index outside the catalogue");
    return *record;
}

const LevelDataType::LevelInformation* GameData::findLevelInformation(std::int32_t index) const {
    // With 10 records, 0 to 9 are found; -1 and 10 give null.
    if (index < 0 || static_cast<std::size_t>(index) >= allLevelInformation.size()) return nullptr;
    return &allLevelInformation[static_cast<std::size_t>(index)];
}

}  // namespace game
