#pragma once

#include "engine/Scene.h"

namespace ui {

// The base of the main menu's option panels. The panel's own node is its background image; its
// first child is the content. Derived panels call ActivatePanelEffect each time they are shown.
class View : public engine::Behaviour {
public:
    explicit View(float bgFadeValue = 0.8f) : BG_FadeValue(bgFadeValue) {}

    float BG_FadeValue;
    engine::Color BG_Color = engine::Color::White();

    void ActivatePanelEffect();
    void OnClick_Close();

protected:
    engine::Node* Content() const;
};

}  // namespace ui
