/*
 * Pins down how an account record starts out, how it is written as JSON text and how it is read
 * back, along with the small game settings record. The expected strings can be exact because each
 * record comes either from one fixed calendar or from a literal text. Reading gives a result that
 * holds either a value or an error text, so the tests check ok() before they look inside. The
 * calendar is constant and each test makes its own records, so the tests do not depend on their
 * order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "account/ChipText.h"
#include "account/GameSettings.h"
#include "account/User.h"
#include "engine/Calendar.h"

namespace {

using account::ChallengeType;
using account::User;
using namespace std::chrono;

// 2024-01-31 18:05:09 local time on a device two hours ahead of UTC.
const engine::ManualCalendar kCalendar(sys_days{year{2024} / 1 / 31} + hours{16} + minutes{5} + seconds{9}, hours{2});

TEST(User, ANewRecordCarriesTheDefaultsAndTheCreationTime) {
    const User user(kCalendar.NowLocal());
    EXPECT_EQ(user.playerName, "");
    EXPECT_EQ(user.chips, "100000");
    EXPECT_EQ(user.avatarIndex, 0);
    for (const std::string* time :
         {&user.firstLoginTime, &user.lastLoginTime, &user.DailyBonusDetail.dailyBonusResetTime,
          &user.DailyBonusDetail.firsetDailyBonusOfDayTime}) {
        // A day of 31 cannot be taken for a month, so the text proves the order month, day, year.
        // The hour 18 proves both the 24-hour clock and the shift to local time, since UTC would
        // give 16.
        EXPECT_EQ(*time, "01/31/2024 18:05:09");
    }
    EXPECT_EQ(user.stats.roundsPlayed + user.stats.roundsWon + user.stats.bestWinningHand, 0);
    EXPECT_EQ(user.stats.highestBetPlayed + user.stats.biggestPotWon + user.stats.timePlayed_minutes, 0.0f);
    EXPECT_EQ(user.ReferDetail.MyReferralCode, "");
    EXPECT_EQ(user.ReferDetail.ReferredMe, 0);
    EXPECT_TRUE(user.ReferDetail.List_UsedRefCodes.empty());
    EXPECT_EQ(user.DailyBonusDetail.currentDailyBonusDay, 0);

    struct Expected {
        ChallengeType type;
        const char* target;
    };
    // The order of this table is part of the check: entry i is compared with item i of the record.
    const Expected challenges[] = {{ChallengeType::c0_Count_Rounds, "100"},
                                   {ChallengeType::c1_Count_Wins, "50"},
                                   {ChallengeType::c2_Amount_Win, "1000000"},
                                   {ChallengeType::c3_Amount_Total, "10000000"},
                                   {ChallengeType::c4_Count_PlayTime, "20"}};
    // This has to be an ASSERT, because the loop indexes the record's list by the size of the
    // table and would read past the end of a shorter list.
    ASSERT_EQ(user.challenges.challengeItems.size(), std::size(challenges));
    for (std::size_t i = 0; i < std::size(challenges); ++i) {
        const auto& item = user.challenges.challengeItems[i];
        EXPECT_EQ(item.challengeType, challenges[i].type);
        // The position must equal the number of the type, so c3_Amount_Total sits at index 3. That
        // number is also what the JSON text stores as challengeType.
        EXPECT_EQ(static_cast<std::size_t>(item.challengeType), i);
        EXPECT_EQ(item.targetValue, challenges[i].target);
        EXPECT_EQ(item.currentValue, "0");
        EXPECT_EQ(item.reward, "500000");
    }
}

TEST(User, WritesCompactJsonInMemberOrder) {
    User user(kCalendar.NowLocal());
    user.playerName = "Ann";
    // Keeps only the first of the five default challenges, the one with target 100, so that the
    // expected text stays short.
    user.challenges.challengeItems.resize(1);
    user.ReferDetail.List_UsedRefCodes = {"ABC123"};
    // The whole text is compared, so a moved or renamed member or an added space fails here. It
    // also fixes number forms: a zero counter is written as 0, a zero float as 0.0, and amounts
    // such as chips stay quoted texts.
    EXPECT_EQ(user.ToJson(),
              R"({"playerName":"Ann","chips":"100000","avatarIndex":0,"firstLoginTime":"01/31/2024 18:05:09",)"
              R"("lastLoginTime":"01/31/2024 18:05:09","stats":{"roundsPlayed":0,"roundsWon":0,"bestWinningHand":0,)"
              R"("highestBetPlayed":0.0,"biggestPotWon":0.0,"timePlayed_minutes":0.0},"challenges":{"challengeItems":)"
              R"([{"challengeType":0,"targetValue":"100","currentValue":"0","reward":"500000"}]},"ReferDetail":)"
              R"({"MyReferralCode":"","ReferredMe":0,"List_UsedRefCodes":["ABC123"]},"DailyBonusDetail":)"
              R"({"currentDailyBonusDay":0,"dailyBonusResetTime":"01/31/2024 18:05:09",)"
              R"("firsetDailyBonusOfDayTime":"01/31/2024 18:05:09"}})");
}

TEST(User, RoundTripsAFullRecord) {
    User user(kCalendar.NowLocal());
    // The name holds a character outside ASCII and two quotes that JSON must escape, so it tests
    // both on the way out and back.
    user.playerName = "Ann \u2660 \"quoted\"";
    user.chips = account::FormatChipText(12500000);
    user.avatarIndex = 7;
    // 0.1 has no exact binary form, so it comes back equal only if the writer puts out enough
    // digits to find the same float again.
    user.stats = {.roundsPlayed = 120,
                  .roundsWon = 31,
                  .bestWinningHand = 8,
                  .highestBetPlayed = 25000.5f,
                  .biggestPotWon = 1.5e9f,
                  .timePlayed_minutes = 0.1f};
    user.challenges.challengeItems[2].currentValue = "1.25E+07";
    // The empty last code must survive as an entry: the list has to return with three codes, not
    // two.
    user.ReferDetail = {.MyReferralCode = "XY12AB", .ReferredMe = 3, .List_UsedRefCodes = {"A1", "B2", ""}};
    user.DailyBonusDetail.currentDailyBonusDay = 4;

    auto back = User::FromJson(user.ToJson());
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, user);
    EXPECT_EQ(back->chips, "1.25E+07");
    // 12500000 is below 2^24 (16777216), so a float holds it exactly and the comparison needs no
    // tolerance.
    EXPECT_EQ(*account::ParseChipText(back->chips), 12500000.0f);
}

TEST(User, ReaderToleratesMissingUnknownAndReorderedMembers) {
    // The database drops empty lists and may hand members back in another order.
    auto user = User::FromJson(
        R"({"DailyBonusDetail":{"currentDailyBonusDay":2.0},"future":{"x":[1,{"y":null}]},"chips":"1E+07",)"
        R"("ReferDetail":{"MyReferralCode":"CODE42","ReferredMe":1e0},"stats":{"roundsWon":5,"extra":true},)"
        R"("playerName":"Bo","lastLoginTime":null})");
    ASSERT_TRUE(user.ok()) << user.error();
    EXPECT_EQ(user->playerName, "Bo");
    EXPECT_EQ(user->chips, "1E+07");
    EXPECT_EQ(user->stats.roundsWon, 5);
    // The text has a stats object without this member, so a gap inside a present object is filled
    // with the default too.
    EXPECT_EQ(user->stats.roundsPlayed, 0);
    EXPECT_EQ(user->ReferDetail.MyReferralCode, "CODE42");
    // 1e0 has an exponent but is a whole number, so it reads as 1, just as 2.0 reads as 2 for the
    // bonus day. A real fraction such as 1.5 is refused in the next test.
    EXPECT_EQ(user->ReferDetail.ReferredMe, 1);
    EXPECT_TRUE(user->ReferDetail.List_UsedRefCodes.empty());
    EXPECT_EQ(user->DailyBonusDetail.currentDailyBonusDay, 2);
    // Missing times stay empty: absent to the daily bonus, never invented.
    EXPECT_EQ(user->firstLoginTime, "");
    // This one was given as null and ends up like the absent firstLoginTime: null counts as
    // missing, not as a wrong type.
    EXPECT_EQ(user->lastLoginTime, "");
    EXPECT_EQ(user->DailyBonusDetail.dailyBonusResetTime, "");
    // Missing challenges read as the five defaults; a stored list stands as it is.
    EXPECT_EQ(user->challenges, account::Challenges{});
    auto stored = User::FromJson(R"({"challenges":{"challengeItems":[{"challengeType":3,"currentValue":"12"}]}})");
    ASSERT_TRUE(stored.ok()) << stored.error();
    ASSERT_EQ(stored->challenges.challengeItems.size(), 1u);
    EXPECT_EQ(stored->challenges.challengeItems[0].challengeType, ChallengeType::c3_Amount_Total);
    EXPECT_EQ(stored->challenges.challengeItems[0].currentValue, "12");
    // A stored item borrows nothing from the default of its type: the target stays empty instead
    // of becoming 10000000.
    EXPECT_EQ(stored->challenges.challengeItems[0].targetValue, "");
    // Unknown members may nest, within reason; a text nested thousands of levels deep is refused
    // before it is read, since copying such a tree would overflow the stack.
    auto nested = User::FromJson(R"({"future":[[{"a":[[[1]]]}]],"avatarIndex":4})");
    // This text nests seven levels deep, well inside the limit, and the member after the unknown
    // one is still read.
    ASSERT_TRUE(nested.ok()) << nested.error();
    EXPECT_EQ(nested->avatarIndex, 4);
    // The brackets are balanced and the text is valid JSON, so its depth is the only reason left
    // to refuse it.
    const std::string deep =
        "{\"future\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"avatarIndex\":4}";
    auto tooDeep = User::FromJson(deep);
    ASSERT_FALSE(tooDeep.ok());
    EXPECT_EQ(tooDeep.error(), "User: the text nests deeper than 64 levels");
    // Brackets inside texts do not count.
    auto bracketsInText = User::FromJson("{\"playerName\":\"" + std::string(1000, '[') + "\\\"\"}");
    ASSERT_TRUE(bracketsInText.ok()) << bracketsInText.error();
    // The escaped quote must not end the name early; it comes back as a plain quote behind the
    // 1000 brackets.
    EXPECT_EQ(bracketsInText->playerName, std::string(1000, '[') + "\"");
    // An unknown challenge number is kept for the next save.
    auto future = User::FromJson(R"({"challenges":{"challengeItems":[{"challengeType":9}]}})");
    ASSERT_TRUE(future.ok());
    // The known numbers run from 0 to 4, so 9 has no enumerator here and must still be written
    // back unchanged.
    EXPECT_NE(future->ToJson().find(R"("challengeType":9)"), std::string::npos);
}

TEST(User, DamagedRecordIsAnErrorNamingTheMemberNeverAnEmptyRecord) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Syntax is judged before shape, so an empty text is invalid JSON rather than an empty record.
    // Paths count list entries from zero: in [{},7] the second entry is challengeItems[1].
    // 99999999999 is a whole number but lies above 2147483647, the largest signed 32-bit value, so
    // it gets the range error.
    const Case cases[] = {
        {"", "User: the text is not valid JSON"},
        {R"({"playerName":"Ann","chips":"10)", "User: the text is not valid JSON"},
        {R"({"playerName":"Ann",)", "User: the text is not valid JSON"},
        {"[]", "User: expected a JSON object"},
        {R"([{"playerName":"Ann"}])", "User: expected a JSON object"},
        {"42", "User: expected a JSON object"},
        {R"({"chips":100000})", "User.chips: expected a string"},
        {R"({"avatarIndex":"3"})", "User.avatarIndex: expected a number"},
        {R"({"avatarIndex":99999999999})", "User.avatarIndex: integer out of range"},
        {R"({"stats":[]})", "User.stats: expected an object"},
        {R"({"stats":{"roundsPlayed":1.5}})", "User.stats.roundsPlayed: expected a whole number"},
        {R"({"stats":{"biggestPotWon":"big"}})", "User.stats.biggestPotWon: expected a number"},
        {R"({"challenges":{"challengeItems":{"0":{}}}})", "User.challenges.challengeItems: expected an array"},
        {R"({"challenges":{"challengeItems":[{},7]}})", "User.challenges.challengeItems[1]: expected an object"},
        {R"({"challenges":{"challengeItems":[{"reward":500000}]}})",
         "User.challenges.challengeItems[0].reward: expected a string"},
        {R"({"ReferDetail":{"List_UsedRefCodes":"A1"}})", "User.ReferDetail.List_UsedRefCodes: expected an array"},
        {R"({"ReferDetail":{"List_UsedRefCodes":["A1",2]}})",
         "User.ReferDetail.List_UsedRefCodes[1]: expected a string"},
        {R"({"DailyBonusDetail":{"currentDailyBonusDay":true}})",
         "User.DailyBonusDetail.currentDailyBonusDay: expected a number"},
    };
    for (const Case& c : cases) {
        auto read = User::FromJson(c.text);
        // Stops at the first text that reads as a record, since there would be no error to
        // compare.
        ASSERT_FALSE(read.ok()) << c.text;
        EXPECT_EQ(read.error(), c.error) << c.text;
    }
}

TEST(GameSettings, DefaultsUntilReadAndRoundTrips) {
    EXPECT_EQ(account::GameSettings{}.GameVersion, "0.0");
    auto settings = account::GameSettings::FromJson(R"({"GameVersion":"1.1","other":1})");
    ASSERT_TRUE(settings.ok());
    EXPECT_EQ(settings->GameVersion, "1.1");
    // The unknown member was tolerated by the reader but is not carried into the written text.
    EXPECT_EQ(settings->ToJson(), R"({"GameVersion":"1.1"})");
    // A version given as a number is refused, not converted, even though its digits match.
    EXPECT_FALSE(account::GameSettings::FromJson(R"({"GameVersion":1.1})").ok());
}

}  // namespace
