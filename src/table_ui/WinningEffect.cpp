#include "table_ui/WinningEffect.h"

#include <cmath>

#include "engine/App.h"

namespace table_ui {

WinningEffect& WinningEffect::Create(engine::Node& parent, std::string name) {
    auto& root = parent.Create(std::move(name));
    root.size = {420, 420};
    auto& glow = root.Create<engine::Picture>("sr_winningGlow");
    glow.pictureId = "effect/winning_glow";
    glow.size = {420, 420};
    glow.sortingOrder = 1;  // behind the seat's avatar and cards
    glow.color.a = 0;
    auto& sparkles = root.Create<engine::ParticleEffect>("ps_Sparkles");
    sparkles.pictureId = "effect/sparkle";
    sparkles.sortingOrder = 12;
    sparkles.emissionRate = 30;
    sparkles.lifetime = 0.8f;
    sparkles.speed = 160;

    auto& effect = root.AddBehaviour<WinningEffect>();
    effect.sr_winningGlow = &glow;
    effect.ps_Sparkles = &sparkles;
    return effect;
}

void WinningEffect::Play(engine::Node& winningSeat) {
    node().SetWorldPosition(winningSeat.WorldPosition());
    auto& tweens = app().GetTweens();
    tweens.Kill(*sr_winningGlow);
    tweens.Fade(*sr_winningGlow, 1, FADE_SECONDS).OnComplete([this] {
        ps_Sparkles->Play();
        isPlaying = true;
    });
}

void WinningEffect::Stop() {
    auto& tweens = app().GetTweens();
    // A stop during the fade-in wins: the glow must not come back on when that fade ends.
    tweens.Kill(*sr_winningGlow);
    tweens.Fade(*sr_winningGlow, 0, FADE_SECONDS).OnComplete([this] {
        ps_Sparkles->Stop();
        isPlaying = false;
    });
}

void WinningEffect::Update(float deltaTime) {
    if (!isPlaying) return;
    // Kept within one turn so that a glow left on for hours keeps its precision.
    sr_winningGlow->rotation = std::fmod(sr_winningGlow->rotation + TURN_DEGREES_PER_SECOND * deltaTime, 360.0f);
}

}  // namespace table_ui
