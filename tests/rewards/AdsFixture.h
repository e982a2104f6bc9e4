#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RewardsFixture.h"
#include "engine/Log.h"
#include "rewards/AdsManager.h"

namespace rewards_test {

// An ads service the test drives by hand: loads wait until the test completes them, and a
// shown ad waits until the test says it was watched or skipped.
struct ScriptedAds final : platform::AdsProvider {
    struct ScriptedAd final : platform::Ad {
        bool shown = false, destroyed = false;
        std::function<void()> onClosed;
        std::function<void(platform::AdReward)> onReward;
        bool CanShow() const override { return !shown && !destroyed; }
        std::string ResponseInfo() const override { return "scripted"; }
        void SetOnClosed(std::function<void()> closed) override { onClosed = std::move(closed); }
        void Show(std::function<void(platform::AdReward)> reward) override {
            shown = true;
            onReward = std::move(reward);
        }
        void Destroy() override { destroyed = true; }
    };

    std::vector<platform::AdLoaded> pending;
    std::vector<std::shared_ptr<ScriptedAd>> ads;
    int loads = 0;

    void Initialise() override {}
    void Load(platform::AdFormat, const std::string&, platform::AdLoaded completion) override {
        ++loads;
        pending.push_back(std::move(completion));
    }
    void Shutdown() override {}

    // Completes the oldest load with a fresh ad.
    std::shared_ptr<ScriptedAd> FinishLoad() {
        auto ad = std::make_shared<ScriptedAd>();
        ads.push_back(ad);
        auto completion = std::move(pending.front());
        pending.erase(pending.begin());
        completion(ad, {});
        return ad;
    }
    void FailLoad(const std::string& error) {
        auto completion = std::move(pending.front());
        pending.erase(pending.begin());
        completion(nullptr, error);
    }
};

// A log sink that keeps the lines.
struct LogCapture final : engine::LogSink {
    std::vector<std::string> lines;
    void Write(const engine::LogLine& line) override { lines.push_back(line.text); }
};

// The main menu's reward button over an ads manager.
struct AdsApp : RewardsApp {
    explicit AdsApp(std::shared_ptr<platform::AdsProvider> provider) {
        engine::AppScope scope(app);
        ads = &app.CreateRoot("AdsManager").AddBehaviour<rewards::AdsManager>();
        ads->Begin(std::move(provider), {"rewarded-unit", "interstitial-unit"});
    }
    // The main menu with its reward button, as the home screen builds it.
    void OpenHome() {
        engine::AppScope scope(app);
        auto& home = app.CreateRoot("Home");
        button = &home.Create<engine::Button>("BtnReward");
        rewardChips = &home.AddBehaviour<rewards::RewardChips>();
        rewardChips->BtnReward = button;
        button->AddListener([this] { rewardChips->onClick_ShowRewardedAd(); });
        rewardChips->onChipsChanged = [this] { ++refreshes; };
        Frames(1);  // the button's start
    }
    void LeaveHome() {
        engine::AppScope scope(app);
        app.Find("Home")->Destroy();
        rewardChips = nullptr;
        button = nullptr;
        Frames();
    }
    bool Press() {
        engine::AppScope scope(app);
        return button->Click();
    }

    rewards::AdsManager* ads = nullptr;
    rewards::RewardChips* rewardChips = nullptr;
    engine::Button* button = nullptr;
    int refreshes = 0;
};

}  // namespace rewards_test
