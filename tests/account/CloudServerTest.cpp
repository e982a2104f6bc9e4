// The store controller and the profile against a real poker-server on loopback: the accounts
// and the records over HTTP, with the service's own access rules.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "account/ChipText.h"
#include "account/CloudDatabase.h"
#include "account/PlayerProfile.h"
#include "engine/Calendar.h"
#include "engine/Loop.h"
#include "platform/AccountsClientHttp.h"
#include "server/accounts/AccountsDaemon.h"
#include "server/accounts/GoogleTestKeys.h"
#include "server/bank/ChipBank.h"
#include "server/daemon/ServerDaemon.h"
#include "table/TableLinks.h"

namespace {

using account::CloudState;
using account::ReferralOutcome;
using platform::AccountsResult;
using platform::AccountUser;

// Builds a fresh daemon, app and HTTP client for each test, so no account or record carries over
// from one test to the next. The helpers turn the client's callbacks into plain return values by
// stepping the app's loop until the answer has come. They start requests inside an AppScope.
class CloudServerTest : public ::testing::Test {
protected:
    // The daemon comes first because its address goes into the client's base URL. The profile, the
    // store controller and the challenge progress all exist before the client is handed over, so
    // no answer can arrive while one of them is absent.
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder.
        // Tests in one process reuse the name, which works because TearDown deletes the folder.
        folder_ = std::filesystem::path(::testing::TempDir()) / ("cloud-server-" + std::to_string(::getpid()));
        auto daemon = accounts_test::StartAccountsDaemon(folder_, google_);
        ASSERT_TRUE(daemon.ok()) << daemon.error();
        daemon_ = std::move(daemon).value();

        engine::AppScope scope(app_);
        profile_ = &app_.CreateRoot("Profile").AddBehaviour<account::PLAYER_PROFILE>();
        cloud_ = &app_.CreateRoot("CloudDatabase").AddBehaviour<account::CloudDatabase>();
        app_.CreateRoot("Challenges").AddBehaviour<table::MemoryChallenges>();
        cloud_->loadMainMenuOnSignIn = false;
        accounts_ = std::make_unique<platform::AccountsClientHttp>(
            app_, platform::AccountsHttpOptions{.baseUrl = "http://" + daemon_->Address()});
        cloud_->SetAccounts(accounts_.get());
    }
    // Takes things down in reverse order of use. The store controller was given a bare pointer to
    // the client, so it is detached before the client is destroyed, and the daemon is stopped
    // before the folder it was started on is removed.
    void TearDown() override {
        {
            engine::AppScope scope(app_);
            cloud_->SetAccounts(nullptr);
        }
        accounts_.reset();
        daemon_->Stop();
        std::filesystem::remove_all(folder_);
    }

