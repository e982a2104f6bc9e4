#pragma once

#include "engine/Scene.h"

namespace app {

// Plays the local seat by itself, as a player would with the buttons: on each of its turns it
// waits a moment, then presses CHECK, or CALL when there is a bet to meet. Headless captures use
// it so that the pictures show hands the player takes part in.
class AutoPlayer final : public engine::Behaviour {
public:
    static constexpr float THINK_SECONDS = 1.2f;
    void Update(float deltaTime) override;

private:
    float waited_ = 0;
};

}  // namespace app
