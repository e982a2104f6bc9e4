#include "account/PlayerSettings.h"

#include <utility>

#include "engine/App.h"

namespace account {

void PLAYER_SETTINGS::Awake() {
    const engine::Prefs& prefs = app().GetPrefs();
    // Stored as 1 or 0; a device that never stored a switch starts with the sound on (the game
    // has always played sound) and the rest off.
    settings.isSound = prefs.GetInt(SOUND_KEY, 1) != 0;
    settings.isVibration = prefs.GetInt(VIBRATION_KEY, 0) != 0;
    settings.isHandStrengthMeter = prefs.GetInt(HAND_STRENGTH_METER_KEY, 0) != 0;
    settings.isPushNotifications = prefs.GetInt(PUSH_NOTIFICATIONS_KEY, 0) != 0;
}

void PLAYER_SETTINGS::Store(std::string_view key, bool value) { app().GetPrefs().SetInt(key, value ? 1 : 0); }

void PLAYER_SETTINGS::Set_Sound(bool value) {
    settings.isSound = value;
    Store(SOUND_KEY, value);
    if (onSoundChanged_) onSoundChanged_(value);
}

void PLAYER_SETTINGS::Set_Vibration(bool value) {
    settings.isVibration = value;
    Store(VIBRATION_KEY, value);
}

void PLAYER_SETTINGS::Set_HandStrengthMeter(bool value) {
    settings.isHandStrengthMeter = value;
    Store(HAND_STRENGTH_METER_KEY, value);
}

void PLAYER_SETTINGS::Set_PushNotifications(bool value) {
    settings.isPushNotifications = value;
    Store(PUSH_NOTIFICATIONS_KEY, value);
}

void PLAYER_SETTINGS::SetSoundListener(std::function<void(bool isSound)> listener) {
    onSoundChanged_ = std::move(listener);
    if (onSoundChanged_) onSoundChanged_(settings.isSound);
}

}  // namespace account
