/*
 * Holds the player's record in memory and changes it field by field. At Awake it takes the
 * device's guest record or a fresh one, marked PLACEHOLDER; InstallRecord later swaps in the
 * signed-in record and marks it INSTALLED. Setters that save go through UpdateUserData, which
 * hands over to CloudDatabase when there is one and otherwise writes to local storage. The
 * daily-bonus, login-time and referral-counter setters change memory only, so their callers must
 * follow them with a save.
 */
#include "account/PlayerProfile.h"

#include <algorithm>
#include <utility>

#include "account/ChipText.h"
#include "account/CloudDatabase.h"
#include "account/TimeText.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "net/DataManager_LOCAL.h"

namespace account {

namespace {
constexpr std::string_view LOG = "profile";
}  // namespace

// Gives null when the link holds nothing or an object of another type, so callers must test the
// result.
PLAYER_PROFILE* PLAYER_PROFILE::Instance() { return dynamic_cast<PLAYER_PROFILE*>(table::ProfileLink::Instance()); }

void PLAYER_PROFILE::RegisterAvatarHooks() {
    net::DataManager_LOCAL::SetProfileAvatarHooks({
        .setAvatarIndex =
            [](std::int32_t index) {
                // The profile is looked up on every call instead of being captured, so the hook
                // does nothing while no profile exists.
                if (auto* profile = Instance()) profile->ApplyStoredAvatarIndex(index);
            },
        .equipActiveAvatar = {},
    });
}

void PLAYER_PROFILE::Awake() { FetchUserData(); }

std::string PLAYER_PROFILE::NowText() const { return FormatTimeText(app().Calendar().NowLocal()); }

void PLAYER_PROFILE::FetchUserData() {
    const engine::Prefs& prefs = app().GetPrefs();
    if (prefs.HasKey(PDKey)) {
        auto stored = User::FromJson(prefs.GetString(PDKey));
        if (stored.ok()) {
            userData = std::move(stored).value();
            // Even a record that reads well stays a placeholder: until InstallRecord runs, the
            // local write in UpdateUserData is refused.
            state_ = RecordState::PLACEHOLDER;
            return;
        }
        // The guest record stays in "PD" untouched: only a sign-in replaces it.
        engine::Log::Error(LOG, "the device's guest record does not read: " + stored.error());
    }
    // Reached when the key is absent and also when its text does not parse.
    userData = User(app().Calendar().NowLocal());
    userData.playerName = "Player#" + std::to_string(app().GetRandom().Range(0, 999));
    state_ = RecordState::PLACEHOLDER;
}

void PLAYER_PROFILE::SetNewRecord(User record) {
    userData = std::move(record);
    state_ = RecordState::PLACEHOLDER;
}

void PLAYER_PROFILE::InstallRecord(User record) {
    userData = std::move(record);
    state_ = RecordState::INSTALLED;
}

void PLAYER_PROFILE::UpdateUserData() {
    // CloudDatabase, when present, decides where the record goes; the state check and local write
    // below serve runs without it.
    if (auto* cloud = CloudDatabase::Instance()) {
        cloud->SaveUserDataInDataBase();
        return;
    }
    if (state_ != RecordState::INSTALLED) {
        engine::Log::Warning(LOG, "the profile's record was never installed: not saved");
        return;
    }
    app().GetPrefs().SetString(PDKey, userData.ToJson());
}

float PLAYER_PROFILE::GetChips() const {
    engine::Log::Info(LOG, "userData.chips :: " + userData.chips);
    auto chips = ParseChipText(userData.chips);
    if (!chips.ok()) {
        engine::Log::Error(LOG, "the balance does not read: " + chips.error());
        // A 0 from here can mean an empty balance or an unreadable one; only the log tells them
        // apart.
        return 0;
    }
    return chips.value();
}

void PLAYER_PROFILE::UpdateChips(float delta) {
    engine::Log::Info(LOG, "Update Chips");
    // Parses the text again instead of calling GetChips, whose 0 for an unreadable balance would
    // let a win of 200 be stored as the whole balance.
    auto chips = ParseChipText(userData.chips);
    if (!chips.ok()) {
        // A damaged balance is kept as it is for someone to mend, rather than replaced by a
        // guess that a save would make permanent.
        engine::Log::Error(LOG, "the balance does not read, so it is not changed: " + chips.error());
        return;
    }
    const float sum = chips.value() + delta;
    // The balance never goes below zero: 500 with a delta of -800 sums to -300 and is stored as 0.
    userData.chips = FormatChipText(std::max(sum, 0.0f));
    UpdateUserData();
}

void PLAYER_PROFILE::SetName(std::string value) {
    userData.playerName = std::move(value);
    UpdateUserData();
}

// Names whose record is in use: the storage key for a guest or when there is no CloudDatabase,
// otherwise the account's PlayerID.
std::string PLAYER_PROFILE::RecordOwner() const {
    const auto* cloud = CloudDatabase::Instance();
    if (cloud == nullptr || cloud->LogInType == LogInTypes::Guest) return std::string(PDKey);
    return cloud->PlayerID;
}

void PLAYER_PROFILE::SetAvatarIndex(int value) {
    userData.avatarIndex = value;
    UpdateUserData();
    // Index and owner are written as a pair, because ApplyStoredAvatarIndex accepts the index only
    // if the owner matches the current record.
    engine::Prefs& prefs = app().GetPrefs();
    prefs.SetInt(AVATAR_INDEX_KEY, value);
    prefs.SetString(AVATAR_OWNER_KEY, RecordOwner());
}

void PLAYER_PROFILE::ApplyStoredAvatarIndex(int value) {
    // The device may be shared by several accounts: its last choice belongs to the record it was
    // made for, and never becomes another account's avatar.
    if (state_ != RecordState::INSTALLED) return;
    if (app().GetPrefs().GetString(AVATAR_OWNER_KEY) != RecordOwner()) return;
    // An unchanged index returns here, which spares a save.
    if (userData.avatarIndex == value) return;
    userData.avatarIndex = value;
    UpdateUserData();
}

void PLAYER_PROFILE::UpdateStats_roundsPlayed() {
    ++userData.stats.roundsPlayed;
    UpdateUserData();
}

void PLAYER_PROFILE::UpdateStats_roundsWon() {
    ++userData.stats.roundsWon;
    // The win is counted and saved even when no challenge object exists.
    if (auto* challenges = table::ChallengeLink::Instance()) {
        challenges->Update_Challenge(ChallengeType::c1_Count_Wins, 1);
    }
    UpdateUserData();
}

void PLAYER_PROFILE::UpdateStats_bestWinningHand(int value) {
    // Stored without comparison to the old value, as in the two setters below, so the caller must
    // already know it is a new best.
    userData.stats.bestWinningHand = value;
    UpdateUserData();
}

void PLAYER_PROFILE::UpdateStats_highestBetPlayed(float value) {
    userData.stats.highestBetPlayed = value;
    UpdateUserData();
}

void PLAYER_PROFILE::UpdateStats_biggestPotWon(float value) {
    userData.stats.biggestPotWon = value;
    UpdateUserData();
}

void PLAYER_PROFILE::AddReferalCodeInMyList(const std::string& code) {
    userData.ReferDetail.List_UsedRefCodes.push_back(code);
    UpdateUserData();
}

void PLAYER_PROFILE::ResetRefferedMeCounter() { userData.ReferDetail.ReferredMe = 0; }

void PLAYER_PROFILE::UpdateLastLoginTime() { userData.lastLoginTime = NowText(); }

void PLAYER_PROFILE::SetDailyBonusDay(int day) { userData.DailyBonusDetail.currentDailyBonusDay = day; }

void PLAYER_PROFILE::ResetDailyBonusTime() { userData.DailyBonusDetail.dailyBonusResetTime = NowText(); }

void PLAYER_PROFILE::SetFirstDailyBonusCollectedTime() { userData.DailyBonusDetail.firsetDailyBonusOfDayTime = NowText(); }

// Restarts the streak at day 0 with both times set to now; each time comes from its own clock
// read, so the two need not be identical.
void PLAYER_PROFILE::ResetAllDailyBonusDetail() {
    ResetDailyBonusTime();
    SetDailyBonusDay(0);
    SetFirstDailyBonusCollectedTime();
}

}  // namespace account
