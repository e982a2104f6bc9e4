/*
 * Checks the five challenges from a reported amount through to the claimed reward. A report goes
 * to the manager, which adds it to the progress text in the profile and saves; opening the view
 * puts those texts on the cards, and a card's claim button pays the reward and raises the goal.
 * Progress, target and reward are all stored as text, so many cases concern how numbers are read
 * and written back. The shared fixture holds the manager, the view and the profile they both work
 * on.
 */
#include <gtest/gtest.h>

#include "rewards/ChallengeManager.h"
#include "RewardsFixture.h"

namespace rewards_test {
namespace {

using rewards::ChallengeType;

struct ChallengeApp : RewardsApp {
    ChallengeApp() {
        engine::AppScope scope(app);
        manager = &app.CreateRoot("ChallengeManager").AddBehaviour<rewards::ChallengeManager>();
        auto& home = app.CreateRoot("Home");
        view = &rewards::BuildChallengesView(home);
    }
    void Report(ChallengeType type, float amount) {
        engine::AppScope scope(app);
        manager->Update_Challenge(type, amount);
    }
    // Returns the stored item itself, so a test can write to it. The index is the enum's value and
    // is not checked, so the list must be long enough.
    account::ChallengeItem& Item(ChallengeType type) {
        return profile->userData.challenges.challengeItems[static_cast<std::size_t>(type)];
    }
    rewards::ChallengeCard& Card(ChallengeType type) { return *view->cards[static_cast<std::size_t>(type)]; }
    void Open() {
        engine::AppScope scope(app);
        view->Open();
        Frames();
    }
    // Claims as a player would, through the card's button. False means the click was not taken, as
    // when the goal is not reached and the button is hidden.
    bool Claim(ChallengeType type) {
        engine::AppScope scope(app);
        return Card(type).button_ClaimReward->Click();
    }

