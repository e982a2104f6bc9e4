/*
 * Drives the reward button and the ads manager with a scripted service, so the test decides when a
 * load completes and whether a shown ad is rewarded, closed or both. Opening the home screen
 * starts a poll that tests for a loaded ad once a second, six times; a press shows the ad, and the
 * reward is paid when the loop next runs with a home screen present. The manager's own tests call
 * it directly and count loads, since each load the service is asked for raises that number.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "AdsFixture.h"
#include "lobby/UI_Global.h"

namespace rewards_test {
namespace {

// The service is made before the app that starts with it.
struct ScriptedService {
    std::shared_ptr<ScriptedAds> service = std::make_shared<ScriptedAds>();
};

// Bases are built in the order listed, so ScriptedService has to stay ahead of AdsApp, whose
// constructor is given the service.
struct ScriptedAdsApp : ScriptedService, AdsApp {
    ScriptedAdsApp() : AdsApp(service) {
        engine::AppScope scope(app);
        overlays = &lobby::UI_Global::Create(app, {1080, 1920});
    }
    // Makes the reward button ready: a loaded ad and the poll's next test.
    void Ready() {
        // Needs a load still pending and a home screen whose poll is still running.
        service->FinishLoad();
        // Slightly more than the poll's one-second interval, so one test is sure to fall inside
        // it.
        loop.RunFor(1.1);
        ASSERT_TRUE(button->interactable);
    }
    lobby::UI_Global* overlays = nullptr;
};

TEST(RewardButton, ThePollEnablesTheButtonAtItsFirstTestAfterTheAdLoadsAndGivesUpAfterSix) {
    struct Case {
        double loadedAt;
        bool enabled;
        double enabledBy;
    };
    // An ad loaded at 2.5 seconds is found by the test at 3, so the button is checked at 2.9 and
    // again at 3.1. One loaded at 6.5 comes after the sixth and last test.
    const Case cases[] = {{0.5, true, 1}, {2.5, true, 3}, {5.5, true, 6}, {6.5, false, 0}};
    for (const auto& c : cases) {
        ScriptedAdsApp a;
        a.OpenHome();
        a.Frames(1);
        EXPECT_FALSE(a.button->interactable);
        a.loop.RunFor(c.loadedAt);
        a.service->FinishLoad();
        if (c.enabled) {
            a.loop.RunFor(c.enabledBy - c.loadedAt - 0.1);
            EXPECT_FALSE(a.button->interactable) << c.loadedAt;
            a.loop.RunFor(0.2);
            EXPECT_TRUE(a.button->interactable) << c.loadedAt;
        } else {
            a.loop.RunFor(10);
            EXPECT_FALSE(a.button->interactable);
            EXPECT_FALSE(a.rewardChips->Polling());
        }
    }
}

TEST(RewardButton, APressWithNoAdReadyStartsALoadAndPaysNothing) {
    ScriptedAdsApp a;
    a.OpenHome();
    // Outlasts the six tests, so the poll cannot touch the button after the press.
    a.loop.RunFor(8);
    const int loads = a.service->loads;
    const float before = a.Chips();
    a.button->interactable = true;  // as if the last ad had just gone
    ASSERT_TRUE(a.Press());
    // The press asks for another load although the first one has not been answered yet.
    EXPECT_EQ(a.service->loads, loads + 1);
    EXPECT_FALSE(a.button->interactable);
    a.loop.RunFor(2);
    EXPECT_EQ(a.Chips(), before);
}

TEST(RewardButton, AWatchedAdPaysFiftyThousandOnceShowsThePanelAndPollsAgain) {
    ScriptedAdsApp a;
    a.OpenHome();
    a.Ready();
    const float before = a.Chips();
    ASSERT_TRUE(a.Press());
    EXPECT_FALSE(a.button->interactable);
    auto shown = a.service->ads.back();
    ASSERT_TRUE(shown->shown);
    // The service's 10 coins are ignored; the payment is a fixed 50000 chips.
    shown->onReward(platform::AdReward{"coins", 10});
    shown->onClosed();
    a.Frames();
    EXPECT_EQ(a.Chips(), before + 50000);
    EXPECT_EQ(a.Saved().chips, a.profile->userData.chips);
    EXPECT_EQ(a.refreshes, 1);
    EXPECT_TRUE(a.overlays->Panel_Reward->ActiveSelf());
    EXPECT_TRUE(shown->destroyed);
    // The closed ad's replacement loads within the new poll's six seconds.
    a.loop.RunFor(2);
    a.service->FinishLoad();
    a.loop.RunFor(1.1);
    EXPECT_TRUE(a.button->interactable);
    a.loop.RunFor(10);
    EXPECT_EQ(a.Chips(), before + 50000);
}

TEST(RewardButton, ASkippedAdPaysNothingAndLeavesTheButtonDisabled) {
    ScriptedAdsApp a;
    a.OpenHome();
    a.Ready();
    const float before = a.Chips();
    ASSERT_TRUE(a.Press());
    // Closing without a reward call is what makes this ad a skipped one. It starts no new poll, so
    // the replacement loaded below goes unnoticed until the home screen is opened again.
    a.service->ads.back()->onClosed();
    a.loop.RunFor(1);
    a.service->FinishLoad();
    a.loop.RunFor(10);
    EXPECT_EQ(a.Chips(), before);
    EXPECT_FALSE(a.button->interactable);
    // The next start of the main menu finds the loaded ad.
    a.LeaveHome();
    a.OpenHome();
    a.loop.RunFor(1.1);
    EXPECT_TRUE(a.button->interactable);
}

TEST(RewardButton, ARewardEarnedAwayFromTheMainMenuIsPaidWhenItComesBack) {
    ScriptedAdsApp a;
    a.OpenHome();
    a.Ready();
    ASSERT_TRUE(a.Press());
    auto shown = a.service->ads.back();
    a.LeaveHome();
    const float before = a.Chips();
    // With no home screen to pay it out, the reward waits in the ads manager. An empty AdReward
    // counts as much as a filled one.
    shown->onReward({});
    a.loop.RunFor(5);
    EXPECT_EQ(a.Chips(), before);
    a.OpenHome();
    a.Frames();
    EXPECT_EQ(a.Chips(), before + 50000);
    a.loop.RunFor(5);
    EXPECT_EQ(a.Chips(), before + 50000);
}

TEST(AdsManager, LoadsShowsAndClosesAreLoggedInTheServicesWords) {
    auto capture = std::make_shared<LogCapture>();
    engine::Log::AddSink(capture);
    // The end of the test puts the level back to WARNING, so later tests do not log at INFO.
    engine::Log::SetMinimumLevel(engine::LogLevel::INFO);
    {
        ScriptedAdsApp a;
        a.service->FailLoad("no fill");
        engine::AppScope scope(a.app);
        a.ads->RequestRewardedAd();
        auto ad = a.service->FinishLoad();
        a.ads->ShowRewardedAd();
        ad->onReward({});
        ad->onClosed();
        // No interstitial is loaded yet, so this call shows nothing and requests one, the fourth
        // load.
        a.ads->ShowInterstitial();
        EXPECT_EQ(a.service->loads, 4);  // the first, the second, after the close, the interstitial
        // Loads complete oldest first: this answers the rewarded load requested after the close,
        // and the next call answers the interstitial.
        a.service->FinishLoad();
        auto interstitial = a.service->FinishLoad();
        a.ads->ShowInterstitial();
        EXPECT_TRUE(interstitial->shown);
        interstitial->onClosed();
        EXPECT_TRUE(interstitial->destroyed);
        EXPECT_EQ(a.service->loads, 5);
    }
    engine::Log::RemoveSink(capture);
    engine::Log::SetMinimumLevel(engine::LogLevel::WARNING);
    for (const char* line : {"Rewarded ad failed to load an ad with error : no fill", "Rewarded ad loaded with response : scripted",
                             "Reward Player", "RClosed", "Interstitial ad loaded with response : scripted",
                             "Showing interstitial ad.", "Ad Closed"}) {
        // Looks for each whole line anywhere in the log; their order is not checked.
        EXPECT_NE(std::find(capture->lines.begin(), capture->lines.end(), line), capture->lines.end()) << line;
    }
}

TEST(AdsManager, WithAdsSwitchedOffNothingIsShown) {
    auto service = std::make_shared<ScriptedAds>();
    RewardsApp r;
    engine::AppScope scope(r.app);
    auto& ads = r.app.CreateRoot("AdsManager").AddBehaviour<rewards::AdsManager>();
    // The last argument switches showing off. Begin still requests its one load, and neither show
    // call adds another.
    ads.Begin(service, {}, false);
    auto ad = service->FinishLoad();
    ads.ShowRewardedAd();
    ads.ShowInterstitial();
    EXPECT_FALSE(ad->shown);
    EXPECT_EQ(service->loads, 1);
}

}  // namespace
}  // namespace rewards_test
