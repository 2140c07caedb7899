/*
 * Looks up the text of the component's own object in the world's dictionary and writes the result
 * back.
 */
#include "game/app/TextTranslate.h"

#include "engine/log.h"
#include "engine/world.h"
#include "game/app/LangMgr.h"

namespace game {

void TextTranslate::start() {
    if (!text.bind(&object())) {
        world().log().write("TextTranslate: no Text on " + object().path() + "; nothing translated");
        return;
    }
    engine::Text& element = *text.get();
    const LangMgr& words = LangMgr::Instance(world());
    // getWord returns an unlisted key unchanged, so an element showing "120" keeps it.
    element.text = element.text.empty() ? words.getWord(str) : words.getWord(element.text);
}

}  // namespace game
