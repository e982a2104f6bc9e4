/*
 * Shows the game's own house ads as a full-screen panel in the app's scene and reports on them
 * from a single worker thread. Load posts its completion to that worker; Show builds the panel,
 * whose countdown and close button post their notifications through a state object shared with the
 * ad. That state refers to the worker weakly, so a leftover ad does not keep the thread going.
 * Once the provider is shut down, posted work is dropped and ads stay silent.
 */
#include "platform/AdsProvider.h"

#include <cmath>
#include <string>
#include <utility>

#include "engine/App.h"
#include "engine/Routine.h"
#include "engine/Scene.h"

namespace platform {

// The lambda takes its own reference to the queue, which is declared before the thread and so
// exists by the time the thread starts.
AdsWorker::AdsWorker() : thread_([queue = queue_] { Run(queue); }) {}

AdsWorker::~AdsWorker() { Stop(); }

void AdsWorker::Post(std::function<void()> work) {
    {
        std::lock_guard lock(queue_->mutex);
        // Checked under the lock that Stop sets the flag with, so no work can slip in after Stop
        // has cleared the queue.
        if (queue_->stopping) return;
        queue_->work.push_back(std::move(work));
    }
    queue_->wake.notify_one();
}

void AdsWorker::Stop() {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
        // Work not yet begun is thrown away uncalled; work already running finishes, and the join
        // below waits for it.
        queue_->work.clear();
    }
    queue_->wake.notify_one();
    // A second Stop, such as the destructor's after Shutdown, finds the thread already joined or
    // detached and ends here.
    if (!thread_.joinable()) return;
    // Stopped from its own work (the last owner let go there): the thread ends when that work
    // returns, on the queue it shares.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void AdsWorker::Run(const std::shared_ptr<Queue>& queue) {
    while (true) {
        std::function<void()> work;
        {
            std::unique_lock lock(queue->mutex);
            queue->wake.wait(lock, [&] { return queue->stopping || !queue->work.empty(); });
            if (queue->stopping) return;
            work = std::move(queue->work.front());
            queue->work.pop_front();
        }
        // Runs without the lock, so the work may itself call Post. The function object dies at the
        // end of each turn, letting go of what it captured before the thread sleeps again.
        work();
    }
}

namespace {

// The state one house ad shares between the main loop (Show, the panel) and the worker (the
// notifications).
struct HouseAdState {
    std::weak_ptr<AdsWorker> worker;
    std::mutex mutex;
    std::function<void()> onClosed;
    std::atomic<bool> shown{false};
    std::atomic<bool> destroyed{false};

    void Deliver(std::function<void()> work) {
        if (auto alive = worker.lock()) alive->Post(std::move(work));
    }
    // Returns a copy, so the handler runs after the lock is released and may call SetOnClosed
    // without deadlock.
    std::function<void()> ClosedHandler() {
        std::lock_guard lock(mutex);
        return onClosed;
    }
};

// The full-screen panel: counts down, then says the ad was watched; the close button ends it.
class HouseAdPanel final : public engine::Behaviour {
public:
    HouseAdPanel(std::shared_ptr<HouseAdState> state, std::function<void(AdReward)> onReward, float seconds,
                 engine::Label* countdown)
        : state_(std::move(state)), onReward_(std::move(onReward)), seconds_(seconds), countdown_(countdown) {}

    void Start() override { StartRoutine(Countdown()); }

    void Close() {
        if (closed_) return;
        closed_ = true;
        // Ends a countdown still running, so closing with time left never reaches the reward.
        StopAllRoutines();
        node().Destroy();
        auto state = state_;
        // The lambda holds the shared state, not the panel, and looks at destroyed only when it
        // runs on the worker: a Destroy made after this post still silences it.
        state_->Deliver([state] {
            if (state->destroyed) return;
            if (auto closed = state->ClosedHandler()) closed();
        });
    }

private:
    engine::Routine Countdown() {
        // Rounds up to whole seconds: 5 shows 5, 4, 3, 2, 1 and pays after five waits, 4.2 takes
        // five as well, and 0 or less pays at once.
        for (int left = static_cast<int>(std::ceil(seconds_)); left > 0; --left) {
            countdown_->text = "Reward in " + std::to_string(left);
            co_await engine::Wait(1);
        }
        countdown_->text = "Reward earned";
        if (onReward_) {
            auto state = state_;
            state_->Deliver([state, reward = std::move(onReward_)] {
                if (!state->destroyed) reward(AdReward{"chips", 1});
            });
        }
    }

