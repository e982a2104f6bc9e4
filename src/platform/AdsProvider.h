#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace engine {
class App;
}

namespace platform {

enum class AdFormat { REWARDED, INTERSTITIAL };

// What a rewarded ad says the player earned. The game pays its own fixed reward instead.
struct AdReward {
    std::string type;
    double amount = 0;
};

// One loaded full-screen ad. Show is called on the main loop; the reward-earned and closed
// notifications arrive on the provider's own thread, as a hosted ads service delivers them.
class Ad {
public:
    virtual ~Ad() = default;
    virtual bool CanShow() const = 0;
    virtual std::string ResponseInfo() const = 0;
    // The full-screen-closed notification.
    virtual void SetOnClosed(std::function<void()> onClosed) = 0;
    // `onRewardEarned` is called for a rewarded ad watched to its end, never for one closed
    // before; an interstitial never calls it.
    virtual void Show(std::function<void(AdReward)> onRewardEarned) = 0;
    // After this the ad cannot be shown and tells nothing more.
    virtual void Destroy() = 0;
};

// An ad, or the load error's text.
using AdLoaded = std::function<void(std::shared_ptr<Ad> ad, std::string error)>;

// The ads service the game shows rewarded and interstitial ads from. Completions and
// notifications arrive on the provider's thread, never on the main loop.
class AdsProvider {
public:
    virtual ~AdsProvider() = default;
    virtual void Initialise() = 0;
    virtual void Load(AdFormat format, const std::string& adUnitId, AdLoaded completion) = 0;
    // Stops the provider's thread; nothing is delivered after it returns.
    virtual void Shutdown() = 0;
};

// One thread that runs posted work in order; work posted after Stop is dropped.
class AdsWorker {
public:
    AdsWorker();
    ~AdsWorker();
    AdsWorker(const AdsWorker&) = delete;
    AdsWorker& operator=(const AdsWorker&) = delete;

    void Post(std::function<void()> work);
    void Stop();

private:
    // Shared with the thread, so a worker let go of from its own work never leaves the thread
    // reading freed memory.
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> work;
        bool stopping = false;
    };
    static void Run(const std::shared_ptr<Queue>& queue);
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    std::thread thread_;
};

struct HouseAdSettings {
    // How long the player watches a house ad before it counts as watched, in game seconds.
    float watchSeconds = 5;
    // Above every screen.
    int sortingOrder = 300;
};

// The game's own ads: a full-screen panel of the house's promotion with a countdown and a close
// button, drawn in the app's scene. Watching it to the end of the countdown earns the reward;
// closing it earlier does not. Loads always succeed at once. Like a hosted service it reports on
// its own thread.
class HouseAdsProvider final : public AdsProvider {
public:
    explicit HouseAdsProvider(engine::App& app, HouseAdSettings settings = {});
    ~HouseAdsProvider() override;

    void Initialise() override {}
    void Load(AdFormat format, const std::string& adUnitId, AdLoaded completion) override;
    void Shutdown() override;

    // The panel's node name, under the app's root.
    static constexpr const char* PANEL_NAME = "HouseAd";

private:
    engine::App& app_;
    HouseAdSettings settings_;
    std::shared_ptr<AdsWorker> worker_;
    std::atomic<int> loads_{0};
};

}  // namespace platform
