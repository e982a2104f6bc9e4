#include "net/DataManager_LOCAL.h"

#include <utility>

#include "net/STATIC_STRINGS.h"

namespace net {

namespace {

ProfileAvatarHooks& Hooks() {
    // Created on first use, so hooks can be registered before any controller exists.
    static ProfileAvatarHooks hooks;
    return hooks;
}

}  // namespace

void DataManager_LOCAL::SetProfileAvatarHooks(ProfileAvatarHooks hooks) {
    // Replaces both hooks at once; one left empty in the new set is no longer called.
    Hooks() = std::move(hooks);
}

void DataManager_LOCAL::SetData_String(std::string_view key, std::string value) {
    app().GetPrefs().SetString(key, std::move(value));
}

void DataManager_LOCAL::SetData_Int(std::string_view key, std::int32_t value) {
    app().GetPrefs().SetInt(key, value);
}

void DataManager_LOCAL::SetData_Float(std::string_view key, float value) {
    app().GetPrefs().SetFloat(key, value);
}

std::string DataManager_LOCAL::GetData_String(std::string_view key) const {
    return app().GetPrefs().GetString(key);
}

std::int32_t DataManager_LOCAL::GetData_Int(std::string_view key) const {
    return app().GetPrefs().GetInt(key);
}

float DataManager_LOCAL::GetData_Float(std::string_view key) const {
    return app().GetPrefs().GetFloat(key);
}

void DataManager_LOCAL::InitializeData() {
    using Keys = STATIC_STRINGS::LOCAL_DATA;
    // Start tests whether this key exists, not its value, to tell a later launch from the first.
    SetData_Int(Keys::DATA_PRESENT, 1);
    SetData_String(Keys::RECONNECTION_ROOM, "");
    SetData_Int(Keys::RECONNECTION_SEAT_INDEX, -1);
    SetData_Int(Keys::AVATAR_INDEX, 0);
}

bool DataManager_LOCAL::IsReconnectAvailable() const {
    return !GetData_String(STATIC_STRINGS::LOCAL_DATA::RECONNECTION_ROOM).empty();
}

std::int32_t DataManager_LOCAL::GetReconnectionSeatIndex() const {
    return GetData_Int(STATIC_STRINGS::LOCAL_DATA::RECONNECTION_SEAT_INDEX);
}

void DataManager_LOCAL::ClearReconnection() {
    using Keys = STATIC_STRINGS::LOCAL_DATA;
    SetData_String(Keys::RECONNECTION_ROOM, "");
    SetData_Int(Keys::RECONNECTION_SEAT_INDEX, -1);
    SetData_Float(Keys::RECONNECTION_FEE, 0);
    SetData_String(Keys::RECONNECTION_FEE_STANDING, "");
}

void DataManager_LOCAL::Start() {
    using Keys = STATIC_STRINGS::LOCAL_DATA;
    const ProfileAvatarHooks& hooks = Hooks();
    if (app().GetPrefs().HasKey(Keys::DATA_PRESENT)) {
        if (hooks.setAvatarIndex) hooks.setAvatarIndex(GetData_Int(Keys::AVATAR_INDEX));
    } else {
        InitializeData();
    }
    // Runs on both paths and comes last, so a stored index has already reached the profile.
    if (hooks.equipActiveAvatar) hooks.equipActiveAvatar();
}

}  // namespace net
