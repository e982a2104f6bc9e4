/*
 * Holds one sound source per kind of table sound and plays them on request. Create builds the
 * sources first and then the manager that points to them; PlaySound finds the source through
 * SourceOf and restarts it. Of looks the manager up in a given app by its type.
 */
#include "table_ui/AudioManager.h"

#include <typeinfo>

#include "engine/Assert.h"

#include "engine/Log.h"
#include "table_ui/Layout.h"

namespace table_ui {

AudioManager& AudioManager::Create(engine::Node& parent, std::string name) {
    // Under a screen's node it would keep that whole screen alive across screen changes.
    POKER_ASSERT(parent.Parent() == nullptr, "the holder is created under the app's root");
    auto& node = parent.Create(std::move(name));
    // Builds one child source for a clip and returns its address, which is kept until the manager
    // exists.
    auto source = [&node](const char* nodeName, const char* clip) {
        auto& s = node.Create<engine::SoundSource>(nodeName);
        s.clipId = clip;
        return &s;
    };
    engine::SoundSource* shuffle = source("as_cards_shuffle", "sound/cards_shuffle");
    engine::SoundSource* distribute = source("as_cards_distribute", "sound/cards_distribute");
    engine::SoundSource* openCC = source("as_cards_openCC", "sound/cards_open_cc");
    engine::SoundSource* chipsMove = source("as_chips_move", "sound/chips_move");
    engine::SoundSource* chipsWin = source("as_chips_win", "sound/chips_win");

    auto& audio = node.AddBehaviour<AudioManager>();
    // When another manager is already there, this copy is destroyed at once, so its fields stay
    // unset and callers get the existing one.
    if (audio.Destroyed()) return *Of(parent.app());
    audio.as_cards_shuffle = shuffle;
    audio.as_cards_distribute = distribute;
    audio.as_cards_openCC = openCC;
    audio.as_chips_move = chipsMove;
    audio.as_chips_win = chipsWin;
    return audio;
}

AudioManager* AudioManager::Of(const engine::App& app) {
    return static_cast<AudioManager*>(app.FindInstance(typeid(AudioManager)));
}

engine::SoundSource* AudioManager::SourceOf(SoundType soundType) const {
    // Without a default case, a compiler can warn when a new sound has no source here.
    switch (soundType) {
        case SoundType::CARDS_SHUFFLE: return as_cards_shuffle;
        case SoundType::CARDS_DISTRIBUTE: return as_cards_distribute;
        case SoundType::CARDS_OPEN_CC: return as_cards_openCC;
        case SoundType::CHIPS_MOVE: return as_chips_move;
        case SoundType::CHIPS_WIN: return as_chips_win;
    }
    return nullptr;
}

void AudioManager::PlaySound(SoundType soundType) {
    engine::SoundSource* source = SourceOf(soundType);
    if (source == nullptr) return;
    // Stopping first makes a repeated sound start again from its beginning.
    if (source->IsPlaying()) source->Stop();
    engine::Log::Info(LOG_SUBSYSTEM, "Sound Playing");
    source->Play();
}

}  // namespace table_ui
