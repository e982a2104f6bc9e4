#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Controller.h"
#include "engine/Result.h"
#include "platform/AccountsClient.h"

namespace account {

// How the player signed in. The value is stored as a 32-bit integer under "LoginType"; FB is
// reserved and no flow stores it.
enum class LogInTypes : std::int32_t { Guest = 0, Email = 1, Google = 2, FB = 3 };

// Where the sign-in stands, for the sign-in screen to show.
enum class CloudState {
    IDLE,
    READING_SETTINGS,
    // The game settings could not be read: the screen shows the error and offers Retry.
    SETTINGS_FAILED,
    // The settings are in; the screen goes on (the version check, then a sign-in).
    SETTINGS_READ,
    READING_RECORD,
    // The user record could not be read, was not there, or did not parse: nothing was installed
    // and nothing will be saved over it; the screen shows the error and offers Retry.
    RECORD_FAILED,
    // The record is installed in PLAYER_PROFILE; "Home" opens.
    SIGNED_IN,
};

// Chips paid for one redemption of a referral code: to the redeemer once, and to the code's
// owner per friend collected.
inline constexpr int REFERRAL_REWARD_AMOUNT = 1000;
// How many codes are drawn before creating one gives up (each draw that is taken already costs
// one more).
inline constexpr int REFERRAL_CODE_DRAWS = 5;

// Messages of the stopped sign-in steps (shown with a retry).
inline constexpr std::string_view SETTINGS_FAILED_MESSAGE = "Could Not Reach The Game Server\n Try Again";
inline constexpr std::string_view RECORD_FAILED_MESSAGE = "Could Not Load Your Profile\n Try Again";

// The referral share text, saying what a redemption pays.
std::string ReferralShareText(std::string_view code);

// What the sign-in screen hears from CloudDatabase. Every member may be empty.
struct CloudDatabaseHooks {
    // The game settings are read: compare the published version with this build's ("1.1").
    std::function<void(const std::string& gameVersion)> checkForUpdate;
    // A step of the sign-in stopped (state SETTINGS_FAILED or RECORD_FAILED): show the message
    // with a retry button that calls Retry().
    std::function<void(const std::string& message)> showError;
    // The record is installed (state SIGNED_IN), just before "Home" is asked for.
    std::function<void()> signedIn;
};

// How a referral code lookup ended.
enum class ReferralOutcome {
    // Redeemed: the owner's count went up and the code is in the player's used list.
    REDEEMED,
    // Not a code, the player's own, already redeemed, or the lookup failed: the invalid-code notice.
    INVALID,
};

// The store controller of the user record: where it lives (the records service for an account,
// "PD" in local storage for a guest), how it is created, read and saved, the game settings
// node, and the referral codes. One instance for the app's run.
class CloudDatabase final : public engine::KeptController<CloudDatabase> {
public:
    static constexpr std::string_view GameVersion = "1.1";

    std::string PlayerID;
    std::string PlayerEmail;
    LogInTypes LogInType = LogInTypes::Guest;
    std::string MyReferCode;
    std::string referralCodeCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
    std::int32_t referralCodeLength = 8;
    // Opens "Home" 2 s after a sign-in; headless runs that install the record themselves turn
    // it off.
    bool loadMainMenuOnSignIn = true;

    // The service client; null for a device with no service (guests only, settings not read).
    void SetAccounts(platform::AccountsClient* accounts) { accounts_ = accounts; }
    platform::AccountsClient* Accounts() const { return accounts_; }
    void SetHooks(CloudDatabaseHooks hooks) { hooks_ = std::move(hooks); }
    CloudState State() const { return state_; }
    // The last stopped step's message; empty otherwise.
    const std::string& LastError() const { return lastError_; }

    // Binds the paths and reads the game settings (ReadGameSettingsInDatabase).
    void SetDBReferences();
    // Runs again the step that stopped (the settings read, or the record read).
    void Retry();

