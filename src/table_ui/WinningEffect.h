#pragma once

#include <string>

#include "engine/Scene.h"

namespace table_ui {

// The glow and sparkles behind the winning seat at the showdown.
class WinningEffect : public engine::Behaviour {
public:
    static constexpr float FADE_SECONDS = 0.4f;
    static constexpr float TURN_DEGREES_PER_SECOND = 50;

    // Builds the effect under `parent`, glow transparent and sparkles stopped.
    static WinningEffect& Create(engine::Node& parent, std::string name);

    bool isPlaying = false;
    engine::Picture* sr_winningGlow = nullptr;
    engine::ParticleEffect* ps_Sparkles = nullptr;

    // Moves to the seat, fades the glow in, then starts the sparkles and the turning.
    void Play(engine::Node& winningSeat);
    // Fades the glow out, then stops the sparkles and the turning.
    void Stop();

    void Update(float deltaTime) override;
};

}  // namespace table_ui
