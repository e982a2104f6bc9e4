#include "account/CloudDatabase.h"

#include <algorithm>
#include <utility>

#include "account/ChipText.h"
#include "account/PlayerProfile.h"
#include "account/TimeText.h"
#include "account/User.h"
#include "engine/App.h"
#include "engine/Log.h"

namespace account {

namespace {

constexpr std::string_view LOG = "cloud";

using platform::AccountsErrorKind;
using platform::AccountsResult;

std::string Describe(const platform::AccountsError& error) {
    return std::string(platform::AccountsErrorKindName(error.kind)) + ": " + error.message;
}

std::string WholeNumberText(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return value < 0 ? "-" + text : text;
}

// Runs `work` only while the controller that made the request is still there.
template <typename F>
auto Guarded(const std::shared_ptr<int>& alive, F work) {
    return [weak = std::weak_ptr<int>(alive), work = std::move(work)](auto result) mutable {
        if (weak.expired()) return;
        work(std::move(result));
    };
}

}  // namespace

std::string ReferralShareText(std::string_view code) {
    return "My referral code is : " + std::string(code) + ". Use it on the game and get " +
           WholeNumberText(REFERRAL_REWARD_AMOUNT) + " worth of chips";
}

// ---- Game settings ----

void CloudDatabase::SetDBReferences() { ReadGameSettingsInDatabase(); }

void CloudDatabase::ReadGameSettingsInDatabase() {
    state_ = CloudState::READING_SETTINGS;
    lastError_.clear();
    auto finish = [this](::account::GameSettings settings) {
        if (auto* profile = PLAYER_PROFILE::Instance()) profile->GameSettings = std::move(settings);
        state_ = CloudState::SETTINGS_READ;
        if (hooks_.checkForUpdate) hooks_.checkForUpdate(std::string(GameVersion));
    };
    if (accounts_ == nullptr) {
        // No service on this device: nothing is published, so this build is the current one.
        finish(::account::GameSettings{std::string(GameVersion)});
        return;
    }
    accounts_->ReadNode({"gamesettings"}, Guarded(alive_, [this, finish](AccountsResult<engine::OrderedJson> result) {
        engine::Log::Info(LOG, "Load Game Data");
        if (!result.ok()) {
            engine::Log::Info(LOG, "faulted");
            Stop(CloudState::SETTINGS_FAILED, SETTINGS_FAILED_MESSAGE, Describe(result.error()));
            return;
        }
        engine::Log::Info(LOG, "Set Game Data");
        ::account::GameSettings settings;
        if (result.value().is_object()) {
            auto read = ::account::GameSettings::FromJsonValue(result.value());
            if (!read.ok()) {
                Stop(CloudState::SETTINGS_FAILED, SETTINGS_FAILED_MESSAGE, read.error());
                return;
            }
            settings = std::move(read).value();
        }
        finish(std::move(settings));
    }));
}

void CloudDatabase::Retry() {
    if (state_ == CloudState::SETTINGS_FAILED) {
        ReadGameSettingsInDatabase();
    } else if (state_ == CloudState::RECORD_FAILED) {
        if (retryIsCheck_) {
            CheckUserInDatabase(retryRecordOf_);
        } else {
            ReadUserInDatabase(retryRecordOf_);
        }
    }
}

void CloudDatabase::Stop(CloudState state, std::string_view message, const std::string& detail) {
    state_ = state;
    lastError_ = std::string(message);
    engine::Log::Error(LOG, "the sign-in stopped: " + detail);
    if (hooks_.showError) hooks_.showError(lastError_);
}

// ---- Creating a record ----

std::string CloudDatabase::GenerateReferralCode(const std::string& /*playerId*/) {
    // Drawn from the app's generator: uniform over the alphabet, and seedable in tests. Codes
    // are shared openly, so nothing depends on them being unpredictable; the service refuses a
    // code that is taken and CreateReferralCode draws again.
    std::string code;
    if (referralCodeCharacters.empty() || referralCodeLength <= 0) return code;
    const auto size = static_cast<std::uint32_t>(referralCodeCharacters.size());
    for (std::int32_t i = 0; i < referralCodeLength; ++i) {
        code += referralCodeCharacters[app().GetRandom().Below(size)];
    }
    return code;
}

void CloudDatabase::CreateEmailUserInDatabase(std::function<void(engine::Status)> done) {
    if (PlayerID.empty() || accounts_ == nullptr) {
        engine::Log::Error(LOG, "Session Expire");
        if (done) done(engine::Fail("no signed-in account"));
        return;
    }
    creating_ = true;
    // The record first, only where none is; its code once the record is there, so that a code
    // is only ever drawn for a record that exists.
    CreateUserRecord([this, done = std::move(done)](engine::Status created) mutable {
        auto finish = [this, done = std::move(done)](engine::Status status) mutable {
            creating_ = false;
            if (done) done(status);
            if (afterCreate_) std::exchange(afterCreate_, {})();
        };
        auto* profile = PLAYER_PROFILE::Instance();
        if (!created.ok() || profile == nullptr || profile->State() != RecordState::INSTALLED) {
            // Failed, or the account had a record already (kept as it is, with its own code).
            return finish(created);
        }
        CreateReferralCode(REFERRAL_CODE_DRAWS, [this, finish = std::move(finish)](std::string code) mutable {
            if (code.empty()) return finish(engine::Ok{});
            if (auto* holder = PLAYER_PROFILE::Instance()) holder->userData.ReferDetail.MyReferralCode = code;
            MyReferCode = code;
            accounts_->WriteNode({"users", PlayerID, "ReferDetail", "MyReferralCode"}, engine::OrderedJson(code),
                                 Guarded(alive_, [finish = std::move(finish)](AccountsResult<engine::OrderedJson> result) mutable {
                                     if (!result.ok()) {
                                         engine::Log::Error(LOG, "the referral code was not put in the record: " +
                                                                     Describe(result.error()));
                                     }
                                     finish(engine::Ok{});
                                 }));
        });
    });
}

void CloudDatabase::CreateReferralCode(int drawsLeft, std::function<void(std::string code)> done) {
    if (drawsLeft <= 0) {
        engine::Log::Error(LOG, "no free referral code after " + std::to_string(REFERRAL_CODE_DRAWS) +
                                    " draws; the record has none");
        done({});
        return;
    }
    std::string code = GenerateReferralCode(PlayerID);
    accounts_->CreateNode(
        {"ReferralCodes", code}, engine::OrderedJson(PlayerID),
        Guarded(alive_, [this, drawsLeft, code, done = std::move(done)](AccountsResult<engine::OrderedJson> result) mutable {
            if (result.ok()) {
                done(code);
            } else if (result.kind() == AccountsErrorKind::CONFLICT) {
                CreateReferralCode(drawsLeft - 1, std::move(done));
            } else {
                engine::Log::Error(LOG, "the referral code was not created: " + Describe(result.error()));
                done({});
            }
        }));
}

void CloudDatabase::CreateUserRecord(std::function<void(engine::Status)> done) {
    auto* profile = PLAYER_PROFILE::Instance();
    if (profile == nullptr) {
        done(engine::Fail("no profile"));
        return;
    }
    profile->userData.ReferDetail.MyReferralCode.clear();
    accounts_->CreateNode(
        {"users", PlayerID}, profile->userData.ToJsonValue(),
        Guarded(alive_, [this, done = std::move(done)](AccountsResult<engine::OrderedJson> result) mutable {
            if (result.ok()) {
                if (auto* holder = PLAYER_PROFILE::Instance()) {
                    holder->InstallRecord(holder->userData);
                    ChipsAsStored();
                }
                done(engine::Ok{});
            } else if (result.kind() == AccountsErrorKind::CONFLICT) {
                // The account has a record already: it is kept as it is, and read next.
                engine::Log::Warning(LOG, "the account has a record already; it is kept");
                done(engine::Ok{});
            } else {
                engine::Log::Error(LOG, "the record was not created: " + Describe(result.error()));
                done(engine::Fail(Describe(result.error())));
            }
        }));
}

// ---- Reading and installing a record ----

void CloudDatabase::CheckUserInDatabase(const std::string& playerID) {
    state_ = CloudState::READING_RECORD;
    retryRecordOf_ = playerID;
    retryIsCheck_ = true;
    if (auto* profile = PLAYER_PROFILE::Instance()) profile->SetNewRecord(profile->userData);
    if (accounts_ == nullptr) {
        Stop(CloudState::RECORD_FAILED, RECORD_FAILED_MESSAGE, "no service to read the record from");
        return;
    }
    accounts_->ReadNode(
        {"users", playerID}, Guarded(alive_, [this, playerID](AccountsResult<engine::OrderedJson> result) {
            if (!result.ok()) {
                Stop(CloudState::RECORD_FAILED, RECORD_FAILED_MESSAGE, Describe(result.error()));
                return;
            }
            const engine::OrderedJson& value = result.value();
            if (value.is_null()) {
                engine::Log::Info(LOG, "User Name : ");
                // Only an account with no record at all gets a new one; a record with an empty
                // name is still the player's chips and statistics.
                CreateEmailUserInDatabase([this, playerID](engine::Status created) {
                    if (!created.ok()) {
                        Stop(CloudState::RECORD_FAILED, RECORD_FAILED_MESSAGE, created.error());
                        return;
                    }
                    retryIsCheck_ = false;
                    ReadUserInDatabase(playerID);
                });
                return;
            }
            if (!value.is_object()) {
                Stop(CloudState::RECORD_FAILED, RECORD_FAILED_MESSAGE, "the stored record is not an object");
                return;
            }
            const auto name = value.find("playerName");
            engine::Log::Info(LOG, "User Name : " + (name != value.end() && name->is_string() ? name->get<std::string>()
                                                                                               : std::string()));
            InstallRecordValue(value);
        }));
}

void CloudDatabase::ReadUserInDatabase(const std::string& str) {
    // Until this read installs its record, the one held belongs to no sign-in and is not saved.
    if (auto* profile = PLAYER_PROFILE::Instance()) {
        if (profile->State() == RecordState::INSTALLED && !creating_) profile->SetNewRecord(profile->userData);
    }
    if (LogInType == LogInTypes::Guest) {
        Invoke(1.0, [this] { GuestSetData(); });
        return;
    }
    if (creating_) {
        // The record is still being created: read it once it is there.
        afterCreate_ = [this, str] { ReadUserInDatabase(str); };
        return;
    }
    state_ = CloudState::READING_RECORD;
    retryRecordOf_ = str;
    retryIsCheck_ = false;
    if (accounts_ == nullptr) {
        Stop(CloudState::RECORD_FAILED, RECORD_FAILED_MESSAGE, "no service to read the record from");
        return;
    }
    accounts_->ReadNode({"users", str}, Guarded(alive_, [this](AccountsResult<engine::OrderedJson> result) {
                            if (!result.ok()) {
                                Stop(CloudState::RECORD_FAILED, RECORD_FAILED_MESSAGE, Describe(result.error()));
                            } else if (result.value().is_null()) {
                                // Installing an empty record here would let the next save write
                                // over the player's stored one if it shows up again.
                                Stop(CloudState::RECORD_FAILED, RECORD_FAILED_MESSAGE, "the account has no record");
                            } else if (!result.value().is_object()) {
                                Stop(CloudState::RECORD_FAILED, RECORD_FAILED_MESSAGE, "the stored record is not an object");
                            } else {
                                InstallRecordValue(result.value());
                            }
                        }));
}

void CloudDatabase::GuestSetData() {
    const engine::Prefs& prefs = app().GetPrefs();
    if (!prefs.HasKey(PLAYER_PROFILE::PDKey)) {
        state_ = CloudState::READING_RECORD;
        Stop(CloudState::RECORD_FAILED, RECORD_FAILED_MESSAGE, "the device has no guest record");
        return;
    }
    (void)SetGameData(prefs.GetString(PLAYER_PROFILE::PDKey));
}

void CloudDatabase::InstallRecordValue(const engine::OrderedJson& value) { (void)SetGameData(value.dump()); }

void CloudDatabase::ChipsAsStored() {
    ++chipRequests_;
    chipsInStore_.reset();
    auto* profile = PLAYER_PROFILE::Instance();
    if (profile == nullptr) return;
    if (auto chips = ParseChipText(profile->userData.chips); chips.ok()) chipsInStore_ = chips.value();
}

void CloudDatabase::TookStoredChips(std::uint64_t request, const engine::OrderedJson& chips) {
    if (request != chipRequests_ || !chipsInStore_ || !chips.is_string()) return;
    auto* profile = PLAYER_PROFILE::Instance();
    const auto stored = ParseChipText(chips.get<std::string>());
    if (profile == nullptr || profile->State() != RecordState::INSTALLED || !stored.ok()) return;
    const float moved = stored.value() - *chipsInStore_;
    chipsInStore_ = stored.value();
    if (moved == 0) return;
    const auto held = ParseChipText(profile->userData.chips);
    if (!held.ok()) return;
    // The store has this already: the profile shows it, and nothing is saved for it.
    profile->userData.chips = FormatChipText(std::max(0.0f, held.value() + moved));
    engine::Log::Info(LOG, "the stored chips moved by " + FormatChipText(moved) + " at the server");
}

engine::Status CloudDatabase::SetGameData(const std::string& jsonData) {
    auto* profile = PLAYER_PROFILE::Instance();
    if (profile == nullptr) return engine::Fail("no profile");
    auto record = User::FromJson(jsonData);
    if (!record.ok()) {
        Stop(CloudState::RECORD_FAILED, RECORD_FAILED_MESSAGE, "the stored record does not read: " + record.error());
        return engine::Fail(record.error());
    }
    profile->InstallRecord(std::move(record).value());
    // Before anything the sign-in sets off saves the record again.
    ChipsAsStored();
    MyReferCode = profile->userData.ReferDetail.MyReferralCode;
    if (!PlayerID.empty()) {
        profile->UpdateLastLoginTime();
        if (LogInType != LogInTypes::Guest && accounts_ != nullptr) {
            accounts_->WriteNode({"users", PlayerID, "lastLoginTime"}, engine::OrderedJson(profile->userData.lastLoginTime),
                                 [](AccountsResult<engine::OrderedJson> result) {
                                     if (!result.ok()) {
                                         engine::Log::Warning(LOG, "the sign-in time was not saved: " + Describe(result.error()));
                                     }
                                 });
        } else {
            SaveUserDataInDataBase();
        }
    }
    state_ = CloudState::SIGNED_IN;
    lastError_.clear();
    if (hooks_.signedIn) hooks_.signedIn();
    if (loadMainMenuOnSignIn) Invoke(2.0, [this] { LoadMainMenu(); });
    engine::Log::Info(LOG, "================= LOG IN SUCCESSFUL ==================");
    return engine::Ok{};
}

void CloudDatabase::LoadMainMenu() { app().LoadScreen("Home"); }

engine::Status CloudDatabase::SignInGuestNow(const std::string& newName) {
    auto* profile = PLAYER_PROFILE::Instance();
    if (profile == nullptr) return engine::Fail("no profile");
    LogInType = LogInTypes::Guest;
    engine::Prefs& prefs = app().GetPrefs();
    if (!prefs.HasKey(PLAYER_PROFILE::PDKey)) {
        User fresh(app().Calendar().NowLocal());
        fresh.playerName = newName;
        prefs.SetString(PLAYER_PROFILE::PDKey, fresh.ToJson());
    }
    auto record = User::FromJson(prefs.GetString(PLAYER_PROFILE::PDKey));
    if (!record.ok()) {
        state_ = CloudState::RECORD_FAILED;
        lastError_ = std::string(RECORD_FAILED_MESSAGE);
        return engine::Fail("the device's guest record does not read: " + record.error());
    }
    profile->InstallRecord(std::move(record).value());
    MyReferCode = profile->userData.ReferDetail.MyReferralCode;
    state_ = CloudState::SIGNED_IN;
    lastError_.clear();
    return engine::Ok{};
}

// ---- Saving ----

void CloudDatabase::SaveUserDataInDataBase() {
    auto* profile = PLAYER_PROFILE::Instance();
    if (profile == nullptr) return;
    if (profile->State() != RecordState::INSTALLED) {
        // Only a record that was read from its store (or created there) is written back.
        engine::Log::Warning(LOG, "the record was not read from its store, so it is not saved");
        return;
    }
    std::string json = profile->userData.ToJson();
    if (LogInType == LogInTypes::Guest) {
        app().GetPrefs().SetString(PLAYER_PROFILE::PDKey, std::move(json));
        return;
    }
    if (PlayerID.empty() || accounts_ == nullptr) {
        engine::Log::Error(LOG, "Session Expire");
        return;
    }
    const auto saved = [this, request = ++chipRequests_](AccountsResult<engine::OrderedJson> result) {
        if (!result.ok()) {
            engine::Log::Error(LOG, "the record was not saved: " + Describe(result.error()));
            return;
        }
        if (const auto chips = result.value().find("chips"); result.value().is_object() && chips != result.value().end()) {
            TookStoredChips(request, *chips);
        }
    };
    const auto written = ParseChipText(profile->userData.chips);
    if (!chipsInStore_ || !written.ok()) {
        accounts_->WriteNodeJson({"users", PlayerID}, std::move(json), Guarded(alive_, saved));
        return;
    }
    const std::string base = FormatChipText(*chipsInStore_);
    chipsInStore_ = written.value();
    accounts_->WriteRecordFrom({"users", PlayerID}, std::move(json), base, Guarded(alive_, saved));
}

// ---- Referral codes ----

void CloudDatabase::ReadReferralId(const std::string& id, std::function<void(ReferralOutcome)> done) {
    auto fail = [done](std::string_view why) {
        engine::Log::Info(LOG, "ReferFail");
        engine::Log::Info(LOG, why);
        if (done) done(ReferralOutcome::INVALID);
    };
    if (accounts_ == nullptr || LogInType == LogInTypes::Guest || PlayerID.empty()) {
        Invoke(0, [fail] { fail("no signed-in account to redeem a code"); });
        return;
    }
    if (!platform::IsValidRecordPath({"ReferralCodes", id})) {
        Invoke(0, [fail] { fail("not a code"); });
        return;
    }
    accounts_->ReadNode({"ReferralCodes", id},
                        Guarded(alive_, [this, id, done, fail](AccountsResult<engine::OrderedJson> result) {
                            if (!result.ok()) return fail(Describe(result.error()));
                            if (!result.value().is_string()) return fail("no such code");
                            const std::string owner = result.value().get<std::string>();
                            if (owner == PlayerID) return fail("the player's own code");
                            GetReferredMeOfUser(owner, id, done);
                        }));
}

void CloudDatabase::GetReferredMeOfUser(const std::string& id, const std::string& code,
                                        std::function<void(ReferralOutcome)> done) {
    if (accounts_ == nullptr) {
        if (done) Invoke(0, [done] { done(ReferralOutcome::INVALID); });
        return;
    }
    accounts_->IncrementNode(
        {"users", id, "ReferDetail", "ReferredMe"}, 1, engine::OrderedJson{{"code", code}},
        Guarded(alive_, [code, done](AccountsResult<engine::OrderedJson> result) {
            if (result.ok()) {
                if (done) done(ReferralOutcome::REDEEMED);
                return;
            }
            engine::Log::Info(LOG, "Task Faulted");
            engine::Log::Warning(LOG, "the redemption was not counted: " + Describe(result.error()));
            // The service counts each redeemer once per code: a second redemption pays nothing,
            // and the code goes on the list so it is not tried again.
            if (result.kind() == AccountsErrorKind::CONFLICT) {
                if (auto* profile = PLAYER_PROFILE::Instance()) profile->AddReferalCodeInMyList(code);
            }
            if (done) done(ReferralOutcome::INVALID);
        }));
}

void CloudDatabase::ReadChipsFromDatabase(std::function<void(engine::Status)> done) {
    if (accounts_ == nullptr || LogInType == LogInTypes::Guest || PlayerID.empty()) {
        if (done) Invoke(0, [done] { done(engine::Fail("no signed-in account")); });
        return;
    }
    accounts_->ReadNode({"users", PlayerID, "chips"}, Guarded(alive_, [this, done, request = ++chipRequests_](
                                                                       AccountsResult<engine::OrderedJson> result) {
        const auto fail = [&done](const std::string& why) {
            engine::Log::Warning(LOG, "the chips were not read again: " + why);
            if (done) done(engine::Fail(why));
        };
        if (!result.ok()) return fail(Describe(result.error()));
        if (!result.value().is_string()) return fail("the stored chips are not chip text");
        const auto stored = ParseChipText(result.value().get<std::string>());
        if (!stored.ok()) return fail(stored.error());
        auto* profile = PLAYER_PROFILE::Instance();
        if (profile == nullptr) return fail("no profile");
        engine::Log::Info(LOG, "the chips read again: " + result.value().get<std::string>());
        if (!chipsInStore_) {
            // No record read yet: the chips are taken as the store holds them.
            chipsInStore_ = stored.value();
            profile->userData.chips = result.value().get<std::string>();
        } else {
            TookStoredChips(request, result.value());
        }
        if (done) done(engine::Ok{});
    }));
}

void CloudDatabase::CollectReferredMe(std::function<void(engine::Result<int>)> done) {
    if (accounts_ == nullptr || LogInType == LogInTypes::Guest || PlayerID.empty()) {
        engine::Log::Error(LOG, "Session Expire");
        if (done) Invoke(0, [done] { done(engine::Fail("no signed-in account")); });
        return;
    }
    accounts_->TakeNode({"users", PlayerID, "ReferDetail", "ReferredMe"},
                        Guarded(alive_, [done](AccountsResult<std::int64_t> result) {
                            if (!result.ok()) {
                                engine::Log::Error(LOG, "the referral count was not collected: " + Describe(result.error()));
                                if (done) done(engine::Fail(Describe(result.error())));
                                return;
                            }
                            const int friends = static_cast<int>(std::max<std::int64_t>(0, result.value()));
                            if (auto* profile = PLAYER_PROFILE::Instance()) {
                                profile->ResetRefferedMeCounter();
                                if (friends > 0) {
                                    profile->UpdateChips(static_cast<float>(friends) * REFERRAL_REWARD_AMOUNT);
                                } else {
                                    profile->UpdateUserData();
                                }
                            }
                            if (done) done(friends);
                        }));
}

// ---- Signing out ----

void CloudDatabase::SignOutGoogle() { SignOut(); }

void CloudDatabase::SignOut() {
    // Until the next sign-in installs its record, nothing is saved: the record held now belongs
    // to the account that is leaving.
    if (auto* profile = PLAYER_PROFILE::Instance()) profile->SetNewRecord(profile->userData);
    chipsInStore_.reset();
    state_ = CloudState::IDLE;
    if (accounts_ == nullptr) return;
    accounts_->SignOut([](AccountsResult<platform::AccountsDone> result) {
        if (!result.ok()) engine::Log::Warning(LOG, "the sign-out did not reach the service: " + Describe(result.error()));
    });
}

}  // namespace account