    // A fresh code of `referralCodeLength` characters drawn uniformly from the alphabet.
    std::string GenerateReferralCode(const std::string& playerId);
    // Creates the current account's record from the profile's record, only where no record is
    // (an existing one is never written over), then gives it a referral code of its own: the
    // code is created only where no code is, drawn again when it is taken (REFERRAL_CODE_DRAWS
    // at most). `done`, when given, hears whether the record is there now.
    void CreateEmailUserInDatabase(std::function<void(engine::Status)> done = {});
    // Google sign-in: reads the record; creates it only when none exists, then installs it.
    void CheckUserInDatabase(const std::string& playerID);
    // Loads the record of `str` (a guest's comes from "PD", 1 s later) and installs it.
    void ReadUserInDatabase(const std::string& str);
    // Installs a record text as the profile's record and finishes the sign-in. A text that is
    // not a record stops the sign-in (RECORD_FAILED) and installs nothing.
    engine::Status SetGameData(const std::string& jsonData);
    // Saves the profile's record: "PD" for a guest, the records service for an account. Refused
    // (logged, nothing written) while the installed record was not read or created.
    void SaveUserDataInDataBase();

    // Looks a friend's code up and, when it names another player, redeems it once (that
    // player's count goes up by 1 on the service). Hands the outcome to `done` on the main loop;
    // on REDEEMED the caller pays the reward and lists the code (AddReferalCodeInMyList). A code
    // the service says this player redeemed before is listed here and reported INVALID.
    void ReadReferralId(const std::string& id, std::function<void(ReferralOutcome)> done);
    // Raises the code owner's count by one redemption of `code`.
    void GetReferredMeOfUser(const std::string& id, const std::string& code,
                             std::function<void(ReferralOutcome)> done);
    // The owner collects: takes the count from the service (it is 0 there after), pays
    // REFERRAL_REWARD_AMOUNT per friend and saves. `done` hears how many friends were paid for.
    void CollectReferredMe(std::function<void(engine::Result<int>)> done = {});
    // Takes the account's chips from its stored record into the profile: at a table the house
    // deals the server's bank moves them, not this device, so after such a table the record
    // holds the true balance. The rest of the profile stays as this device has it. Nothing for a
    // guest, whose chips at such a table never left the table. `done` hears whether they were read.
    void ReadChipsFromDatabase(std::function<void(engine::Status)> done = {});

    // Signs the account out of the service (both the Google and the e-mail sign-in).
    void SignOutGoogle();
    void SignOut();

    // Installs the guest's "PD" record at once (creating it with `newName` when the device has
    // none) without waiting and without opening "Home": runs that start at their table.
    engine::Status SignInGuestNow(const std::string& newName);

private:
    void ReadGameSettingsInDatabase();
    void GuestSetData();
    void LoadMainMenu();
    void InstallRecordValue(const engine::OrderedJson& value);
    void Stop(CloudState state, std::string_view message, const std::string& detail);
    void CreateReferralCode(int drawsLeft, std::function<void(std::string code)> done);
    void CreateUserRecord(std::function<void(engine::Status)> done);
    // The store's answer to chip request `request`: the chips it holds now. Only the answer to
    // the last request sent counts (the answers come in order); what the store holds beyond
    // what this device knew of (chipsInStore_) comes into the profile.
    void TookStoredChips(std::uint64_t request, const engine::OrderedJson& chips);
    // The profile's record was just read from the store or created there: its chips are the
    // store's, and answers to earlier requests are of no account.
    void ChipsAsStored();

    platform::AccountsClient* accounts_ = nullptr;
    CloudDatabaseHooks hooks_;
    CloudState state_ = CloudState::IDLE;
    std::string lastError_;
    // What Retry runs: the settings read, or the record read of this id.
    std::string retryRecordOf_;
    bool retryIsCheck_ = false;
    // A record creation is under way; a record read asked for meanwhile waits for it.
    bool creating_ = false;
    std::function<void()> afterCreate_;
    // The chips the account's stored record holds as this device knows it: read with the
    // record, and what each save wrote. A save says it worked from them, so that chips the server
    // moved meanwhile (a table's payout, a prize) are added to the save's change rather than
    // written over; none while no record is installed.
    std::optional<float> chipsInStore_;
    std::uint64_t chipRequests_ = 0;
    // Completions that arrive after this controller is gone do nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace account
