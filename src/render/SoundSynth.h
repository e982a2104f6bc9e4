#pragma once

#include <string_view>
#include <vector>

namespace render {

// The game's sounds, made by code: mono samples from -1 to 1 at `sampleRate`. The five table
// sounds are "sound/cards_shuffle", "sound/cards_distribute", "sound/cards_open_cc",
// "sound/chips_move" and "sound/chips_win"; any other clip gives no samples.
std::vector<float> SynthesizeClip(std::string_view clipId, int sampleRate);

}  // namespace render
