/*
 * Runs the whole client without a display from its main menu and uses the reward entries as a
 * player would: find a button by its path, click it, let frames pass, then look at the nodes and
 * the chip balance. Run and RunUntil are the only way time moves on, so a click must be followed
 * by one of them before its result can be seen. The balance is read from the shared player profile
 * and compared before and after.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "RenderTestSupport.h"
#include "account/ChipText.h"
#include "account/PlayerProfile.h"
#include "app/GameClient.h"
#include "platform/AdsProvider.h"
#include "rewards/ChallengeManager.h"

namespace {

// The whole client headless at its main menu, with the reward entries.
class RewardPanels : public ::testing::Test {
protected:
    void SetUp() override {
        app::ClientOptions options = rendertest::HeadlessTableOptions();
        // The shared options go straight to a table. Clearing quickPlay leaves the client at the
        // main menu, where the reward buttons are.
        options.quickPlay.reset();
        auto created = app::GameClient::Create(options);
        ASSERT_TRUE(created.ok()) << created.error();
        client = std::move(created).value();
        scope = std::make_unique<engine::AppScope>(client->GetApp());
        Run(1);
    }
    void TearDown() override {
        // The scope was built on the client's app, so it has to go before the client does.
        scope.reset();
        client.reset();
    }
    // The house ads report on their own thread, so frames leave it a little real time too.
    bool RunUntil(const std::function<bool()>& done, double seconds) {
        const double end = client->GetLoop().Time() + seconds;
        // The limit is in loop time, which the frames advance, not in real time. The condition is
        // tested before each frame and once more at the end, so a result that arrives with the
        // last frame still counts.
        while (client->GetLoop().Time() < end) {
            if (done()) return true;
            client->Frame(app::FrameDraw::SKIP);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return done();
    }
    void Run(double seconds) {
        // A condition that is never true makes RunUntil use up the whole time.
        RunUntil([] { return false; }, seconds);
    }
    engine::App& App() { return client->GetApp(); }
    // False means either that no button has this path or that the button refused the click.
    bool Press(const std::string& path) {
        auto* button = App().FindAs<engine::Button>(path);
        return button != nullptr && button->Click();
    }
    // The balance is stored as text, so it is parsed on each call. Text that does not parse makes
    // value() fail the test.
    float Chips() { return account::ParseChipText(account::PLAYER_PROFILE::Instance()->userData.chips).value(); }
    void Capture(const std::string& name) {
        const char* dir = std::getenv("POKER_SCREENSHOT_DIR");
        if (dir == nullptr) return;
        // Frames are run without drawing, so the picture has to be rendered here before it can be
        // saved.
        client->GetFrontend().Render(App());
        EXPECT_TRUE(client->GetFrontend().SavePng(std::string(dir) + "/" + name + ".png").ok()) << name;
    }
    rendertest::Rect OnScreen(const engine::Node& node) { return rendertest::OnScreen(node, client->GetFrontend().GetViewport()); }

    std::unique_ptr<app::GameClient> client;
    std::unique_ptr<engine::AppScope> scope;
};

// The comparisons are strict, so rectangles that only touch do not overlap: one ending at x = 100
// and another starting there are apart.
bool Overlap(const rendertest::Rect& a, const rendertest::Rect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

TEST_F(RewardPanels, TheEntriesStandApartFromTheOtherButtonsOfTheMainMenu) {
    const char* mine[] = {"Home/BtnSlot", "Home/BtnChallenges", "Home/BtnReward"};
    for (const char* path : mine) {
        auto* button = App().Find(path);
        ASSERT_NE(button, nullptr) << path;
        for (const auto& child : App().Find("Home")->Children()) {
            // Hidden buttons and nodes of other kinds are passed over. The three entries are
            // siblings, so they are compared with each other as well.
            if (child.get() == button || child->Kind() != engine::NodeKind::BUTTON || !child->ActiveInHierarchy()) continue;
            EXPECT_FALSE(Overlap(OnScreen(*button), OnScreen(*child))) << path << " covers " << child->name;
        }
    }
    EXPECT_NE(rewards::ChallengeManager::Instance(), nullptr);
}

TEST_F(RewardPanels, TheSlotMachineSpinsAndPays) {
    ASSERT_TRUE(Press("Home/BtnSlot"));
    Run(1);
    ASSERT_TRUE(App().Find("Home/SlotMachineView")->ActiveInHierarchy());
    // Read before the spin, so the later check covers the whole result, including anything the
    // spin itself costs.
    const float before = Chips();
    ASSERT_TRUE(Press("Home/SlotMachineView/Content/button_Spin"));
    Run(1.5);
    Capture("Home_slot_machine_spinning");
    // Gives the reels time to stop and the payment time to reach the profile.
    Run(15);
    EXPECT_GT(Chips(), before);
    Capture("Home_slot_machine_paid");
}

TEST_F(RewardPanels, TheChallengesShowTheirCards) {
    {
        auto* manager = rewards::ChallengeManager::Instance();
        // A hundred single rounds, recorded before the view is opened, fill the first card to the
        // "100/100" expected below. The win amount changes another challenge for the captured
        // picture, and no check rests on it.
        for (int i = 0; i < 100; ++i) manager->Update_Challenge(rewards::ChallengeType::c0_Count_Rounds, 1);
        manager->Update_Challenge(rewards::ChallengeType::c2_Amount_Win, 250000);
    }
    ASSERT_TRUE(Press("Home/BtnChallenges"));
    Run(1);
    auto* card = App().FindAs<engine::Label>("Home/ChallengesView/Content/Card0/text_challengeStatus");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->text, "100/100");
    EXPECT_TRUE(App().Find("Home/ChallengesView/Content/Card0/button_ClaimReward")->ActiveInHierarchy());
    Capture("Home_challenges");
}

TEST_F(RewardPanels, TheFreeChipsButtonShowsTheHouseAdAndPaysWhenItIsWatched) {
    auto* button = App().FindAs<engine::Button>("Home/BtnReward");
    // The button stays disabled until an ad is ready, and that comes from another thread, so this
    // waits for up to 8 seconds of loop time.
    ASSERT_TRUE(RunUntil([&] { return button->interactable; }, 8));
    const float before = Chips();
    ASSERT_TRUE(button->Click());
    Run(2);
    ASSERT_NE(App().Find(platform::HouseAdsProvider::PANEL_NAME), nullptr);
    Capture("Home_house_ad");
    // The exact comparison works because a float holds whole numbers exactly up to 16,777,216. It
    // also means that paying twice would fail.
    ASSERT_TRUE(RunUntil([&] { return Chips() == before + 50000; }, 8));
    ASSERT_TRUE(Press(std::string(platform::HouseAdsProvider::PANEL_NAME) + "/Content/Close"));
    Run(1);
    Capture("Home_reward_paid");
}

}  // namespace
