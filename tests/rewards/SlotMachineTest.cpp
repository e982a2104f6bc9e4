/*
 * Checks the slot machine from its parts up to the whole panel: reading the content table, drawing
 * by weight, the payout sums and the countdown text, then spins, payment and the daily ladder in a
 * running app. The panel tests build a MachineApp, change the stored times or the profile if they
 * need to, and only then call Open(), because the machine reads that state as it starts. Two
 * clocks are at work: the calendar, moved by hand, decides when a spin is ready and which ladder
 * day it is, while stepping the loop runs the reels and count-ups. Payment is judged by the chips
 * in the profile and in the saved record.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/Content.h"
#include "rewards/RewardsContent.h"
#include "rewards/SlotMachine.h"
#include "RewardsFixture.h"

namespace rewards_test {
namespace {

using rewards::Combination;
using rewards::RewardsContent;

// The single combination carries the whole weight of 100, so whatever number is drawn, reel 0
// stops at index 1 and reel 1 at index 3. With day 0 at 10 % and no VIP bonus, a spin therefore
// pays exactly 3100.
nlohmann::json SmallTable() {
    return nlohmann::json::parse(R"({
      "dailyBonus": [10, 20, 30], "vipBonus": 0, "channelDuration": 1.0, "timeBetweenSlotItems": 0.05,
      "reels": [["A","B","C","D","E"], ["A","B","C","D","E"]],
      "combinations": [ { "chances": 100, "combinationIndex": [1, 3], "payout": 1000 } ] })");
}

// Unwraps the result without a check, so it is for tables that are meant to be valid; tests of
// broken tables call FromJson themselves.
RewardsContent Content(const nlohmann::json& table) { return RewardsContent::FromJson(table, "rewards.json").value(); }

TEST(RewardsContent, TheShippedTableReads) {
    auto content = RewardsContent::Load();
    ASSERT_TRUE(content.ok()) << content.error();
    EXPECT_FALSE(content->allCombiantions.empty());
    float weights = 0;
    for (const auto& c : content->allCombiantions) weights += c.chances;
    // A draw is a number from 0 to 99, so the weights have to add up to 100 for each number to
    // fall on a combination by weight.
    EXPECT_FLOAT_EQ(weights, 100);
}

TEST(RewardsContent, ABrokenTableIsAnErrorNamingTheFileAndField) {
    struct Case {
        const char* pointer;
        nlohmann::json value;
        const char* message;
    };
    // The limits sit just past what is accepted: a reel of four stops where five are needed, index
    // 5 where the stops run from 0 to 4, and a weight of 101.
    const Case cases[] = {
        {"/combinations", nlohmann::json::array(), "rewards.json: \"combinations\" is empty"},
        {"/reels/1", {"A", "B", "C", "D"}, "rewards.json: \"reels\" reel 1 has fewer than five stops"},
        {"/combinations/0/combinationIndex", {1, 5}, "names no symbol of reel 1"},
        {"/combinations/0/combinationIndex", {1}, "does not name one symbol per reel"},
        {"/combinations/0/chances", 101, "\"combinations[0].chances\" is not a weight"},
        {"/dailyBonus", nlohmann::json::array(), "rewards.json: \"dailyBonus\" is empty"},
        {"/vipBonus", "ten", "rewards.json: \"vipBonus\" has the wrong type"},
        {"/channelDuration", -1, "\"channelDuration\" is not a time"},
    };
    for (const auto& c : cases) {
        // A fresh table for each case, so that the broken field is the only thing wrong and the
        // error can come from nothing else.
        auto table = SmallTable();
        table[nlohmann::json::json_pointer(c.pointer)] = c.value;
        auto content = RewardsContent::FromJson(table, "rewards.json");
        ASSERT_FALSE(content.ok()) << c.pointer;
        EXPECT_NE(content.error().find(c.message), std::string::npos) << content.error();
    }
    // The cases above replace a value in place; a field that is absent altogether needs its key
    // erased.
    auto missing = SmallTable();
    missing.erase("combinations");
    EXPECT_EQ(RewardsContent::FromJson(missing, "rewards.json").error(), "rewards.json: missing \"combinations\"");
}

TEST(SlotDraw, EachDrawLandsOnTheFirstCombinationWhoseRunningWeightExceedsIt) {
    // The running weights are 50, 80 and 100. A draw of 49 is below 50 and gives index 0, while 50
    // does not lie below 50 and moves on to index 1; 80 moves on to index 2 in the same way.
    const std::vector<Combination> weights = {{50, {}, 1}, {30, {}, 2}, {20, {}, 3}};
    const std::pair<int, int> draws[] = {{0, 0}, {49, 0}, {50, 1}, {79, 1}, {80, 2}, {99, 2}};
    for (auto [r, expected] : draws) EXPECT_EQ(rewards::DrawCombination(weights, r, 0), expected) << r;

    // These weights end at 90, so a draw of 95 is exceeded by no running weight and the index
    // passed as the last argument comes back instead.
    const std::vector<Combination> short90 = {{50, {}, 1}, {40, {}, 2}};
    EXPECT_EQ(rewards::DrawCombination(short90, 95, 1), 1);
    EXPECT_EQ(rewards::DrawCombination(short90, 95, 0), 0);
}

TEST(SlotDraw, ASeededMachineDrawsTheWeightsItWasGiven) {
    // 10,000 draws of the app's seeded generator against weights 50/30/20: each result comes up
    // within a percent of its weight, and the same seed gives the same counts.
    const std::vector<Combination> weights = {{50, {}, 1}, {30, {}, 2}, {20, {}, 3}};
    // Each call makes its own generator, so nothing carries over from the first count to the
    // second and equal counts depend on the seed alone.
    auto count = [&](std::uint64_t seed) {
        engine::Random random(seed);
        std::array<int, 3> hits{};
        for (int i = 0; i < 10000; ++i) ++hits[rewards::DrawCombination(weights, static_cast<int>(random.Below(100)), 0)];
        return hits;
    };
    const auto hits = count(42);
    EXPECT_EQ(hits, count(42));
    // With a fixed seed the counts are the same on each run, so the tolerance cannot make this
    // test pass one time and fail the next.
    EXPECT_NEAR(hits[0], 5000, 100);
    EXPECT_NEAR(hits[1], 3000, 100);
    EXPECT_NEAR(hits[2], 2000, 100);
}

// The base is paid once plain, once raised by the daily percentage and once raised by the VIP
// percentage. For 2500 with 75 % and 10 %: 2500 + 4375 = 6875 after the daily part, then + 2750 =
// 9625.
TEST(SlotPayout, TheBaseIsPaidThreeTimesWithTheLadderAndVipPercentages) {
    struct Case {
        float payout;
        int daily, vip;
        float afterDaily, total;
    };
    const Case cases[] = {
        {1000, 10, 0, 2100, 3100},
        {1000, 0, 0, 2000, 3000},
        {20000, 50, 25, 50000, 75000},
        {0, 100, 100, 0, 0},
        {2500, 75, 10, 6875, 9625},
    };
    for (const auto& c : cases) {
        const auto paid = rewards::ComputePayout(c.payout, c.daily, c.vip);
        EXPECT_EQ(paid.base, c.payout);
        EXPECT_EQ(paid.afterDaily, c.afterDaily);
        EXPECT_EQ(paid.total, c.total) << c.payout << " " << c.daily << " " << c.vip;
    }
}

TEST(SlotCountdown, TheTextIsHoursMinutesSecondsWithoutLeadingZerosAndNeverNegative) {
    EXPECT_EQ(rewards::CountdownText(2h + 5min + 9s), "2:5:9");
    EXPECT_EQ(rewards::CountdownText(3h), "3:0:0");
    EXPECT_EQ(rewards::CountdownText(0s), "0:0:0");
    // A ready time already in the past counts as no wait, rather than giving minus signs in the
    // text.
    EXPECT_EQ(rewards::CountdownText(-5s), "0:0:0");
}

// The machine's panel, built and opened in the app.
struct MachineApp : RewardsApp {
    // The base class has already installed the profile when this runs. The panel is built but not
    // opened, which leaves room for a test to set the stored spin time or the ladder before the
    // machine starts.
    explicit MachineApp(RewardsContent content = Content(SmallTable())) {
        engine::AppScope scope(app);
        auto& home = app.CreateRoot("Home");
        view = &rewards::BuildSlotMachineView(home, content);
        machine = view->slotMachine;
    }
    // The two frames let the machine start and refresh its button and countdown before anything is
    // checked.
    void Open() {
        engine::AppScope scope(app);
        view->OpenView();
        Frames();
    }
    // Looked up by its path and dereferenced at once, so the names in the path must match those
    // the panel is built with.
    engine::Button& Spin() const { return *app.FindAs<engine::Button>("Home/SlotMachineView/Content/button_Spin"); }
    // Hands back the result of the click, which is false while the button is waiting for the next
    // free spin.
    bool Press() {
        engine::AppScope scope(app);
        return Spin().Click();
    }
    std::string Countdown() const { return view->text_nextSpinInfo->text; }

    rewards::SlotMachineView* view = nullptr;
    rewards::SlotMachine* machine = nullptr;
};

TEST(SlotFreeSpin, WithNoSpinOnTheDeviceTheSpinIsReadyOnTheFirstFrame) {
    MachineApp m;
    m.Open();
    EXPECT_TRUE(m.machine->isFreeSpinAvailable);
    EXPECT_TRUE(m.Spin().interactable);
}

TEST(SlotFreeSpin, ASpinAtTenMakesTheNextOneReadyAtOneWithTheCountdownBetween) {
    MachineApp m;
    m.Open();
    ASSERT_TRUE(m.Press());
    EXPECT_EQ(m.app.GetPrefs().GetString(rewards::LAST_FREESPIN_DATETIME), "03/09/2024 10:00:00");
    EXPECT_FALSE(m.Spin().interactable);
    // Lets the reels and count-ups finish. This moves the loop's time only; the calendar still
    // stands at 10:00.
    m.loop.RunFor(16);

    // The next spin is due at 13:00, so 11:54:51 leaves 1:5:9. The last entry steps back to 10:30,
    // which shows that the wait is worked out afresh from the stored time and not counted down.
    const std::pair<std::chrono::seconds, const char*> times[] = {
        {11h + 54min + 51s, "1:5:9"}, {12h + 59min + 59s, "0:0:1"}, {10h + 30min, "2:30:0"}};
    for (auto [at, text] : times) {
        m.calendar->Set(On9March(at));
        m.Frames();
        EXPECT_EQ(m.Countdown(), text);
        EXPECT_FALSE(m.machine->isFreeSpinAvailable);
        EXPECT_FALSE(m.Press());
    }
    m.calendar->Set(On9March(13h));
    m.Frames();
    EXPECT_TRUE(m.machine->isFreeSpinAvailable);
    EXPECT_TRUE(m.Spin().interactable);
    // The countdown is hidden once the spin is ready, though its text is still brought to zero.
    EXPECT_FALSE(m.view->text_nextSpinInfo->ActiveSelf());
    EXPECT_EQ(m.Countdown(), "0:0:0");
}

TEST(SlotFreeSpin, AClockSetBackNeitherShowsANegativeCountdownNorGivesARepeatSpin) {
    MachineApp m;
    m.Open();
    ASSERT_TRUE(m.Press());
    m.loop.RunFor(16);
    const float afterOneSpin = m.Chips();
    // Two hours back, then a day back: the wait is still three hours from the spin's own time.
    m.calendar->Set(On9March(8h));
    m.Frames();
    // Due at 13:00 and now 8:00, so five hours remain; a day before the spin, at 10:00 on 8 March,
    // it is 24 + 3 = 27.
    EXPECT_EQ(m.Countdown(), "5:0:0");
    EXPECT_FALSE(m.Press());
    m.calendar->Set(On9March(10h) - 24h);
    m.Frames();
    EXPECT_EQ(m.Countdown(), "27:0:0");
    EXPECT_FALSE(m.Press());
    // Long enough for a whole spin to pay out, so unchanged chips prove that the refused presses
    // started nothing.
    m.loop.RunFor(16);
    EXPECT_EQ(m.Chips(), afterOneSpin);

    // The machine opened again with the clock still behind reads the same stored time.
    MachineApp again;
    // Has to be stored before Open(), since this machine has made no spin of its own and learns of
    // one only from the device.
    again.app.GetPrefs().SetString(rewards::LAST_FREESPIN_DATETIME, "03/09/2024 10:00:00");
    again.calendar->Set(On9March(9h));
    again.Open();
    EXPECT_FALSE(again.machine->isFreeSpinAvailable);
    EXPECT_EQ(again.Countdown(), "4:0:0");
}

TEST(SlotFreeSpin, AStoredTimeThatDoesNotReadCountsAsNoSpin) {
    MachineApp m;
    // A date with dots, the day first and no seconds does not fit the stored form "MM/dd/yyyy
    // HH:mm:ss".
    m.app.GetPrefs().SetString(rewards::LAST_FREESPIN_DATETIME, "9.3.2024 10:00");
    m.Open();
    EXPECT_TRUE(m.machine->isFreeSpinAvailable);
}

TEST(SlotSpin, ThePayoutCountsUpThroughTheBonusesAndIsPaidOnceAndSaved) {
    MachineApp m;  // payout 1000, ladder day 0 = 10 %, VIP 0 %
    m.Open();
    const float before = m.Chips();
    ASSERT_TRUE(m.Press());
    std::vector<std::string> shown;
    for (int frame = 0; frame < 17 * 60; ++frame) {
        m.loop.Step();
        const std::string& text = m.view->text_ChipsReveived->text;
        // Keeps a text only when it differs from the one before, so the list is the run of amounts
        // the player saw.
        if (shown.empty() || shown.back() != text) shown.push_back(text);
    }
    EXPECT_EQ(m.Chips(), before + 3100);
    // The profile in memory and the record on the device must agree, so the win would outlast a
    // restart.
    EXPECT_EQ(m.Saved().chips, m.profile->userData.chips);
    // The texts that stand still between the count-ups.
    std::vector<std::string> resting;
    for (const char* text : {"$1000", "$2100", "$3100"}) {
        if (std::find(shown.begin(), shown.end(), text) != shown.end()) resting.push_back(text);
    }
    EXPECT_EQ(resting.size(), 3u);
    EXPECT_EQ(shown.back(), "$3100");
    for (auto* channel : m.machine->channels) {
        EXPECT_TRUE(channel->Stopped());
        // The item that the draw chose has to end exactly on the pay line, both by its index and
        // by its position on screen.
        auto* result = channel->slotItems[static_cast<std::size_t>(channel->resultItemIndex)];
        EXPECT_EQ(result->targetTransformIndex, rewards::PAY_LINE);
        EXPECT_EQ(result->node().anchoredPosition.y, channel->slotItemsDefault[rewards::PAY_LINE].y);
    }
    EXPECT_EQ(m.machine->channels[0]->resultItemIndex, 1);
    EXPECT_EQ(m.machine->channels[1]->resultItemIndex, 3);
    // More time after the payment must not pay a second time.
    m.loop.RunFor(20);
    EXPECT_EQ(m.Chips(), before + 3100);
}

TEST(SlotSpin, APanelClosedBeforeTheCountUpsEndStillPaysWhatWasWon) {
    // The three moments fall at different stages of the spin, all of them before the chips are
    // paid, as the check after the wait confirms.
    for (double closeAfter : {0.5, 5.0, 14.0}) {
        MachineApp m;
        m.Open();
        const float before = m.Chips();
        ASSERT_TRUE(m.Press());
        m.loop.RunFor(closeAfter);
        EXPECT_EQ(m.Chips(), before);
        {
            engine::AppScope scope(m.app);
            m.view->CloseView();
        }
        m.loop.RunFor(1);
        EXPECT_EQ(m.Chips(), before + 3100) << closeAfter;
        EXPECT_EQ(m.Saved().chips, m.profile->userData.chips);
        // Opening again must neither resume the old spin nor pay it again, and the free spin stays
        // used.
        m.Open();
        m.loop.RunFor(20);
        EXPECT_EQ(m.Chips(), before + 3100) << closeAfter;
        EXPECT_FALSE(m.machine->isFreeSpinAvailable);
        for (auto* channel : m.machine->channels) {
            EXPECT_TRUE(channel->Stopped());
            for (auto* item : channel->slotItems) EXPECT_FALSE(item->Moving());
        }
    }
}

TEST(SlotSpin, LeavingTheScreenMidSpinStillPays) {
    MachineApp m;
    m.Open();
    const float before = m.Chips();
    ASSERT_TRUE(m.Press());
    m.loop.RunFor(2);
    {
        engine::AppScope scope(m.app);
        // Removes the panel with its parent instead of closing it. The profile hangs from a root
        // of its own, so the chips can still be read afterwards.
        m.app.Find("Home")->Destroy();
    }
    m.Frames();
    EXPECT_EQ(m.Chips(), before + 3100);
}

// The ladder as the machine finds it at start.
TEST(SlotLadder, TheDayAdvancesOrResetsFromTheStoredTimes) {
    struct Case {
        const char* name;
        std::size_t ladderDays;
        int storedDay;
        std::chrono::seconds sinceLastSpin, sinceDayStart;
        int expectedDay;
        bool saved;
    };
    const Case cases[] = {
        {"spun 30 h ago: back to day 0", 3, 2, 30h, 30h, 0, false},
        {"spun 25 h ago: back to day 0", 7, 4, 25h, 40h, 0, false},
        {"day began 26 h ago, spun 10 h ago: next day", 7, 2, 10h, 26h, 3, true},
        {"the same on the last day of three: day 0", 3, 2, 10h, 26h, 0, true},
        {"day began 24 h 59 min ago: same day", 7, 2, 10h, 24h + 59min, 2, false},
        {"spun 24 h 59 min ago: same day", 7, 5, 24h + 59min, 10h, 5, false},
        {"a clock set back before both times: same day", 7, 3, -5h, -5h, 3, false},
    };
    // More than a day since the last spin resets the ladder. Otherwise, more than a day since the
    // ladder day began moves it on by one, wrapping after the last: day 2 becomes 3 of seven, but
    // 0 of three.
    for (const auto& c : cases) {
        auto table = SmallTable();
        table["dailyBonus"] = std::vector<int>(c.ladderDays, 10);
        MachineApp m(Content(table));
        const auto now = m.calendar->NowUtc();
        auto& detail = m.profile->userData.DailyBonusDetail;
        // Changed in memory only. The device keeps day 0 from the installed record until the
        // machine itself saves, which is what the check on Saved() relies on.
        detail.currentDailyBonusDay = c.storedDay;
        detail.dailyBonusResetTime = m.TimeText(now - c.sinceLastSpin);
        detail.firsetDailyBonusOfDayTime = m.TimeText(now - c.sinceDayStart);
        m.Open();
        EXPECT_EQ(m.machine->currentDailyBonus, c.expectedDay) << c.name;
        EXPECT_EQ(m.profile->GetCurrentDailyBonusDay(), c.expectedDay) << c.name;
        EXPECT_EQ(m.Saved().DailyBonusDetail.currentDailyBonusDay, c.saved ? c.expectedDay : 0) << c.name;
        // Any change of day, forward or back to 0, also restarts that day's own clock.
        if (c.expectedDay != c.storedDay) {
            EXPECT_EQ(detail.firsetDailyBonusOfDayTime, m.TimeText(now)) << c.name;
        }
    }
}

TEST(SlotLadder, AStoredTimeThatDoesNotReadStartsTheLadderAgain) {
    // One time is spoiled per round, the last spin's first and then the day's beginning; either is
    // enough to restart the ladder and rewrite both.
    for (int which = 0; which < 2; ++which) {
        MachineApp m;
        auto& detail = m.profile->userData.DailyBonusDetail;
        detail.currentDailyBonusDay = 2;
        (which == 0 ? detail.dailyBonusResetTime : detail.firsetDailyBonusOfDayTime) = "yesterday";
        m.Open();
        EXPECT_EQ(m.machine->currentDailyBonus, 0);
        EXPECT_EQ(detail.dailyBonusResetTime, m.TimeText(m.calendar->NowUtc()));
        EXPECT_EQ(detail.firsetDailyBonusOfDayTime, m.TimeText(m.calendar->NowUtc()));
    }
}

TEST(SlotLadder, TheSpinPaysTheCurrentDaysPercentageAndShowsTheBadges) {
    auto table = SmallTable();
    table["vipBonus"] = 5;
    MachineApp m(Content(table));
    auto& detail = m.profile->userData.DailyBonusDetail;
    detail.currentDailyBonusDay = 2;  // 30 %
    m.Open();
    EXPECT_EQ(m.view->text_dailyBonus[2]->text, "30%");
    const float before = m.Chips();
    ASSERT_TRUE(m.Press());
    EXPECT_EQ(detail.dailyBonusResetTime, m.TimeText(m.calendar->NowUtc()));
    m.loop.RunFor(16);
    // The plain base, the base with 30 % and the base with 5 %, 3350 in all.
    EXPECT_EQ(m.Chips(), before + 1000 + 1300 + 1050);
    EXPECT_EQ(m.view->SlotBonusDisplay_DailySteak->text_bonusPercent->text, "+30%");
    EXPECT_EQ(m.view->SlotBonusDisplay_VIP->text_bonusPercent->text, "+5%");
}

}  // namespace
}  // namespace rewards_test
