#pragma once

#include "engine/Scene.h"
#include "engine/Tween.h"

namespace table_ui {

// The dimming behind a panel opened over the table (the chat window, the emoji picker): it
// darkens the table and stops presses from reaching it, but leaves the band of the player's
// bars at the screen's bottom clear and live, so a turn that comes up meanwhile can be played.
inline constexpr float TABLE_DIM_ALPHA = 0.6f;
inline constexpr float CONTROLS_BAND_HEIGHT = 170;

// A hidden dimming under `parent`, a screen-sized node centred on the screen, drawn at `order`.
engine::Picture& CreateTableDim(engine::Node& parent, int sortingOrder);
// Fades the dimming in over `seconds`, or out and then switches it off.
void ShowTableDim(engine::Tweens& tweens, engine::Picture& dim, bool shown, float seconds);

}  // namespace table_ui
