/*
 * Tween animations that bring UI nodes in and out. PanelEffect stores the resting pose of its
 * parts in Awake, moves them to a hidden pose and animates them back in OnEnable, and on closing
 * animates them away before a delayed callback deactivates the node. SinglePanelEffect runs its
 * pop-up, wait and shrink as one routine, while FloatingEffect keeps itself going by starting a
 * new move from each completion callback.
 */
#include "ui/PanelEffect.h"

#include "engine/App.h"

namespace ui {
namespace {

constexpr engine::Color kDimmed{0, 0, 0, 0.5f};
constexpr float kButtonOffscreenY = 700;
constexpr engine::Vec2 kContentOffscreen{0, -1000};

}  // namespace

// Has to run before the first OnEnable, which overwrites these positions and scales and then uses
// the stored values as tween targets.
void PanelEffect::Awake() {
    if (BtnClose != nullptr) {
        BtnStartPos = BtnClose->anchoredPosition;
        BtnStartScale = BtnClose->scale;
    }
    if (SubPanel != nullptr) {
        SubPanelStartPos = SubPanel->anchoredPosition;
        SubPanelStartScale = SubPanel->scale;
    }
}

void PanelEffect::KillTweens() {
    auto& tweens = app().GetTweens();
    if (PanelBackground != nullptr) tweens.Kill(*PanelBackground);
    if (SubPanel != nullptr) tweens.Kill(*SubPanel);
    if (BtnClose != nullptr) tweens.Kill(*BtnClose);
}

void PanelEffect::OnEnable() {
    KillTweens();
    auto& tweens = app().GetTweens();
    if (PanelBackground != nullptr) tweens.ColorTo(*PanelBackground, kDimmed, 0.5f);
    if (Effect == EnumEffect::Effect2) {
        if (BtnClose != nullptr) BtnClose->scale = {0, 0};
        if (SubPanel != nullptr) {
            SubPanel->scale = {0, 0};
            tweens.Scale(*SubPanel, SubPanelStartScale, 0.5f).SetEase(engine::Ease::OUT_BACK);
        }
        if (BtnClose != nullptr) {
            // The delay holds the button back until the 0.5 s content pop-up is over; it is at
            // full size 1.45 s after opening.
            tweens.Scale(*BtnClose, BtnStartScale, 0.75f).SetEase(engine::Ease::OUT_BACK).SetDelay(0.7f);
        }
    } else {
        if (BtnClose != nullptr) {
            BtnClose->anchoredPosition = {BtnStartPos.x, kButtonOffscreenY};
            tweens.AnchoredMove(*BtnClose, BtnStartPos, 0.5f);
        }
        if (SubPanel != nullptr) {
            SubPanel->anchoredPosition = kContentOffscreen;
            tweens.AnchoredMove(*SubPanel, {0, 0}, 0.5f);
        }
    }
}

void PanelEffect::onClick_PanelDisable() {
    // Ignores further clicks while the delayed deactivation is still pending, so the closing
    // animation doesn't restart.
    if (closing_ && app().Routines().IsRunning(closing_)) return;
    // A close during the opening takes over from it, including the button's delayed pop-up.
    KillTweens();
    auto& tweens = app().GetTweens();
    if (PanelBackground != nullptr) tweens.ColorTo(*PanelBackground, engine::Color::Clear(), 0.5f);
    if (Effect == EnumEffect::Effect2) {
        if (SubPanel != nullptr) tweens.Scale(*SubPanel, 0.0f, 0.5f).SetEase(engine::Ease::IN_BACK);
        if (BtnClose != nullptr) tweens.Scale(*BtnClose, 0.0f, 0.4f).SetEase(engine::Ease::IN_BACK);
    } else {
        if (SubPanel != nullptr) tweens.AnchoredMove(*SubPanel, kContentOffscreen, 0.5f);
        if (BtnClose != nullptr) {
            tweens.AnchoredMove(*BtnClose, {BtnStartPos.x, kButtonOffscreenY}, 0.4f).SetEase(engine::Ease::IN_BACK);
        }
    }
    // The 0.6 s outlast the longest closing tween of 0.5 s, so the node disappears only after its
    // parts have finished moving.
    closing_ = Invoke(0.6, [this] { node().SetActive(false); });
}

void SinglePanelEffect::Awake() { node().scale = {0, 0}; }

void SinglePanelEffect::OnEnable() { StartRoutine(Run()); }

engine::Routine SinglePanelEffect::Run() {
    auto& tweens = app().GetTweens();
    tweens.Kill(node());
    tweens.Scale(node(), 1.0f, 0.2f).SetEase(engine::Ease::OUT_BACK);
    // The wait starts together with the pop-up, so the opening counts towards it: with 0.6 s the
    // notice stands at full size for about 0.4 s.
    co_await engine::Wait(DeactiveTime);
    tweens.Scale(node(), 0.0f, 0.2f).SetEase(engine::Ease::IN_BACK);
    co_await engine::Wait(0.2);
    node().SetActive(false);
}

void FloatingEffect::Start() {
    baseAnchoredPosition = node().anchoredPosition;
    PickTarget();
    Move();
}

void FloatingEffect::PickTarget() {
    auto& random = app().GetRandom();
    // Targets are drawn around the starting position, not the current one, so the drift can't
    // wander off: base x 100 and range 20 give 80 to 120.
    targetAnchoredPosition = {random.Range(baseAnchoredPosition.x - range.x, baseAnchoredPosition.x + range.x),
                              random.Range(baseAnchoredPosition.y - range.y, baseAnchoredPosition.y + range.y)};
}

void FloatingEffect::Move() {
    app().GetTweens().AnchoredMove(node(), targetAnchoredPosition, 1.0f).SetEase(engine::Ease::IN_OUT_SINE).OnComplete(
        [this] {
            if (Destroyed()) return;
            PickTarget();
            Move();
        });
}

}  // namespace ui
