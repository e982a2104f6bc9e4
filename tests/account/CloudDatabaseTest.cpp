#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProfileFixture.h"

namespace {

using account::CloudState;
using account::ReferralOutcome;
using account_test::ProfileApp;
using platform::AccountsError;
using platform::AccountsErrorKind;

// Requests are logged as the operation, a space and the path, so "create" counts every create and
// "create ReferralCodes/" only those for codes. rfind with position 0 matches at the start of the
// text alone.
int CountRequests(const ProfileApp& p, const std::string& prefix) {
    int n = 0;
    for (const std::string& r : p.service.Requests()) n += r.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

TEST(CloudDatabaseTest, ASignUpCreatesTheRecordAndItsOwnReferralCode) {
    ProfileApp p;
    const std::string id = p.SignUpAndInstall("a@example.com", "Alice");
    ASSERT_EQ(p.cloud->State(), CloudState::SIGNED_IN);
    const engine::OrderedJson stored = p.service.Node({"users", id});
    auto record = account::User::FromJsonValue(stored);
    ASSERT_TRUE(record.ok()) << stored.dump();
    EXPECT_EQ(record->playerName, "Alice");
    EXPECT_EQ(record->chips, "100000");
    EXPECT_EQ(record->avatarIndex, 0);
    EXPECT_EQ(record->stats, account::Stats{});
    EXPECT_EQ(record->challenges, account::Challenges{});
    EXPECT_EQ(record->ReferDetail.ReferredMe, 0);
    EXPECT_TRUE(record->ReferDetail.List_UsedRefCodes.empty());
    const std::string code = record->ReferDetail.MyReferralCode;
    ASSERT_EQ(code.size(), 8u);
    // npos means that no character falls outside the capitals and digits.
    EXPECT_EQ(code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890"), std::string::npos) << code;
    // The code is stored twice, in the player's record and here as a key that leads back to the
    // owner's id; the two must agree.
    EXPECT_EQ(p.service.Node({"ReferralCodes", code}), id);
    EXPECT_EQ(p.cloud->MyReferCode, code);
    EXPECT_EQ(p.profile->State(), account::RecordState::INSTALLED);
}

TEST(CloudDatabaseTest, ATakenCodeIsDrawnAgainAFewTimesAtMost) {
    // With 2, the first two draws are refused and the third is accepted, which makes 3 creates.
    // With 50, refusals outlast the allowed draws, so the count stops at REFERRAL_CODE_DRAWS.
    for (const int taken : {2, 50}) {
        ProfileApp p;
        int conflicts = 0;
        p.service.SetFailureRule([&](const std::string& op, const platform::RecordPath& path) -> std::optional<AccountsError> {
            // Only creates under ReferralCodes are refused, so the create of the player's own
            // record still goes through.
            if (op == "create" && path[0] == "ReferralCodes" && conflicts < taken) {
                ++conflicts;
                return AccountsError{AccountsErrorKind::CONFLICT, "taken"};
            }
            return std::nullopt;
        });
        const std::string id = p.SignUpAndInstall("a@example.com", "Alice");
        ASSERT_EQ(p.cloud->State(), CloudState::SIGNED_IN);
        const std::string code = p.profile->userData.ReferDetail.MyReferralCode;
        if (taken < account::REFERRAL_CODE_DRAWS) {
            EXPECT_EQ(CountRequests(p, "create ReferralCodes/"), taken + 1);
            EXPECT_EQ(p.service.Node({"ReferralCodes", code}), id);
        } else {
            // Bounded: the record is still made, without a code.
            EXPECT_EQ(CountRequests(p, "create ReferralCodes/"), account::REFERRAL_CODE_DRAWS);
            EXPECT_EQ(code, "");
        }
        EXPECT_EQ(p.service.Node({"users", id, "playerName"}), "Alice");
    }
}

TEST(CloudDatabaseTest, ARecordThatIsNotThereStopsTheSignInAndIsNeverWrittenOver) {
    ProfileApp p;
    std::vector<std::string> shown;
    p.cloud->SetHooks({.checkForUpdate = {}, .showError = [&](const std::string& m) { shown.push_back(m); }, .signedIn = {}});
    const std::string id = p.SignUpAndInstall("a@example.com", "Alice");
    engine::AppScope scope(p.app);
    // 100000 - 40000 = 60000, a balance a fresh record would not have, so the last check can tell
    // the old record from a new one.
    p.profile->UpdateChips(-40000);
    p.Settle();
    ASSERT_EQ(p.service.Node({"users", id, "chips"}), "60000");

    // The stored record vanishes for a while (a replica behind, say): the sign-in stops, and the
    // game's changes do not make a fresh record out of the old one held in memory.
    const engine::OrderedJson kept = p.service.Node({"users", id});
    // Removed straight from the tree, past the cloud object, so no request for it shows in the
    // log.
    p.service.Tree()["users"].erase(id);
    p.SignInAndRead("a@example.com");
    EXPECT_EQ(p.cloud->State(), CloudState::RECORD_FAILED);
    EXPECT_EQ(shown, std::vector<std::string>{std::string(account::RECORD_FAILED_MESSAGE)});
    EXPECT_EQ(p.profile->State(), account::RecordState::PLACEHOLDER);
    // Taken after the failed sign-in, so that the comparison covers only what the two profile
    // changes cause.
    const int writesBefore = CountRequests(p, "write");
    p.profile->UpdateChips(1000);
    p.profile->UpdateStats_roundsPlayed();
    p.Settle();
    EXPECT_EQ(CountRequests(p, "write"), writesBefore);
    // The count above sees only writes; this also catches a record put back by a create.
    EXPECT_TRUE(p.service.Node({"users", id}).is_null());

    // Retry once it is back: the stored record is installed as it was.
    p.service.Tree()["users"][id] = kept;
    p.cloud->Retry();
    ASSERT_TRUE(p.RunUntil([&] { return p.cloud->State() == CloudState::SIGNED_IN; }));
    // Not 61000: the 1000 chips added while the placeholder was in place are not carried into the
    // record.
    EXPECT_EQ(p.profile->userData.chips, "60000");
}

TEST(CloudDatabaseTest, AFailedOrUnreadableRecordStopsTheSignIn) {
    // A case is either an error the service returns or a damaged value stored in place of the
    // record; a null `stored` leaves the record as the sign-up made it.
    struct Case {
        const char* name;
        std::optional<AccountsError> failure;
        engine::OrderedJson stored;
    };
    // Chips are kept as text, such as "100000", so the number 5 in the last case has the wrong
    // type.
    const std::vector<Case> cases = {
        {"unreachable", AccountsError{AccountsErrorKind::NETWORK, "down"}, nullptr},
        {"timeout", AccountsError{AccountsErrorKind::TIMEOUT, "slow"}, nullptr},
        {"not an object", std::nullopt, engine::OrderedJson("text")},
        {"a member of the wrong type", std::nullopt, engine::OrderedJson{{"chips", 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileApp p;
        const std::string id = p.SignUpAndInstall("a@example.com", "Alice");
        if (!c.stored.is_null()) p.service.Tree()["users"][id] = c.stored;
        // Set only after the sign-up, which needs its own reads to succeed. For the damaged
        // records `failure` is empty, so the read goes through and delivers the bad value.
        p.service.SetFailureRule([&](const std::string& op, const platform::RecordPath& path) -> std::optional<AccountsError> {
            if (op == "read" && path[0] == "users") return c.failure;
            return std::nullopt;
        });
        // Taken after the damage is done: even an unreadable record must be left exactly as it was
        // found.
        const engine::OrderedJson before = p.service.Node({"users", id});
        p.SignInAndRead("a@example.com");
        EXPECT_EQ(p.cloud->State(), CloudState::RECORD_FAILED);
        EXPECT_EQ(p.cloud->LastError(), account::RECORD_FAILED_MESSAGE);
        engine::AppScope scope(p.app);
        p.profile->UpdateChips(5);
        p.Settle();
        EXPECT_EQ(p.service.Node({"users", id}), before);
    }
}

TEST(CloudDatabaseTest, AGoogleSignInCreatesARecordOnlyWhenThereIsNone) {
    ProfileApp p;
    auto googleSignIn = [&](const std::string& name) {
        engine::AppScope scope(p.app);
        std::string id;
        // Both sign-ins pass the same text, so the second one comes back to the account the first
        // one made.
        p.service.SignInWithGoogle("42|g@example.com|" + name, [&](platform::AccountsResult<platform::AccountUser> r) {
            ASSERT_TRUE(r.ok());
            id = r.value().userId;
        });
        p.RunUntil([&] { return !id.empty(); });
        account::User fresh(p.calendar->NowLocal());
        fresh.playerName = name;
        // A fresh record is offered each time, even when one is stored. CheckUserInDatabase has to
        // choose between them, and the second sign-in below shows that the stored one wins.
        p.profile->SetNewRecord(fresh);
        p.cloud->PlayerID = id;
        p.cloud->LogInType = account::LogInTypes::Google;
        p.cloud->CheckUserInDatabase(id);
        // Waits for either outcome, so that a failed read ends the wait as well.
        p.RunUntil([&] { return p.cloud->State() == CloudState::SIGNED_IN || p.cloud->State() == CloudState::RECORD_FAILED; });
        return id;
    };
    const std::string id = googleSignIn("Gina");
    ASSERT_EQ(p.cloud->State(), CloudState::SIGNED_IN);
    EXPECT_EQ(p.profile->GetName(), "Gina");
    EXPECT_EQ(p.profile->userData.ReferDetail.MyReferralCode.size(), 8u);
    {
        engine::AppScope scope(p.app);
        p.profile->UpdateChips(2500);
    }
    p.Settle();

    // A record whose stored name is empty is still the player's: it is kept, chips and all.
    p.service.Tree()["users"][id]["playerName"] = "";
    const int createsBefore = CountRequests(p, "create");
    googleSignIn("Gina");
    ASSERT_EQ(p.cloud->State(), CloudState::SIGNED_IN);
    EXPECT_EQ(CountRequests(p, "create"), createsBefore);
    // 100000 + 2500. Had the fresh record replaced the stored one, this would be 100000 and the
    // name "Gina".
    EXPECT_EQ(p.profile->userData.chips, "102500");
    EXPECT_EQ(p.profile->GetName(), "");
}

TEST(CloudDatabaseTest, AFailedSettingsReadShowsAnErrorAndRetries) {
    ProfileApp p;
    std::vector<std::string> events;
    p.cloud->SetHooks({.checkForUpdate = [&](const std::string& v) { events.push_back("check " + v); },
                       .showError = [&](const std::string& m) { events.push_back("error " + m); },
                       .signedIn = {}});
    // The rule holds this by reference, so setting it to false later brings the service back
    // without a new rule.
    bool down = true;
    p.service.SetFailureRule([&](const std::string& op, const platform::RecordPath&) -> std::optional<AccountsError> {
        if (op == "read" && down) return AccountsError{AccountsErrorKind::UNAVAILABLE, "store down"};
        return std::nullopt;
    });
    engine::AppScope scope(p.app);
    p.service.Tree()["gamesettings"]["GameVersion"] = "1.10";
    p.cloud->SetDBReferences();
    ASSERT_TRUE(p.RunUntil([&] { return p.cloud->State() == CloudState::SETTINGS_FAILED; }));
    EXPECT_EQ(events, std::vector<std::string>{"error " + std::string(account::SETTINGS_FAILED_MESSAGE)});
    down = false;
    p.cloud->Retry();
    ASSERT_TRUE(p.RunUntil([&] { return p.cloud->State() == CloudState::SETTINGS_READ; }));
    // The hook is given 1.1 while GameSettings keeps the stored text 1.10, so the two are not
    // interchangeable as strings.
    EXPECT_EQ(events.back(), "check 1.1");
    EXPECT_EQ(p.profile->GameSettings.GameVersion, "1.10");
}

TEST(CloudDatabaseTest, AGuestSignInLoadsTheDevicesRecordOneSecondLater) {
    ProfileApp p(false);
    engine::AppScope scope(p.app);
    account::User guest(p.calendar->NowLocal());
    guest.playerName = "Guest1234";
    guest.chips = "777";
    p.app.GetPrefs().SetString(account::PLAYER_PROFILE::PDKey, guest.ToJson());
    p.cloud->LogInType = account::LogInTypes::Guest;
    p.cloud->ReadUserInDatabase("GuestID");
    // Stops just short of the one-second delay, to show that the sign-in does not finish early.
    p.loop.RunFor(0.9);
    EXPECT_NE(p.cloud->State(), CloudState::SIGNED_IN);
    ASSERT_TRUE(p.RunUntil([&] { return p.cloud->State() == CloudState::SIGNED_IN; }));
    EXPECT_EQ(p.profile->GetName(), "Guest1234");
    p.profile->UpdateChips(3);
    // 777 + 3 = 780, read from the preferences with no Settle in between: a guest's change is
    // saved at once. The literal "PD" also pins the key under which devices keep the record.
    EXPECT_EQ(account::User::FromJson(p.app.GetPrefs().GetString("PD"))->chips, "780");
}

TEST(CloudDatabaseTest, AFriendRedeemsACodeOnceAndTheOwnerCollects) {
    ProfileApp p;
    const std::string owner = p.SignUpAndInstall("owner@example.com", "Owner");
    const std::string code = p.profile->userData.ReferDetail.MyReferralCode;
    ASSERT_EQ(code.size(), 8u);
    p.SignUpAndInstall("friend@example.com", "Friend");

    // Opens its own scope, so it can be called before or after the test opens one. A call that
    // gets no answer counts as INVALID.
    auto redeem = [&](const std::string& typed) {
        engine::AppScope scope(p.app);
        std::optional<ReferralOutcome> outcome;
        p.cloud->ReadReferralId(typed, [&](ReferralOutcome o) { outcome = o; });
        p.RunUntil([&] { return outcome.has_value(); });
        return outcome.value_or(ReferralOutcome::INVALID);
    };
    EXPECT_EQ(redeem(code), ReferralOutcome::REDEEMED);
    // The same friend again: the service counts one redemption per friend and code.
    EXPECT_EQ(redeem(code), ReferralOutcome::INVALID);
    // Exactly one entry, so the refused second try did not add the code again.
    EXPECT_EQ(p.profile->userData.ReferDetail.List_UsedRefCodes, std::vector<std::string>{code});
    std::string lower = code;
    // Goes through unsigned char because tolower is undefined for negative values other than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A change of case does not let the friend redeem the same code a second time.
    EXPECT_EQ(redeem(lower), ReferralOutcome::INVALID);
    EXPECT_EQ(redeem("AB/CD"), ReferralOutcome::INVALID);
    EXPECT_EQ(redeem(""), ReferralOutcome::INVALID);
    // Five tries were made and one was accepted, so the owner's count is 1.
    EXPECT_EQ(p.service.Node({"users", owner, "ReferDetail", "ReferredMe"}), 1);

    // The owner signs in, sees one friend, and collects 1000 chips; the count is 0 after, and a
    // whole-record save does not bring it back.
    p.SignInAndRead("owner@example.com");
    EXPECT_EQ(p.profile->userData.ReferDetail.ReferredMe, 1);
    EXPECT_EQ(redeem(code), ReferralOutcome::INVALID);  // one's own code
    engine::AppScope scope(p.app);
    std::optional<int> paid;
    // A failure is stored as -1, which keeps it apart from a count of 0.
    p.cloud->CollectReferredMe([&](engine::Result<int> n) { paid = n.ok() ? n.value() : -1; });
    ASSERT_TRUE(p.RunUntil([&] { return paid.has_value(); }));
    EXPECT_EQ(*paid, 1);
    // One friend at 1000 chips on top of the starting 100000.
    EXPECT_EQ(p.profile->userData.chips, "101000");
    EXPECT_EQ(p.profile->userData.ReferDetail.ReferredMe, 0);
    // Lets the save caused by the new balance arrive first; an outdated count in it would show in
    // the next check.
    p.Settle();
    EXPECT_EQ(p.service.Node({"users", owner, "ReferDetail", "ReferredMe"}), 0);
    EXPECT_EQ(p.service.Node({"users", owner, "chips"}), "101000");
}

// After a table the house deals the server's bank has moved the account's chips: the profile
// takes them from the record and keeps the rest as the device has it.
TEST(CloudDatabaseTest, TheChipsAreReadAgainFromTheRecordAfterAHouseTable) {
    ProfileApp p;
    const std::string id = p.SignUpAndInstall("a@example.com", "Alice");
    p.profile->userData.stats.roundsPlayed = 7;  // played here, not saved yet
    p.service.Tree()["users"][id]["chips"] = "123456";
    const auto read = [&] {
        engine::AppScope scope(p.app);
        std::optional<engine::Status> done;
        p.cloud->ReadChipsFromDatabase([&](engine::Status status) { done = status; });
        p.RunUntil([&] { return done.has_value(); });
        return done.value_or(engine::Fail("no answer"));
    };
    ASSERT_TRUE(read().ok());
    EXPECT_EQ(p.profile->userData.chips, "123456");
    EXPECT_EQ(p.profile->userData.stats.roundsPlayed, 7);
    p.Settle();
    EXPECT_EQ(p.service.Node({"users", id, "chips"}), "123456");

    // Stored chips that do not read are not taken.
    p.service.Tree()["users"][id]["chips"] = 5;
    EXPECT_FALSE(read().ok());
    EXPECT_EQ(p.profile->userData.chips, "123456");

    // A guest's chips never left its table: there is nothing to read.
    p.cloud->LogInType = account::LogInTypes::Guest;
    p.profile->userData.chips = "500";
    EXPECT_FALSE(read().ok());
    EXPECT_EQ(p.profile->userData.chips, "500");
}

TEST(CloudDatabaseTest, TheShareTextSaysWhatARedemptionPays) {
    // Compares the whole sentence, so a change to the reward or to its thousands comma shows up
    // here.
    EXPECT_EQ(account::ReferralShareText("ABCD1234"),
              "My referral code is : ABCD1234. Use it on the game and get 1,000 worth of chips");
}

TEST(CloudDatabaseTest, AnAccountSaveWithoutPlayerIdIsRefused) {
    ProfileApp p;
    p.SignUpAndInstall("a@example.com", "Alice");
    engine::AppScope scope(p.app);
    // Cleared only after the sign-up, so the profile still holds an installed record and the
    // missing id is what has to stop the save.
    p.cloud->PlayerID.clear();
    const int writes = CountRequests(p, "write");
    p.profile->UpdateChips(1);
    p.Settle();
    EXPECT_EQ(CountRequests(p, "write"), writes);
}

}  // namespace
