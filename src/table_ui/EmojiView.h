#pragma once

#include <string>

#include "engine/Scene.h"

namespace table_ui {

// The emoji picker that pops up from the emoji button on the table: a grid of emoji and a
// close button.
class EmojiView : public engine::Behaviour {
public:
    engine::Button* button_Close = nullptr;
    // Where the emoji buttons go.
    engine::Node* grid = nullptr;

    void OnClick_CloseEmojiView();
};

}  // namespace table_ui
