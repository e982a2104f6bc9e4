/*
 * Checks the profile, the device settings and the nickname length inside the process, with no
 * server. Most profile tests start a guest, change the record through a profile method and parse
 * the text saved in the prefs, so the copy in memory and the saved copy are both covered. The
 * avatar test uses the in-memory accounts service, because it needs two accounts on one device.
 * The settings test builds two apps in turn over one prefs file to imitate a restart.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "account/NickName.h"
#include "account/PlayerSettings.h"
#include "ProfileFixture.h"

namespace {

using account::PLAYER_PROFILE;
using account_test::ProfileApp;

// A guest whose record is installed, saving to "PD".
struct GuestApp : ProfileApp {
    // Passing false leaves the store controller without an accounts service, so the record is kept
    // in the prefs alone. The guest sign-in finishes within the call, and tests can change the
    // record at once without running frames.
    GuestApp() : ProfileApp(false) {
        engine::AppScope scope(app);
        EXPECT_TRUE(cloud->SignInGuestNow("Guest1234").ok());
    }
    // Text that does not parse comes back as "unreadable", which equals no expected balance, so a
    // damaged or absent save fails the comparison.
    std::string StoredChips() {
        auto stored = account::User::FromJson(app.GetPrefs().GetString(PLAYER_PROFILE::PDKey));
        return stored.ok() ? stored->chips : "unreadable";
    }
};

struct ChipCase {
    const char* before;
    float delta;
    const char* after;
};

class UpdateChipsTest : public ::testing::TestWithParam<ChipCase> {};

// Sets the balance directly, which saves nothing, so the stored text can match only if UpdateChips
// itself saved.
TEST_P(UpdateChipsTest, WritesTheSumInChipTextAndSaves) {
    GuestApp g;
    engine::AppScope scope(g.app);
    g.profile->userData.chips = GetParam().before;
    g.profile->UpdateChips(GetParam().delta);
    EXPECT_EQ(g.profile->userData.chips, GetParam().after);
    EXPECT_EQ(g.StoredChips(), GetParam().after);
}

// The sums show where the text changes form: 9999999 + 1 = 10000000 needs eight digits and becomes
// "1E+07", and 12500000 + 500000 = 13000000 becomes "1.3E+07". The floor is at zero, so 500 - 1000
// gives "0" and not "-500".
INSTANTIATE_TEST_SUITE_P(Balances, UpdateChipsTest,
                         ::testing::Values(ChipCase{"100000", -100000, "0"}, ChipCase{"9999999", 1, "1E+07"},
                                           ChipCase{"1.25E+07", 500000, "1.3E+07"},
                                           // A cost larger than the balance takes what there is.
                                           ChipCase{"500", -1000, "0"}, ChipCase{"0", -1, "0"},
                                           ChipCase{"100000", 1000, "101000"}));

// The comma makes the text unreadable as a number. Were it counted as zero, adding 100 would
// overwrite the balance with "100"; the update leaves the text and the last good save alone,
// although GetChips reports 0.
TEST(ProfileTest, ADamagedBalanceIsKeptAndNotSaved) {
    GuestApp g;
    engine::AppScope scope(g.app);
    g.profile->userData.chips = "12,5";
    g.profile->UpdateChips(100);
    EXPECT_EQ(g.profile->userData.chips, "12,5");
    EXPECT_EQ(g.StoredChips(), "100000");
    EXPECT_EQ(g.profile->GetChips(), 0);
}

// No one signs in here, so the profile still holds its placeholder. The prefix has seven
// characters, hence substr(7) for the number, and changes to this record must leave the prefs
// without a saved profile.
TEST(ProfileTest, TheStartingPlaceholderIsNamedAndNeverSaved) {
    ProfileApp p(false);
    engine::AppScope scope(p.app);
    const std::string name = p.profile->GetName();
    ASSERT_EQ(name.rfind("Player#", 0), 0u) << name;
    const int number = std::stoi(name.substr(7));
    EXPECT_GE(number, 0);
    EXPECT_LE(number, 998);
    p.profile->UpdateChips(-5000);
    p.profile->UpdateStats_roundsPlayed();
    EXPECT_FALSE(p.app.GetPrefs().HasKey(PLAYER_PROFILE::PDKey));
}

TEST(ProfileTest, ARoundWonCountsTowardsTheWinsChallengeAndSaves) {
    GuestApp g;
    engine::AppScope scope(g.app);
    g.profile->UpdateStats_roundsWon();
    g.profile->UpdateStats_roundsWon();
    EXPECT_EQ(g.profile->userData.stats.roundsWon, 2);
    // The progress list is indexed by the challenge type's enum value. Each win adds one to it as
    // well as to the statistic.
    EXPECT_EQ(g.challenges->progress[static_cast<int>(account::ChallengeType::c1_Count_Wins)], 2);
    auto stored = account::User::FromJson(g.app.GetPrefs().GetString(PLAYER_PROFILE::PDKey));
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->stats.roundsWon, 2);
}

// The first three calls store the value given, while roundsPlayed goes up by one. Comparing the
// whole stats struct also catches a field that was changed in memory but left out of the save.
TEST(ProfileTest, StatisticSettersReplaceAndSave) {
    GuestApp g;
    engine::AppScope scope(g.app);
    g.profile->UpdateStats_highestBetPlayed(2500);
    g.profile->UpdateStats_biggestPotWon(9000);
    g.profile->UpdateStats_bestWinningHand(10);
    g.profile->UpdateStats_roundsPlayed();
    auto stored = account::User::FromJson(g.app.GetPrefs().GetString(PLAYER_PROFILE::PDKey));
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->stats, g.profile->userData.stats);
    EXPECT_EQ(stored->stats.bestWinningHand, 10);
    EXPECT_EQ(stored->stats.roundsPlayed, 1);
}

// The avatar choice is kept per device, while records belong to accounts. Alice stores 3, then Bob
// signs up on the same device, and applying that 3 must leave him at 0. Settle runs the loop for
// three seconds, so a wrong write would have reached the service before his node is read.
TEST(ProfileTest, TheDevicesAvatarChoiceGoesOnlyToTheRecordThatMadeIt) {
    ProfileApp p;
    const std::string first = p.SignUpAndInstall("a@example.com", "Alice");
    engine::AppScope scope(p.app);
    p.profile->SetAvatarIndex(3);
    EXPECT_EQ(p.app.GetPrefs().GetInt(PLAYER_PROFILE::AVATAR_INDEX_KEY), 3);
    EXPECT_EQ(p.profile->GetAvatarIndex(), 3);

    // Another account signs in on the same device: the stored choice is not its avatar.
    p.SignUpAndInstall("b@example.com", "Bob");
    ASSERT_EQ(p.cloud->State(), account::CloudState::SIGNED_IN);
    p.profile->ApplyStoredAvatarIndex(p.app.GetPrefs().GetInt(PLAYER_PROFILE::AVATAR_INDEX_KEY));
    EXPECT_EQ(p.profile->GetAvatarIndex(), 0);
    p.Settle();
    EXPECT_EQ(p.service.Node({"users", p.cloud->PlayerID, "avatarIndex"}), 0);

    // The first account, back on the device, keeps its own choice.
    p.SignInAndRead("a@example.com");
    EXPECT_EQ(p.cloud->PlayerID, first);
    p.profile->ApplyStoredAvatarIndex(3);
    EXPECT_EQ(p.profile->GetAvatarIndex(), 3);
}

TEST(ProfileTest, ReferralListAndDailyBonusFields) {
    GuestApp g;
    engine::AppScope scope(g.app);
    g.profile->userData.ReferDetail.ReferredMe = 4;
    g.profile->ResetRefferedMeCounter();
    g.profile->AddReferalCodeInMyList("ABCD1234");
    auto stored = account::User::FromJson(g.app.GetPrefs().GetString(PLAYER_PROFILE::PDKey));
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->ReferDetail.List_UsedRefCodes, std::vector<std::string>{"ABCD1234"});
    EXPECT_EQ(stored->ReferDetail.ReferredMe, 0);

    g.profile->SetDailyBonusDay(4);
    // The manual calendar starts at 18:00 on 9 March 2024, so five hours later it is 23:00 on the
    // same day. The reset sets the day to 0 and stamps both times with the current time, not with
    // an empty text.
    g.calendar->Advance(std::chrono::hours(5));
    g.profile->ResetAllDailyBonusDetail();
    EXPECT_EQ(g.profile->GetCurrentDailyBonusDay(), 0);
    EXPECT_EQ(g.profile->GetDailyBonusTime(), "03/09/2024 23:00:00");
    EXPECT_EQ(g.profile->GetFirstDailyBonusCollectedTime(), "03/09/2024 23:00:00");
    EXPECT_EQ(g.profile->GetPDKey(), "PD");
}

TEST(PlayerSettingsTest, SwitchesSurviveARestartAndTheSoundSwitchIsHeard) {
    const auto folder = std::filesystem::temp_directory_path() / ("settings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "prefs.json";
    // A file left by an earlier run with the same process id would hide the defaults checked
    // below.
    std::filesystem::remove(file);
    std::vector<bool> heard;
    {
        engine::Loop loop;
        engine::App& app = loop.AddApp("peer", {.seed = 1, .prefs = std::make_unique<engine::FilePrefs>(file), .calendar = nullptr});
        engine::AppScope scope(app);
        auto& settings = app.CreateRoot("Settings").AddBehaviour<account::PLAYER_SETTINGS>();
        // A device that never stored the switches plays sound.
        EXPECT_EQ(settings.settings, (account::Settings{true, false, false, false}));
        // The listener is called at once with the current value, then again on a change of the
        // sound switch, which gives true and then false. The other switches do not call it.
        settings.SetSoundListener([&](bool on) { heard.push_back(on); });
        settings.Set_Sound(false);
        settings.Set_Vibration(true);
        settings.Set_HandStrengthMeter(true);
        settings.Set_PushNotifications(true);
        // Switched on and off again, so the last write has to be the one that is kept.
        settings.Set_PushNotifications(false);
    }
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    {
        // The first loop and its prefs are gone by now, so these values can come only from the
        // file.
        engine::Loop loop;
        engine::App& app = loop.AddApp("peer", {.seed = 1, .prefs = std::make_unique<engine::FilePrefs>(file), .calendar = nullptr});
        engine::AppScope scope(app);
        auto& settings = app.CreateRoot("Settings").AddBehaviour<account::PLAYER_SETTINGS>();
        EXPECT_EQ(settings.settings, (account::Settings{false, true, true, false}));
    }
    std::filesystem::remove_all(folder);
}

struct NickCase {
    const char* text;
    int characters;  // -1: not UTF-8
    bool accepted;
};

class NickNameTest : public ::testing::TestWithParam<NickCase> {};

// Four characters are the least accepted, and text that cannot be counted is refused whatever its
// length.
TEST_P(NickNameTest, CountsWhatThePlayerSees) {
    const auto count = account::CountCharacters(GetParam().text);
    if (GetParam().characters < 0) {
        EXPECT_FALSE(count.ok());
    } else {
        ASSERT_TRUE(count.ok()) << count.error();
        EXPECT_EQ(count.value(), static_cast<std::size_t>(GetParam().characters));
    }
    EXPECT_EQ(account::IsNickNameLongEnough(GetParam().text), GetParam().accepted);
}

// The three emoji take twelve bytes and still count as 3. The refused texts hold a byte UTF-8
// never uses, an overlong zero, an encoded surrogate and a sequence cut short; the last has four
// good letters before it and is refused all the same. The letter after \x80 is written \x61
// because a plain "a" would be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, NickNameTest,
    ::testing::Values(NickCase{"Bob", 3, false}, NickCase{"Bobo", 4, true}, NickCase{"", 0, false},
                      // Two bytes each, one character each.
                      NickCase{"Zoë", 3, false}, NickCase{"Zoëy", 4, true},
                      // Each emoji is two UTF-16 units but one character.
                      NickCase{"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 3, false},
                      NickCase{"\xE6\x9D\xB1\xE4\xBA\xAC\xE5\xA4\xA7\xE5\xAD\xA6", 4, true},
                      NickCase{"Bob\xFF", -1, false}, NickCase{"Bo\xC0\x80\x61", -1, false},
                      NickCase{"Bo\xED\xA0\x80\x61", -1, false}, NickCase{"Bobo\xE2\x82", -1, false}));

}  // namespace
