#pragma once

#include "engine/Routine.h"
#include "engine/Scene.h"

namespace ui {

enum class EnumEffect { Effect1 = 0, Effect2 = 1 };

// A popup with a dimmed background, a content panel and a close button. It opens each time its
// node is shown and closes with onClick_PanelDisable, in one of two styles: Effect1 slides the
// content up from below and the button down from above, Effect2 pops both up in scale.
class PanelEffect : public engine::Behaviour {
public:
    PanelEffect(EnumEffect effect, engine::Node* panelBackground, engine::Node* subPanel, engine::Node* btnClose)
        : Effect(effect), PanelBackground(panelBackground), SubPanel(subPanel), BtnClose(btnClose) {}

    EnumEffect Effect;
    engine::Node* PanelBackground;
    engine::Node* SubPanel;
    engine::Node* BtnClose;

    engine::Vec2 BtnStartPos;
    engine::Vec2 SubPanelStartPos;
    engine::Vec2 BtnStartScale{1, 1};
    engine::Vec2 SubPanelStartScale{1, 1};

    void onClick_PanelDisable();

    void Awake() override;
    void OnEnable() override;

private:
    void KillTweens();
    engine::RoutineHandle closing_;
};

// A notice that pops up, stays open for DeactiveTime and closes itself, each time it is shown.
class SinglePanelEffect : public engine::Behaviour {
public:
    float DeactiveTime = 0.6f;

    void Awake() override;
    void OnEnable() override;

private:
    engine::Routine Run();
};

// An idle drift of a decorative element inside a box of half-widths `range` around where it
// started.
class FloatingEffect : public engine::Behaviour {
public:
    explicit FloatingEffect(engine::Vec2 driftRange) : range(driftRange) {}

    engine::Vec2 baseAnchoredPosition;
    engine::Vec2 targetAnchoredPosition;
    engine::Vec2 range;

    void Start() override;

private:
    void PickTarget();
    void Move();
};

}  // namespace ui
