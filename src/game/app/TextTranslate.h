#pragma once
// Translates the text element on its own object once, when the object starts: an element that
// already shows a text has that text looked up; an empty one gets the translation of `str`.
// Later changes of the element's text are not translated.

#include <string>
#include <string_view>

#include "engine/object.h"
#include "engine/ui.h"

namespace game {

class TextTranslate final : public engine::Component {
public:
    static constexpr std::string_view kType = "TextTranslate";

    /// The text element on the same object; bound in start, not set in the scene file. Empty
    /// when the object carries no text element (a scene fault, logged).
    engine::Ref<engine::Text> text;
    /// The key to translate when the element has no text of its own. Set in the scene file.
    std::string str;

    void visit_fields(engine::FieldVisitor& v) override { v.field("str", str); }

    void start() override;
};

}  // namespace game
