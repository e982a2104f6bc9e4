#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/Controller.h"

namespace net {

// What the local data controller tells the profile at start-up. The profile layer sits above
// this one, so it registers these once when the app is wired; each hook finds the current
// app's own profile objects. An empty hook is skipped.
struct ProfileAvatarHooks {
    // Gives the stored avatar index to the profile as its current avatar.
    std::function<void(std::int32_t avatarIndex)> setAvatarIndex;
    // Asks the profile view to equip the active avatar.
    std::function<void()> equipActiveAvatar;
};

// The small persistent controller over the device's local key-value store. One instance lives
// for the whole run of the app; a copy that a later screen brings destroys itself at once. It
// holds no state of its own: everything is in the app's prefs.
class DataManager_LOCAL : public engine::KeptController<DataManager_LOCAL> {
public:
    // Registered once for the process; the hooks resolve the current app's objects themselves.
    static void SetProfileAvatarHooks(ProfileAvatarHooks hooks);

    void SetData_String(std::string_view key, std::string value);
    void SetData_Int(std::string_view key, std::int32_t value);
    void SetData_Float(std::string_view key, float value);
    // An absent key reads as empty text, 0 or 0.0.
    std::string GetData_String(std::string_view key) const;
    std::int32_t GetData_Int(std::string_view key) const;
    float GetData_Float(std::string_view key) const;

    // Writes the local defaults of a first launch. It leaves "LAST_FREESPIN_DATETIME" and
    // "balance" alone.
    void InitializeData();
    // Whether a room to rejoin is recorded.
    bool IsReconnectAvailable() const;
    // The seat held in that room; -1 means none.
    std::int32_t GetReconnectionSeatIndex() const;
    // Forgets the room, the seat and the seat's tournament fee: nothing is offered to go back to.
    void ClearReconnection();

    // Hands the stored avatar to the profile, or writes the defaults on a first launch.
    void Start() override;
};

}  // namespace net