    // Frames until `done`, waiting for the answers in real time (bounded).
    bool Pump(const std::function<bool()>& done) {
        // The limit is in real time because the server answers in real time, however many frames
        // go by. The condition is asked once more after the loop, so an answer that came in the
        // last step still counts and a timeout returns false.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < limit) {
            loop_.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // Tells only that the sign-in has ended, not that it worked. Tests that depend on one of the
    // two outcomes assert the state afterwards.
    bool Finished() const { return cloud_->State() == CloudState::SIGNED_IN || cloud_->State() == CloudState::RECORD_FAILED; }
    // Every request made so far has been answered (the client sends them in order).
    void Drain() {
        // The answer's content is ignored, so an error ends the wait as well. The read matters
        // only for its place in the queue behind the earlier saves.
        engine::AppScope scope(app_);
        bool read = false;
        accounts_->ReadNode({"gamesettings"}, [&](AccountsResult<engine::OrderedJson>) { read = true; });
        ASSERT_TRUE(Pump([&] { return read; }));
    }

    // Takes the request as a function that is given the completion, so sign-up, sign-in, Google
    // sign-in and refresh share one wait. A refusal or a timeout is recorded as a test failure and
    // yields a blank user, so the caller goes on with an empty id.
    AccountUser Account(const std::function<void(platform::AccountsClient::Completion<AccountUser>)>& call) {
        engine::AppScope scope(app_);
        std::optional<AccountsResult<AccountUser>> got;
        call([&](AccountsResult<AccountUser> r) { got.emplace(std::move(r)); });
        EXPECT_TRUE(Pump([&] { return got.has_value(); }));
        if (!got || !got->ok()) {
            ADD_FAILURE() << (got ? got->error().message : "no answer");
            return {};
        }
        return got->value();
    }
    // A failed read gives the text "unreadable" and not null, because null is what a path with no
    // data reads as. A refused request therefore cannot pass for a missing record.
    engine::OrderedJson Read(platform::RecordPath path) {
        engine::AppScope scope(app_);
        std::optional<AccountsResult<engine::OrderedJson>> got;
        accounts_->ReadNode(std::move(path), [&](AccountsResult<engine::OrderedJson> r) { got.emplace(std::move(r)); });
        EXPECT_TRUE(Pump([&] { return got.has_value(); }));
        return got && got->ok() ? got->value() : engine::OrderedJson("unreadable");
    }

    // The sign-up form's path: the account, then its new record, then the sign-in's read.
    std::string SignUp(const std::string& email, const std::string& name) {
        const AccountUser user = Account([&](auto done) { accounts_->SignUp(email, "password1", name, done); });
        engine::AppScope scope(app_);
        // CreateEmailUserInDatabase takes no arguments, so the id, the e-mail, the log-in type and
        // the new record must all be set before it is called. The read that follows is issued
        // without waiting, and relies on the client's sending order to find the record just
        // created.
        cloud_->PlayerID = user.userId;
        cloud_->PlayerEmail = email;
        cloud_->LogInType = account::LogInTypes::Email;
        account::User fresh(app_.Calendar().NowLocal());
        fresh.playerName = name;
        profile_->SetNewRecord(fresh);
        cloud_->CreateEmailUserInDatabase();
        cloud_->ReadUserInDatabase(user.userId);
        EXPECT_TRUE(Pump([&] { return Finished(); }));
        return user.userId;
    }
    // Installs no new record first, unlike the sign-up, so the profile's data for this account has
    // to come from the store.
    void SignIn(const std::string& email) {
        const AccountUser user = Account([&](auto done) { accounts_->SignIn(email, "password1", done); });
        engine::AppScope scope(app_);
        cloud_->PlayerID = user.userId;
        cloud_->LogInType = account::LogInTypes::Email;
        cloud_->ReadUserInDatabase(user.userId);
        EXPECT_TRUE(Pump([&] { return Finished(); }));
    }
    // Makes a token with the same test key the daemon was started with. A fresh record is
    // installed on every call, even for an account that has one already, and CheckUserInDatabase
    // has to settle whether the fresh or the stored record stands.
    std::string GoogleSignIn(const std::string& sub) {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        const std::string token = google_.Sign(accounts_test::GoogleClaimsFor(sub, now));
        const AccountUser user = Account([&](auto done) { accounts_->SignInWithGoogle(token, done); });
        engine::AppScope scope(app_);
        account::User fresh(app_.Calendar().NowLocal());
        fresh.playerName = user.displayName;
        profile_->SetNewRecord(fresh);
        cloud_->PlayerID = user.userId;
        cloud_->LogInType = account::LogInTypes::Google;
        cloud_->CheckUserInDatabase(user.userId);
        EXPECT_TRUE(Pump([&] { return Finished(); }));
        return user.userId;
    }

    std::filesystem::path folder_;
    accounts_test::TestSigningKey google_{"test-key"};
    std::unique_ptr<server::ServerDaemon> daemon_;
    engine::Loop loop_;
    // Refers to an app added to loop_, so loop_ must stay declared above it. The client is built
    // on this app and is declared below it, so it is destroyed first.
    engine::App& app_ = loop_.AddApp("peer", {.seed = 3, .prefs = nullptr, .calendar = nullptr});
    std::unique_ptr<platform::AccountsClientHttp> accounts_;
    account::PLAYER_PROFILE* profile_ = nullptr;
    account::CloudDatabase* cloud_ = nullptr;
};

// Checks the new record from three sides: the fields in the store, the ReferralCodes entry that
// leads from the code back to the owner's id, and the profile in memory, which must equal the
// stored record in full.
TEST_F(CloudServerTest, ASignUpCreatesTheRecordWithItsReferralCode) {
    const std::string id = SignUp("ann@example.com", "Annie");
    ASSERT_EQ(cloud_->State(), CloudState::SIGNED_IN) << cloud_->LastError();
    auto stored = account::User::FromJsonValue(Read({"users", id}));
    ASSERT_TRUE(stored.ok()) << stored.error();
    EXPECT_EQ(stored->playerName, "Annie");
    EXPECT_EQ(stored->chips, "100000");
    EXPECT_EQ(stored->stats, account::Stats{});
    EXPECT_EQ(stored->ReferDetail.ReferredMe, 0);
    const std::string code = stored->ReferDetail.MyReferralCode;
    ASSERT_EQ(code.size(), 8u);
    EXPECT_EQ(code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890"), std::string::npos) << code;
    EXPECT_EQ(Read({"ReferralCodes", code}), id);
    EXPECT_EQ(profile_->userData, stored.value());
}

// The second sign-in first puts a fresh record in the profile, so the changed values can only have
// come back from the store: 100000 - 2500 = 97500 chips and one round played. The Drain between
// the two lets both saves be answered before the record is read again.
TEST_F(CloudServerTest, ASecondGoogleSignInKeepsTheStoredRecord) {
    const std::string id = GoogleSignIn("grace");
    ASSERT_EQ(cloud_->State(), CloudState::SIGNED_IN) << cloud_->LastError();
    EXPECT_EQ(profile_->GetName(), "Grace Hopper");
    {
        engine::AppScope scope(app_);
        profile_->UpdateChips(-2500);
        profile_->UpdateStats_roundsPlayed();
    }
    Drain();
    EXPECT_EQ(GoogleSignIn("grace"), id);
    ASSERT_EQ(cloud_->State(), CloudState::SIGNED_IN);
    EXPECT_EQ(profile_->userData.chips, "97500");
    EXPECT_EQ(profile_->userData.stats.roundsPlayed, 1);
}

TEST_F(CloudServerTest, AFriendRedeemsACodeOnceAndTheOwnerCollectsIt) {
    const std::string owner = SignUp("owner@example.com", "Owner");
    // Copied before the friend signs up, because that sign-up replaces the record the profile
    // holds.
    const std::string code = profile_->userData.ReferDetail.MyReferralCode;
    SignUp("friend@example.com", "Friend");
    ASSERT_EQ(cloud_->State(), CloudState::SIGNED_IN);
    auto redeem = [&] {
        engine::AppScope scope(app_);
        std::optional<ReferralOutcome> outcome;
        cloud_->ReadReferralId(code, [&](ReferralOutcome o) { outcome = o; });
        EXPECT_TRUE(Pump([&] { return outcome.has_value(); }));
        return outcome.value_or(ReferralOutcome::INVALID);
    };
    EXPECT_EQ(redeem(), ReferralOutcome::REDEEMED);
    EXPECT_EQ(redeem(), ReferralOutcome::INVALID);
    Drain();

    SignIn("owner@example.com");
    ASSERT_EQ(cloud_->State(), CloudState::SIGNED_IN);
    EXPECT_EQ(profile_->userData.ReferDetail.ReferredMe, 1);
    // A whole-record save does not touch the service's counter.
    {
        engine::AppScope scope(app_);
        // Makes the copy in memory disagree with the store, then triggers a save through a
        // statistic. The stored count must still be 1 afterwards, or a stale client could wipe out
        // a referral not yet collected.
        profile_->userData.ReferDetail.ReferredMe = 0;
        profile_->UpdateStats_roundsPlayed();
    }
    Drain();
    EXPECT_EQ(Read({"users", owner, "ReferDetail", "ReferredMe"}), 1);
    engine::AppScope scope(app_);
    std::optional<int> paid;
    // A failure is turned into -1, so it cannot be confused with a count. Collecting one referral
    // adds 1000 chips, from 100000 to 101000, and sets the stored counter back to 0.
    cloud_->CollectReferredMe([&](engine::Result<int> n) { paid = n.ok() ? n.value() : -1; });
    ASSERT_TRUE(Pump([&] { return paid.has_value(); }));
    EXPECT_EQ(*paid, 1);
    Drain();
    EXPECT_EQ(Read({"users", owner, "ReferDetail", "ReferredMe"}), 0);
    EXPECT_EQ(Read({"users", owner, "chips"}), "101000");
}

TEST_F(CloudServerTest, TheSignInKeptOnTheDeviceResumesAfterARestartUntilSignedOut) {
    const std::string id = SignUp("kept@example.com", "Kept");
    ASSERT_EQ(cloud_->State(), CloudState::SIGNED_IN);
    // A restart of the app: a new client on the same prefs, with no session yet.
    {
        engine::AppScope scope(app_);
        // Detached first, because the assignment below destroys the client the store controller
        // still points to.
        cloud_->SetAccounts(nullptr);
    }
    accounts_ = std::make_unique<platform::AccountsClientHttp>(
        app_, platform::AccountsHttpOptions{.baseUrl = "http://" + daemon_->Address()});
    cloud_->SetAccounts(accounts_.get());
    EXPECT_TRUE(accounts_->HasPersistedSignIn());
    // No e-mail or password is given here: the sign-in kept in the prefs must be enough to get the
    // same user id, and the read after it shows that the new session is accepted.
    EXPECT_EQ(Account([&](auto done) { accounts_->Refresh(done); }).userId, id);
    EXPECT_EQ(Read({"users", id, "playerName"}), "Kept");

    engine::AppScope scope(app_);
    std::optional<AccountsResult<platform::AccountsDone>> out;
    accounts_->SignOut([&](AccountsResult<platform::AccountsDone> r) { out.emplace(std::move(r)); });
    ASSERT_TRUE(Pump([&] { return out.has_value(); }));
    EXPECT_TRUE(out->ok());
    // Waits for the key to go and does not assume it is already gone when the sign-out's
    // completion runs.
    ASSERT_TRUE(Pump([&] { return !app_.GetPrefs().HasKey(platform::AccountsClientHttp::REFRESH_TOKEN_KEY); }));
    EXPECT_FALSE(accounts_->HasPersistedSignIn());
    // Signed out: the record is the owner's alone again.
    std::optional<AccountsResult<engine::OrderedJson>> read;
    accounts_->ReadNode({"users", id}, [&](AccountsResult<engine::OrderedJson> r) { read.emplace(std::move(r)); });
    ASSERT_TRUE(Pump([&] { return read.has_value(); }));
    EXPECT_EQ(read->kind(), platform::AccountsErrorKind::UNAUTHORIZED);
}

// At a table the house deals, the server's bank moves the account's chips, not this device: a
// save the device makes afterwards from the chips it knew keeps what the bank moved, and the
// profile learns it from the save's answer.
TEST_F(CloudServerTest, ASaveAfterTheServerMovedTheChipsKeepsThemAndTheProfileLearnsThem) {
    const std::string id = SignUp("ann@example.com", "Ann");
    ASSERT_EQ(cloud_->State(), CloudState::SIGNED_IN);
    const float start = account::ParseChipText(profile_->userData.chips).value();
    server::bank::ChipBank& bank = *daemon_->Bank();
    const auto settled = [](auto call) {
        std::promise<server::bank::BankAnswer> answer;
        auto future = answer.get_future();
        call([&answer](server::bank::BankAnswer a) { answer.set_value(std::move(a)); });
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.get();
    };
    const auto chipsStored = [&] { return Read({"users", id, "chips"}); };

    // A table took 1,000 and paid back 3,500 while the device knew nothing of it; then the
    // device pays a reward of 50.
    ASSERT_TRUE(settled([&](auto done) { bank.TakeBuyIn(id, "cash-1", 1000, 0, done); }).ok());
    ASSERT_TRUE(settled([&](auto done) { bank.Return(id, "cash-1", 3500, done); }).ok());
    {
        engine::AppScope scope(app_);
        profile_->UpdateChips(50);
    }
    Drain();
    EXPECT_EQ(chipsStored(), account::FormatChipText(start + 2550));
    EXPECT_EQ(profile_->userData.chips, account::FormatChipText(start + 2550));

    // While chips are at a table a save keeps what the table took, and a reward earned there
    // too (a challenge won at the table); the profile shows both.
    ASSERT_TRUE(settled([&](auto done) { bank.TakeBuyIn(id, "cash-2", 2000, 0, done); }).ok());
    {
        engine::AppScope scope(app_);
        profile_->UpdateStats_roundsPlayed();
        profile_->UpdateChips(75);
    }
    Drain();
    EXPECT_EQ(chipsStored(), account::FormatChipText(start + 625));
    EXPECT_EQ(profile_->userData.chips, account::FormatChipText(start + 625));

    // The table pays back after the device read its chips again: its next save keeps the payout.
    {
        engine::AppScope scope(app_);
        cloud_->ReadChipsFromDatabase();
    }
    Drain();
    ASSERT_TRUE(settled([&](auto done) { bank.Return(id, "cash-2", 2600, done); }).ok());
    {
        engine::AppScope scope(app_);
        profile_->UpdateChips(-100);
    }
    Drain();
    EXPECT_EQ(chipsStored(), account::FormatChipText(start + 3125));
    EXPECT_EQ(profile_->userData.chips, account::FormatChipText(start + 3125));
    EXPECT_EQ(profile_->userData.stats.roundsPlayed, 1);
}

TEST_F(CloudServerTest, AnAccountWithNoRecordStopsTheSignInAndGetsNoneWrittenByPlay) {
    // Calls the client directly and not the SignUp helper, so the account exists but no record is
    // ever created for it.
    const AccountUser user = Account([&](auto done) { accounts_->SignUp("lost@example.com", "password1", "Lost", done); });
    engine::AppScope scope(app_);
    cloud_->PlayerID = user.userId;
    cloud_->LogInType = account::LogInTypes::Email;
    cloud_->ReadUserInDatabase(user.userId);
    ASSERT_TRUE(Pump([&] { return Finished(); }));
    EXPECT_EQ(cloud_->State(), CloudState::RECORD_FAILED);
    // These changes would normally be saved. After RECORD_FAILED neither may reach the store, and
    // the null at the user's path shows that not even a lone chips or playerName field was written
    // there.
    profile_->UpdateChips(-100);
    profile_->SetName("Lost");
    Drain();
    EXPECT_TRUE(Read({"users", user.userId}).is_null());
}

}  // namespace
