#pragma once

#include <string_view>

#include "engine/App.h"
#include "engine/Geometry.h"
#include "engine/Scene.h"

namespace render {

enum class EditKey { BACKSPACE, ENTER, ESCAPE };

// Turns pointer presses, drags and typing (already in layout units) into what the scene's
// controls do: a button is pressed when the pointer goes down and comes up on it, a slider
// follows the pointer while held, and a text input takes typing once pressed until Enter, Escape
// or a press elsewhere ends the edit. Nodes are remembered between events only by checking
// that they are still in the tree, since a screen change can free them in between.
class InputRouter {
public:
    void PointerDown(engine::App& app, engine::Vec2 layoutPoint);
    void PointerMove(engine::App& app, engine::Vec2 layoutPoint);
    void PointerUp(engine::App& app, engine::Vec2 layoutPoint);
    void TextEntered(engine::App& app, std::string_view utf8);
    void KeyPressed(engine::App& app, EditKey key);

    // The control held down by the pointer now, for the pressed look; null when none.
    const engine::Node* Held(engine::App& app);
    // The text input being edited, or null.
    engine::TextInput* Focused(engine::App& app);

private:
    void EndEdit(engine::App& app);
    static void DragSlider(engine::Slider& slider, engine::Vec2 layoutPoint);

    const engine::Node* held_ = nullptr;
    engine::Slider* dragging_ = nullptr;
    engine::TextInput* focused_ = nullptr;
};

}  // namespace render
