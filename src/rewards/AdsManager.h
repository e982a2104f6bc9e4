#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/Controller.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "platform/AdsProvider.h"

namespace rewards {

// The chips a watched rewarded ad pays.
inline constexpr float REWARDED_AD_CHIPS = 50000;

// The ad unit identifiers: deployment settings.
struct AdUnits {
    std::string RewardedAdID;
    std::string InterstitialAdID;
};

// Keeps one rewarded and one interstitial ad ready and hands rewards from the ads service's
// thread to the main loop. The service's completions and notifications only replace the ad
// handles and count the reward; the per-frame check pays it on the main loop.
class AdsManager final : public engine::KeptController<AdsManager> {
public:
    std::string RewardedAdID;
    std::string InterstitialAdID;
    bool ShowAds() const { return showAds_; }
    // Rewards earned and not yet paid. More than one can wait: each is paid once.
    std::atomic<int> AwardChips{0};

    // Starts the service and the first rewarded load.
    void Begin(std::shared_ptr<platform::AdsProvider> provider, AdUnits units, bool showAds = true);

    void RequestRewardedAd();
    bool CanShowRewardedAd() const;
    void ShowRewardedAd();
    void ShowInterstitial();
    void LoadAds();

    // The service's side (its own thread).
    void ProcessRewardRequest(std::shared_ptr<platform::Ad> ad, const std::string& error);
    void ProcessIntertitialRequest(std::shared_ptr<platform::Ad> ad, const std::string& error);
    void RewardPlayer(const platform::AdReward& reward);
    void HandleRewardedAdClosed();
    void HandleOnAdClosed();

    void Update(float deltaTime) override;
    void OnDestroy() override;

private:
    void RequestInterstitial();
    std::shared_ptr<platform::Ad> Rewarded() const;
    std::shared_ptr<platform::Ad> Interstitial() const;

    std::shared_ptr<platform::AdsProvider> provider_;
    bool showAds_ = true;
    // The handles are written by the service's thread and read on the main loop.
    mutable std::mutex handles_;
    std::shared_ptr<platform::Ad> rewardedAd;
    std::shared_ptr<platform::Ad> interstitial;
};

// The main menu's reward button: enabled only while a rewarded ad is ready, and the payer of
// the ad's chips.
class RewardChips final : public engine::Controller<RewardChips> {
public:
    engine::Button* BtnReward = nullptr;
    // Refreshes the main menu's balance texts.
    std::function<void()> onChipsChanged;

    void onClick_ShowRewardedAd();
    void GivePlayerReward();
    void StopRewardCorutine();
    bool Polling() const;

    void Start() override;

private:
    engine::Routine CheckRewardAdStatus();
    void StartPoll();
    engine::RoutineHandle C_CheckRewardAdStatus;
};

}  // namespace rewards
