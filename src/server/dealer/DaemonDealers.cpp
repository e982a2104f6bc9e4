#include "server/dealer/DaemonDealers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/Log.h"
#include "engine/Loop.h"
#include "server/dealer/DealerTable.h"
#include "server/dealer/RecordHouseBank.h"
#include "server/net/NetworkServer.h"

namespace server::dealer {
namespace {

constexpr std::string_view kLog = "dealer";
// Frames a second of the dealers' loop: the turn clock and the computer players' thinking need
// no finer steps.
constexpr double kFramesPerSecond = 20;

struct Inbox;

// Wakes the dealers' loop when a message comes for one of them, and keeps the inboxes that
// received something since the loop last took them: a wake of the loop costs what it delivers,
// not what every dealer costs.
struct Wakeup {
    std::mutex mutex;
    std::condition_variable signal;
    bool woken = false;
    std::vector<std::shared_ptr<Inbox>> ready;

    void Wake() {
        {
            std::lock_guard lock(mutex);
            woken = true;
        }
        signal.notify_one();
    }
    // From the service's threads: `event` for the dealer of `inbox`.
    void Deliver(const std::shared_ptr<Inbox>& inbox, platform::TransportEvent event);
    // Waits until woken or `until`; clears the wake.
    void WaitUntil(std::chrono::steady_clock::time_point until) {
        std::unique_lock lock(mutex);
        signal.wait_until(lock, until, [this] { return woken; });
        woken = false;
    }
    // On the loop's thread: hands each dealer what was delivered to it and wakes its app.
    void TakeDelivered();
};

// What the service sends a dealer, kept until the dealer's loop polls for it.
struct Inbox {
    // Under the wakeup's mutex: what was delivered and not taken yet, and whether the inbox is
    // on the wakeup's list.
    std::deque<platform::TransportEvent> delivered;
    bool listed = false;
    // The loop's thread only: what was taken and not polled yet, and the app to wake when more
    // is (none once its connection has gone).
    std::deque<platform::TransportEvent> taken;
    engine::App* app = nullptr;
};

void Wakeup::Deliver(const std::shared_ptr<Inbox>& inbox, platform::TransportEvent event) {
    {
        std::lock_guard lock(mutex);
        inbox->delivered.push_back(std::move(event));
        if (!inbox->listed) {
            inbox->listed = true;
            ready.push_back(inbox);
        }
        woken = true;
    }
    signal.notify_one();
}

void Wakeup::TakeDelivered() {
    std::vector<std::shared_ptr<Inbox>> inboxes;
    {
        std::lock_guard lock(mutex);
        inboxes.swap(ready);
        for (const auto& inbox : inboxes) {
            inbox->listed = false;
            if (inbox->taken.empty()) {
                inbox->taken.swap(inbox->delivered);
            } else {
                for (auto& event : inbox->delivered) inbox->taken.push_back(std::move(event));
                inbox->delivered.clear();
            }
        }
    }
    for (const auto& inbox : inboxes) {
        if (inbox->app != nullptr) inbox->app->Wake();
    }
}

class HouseLink final : public PeerLink {
public:
    HouseLink(std::shared_ptr<Inbox> inbox, std::shared_ptr<Wakeup> wakeup)
        : inbox_(std::move(inbox)), wakeup_(std::move(wakeup)) {}
    void Send(std::shared_ptr<const std::string> frame) override {
        wakeup_->Deliver(inbox_, {platform::TransportEventKind::FRAME, *frame, platform::TransportCloseKind::LOST});
    }
    void Close() override {
        wakeup_->Deliver(inbox_, {platform::TransportEventKind::CLOSED, "the room service closed the dealer's connection",
                                  platform::TransportCloseKind::CLOSED_BY_SERVER});
    }

private:
    std::shared_ptr<Inbox> inbox_;
    std::shared_ptr<Wakeup> wakeup_;
};

// A dealer's connection to the service in this process. It lives on the loop's thread, as its
// app does, and goes after the app.
class HouseTransport final : public platform::RoomClientTransport {
public:
    HouseTransport(NetworkServer& network, std::shared_ptr<Wakeup> wakeup, engine::App& app)
        : network_(network), wakeup_(std::move(wakeup)), app_(app) {}
    ~HouseTransport() override {
        Close();
        if (inbox_) inbox_->app = nullptr;
    }

    void Open() override {
        Close();
        if (inbox_) inbox_->app = nullptr;
        inbox_ = std::make_shared<Inbox>();
        inbox_->app = &app_;
        peer_ = network_.ConnectHouse(std::make_shared<HouseLink>(inbox_, wakeup_), "house dealer");
        // Whatever the service sent meanwhile is taken after this.
        inbox_->taken.push_front({platform::TransportEventKind::OPENED, {}, platform::TransportCloseKind::LOST});
    }
    void Send(std::string frame) override {
        if (peer_ != 0) network_.ReceiveFromHouse(peer_, frame);
    }
    void Close() override {
        if (peer_ == 0) return;
        const PeerId peer = peer_;
        peer_ = 0;
        network_.DisconnectHouse(peer);
    }
    void Poll(std::vector<platform::TransportEvent>& out) override {
        if (!inbox_) return;
        for (auto& event : inbox_->taken) {
            if (event.kind == platform::TransportEventKind::CLOSED) peer_ = 0;
            out.push_back(std::move(event));
        }
        inbox_->taken.clear();
    }
    bool MayHaveEvents() const override { return inbox_ && !inbox_->taken.empty(); }
    void SetBackgroundKeepAlive(platform::BackgroundKeepAlive) override {}

private:
    NetworkServer& network_;
    std::shared_ptr<Wakeup> wakeup_;
    engine::App& app_;
    std::shared_ptr<Inbox> inbox_;
    PeerId peer_ = 0;
};

class DaemonDealers final : public HouseDealerRunner {
public:
    explicit DaemonDealers(DealerHostSettings settings) : settings_(std::move(settings)) {
        settings_.inProcessLinks = true;
    }
    ~DaemonDealers() override { Stop(); }

