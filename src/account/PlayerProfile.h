#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "account/GameSettings.h"
#include "account/User.h"
#include "table/TableLinks.h"

namespace account {

// Where the record held by the profile came from; only a record that was read from its store
// (or created there) is ever saved, so a placeholder or a half-made record can never be written
// over a player's stored one.
enum class RecordState {
    // The start-up placeholder ("PD", or a "Player#" name), or a record a sign-in flow made
    // before the store has it.
    PLACEHOLDER,
    // Installed by a sign-in: read from the store, or created there.
    INSTALLED,
};

// The signed-in player's record for the whole run of the app, and the only way the rest of the
// game reads or changes it. Changes marked "saves" write the whole record at once through
// UpdateUserData; the others reach the store with the next save.
class PLAYER_PROFILE final : public table::ProfileLink {
public:
    static constexpr std::string_view PDKey = "PD";
    // The device's last avatar choice and whose record it was made for (the player id, or
    // "PD" for the guest record): a choice is only given back to that record.
    static constexpr std::string_view AVATAR_INDEX_KEY = "AVATAR_INDEX";
    static constexpr std::string_view AVATAR_OWNER_KEY = "AVATAR_INDEX_OWNER";

    static PLAYER_PROFILE* Instance();

    User userData;
    ::account::GameSettings GameSettings;

    RecordState State() const { return state_; }
    // A sign-in flow's fresh record (a new account's, before the store has it): not saved
    // until the store has created it or a sign-in installed it.
    void SetNewRecord(User record);
    // The record a sign-in read (or created) from its store: from now on changes are saved.
    void InstallRecord(User record);

    // ---- Balance: saves ----
    float GetChips() const override;
    // Adds `delta` to the balance. The balance never goes below 0: a cost larger than it takes
    // what there is. A balance text that does not parse is kept and not changed.
    void UpdateChips(float delta) override;

    std::string GetName() const { return userData.playerName; }
    std::string GetPlayerName() const override { return GetName(); }
    void SetName(std::string value);
    int GetAvatarIndex() const override { return userData.avatarIndex; }
    // Sets the avatar, saves, and keeps the choice on the device for this record only.
    void SetAvatarIndex(int value);
    // The device's stored choice, given at start: taken only when it was made for this record.
    void ApplyStoredAvatarIndex(int value);
    // Has the local data controller give its stored avatar to the current app's profile
    // (through ApplyStoredAvatarIndex). Once per process.
    static void RegisterAvatarHooks();

    // ---- Statistics: save ----
    float highestBetPlayed() const override { return userData.stats.highestBetPlayed; }
    float biggestPotWon() const override { return userData.stats.biggestPotWon; }
    int bestWinningHand() const override { return userData.stats.bestWinningHand; }
    void UpdateStats_roundsPlayed() override;
    // Also raises the c1_Count_Wins challenge by 1.
    void UpdateStats_roundsWon() override;
    void UpdateStats_bestWinningHand(int value) override;
    void UpdateStats_highestBetPlayed(float value) override;
    void UpdateStats_biggestPotWon(float value) override;

    // The save: through CloudDatabase when there is one, else "PD".
    void UpdateUserData();
    // The starting placeholder: "PD" when the device has one, else "Player#" and 0 to 998.
    void FetchUserData();

    // ---- Referral ----
    void AddReferalCodeInMyList(const std::string& code);  // saves
    void ResetRefferedMeCounter();
    std::string GetPDKey() const { return std::string(PDKey); }

    // ---- Times and the daily bonus: no save ----
    void UpdateLastLoginTime();
    int GetCurrentDailyBonusDay() const { return userData.DailyBonusDetail.currentDailyBonusDay; }
    void SetDailyBonusDay(int day);
    std::string GetDailyBonusTime() const { return userData.DailyBonusDetail.dailyBonusResetTime; }
    void ResetDailyBonusTime();
    std::string GetFirstDailyBonusCollectedTime() const { return userData.DailyBonusDetail.firsetDailyBonusOfDayTime; }
    void SetFirstDailyBonusCollectedTime();
    void ResetAllDailyBonusDetail();

protected:
    void Awake() override;

private:
    // Whose record the profile holds, for the device's avatar choice.
    std::string RecordOwner() const;
    std::string NowText() const;

    RecordState state_ = RecordState::PLACEHOLDER;
};

}  // namespace account