    rewards::ChallengeManager* manager = nullptr;
    rewards::ChallengesView* view = nullptr;
};

TEST(Challenges, TheManagerIsTheTablesChallengeLinkAndKeptAcrossScreens) {
    ChallengeApp c;
    engine::AppScope scope(c.app);
    EXPECT_EQ(table::ChallengeLink::Instance(), c.manager);
    EXPECT_EQ(rewards::ChallengeManager::Instance(), c.manager);
    // A second manager does not take over: Instance still gives the first one after the frames
    // have run.
    auto& second = c.app.CreateRoot("Another").AddBehaviour<rewards::ChallengeManager>();
    (void)second;
    c.Frames();
    EXPECT_EQ(rewards::ChallengeManager::Instance(), c.manager);
}

TEST(Challenges, ANewRecordsCardsShowTheirGoalsProgressAndRewards) {
    ChallengeApp c;
    c.Open();
    // Counts are shown in full and chip amounts shortened with a dollar sign, while the stored
    // text keeps the plain number.
    const std::tuple<ChallengeType, const char*, const char*> cards[] = {
        {ChallengeType::c0_Count_Rounds, "Play 100 rounds!", "0/100"},
        {ChallengeType::c1_Count_Wins, "Win 50 rounds!", "0/50"},
        {ChallengeType::c2_Amount_Win, "Win $1M chips!", "$0/$1M"},
        {ChallengeType::c3_Amount_Total, "Play $10M chips!", "$0/$10M"},
        {ChallengeType::c4_Count_PlayTime, "Play 20 minutes!", "0/20"},
    };
    for (auto [type, info, status] : cards) {
        EXPECT_EQ(c.Card(type).text_challengeInfo->text, info);
        EXPECT_EQ(c.Card(type).text_challengeStatus->text, status);
        EXPECT_EQ(c.Card(type).text_challengeReward->text, "$500K");
        EXPECT_FALSE(c.Card(type).button_ClaimReward->ActiveSelf());
    }
}

TEST(Challenges, ReportsAddToTheProgressTextAndEachOneSaves) {
    struct Case {
        ChallengeType type;
        std::vector<float> reports;
        const char* progress;
    };
    // Count challenges drop the fraction at each report: 1.9 adds 1 and 2.5 adds 2, giving 3,
    // where the plain sum of 4.4 would give 4. Amount challenges keep it, so 12.5 and 0.25 make
    // 12.75.
    const Case cases[] = {
        {ChallengeType::c0_Count_Rounds, {1, 1, 1}, "3"},
        {ChallengeType::c1_Count_Wins, {1.9f, 2.5f}, "3"},
        {ChallengeType::c2_Amount_Win, {2500}, "2500"},
        {ChallengeType::c2_Amount_Win, {12.5f, 0.25f}, "12.75"},
        {ChallengeType::c3_Amount_Total, {10000000, 1, 1, 1}, "10000003"},
        {ChallengeType::c4_Count_PlayTime, {1}, "1"},
    };
    for (const auto& k : cases) {
        ChallengeApp c;
        for (float amount : k.reports) c.Report(k.type, amount);
        EXPECT_EQ(c.Item(k.type).currentValue, k.progress);
        EXPECT_EQ(c.Saved().challenges, c.profile->userData.challenges);
    }
}

TEST(Challenges, AmountProgressAboveTenMillionKeepsSmallAdditionsExactly) {
    ChallengeApp c;
    c.Item(ChallengeType::c3_Amount_Total).currentValue = "12345678";
    // Three reports of 1 must move the last digits from 678 to 681, so none may be lost to
    // rounding.
    for (int i = 0; i < 3; ++i) c.Report(ChallengeType::c3_Amount_Total, 1);
    EXPECT_EQ(c.Item(ChallengeType::c3_Amount_Total).currentValue, "12345681");
    // A progress an older save wrote in the exponent form reads and grows from there.
    c.Item(ChallengeType::c2_Amount_Win).currentValue = "1.25E+07";
    c.Report(ChallengeType::c2_Amount_Win, 5);
    EXPECT_EQ(c.Item(ChallengeType::c2_Amount_Win).currentValue, "12500005");
    // Far past a float's whole numbers (2^24) the sum is still exact.
    c.Item(ChallengeType::c3_Amount_Total).currentValue = "123456789012";
    c.Report(ChallengeType::c3_Amount_Total, 0.5f);
    EXPECT_EQ(c.Item(ChallengeType::c3_Amount_Total).currentValue, "123456789012.5");
}

TEST(Challenges, AStoredListShorterThanFiveReadsTheMissingOnesAsDefaults) {
    ChallengeApp c;
    // Leaves only the first two challenges stored, as a shorter saved list would.
    c.profile->userData.challenges.challengeItems.resize(2);
    c.Open();
    EXPECT_EQ(c.Card(ChallengeType::c4_Count_PlayTime).text_challengeInfo->text, "Play 20 minutes!");
    EXPECT_EQ(c.Card(ChallengeType::c4_Count_PlayTime).text_challengeStatus->text, "0/20");
    c.Report(ChallengeType::c3_Amount_Total, 40);
    auto& items = c.profile->userData.challenges.challengeItems;
    // A report to index 3 grows the list just far enough to hold it. Index 2 is filled with its
    // default on the way, and index 4 stays absent.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[2], account::Challenges().challengeItems[2]);
    EXPECT_EQ(items[3].currentValue, "40");
    // Types outside the five, above or below, are ignored and do not grow the list.
    c.Report(static_cast<ChallengeType>(7), 1);
    c.Report(static_cast<ChallengeType>(-1), 1);
    EXPECT_EQ(items.size(), 4u);
}

TEST(Challenges, CountsAtTheEndOfTheRangeStayThere) {
    ChallengeApp c;
    // This is the largest signed 64-bit value, so adding 5 has to stop there instead of wrapping
    // to a negative count.
    c.Item(ChallengeType::c0_Count_Rounds).currentValue = "9223372036854775807";
    // Below the progress, so the claim is allowed, yet a quarter more would pass the 64-bit limit;
    // the raised target stops at the limit too.
    c.Item(ChallengeType::c0_Count_Rounds).targetValue = "9223372036854775000";
    c.Report(ChallengeType::c0_Count_Rounds, 5);
    EXPECT_EQ(c.Item(ChallengeType::c0_Count_Rounds).currentValue, "9223372036854775807");
    engine::AppScope scope(c.app);
    ASSERT_TRUE(c.manager->Claim(ChallengeType::c0_Count_Rounds));
    EXPECT_EQ(c.Item(ChallengeType::c0_Count_Rounds).targetValue, "9223372036854775807");
}

TEST(Challenges, AProgressThatDoesNotReadIsLeftAsItIs) {
    ChallengeApp c;
    c.Item(ChallengeType::c0_Count_Rounds).currentValue = "lots";
    // A comma is not read as a decimal point, so this is as unreadable as a word, and the report
    // is dropped without resetting the progress.
    c.Item(ChallengeType::c2_Amount_Win).currentValue = "1,5";
    c.Report(ChallengeType::c0_Count_Rounds, 1);
    c.Report(ChallengeType::c2_Amount_Win, 1);
    EXPECT_EQ(c.Item(ChallengeType::c0_Count_Rounds).currentValue, "lots");
    EXPECT_EQ(c.Item(ChallengeType::c2_Amount_Win).currentValue, "1,5");
}

TEST(Challenges, AClaimPaysTheShownRewardRaisesGoalAndRewardAndSavesAtOnce) {
    ChallengeApp c;
    for (int i = 0; i < 100; ++i) c.Report(ChallengeType::c0_Count_Rounds, 1);
    c.Open();
    auto& card = c.Card(ChallengeType::c0_Count_Rounds);
    EXPECT_EQ(card.text_challengeStatus->text, "100/100");
    ASSERT_TRUE(card.button_ClaimReward->ActiveSelf());
    const float before = c.Chips();
    ASSERT_TRUE(c.Claim(ChallengeType::c0_Count_Rounds));
    // The payment is the reward shown before the claim, 500000; the raised 625000 is for the next
    // goal.
    EXPECT_EQ(c.Chips(), before + 500000);
    EXPECT_EQ(card.text_challengeInfo->text, "Play 125 rounds!");
    EXPECT_EQ(card.text_challengeReward->text, "$625K");
    // Progress carries over: the goal grows by a quarter, from 100 to 125, and the 100 rounds
    // already played still count.
    EXPECT_EQ(card.text_challengeStatus->text, "100/125");
    EXPECT_FALSE(card.button_ClaimReward->ActiveSelf());
    EXPECT_EQ(card.ps_chipsFlying->PlayCount(), 1);
    const auto saved = c.Saved();
    EXPECT_EQ(saved.chips, c.profile->userData.chips);
    EXPECT_EQ(saved.challenges.challengeItems[0].targetValue, "125");
    EXPECT_EQ(saved.challenges.challengeItems[0].reward, "625000");
    // With 100 of 125 the button is hidden, so a second click is refused and pays nothing.
    EXPECT_FALSE(c.Claim(ChallengeType::c0_Count_Rounds));
    EXPECT_EQ(c.Chips(), before + 500000);
}

TEST(Challenges, SuccessiveClaimsFollowTheQuarterSteps) {
    struct Case {
        ChallengeType type;
        std::vector<const char*> targets;
    };
    // Each target is the one before times 1.25, with counts cut to whole numbers: 125 gives
    // 156.25, kept as 156, which gives 195. An amount target can be stored in exponent form, as
    // 12,500,000 is here.
    const Case cases[] = {
        {ChallengeType::c0_Count_Rounds, {"100", "125", "156", "195"}},
        {ChallengeType::c1_Count_Wins, {"50", "62", "77"}},
        {ChallengeType::c2_Amount_Win, {"1000000", "1250000", "1562500"}},
        {ChallengeType::c3_Amount_Total, {"10000000", "1.25E+07"}},
        {ChallengeType::c4_Count_PlayTime, {"20", "25", "31"}},
    };
    // Rewards grow by the same quarter for every type but keep their fraction: 781250 becomes
    // 976562.5.
    const char* rewardsSeen[] = {"500000", "625000", "781250", "976562.5"};
    for (const auto& k : cases) {
        ChallengeApp c;
        // Far above every target in the table, so no claim is refused for lack of progress.
        c.Item(k.type).currentValue = "100000000000";
        for (std::size_t i = 0; i < k.targets.size(); ++i) {
            // Checked before the claim, so entry i is the state after i claims.
            EXPECT_EQ(c.Item(k.type).targetValue, k.targets[i]);
            EXPECT_EQ(c.Item(k.type).reward, rewardsSeen[i]);
            engine::AppScope scope(c.app);
            ASSERT_TRUE(c.manager->Claim(k.type));
        }
    }
}

TEST(Challenges, AProgressPastTheNewTargetKeepsTheClaimButton) {
    ChallengeApp c;
    // The goal goes from 100 to 125, which 130 already passes, so the next reward can be claimed
    // straight away.
    c.Item(ChallengeType::c0_Count_Rounds).currentValue = "130";
    c.Open();
    ASSERT_TRUE(c.Claim(ChallengeType::c0_Count_Rounds));
    EXPECT_TRUE(c.Card(ChallengeType::c0_Count_Rounds).button_ClaimReward->ActiveSelf());
    EXPECT_EQ(c.Card(ChallengeType::c0_Count_Rounds).text_challengeStatus->text, "130/125");
}

TEST(Challenges, TheProfilesWonRoundsReachTheWinsChallenge) {
    ChallengeApp c;
    {
        engine::AppScope scope(c.app);
        // The test reports nothing to the manager itself; each won round recorded in the profile
        // adds 1 to the wins challenge.
        c.profile->UpdateStats_roundsWon();
        c.profile->UpdateStats_roundsWon();
    }
    EXPECT_EQ(c.Item(ChallengeType::c1_Count_Wins).currentValue, "2");
    EXPECT_EQ(c.Saved().challenges.challengeItems[1].currentValue, "2");
}

TEST(Challenges, AClaimWithABalanceThatDoesNotReadChangesNothing) {
    ChallengeApp c;
    // The goal of 20 is met, so the unreadable balance is the one reason for refusal. The target
    // must stay at 20, or the player would lose the reward without being paid.
    c.Item(ChallengeType::c4_Count_PlayTime).currentValue = "20";
    c.profile->userData.chips = "many";
    engine::AppScope scope(c.app);
    EXPECT_FALSE(c.manager->Claim(ChallengeType::c4_Count_PlayTime));
    EXPECT_EQ(c.Item(ChallengeType::c4_Count_PlayTime).targetValue, "20");
    EXPECT_EQ(c.profile->userData.chips, "many");
}

}  // namespace
}  // namespace rewards_test
