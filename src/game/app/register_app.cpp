/*
 * Adds the dictionary filler and the text translator to the registry the caller passes in.
 */
#include "game/app/register_app.h"

#include "engine/registry.h"
#include "game/app/InitLanguage.h"
#include "game/app/TextTranslate.h"

namespace game {

void register_app_localisation(engine::ComponentRegistry& registry) {
    registry.add<InitLanguage>();
    registry.add<TextTranslate>();
}

}  // namespace game
