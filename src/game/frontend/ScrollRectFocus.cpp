#include "game/frontend/ScrollRectFocus.h"

namespace game {

void ScrollRectFocus::SnapTo(engine::RectTransform&) {}  // in progress

}  // namespace game
