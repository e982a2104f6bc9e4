#pragma once

#include <functional>
#include <string_view>

#include "engine/Controller.h"

namespace account {

// The player's four switches.
struct Settings {
    bool isSound = false;
    bool isVibration = false;
    bool isHandStrengthMeter = false;
    bool isPushNotifications = false;

    bool operator==(const Settings&) const = default;
};

// The local settings holder, for the whole run of the app. The switches are kept in the
// device's local storage, so they survive a restart; a device that never stored one starts with
// the sound on and the others off. The sound switch is honoured: `onSoundChanged` (set by the
// client) hears every change and the state at start.
class PLAYER_SETTINGS final : public engine::KeptController<PLAYER_SETTINGS> {
public:
    static constexpr std::string_view SOUND_KEY = "SETTINGS_SOUND";
    static constexpr std::string_view VIBRATION_KEY = "SETTINGS_VIBRATION";
    static constexpr std::string_view HAND_STRENGTH_METER_KEY = "SETTINGS_HAND_STRENGTH_METER";
    static constexpr std::string_view PUSH_NOTIFICATIONS_KEY = "SETTINGS_PUSH_NOTIFICATIONS";

    Settings settings;

    void Set_Sound(bool value);
    void Set_Vibration(bool value);
    void Set_HandStrengthMeter(bool value);
    void Set_PushNotifications(bool value);

    // Called with the sound switch at start and after every change.
    void SetSoundListener(std::function<void(bool isSound)> listener);

protected:
    void Awake() override;

private:
    void Store(std::string_view key, bool value);
    std::function<void(bool)> onSoundChanged_;
};

}  // namespace account
