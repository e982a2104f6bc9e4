/*
 * Runs the reward button and the ads manager over the house ads provider, which reports on its own
 * thread, to check that each earned reward is paid once. A test presses the button, runs virtual
 * time past the three-second countdown, then steps the loop in real time until the payment shows.
 * Closing before the countdown ends is the skip, so the watched cases close only after the chips
 * have arrived.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "AdsFixture.h"

namespace rewards_test {
namespace {

// The house ads report on their own thread; the virtual loop is stepped with a short real pause
// so that thread can keep up. Bounded: a few seconds of real time at most.
bool StepUntil(AdsApp& a, const std::function<bool()>& done, int maxFrames = 4000) {
    // At 500 microseconds of sleep a frame, 4000 frames leave the other thread at least two real
    // seconds.
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        a.loop.Step();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // The last step may be the one that met the condition, so it is tested once more.
    return done();
}

struct HouseAdsApp : AdsApp {
    // The provider needs the app, which exists only after the base is built, so the base begins
    // with null and a second Begin hands over the real provider.
    HouseAdsApp() : AdsApp(nullptr) {
        engine::AppScope scope(app);
        provider = std::make_shared<platform::HouseAdsProvider>(app, platform::HouseAdSettings{.watchSeconds = 3});
        ads->Begin(provider, {"house", "house"});
    }
    engine::Node* Panel() const { return app.Find(platform::HouseAdsProvider::PANEL_NAME); }
    bool CloseAd() {
        engine::AppScope scope(app);
        auto* close = app.FindAs<engine::Button>(std::string(platform::HouseAdsProvider::PANEL_NAME) + "/Content/Close");
        return close != nullptr && close->Click();
    }
    std::shared_ptr<platform::HouseAdsProvider> provider;
};

TEST(HouseAds, AWatchedHouseAdPaysOnceAndASkippedOnePaysNothing) {
    HouseAdsApp a;
    a.OpenHome();
    ASSERT_TRUE(StepUntil(a, [&] { return a.button->interactable; }));
    const float before = a.Chips();

    ASSERT_TRUE(a.Press());
    ASSERT_NE(a.Panel(), nullptr);
    a.loop.RunFor(1.1);
    EXPECT_EQ(a.app.FindAs<engine::Label>(std::string(platform::HouseAdsProvider::PANEL_NAME) + "/Content/text_Countdown")->text,
              "Reward in 2");
    ASSERT_TRUE(a.CloseAd());  // skipped before the countdown ended
    ASSERT_TRUE(StepUntil(a, [&] { return a.ads->CanShowRewardedAd(); }));
    // Runs well past the rest of the skipped countdown, so a late reward would show in the
    // balance.
    a.loop.RunFor(5);
    EXPECT_EQ(a.Chips(), before);
    EXPECT_EQ(a.Panel(), nullptr);

    // The next start of the main menu, and an ad watched to its end.
    a.LeaveHome();
    a.OpenHome();
    ASSERT_TRUE(StepUntil(a, [&] { return a.button->interactable; }));
    ASSERT_TRUE(a.Press());
    a.loop.RunFor(3.5);
    ASSERT_TRUE(StepUntil(a, [&] { return a.Chips() == before + 50000; }));
    ASSERT_TRUE(a.CloseAd());
    ASSERT_TRUE(StepUntil(a, [&] { return a.button->interactable; }));
    a.loop.RunFor(5);
    EXPECT_EQ(a.Chips(), before + 50000);
    EXPECT_EQ(a.refreshes, 1);
}

TEST(HouseAds, RewardsFromTheServicesThreadArePaidExactlyOnceEachWhileTheLoopRuns) {
    HouseAdsApp a;
    a.OpenHome();
    const float before = a.Chips();
    constexpr int REWARDS = 400;
    std::thread service([&] {
        for (int i = 0; i < REWARDS; ++i) {
            // The reward's own amount of 1 does not count: each call is worth 50000 chips,
            // 20,000,000 for all 400.
            a.ads->RewardPlayer(platform::AdReward{"chips", 1});
            if (i % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int frame = 0; frame < 300; ++frame) {
        a.loop.Step();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    service.join();
    // Rewards still waiting after the join are paid by these frames, which brings AwardChips back
    // to zero.
    a.Frames();
    EXPECT_EQ(a.refreshes, REWARDS);
    EXPECT_EQ(a.Chips(), before + REWARDS * 50000.0f);
    EXPECT_EQ(a.ads->AwardChips.load(), 0);
}

TEST(HouseAds, AdsWatchedInARowEachPayOnce) {
    HouseAdsApp a;
    a.OpenHome();
    const float before = a.Chips();
    constexpr int WATCHED = 8;
    for (int i = 0; i < WATCHED; ++i) {
        ASSERT_TRUE(StepUntil(a, [&] { return a.button->interactable; })) << i;
        ASSERT_TRUE(a.Press());
        a.loop.RunFor(3.2);
        // Waiting for the refresh before closing keeps a watched ad from ending as a skipped one.
        ASSERT_TRUE(StepUntil(a, [&] { return a.refreshes == i + 1; })) << i;
        ASSERT_TRUE(a.CloseAd());
    }
    a.loop.RunFor(2);
    EXPECT_EQ(a.Chips(), before + WATCHED * 50000.0f);
}

}  // namespace
}  // namespace rewards_test
