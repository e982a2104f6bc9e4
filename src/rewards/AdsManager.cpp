/*
 * Keeps a rewarded and an interstitial ad loaded through the provider and turns watched rewarded
 * ads into chips. A request empties the handle and starts a load, the completion fills it again,
 * and closing the shown ad starts the next request. Both handles are shared between threads under
 * one mutex, while an earned reward crosses over only as an atomic count. The per-frame update
 * drains that count through the menu's reward button, which pays the chips and then polls until
 * another ad can be shown.
 */
#include "rewards/AdsManager.h"

#include "account/PlayerProfile.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "lobby/UI_Global.h"

namespace rewards {

namespace {
constexpr std::string_view LOG = "ads";
}

void AdsManager::Begin(std::shared_ptr<platform::AdsProvider> provider, AdUnits units, bool showAds) {
    provider_ = std::move(provider);
    // The unit ids must be stored before the first request below, which reads RewardedAdID. The
    // first interstitial is left to LoadAds or ShowInterstitial.
    RewardedAdID = std::move(units.RewardedAdID);
    InterstitialAdID = std::move(units.InterstitialAdID);
    showAds_ = showAds;
    if (!provider_) return;
    provider_->Initialise();
    RequestRewardedAd();
}

// Returns a copy of the shared pointer, so the caller's ad stays alive even if the handle is
// replaced right after the lock is released.
std::shared_ptr<platform::Ad> AdsManager::Rewarded() const {
    std::lock_guard lock(handles_);
    return rewardedAd;
}

std::shared_ptr<platform::Ad> AdsManager::Interstitial() const {
    std::lock_guard lock(handles_);
    return interstitial;
}

void AdsManager::RequestRewardedAd() {
    std::shared_ptr<platform::Ad> old;
    {
        // The handle is emptied under the lock but the old ad is destroyed after it, so a callback
        // made from Destroy can take the non-recursive mutex without deadlock.
        std::lock_guard lock(handles_);
        old = std::exchange(rewardedAd, nullptr);
    }
    if (old) old->Destroy();
    if (!provider_) return;
    provider_->Load(platform::AdFormat::REWARDED, RewardedAdID,
                    [this](std::shared_ptr<platform::Ad> ad, std::string error) { ProcessRewardRequest(std::move(ad), error); });
}

void AdsManager::ProcessRewardRequest(std::shared_ptr<platform::Ad> ad, const std::string& error) {
    // Either a null ad or an error text counts as failure. Nothing is retried here; the next
    // attempt comes from a later request.
    if (!ad || !error.empty()) {
        engine::Log::Error(LOG, "Rewarded ad failed to load an ad with error : " + error);
        return;
    }
    // The close handler is attached before the ad is published, so whoever takes it from the
    // handle can show it at once.
    ad->SetOnClosed([this] { HandleRewardedAdClosed(); });
    engine::Log::Info(LOG, "Rewarded ad loaded with response : " + ad->ResponseInfo());
    // A load that overtook an earlier one replaces it without destroying it: the earlier ad may
    // be the one on the screen, and its reward and close are still to come.
    std::lock_guard lock(handles_);
    rewardedAd = std::move(ad);
}

bool AdsManager::CanShowRewardedAd() const {
    auto ad = Rewarded();
    return ad && ad->CanShow();
}

void AdsManager::ShowRewardedAd() {
    if (!showAds_) return;
    // One read of the handle: the service's thread may replace it at any moment.
    auto ad = Rewarded();
    if (!ad || !ad->CanShow()) {
        RequestRewardedAd();
        return;
    }
    // The next ad is not requested here: that waits for the close handler, because a request
    // destroys the ad held in the handle.
    ad->Show([this](platform::AdReward reward) { RewardPlayer(reward); });
}

void AdsManager::RewardPlayer(const platform::AdReward& /*reward*/) {
    // The service's thread: only the count crosses to the main loop.
    AwardChips.fetch_add(1);
    engine::Log::Info(LOG, "Reward Player");
}

void AdsManager::HandleRewardedAdClosed() {
    engine::Log::Info(LOG, "RClosed");
    RequestRewardedAd();
}

void AdsManager::RequestInterstitial() {
    std::shared_ptr<platform::Ad> old;
    {
        std::lock_guard lock(handles_);
        old = std::exchange(interstitial, nullptr);
    }
    if (old) old->Destroy();
    if (!provider_) return;
    provider_->Load(platform::AdFormat::INTERSTITIAL, InterstitialAdID,
                    [this](std::shared_ptr<platform::Ad> ad, std::string error) { ProcessIntertitialRequest(std::move(ad), error); });
}

void AdsManager::ProcessIntertitialRequest(std::shared_ptr<platform::Ad> ad, const std::string& error) {
    if (!ad || !error.empty()) {
        engine::Log::Error(LOG, "interstitial ad failed to load an ad with error : " + error);
        return;
    }
    engine::Log::Info(LOG, "Interstitial ad loaded with response : " + ad->ResponseInfo());
    ad->SetOnClosed([this] { HandleOnAdClosed(); });
    std::lock_guard lock(handles_);
    interstitial = std::move(ad);
}

void AdsManager::ShowInterstitial() {
    if (!showAds_) return;
    auto ad = Interstitial();
    if (!ad || !ad->CanShow()) {
        RequestInterstitial();
        return;
    }
    engine::Log::Info(LOG, "Showing interstitial ad.");
    // An interstitial earns nothing, so no reward callback is passed.
    ad->Show(nullptr);
}

void AdsManager::HandleOnAdClosed() {
    engine::Log::Info(LOG, "Ad Closed");
    RequestInterstitial();
}

void AdsManager::LoadAds() {
    // The rewarded ad is loaded even when showing is switched off; the interstitial is not. An ad
    // that can still be shown is kept, since a new request would destroy it.
    if (!CanShowRewardedAd()) RequestRewardedAd();
    auto ad = Interstitial();
    if (showAds_ && (!ad || !ad->CanShow())) RequestInterstitial();
}

void AdsManager::Update(float /*deltaTime*/) {
    // A reward waits for the main menu's button to pay it rather than being dropped: a player
    // who earned it away from the menu still gets it there.
    auto* button = RewardChips::Instance();
    if (button == nullptr || AwardChips.load() == 0) return;
    // The exchange takes the whole count in one step, so a reward added during the loop waits for
    // the next update instead of being lost. With 2 owed, the button pays twice, 100000 chips in
    // total.
    for (int owed = AwardChips.exchange(0); owed > 0; --owed) button->GivePlayerReward();
}

void AdsManager::OnDestroy() {
    // Nothing may call back into this manager once it is gone.
    if (provider_) provider_->Shutdown();
}

// ---- RewardChips ----

void RewardChips::Start() {
    if (BtnReward != nullptr) BtnReward->interactable = false;
    StartPoll();
}

void RewardChips::StartPoll() {
    // Stopping the earlier poll first keeps at most one running per button.
    StopRewardCorutine();
    C_CheckRewardAdStatus = StartRoutine(CheckRewardAdStatus());
}

bool RewardChips::Polling() const { return C_CheckRewardAdStatus && app().Routines().IsRunning(C_CheckRewardAdStatus); }

engine::Routine RewardChips::CheckRewardAdStatus() {
    co_await engine::Wait(1);
    int countdown = 5;
    // Requested once, ahead of the loop: asking again on each check would drop whatever had loaded
    // meanwhile.
    if (auto* ads = AdsManager::Instance(); ads != nullptr && !ads->CanShowRewardedAd()) ads->RequestRewardedAd();
    while (true) {
        // Counting down from 5 before each check gives 4, 3, 2, 1, 0, -1: six checks with a wait
        // between them, then the poll gives up and leaves the button as it was.
        --countdown;
        auto* ads = AdsManager::Instance();
        if (ads != nullptr && ads->CanShowRewardedAd()) {
            if (BtnReward != nullptr) BtnReward->interactable = true;
            break;
        }
        if (countdown < 0) break;
        co_await engine::Wait(1);
    }
    C_CheckRewardAdStatus = {};
}

void RewardChips::StopRewardCorutine() {
    if (C_CheckRewardAdStatus) StopRoutine(C_CheckRewardAdStatus);
    C_CheckRewardAdStatus = {};
}

void RewardChips::onClick_ShowRewardedAd() {
    if (BtnReward != nullptr) BtnReward->interactable = false;
    if (auto* ads = AdsManager::Instance()) ads->ShowRewardedAd();
}

void RewardChips::GivePlayerReward() {
    if (auto* overlays = lobby::UI_Global::Instance(); overlays != nullptr && overlays->Panel_Reward != nullptr) {
        overlays->ShowPanel(overlays->Panel_Reward);
    }
    // The chips do not depend on the panel: they are paid even when there is no overlay to show.
    if (auto* profile = account::PLAYER_PROFILE::Instance()) profile->UpdateChips(REWARDED_AD_CHIPS);
    if (onChipsChanged) onChipsChanged();
    StartPoll();
}

}  // namespace rewards
