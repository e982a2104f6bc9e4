#pragma once

#include <string>

#include "engine/Controller.h"
#include "table/TableTypes.h"

namespace table_ui {

// The table's sounds for the whole app run: one source per kind of sound, so a kind restarts
// itself while different kinds overlap. Clips are ids that render/ maps to its generated audio.
class AudioManager : public engine::KeptController<AudioManager> {
public:
    using SoundType = table::SoundType;

    // Creates the sources as a top-level node under `parent`, which must be the app's root; that
    // node is kept across screens. When the app already has an audio manager, the new copy removes
    // itself and the existing one is returned.
    static AudioManager& Create(engine::Node& parent, std::string name);
    // The app's audio manager, or null before one is created.
    static AudioManager* Of(const engine::App& app);

    engine::SoundSource* as_cards_shuffle = nullptr;
    engine::SoundSource* as_cards_distribute = nullptr;
    engine::SoundSource* as_cards_openCC = nullptr;
    engine::SoundSource* as_chips_move = nullptr;
    engine::SoundSource* as_chips_win = nullptr;

    // Plays the type's clip from its start, cutting off that type's clip if it still plays. A
    // value outside the enumeration plays nothing.
    void PlaySound(SoundType soundType);
    // The source of a type, or null for a value outside the enumeration.
    engine::SoundSource* SourceOf(SoundType soundType) const;
};

using SoundType = AudioManager::SoundType;

}  // namespace table_ui