    std::shared_ptr<HouseAdState> state_;
    std::function<void(AdReward)> onReward_;
    float seconds_;
    engine::Label* countdown_;
    bool closed_ = false;
};

class HouseAd final : public Ad {
public:
    HouseAd(engine::App& app, HouseAdSettings settings, std::shared_ptr<AdsWorker> worker, AdFormat format, int number)
        : app_(app), settings_(settings), format_(format), number_(number), state_(std::make_shared<HouseAdState>()) {
        state_->worker = worker;
    }

    bool CanShow() const override { return !state_->shown && !state_->destroyed; }
    std::string ResponseInfo() const override {
        return std::string("house ad ") + (format_ == AdFormat::REWARDED ? "rewarded" : "interstitial") + " #" +
               std::to_string(number_);
    }
    void SetOnClosed(std::function<void()> onClosed) override {
        std::lock_guard lock(state_->mutex);
        state_->onClosed = std::move(onClosed);
    }
    void Show(std::function<void(AdReward)> onRewardEarned) override {
        if (!CanShow()) return;
        state_->shown = true;
        engine::AppScope scope(app_);
        auto& panel = app_.CreateRoot<engine::Picture>(HouseAdsProvider::PANEL_NAME);
        panel.keepAcrossScreens = true;
        panel.pictureId = "ui/dim";
        panel.color = {0, 0, 0, 0.92f};
        panel.size = {1080, 1920};
        // Layers count up from the setting: with 300 the card is at 301, the labels at 302 and the
        // close button at 303.
        panel.sortingOrder = settings_.sortingOrder;
        auto& card = panel.Create<engine::Picture>("Content");
        card.pictureId = "ui/panel";
        card.size = {900, 1200};
        card.sortingOrder = settings_.sortingOrder + 1;
        const engine::LabelStyle title{.fontSize = 64, .bold = true, .sortingOrder = settings_.sortingOrder + 2};
        engine::CreateLabel(card, "Title", "POKER NIGHT", {0, 380}, {820, 100}, title);
        const engine::LabelStyle body{.fontSize = 40, .sortingOrder = settings_.sortingOrder + 2};
        engine::CreateLabel(card, "Line", "Invite friends to a private table!", {0, 120}, {820, 80}, body);
        auto& countdown = engine::CreateLabel(card, "text_Countdown", "", {0, -200}, {600, 80}, body);
        auto& close = card.Create<engine::Button>("Close");
        close.pictureId = "ui/button_close";
        close.sortingOrder = settings_.sortingOrder + 3;
        close.size = {90, 90};
        close.anchoredPosition = {400, 550};
        auto& behaviour = panel.AddBehaviour<HouseAdPanel>(
            state_, format_ == AdFormat::REWARDED ? std::move(onRewardEarned) : nullptr, settings_.watchSeconds, &countdown);
        close.AddListener([&behaviour] { behaviour.Close(); });
    }
    void Destroy() override { state_->destroyed = true; }

private:
    engine::App& app_;
    HouseAdSettings settings_;
    AdFormat format_;
    int number_;
    std::shared_ptr<HouseAdState> state_;
};

}  // namespace

HouseAdsProvider::HouseAdsProvider(engine::App& app, HouseAdSettings settings)
    : app_(app), settings_(settings), worker_(std::make_shared<AdsWorker>()) {}

HouseAdsProvider::~HouseAdsProvider() { Shutdown(); }

void HouseAdsProvider::Load(AdFormat format, const std::string& /*adUnitId*/, AdLoaded completion) {
    // Counted before use, so the first ad is #1. The completion gets the ad with an empty error
    // text, or is never called once the worker has stopped.
    const int number = ++loads_;
    auto ad = std::make_shared<HouseAd>(app_, settings_, worker_, format, number);
    worker_->Post([ad, completion = std::move(completion)] { completion(ad, {}); });
}

void HouseAdsProvider::Shutdown() { worker_->Stop(); }

}  // namespace platform