    void DealerWanted(const std::string& gameVersion, const std::string& roomName) override {
        {
            std::lock_guard lock(mutex_);
            if (host_) {
                host_->DealerWanted(gameVersion, roomName);
            } else {
                early_.emplace_back(gameVersion, roomName);
            }
        }
        wakeup_->Wake();
    }

    bool Deals(const wire::Properties& roomProperties) const override { return DealsTable(roomProperties); }

    engine::Status Start(NetworkServer& network, bank::ChipBank* bank) override {
        if (thread_.joinable()) return engine::Fail("the house dealers run already");
        network_ = &network;
        if (bank != nullptr) {
            // A signed-in player's chips come from their record and go back to it.
            settings_.makeBank = [bank, &network](engine::App& app, const std::string& room, platform::RoomClient& client) {
                const std::string gameVersion = client.GameVersion();
                return std::make_unique<RecordHouseBank>(app, *bank, room, [&network, gameVersion, room](int actor) {
                    return network.AccountOf(gameVersion, room, actor);
                });
            };
        }
        std::promise<void> ready;
        auto started = ready.get_future();
        thread_ = std::thread([this, &ready] {
            // Every dealer's app runs only when its work is due: a message from the service, a
            // timed step of the hand, or a turn's clock while it runs (one frame period apart).
            // Each app is woken by what its connection receives (Wakeup::TakeDelivered) and by
            // the host, so the loop looks only at the apps that ran or were woken.
            engine::Loop loop(engine::ClockMode::REAL, 1.0 / kFramesPerSecond);
            loop.SetAppScheduling(engine::AppScheduling::WHEN_WOKEN);
            {
                std::lock_guard lock(mutex_);
                host_ = std::make_unique<DealerHost>(
                    loop,
                    DealerHost::AppTransportFactory([this](engine::App& app) {
                        return std::make_unique<HouseTransport>(*network_, wakeup_, app);
                    }),
                    settings_);
                for (auto& [version, room] : early_) host_->DealerWanted(version, room);
                early_.clear();
            }
            double lastTotals = -1;
            loop.AddService([this, &lastTotals, &loop](double now) {
                host_->Poll();
                // After Poll, which ends the connections of apps that have gone.
                wakeup_->TakeDelivered();
                if (now - lastTotals < 0.5) return;
                lastTotals = now;
                const DealerTotals totals = host_->Totals();
                std::lock_guard lock(mutex_);
                totals_ = totals;
            });
            ready.set_value();
            const auto start = std::chrono::steady_clock::now();
            const auto seconds = [start] {
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            };
            const double period = 1.0 / kFramesPerSecond;
            while (true) {
                {
                    std::lock_guard lock(mutex_);
                    if (stopping_) break;
                }
                // New dealers and the totals are looked at a few times a second even when idle.
                const double wake = std::min({std::max(loop.NextWake(), loop.Time() + period), loop.Time() + 0.25});
                wakeup_->WaitUntil(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(wake)));
                loop.RunDue(std::max(seconds(), loop.Time()));
                host_->FlushAll();
            }
            // The dealers leave: their apps and connections go with the host. Their leaving speaks
            // to the service, which may be calling DealerWanted under its own lock: the host is
            // taken out under this lock and ended outside it.
            std::unique_ptr<DealerHost> ending;
            {
                std::lock_guard lock(mutex_);
                ending = std::move(host_);
            }
            ending.reset();
        });
        started.wait();
        return engine::Ok{};
    }

    void Stop() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wakeup_->Wake();
        if (thread_.joinable()) thread_.join();
    }

    std::string MetricsText() const override {
        DealerTotals totals;
        {
            std::lock_guard lock(mutex_);
            totals = totals_;
        }
        std::ostringstream out;
        WriteMetricSample(out, "poker_dealer_tables", "gauge", "Tables the house deals now.", static_cast<double>(totals.dealers));
        WriteMetricSample(out, "poker_dealer_hands_total", "counter", "Hands the house dealers have settled.",
               static_cast<double>(totals.handsSettled));
        WriteMetricSample(out, "poker_dealer_calls_dropped_total", "counter",
               "Calls of players the house dealers dropped (each refusal below is one of them).",
               static_cast<double>(totals.droppedCalls));
        WriteMetricSample(out, "poker_dealer_seat_claims_refused_total", "counter",
               "Seat indices players published that were not the seats the dealer gave them.",
               static_cast<double>(totals.refusedSeatClaims));
        WriteMetricSample(out, "poker_dealer_balance_claims_refused_total", "counter",
               "Balances players announced for themselves; the dealer keeps every seat's chips.",
               static_cast<double>(totals.refusedBalanceClaims));
        WriteMetricSample(out, "poker_dealer_moves_refused_total", "counter",
               "Moves and blinds refused: out of turn, beyond the seat's chips, or for another's seat.",
               static_cast<double>(totals.refusedMoves));
        return out.str();
    }

private:
    DealerHostSettings settings_;
    NetworkServer* network_ = nullptr;
    mutable std::mutex mutex_;
    std::unique_ptr<DealerHost> host_;
    std::shared_ptr<Wakeup> wakeup_ = std::make_shared<Wakeup>();
    std::vector<std::pair<std::string, std::string>> early_;
    DealerTotals totals_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<HouseDealerRunner> MakeDaemonDealers(DealerHostSettings settings) {
    return std::make_unique<DaemonDealers>(std::move(settings));
}

}  // namespace server::dealer
