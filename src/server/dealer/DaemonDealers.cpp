#include "server/dealer/DaemonDealers.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/Log.h"
#include "engine/Loop.h"
#include "server/net/NetworkServer.h"

namespace server::dealer {
namespace {

constexpr std::string_view kLog = "dealer";
// Frames a second of the dealers' loop: the turn clock and the computer players' thinking need
// no finer steps.
constexpr double kFramesPerSecond = 20;

// What the service sends a dealer, kept until the dealer's loop polls for it.
struct Inbox {
    std::mutex mutex;
    std::deque<platform::TransportEvent> events;
};

class HouseLink final : public PeerLink {
public:
    explicit HouseLink(std::shared_ptr<Inbox> inbox) : inbox_(std::move(inbox)) {}
    void Send(std::shared_ptr<const std::string> frame) override {
        std::lock_guard lock(inbox_->mutex);
        inbox_->events.push_back({platform::TransportEventKind::FRAME, *frame, platform::TransportCloseKind::LOST});
    }
    void Close() override {
        std::lock_guard lock(inbox_->mutex);
        inbox_->events.push_back(
            {platform::TransportEventKind::CLOSED, "the room service closed the dealer's connection",
             platform::TransportCloseKind::CLOSED_BY_SERVER});
    }

private:
    std::shared_ptr<Inbox> inbox_;
};

// A dealer's connection to the service in this process.
class HouseTransport final : public platform::RoomClientTransport {
public:
    explicit HouseTransport(NetworkServer& network) : network_(network) {}
    ~HouseTransport() override { Close(); }

    void Open() override {
        Close();
        inbox_ = std::make_shared<Inbox>();
        peer_ = network_.ConnectHouse(std::make_shared<HouseLink>(inbox_), "house dealer");
        std::lock_guard lock(inbox_->mutex);
        inbox_->events.push_front({platform::TransportEventKind::OPENED, {}, platform::TransportCloseKind::LOST});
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
        std::lock_guard lock(inbox_->mutex);
        for (auto& event : inbox_->events) {
            if (event.kind == platform::TransportEventKind::CLOSED) peer_ = 0;
            out.push_back(std::move(event));
        }
        inbox_->events.clear();
    }
    void SetBackgroundKeepAlive(platform::BackgroundKeepAlive) override {}

private:
    NetworkServer& network_;
    std::shared_ptr<Inbox> inbox_;
    PeerId peer_ = 0;
};

void Sample(std::ostringstream& out, const char* name, const char* type, const char* help, double value) {
    char number[64];
    std::snprintf(number, sizeof number, "%.10g", value);
    out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n' << name << ' ' << number << '\n';
}

class DaemonDealers final : public HouseDealerRunner {
public:
    explicit DaemonDealers(DealerHostSettings settings) : settings_(std::move(settings)) {}
    ~DaemonDealers() override { Stop(); }

    void DealerWanted(const std::string& gameVersion, const std::string& roomName) override {
        std::lock_guard lock(mutex_);
        if (host_) {
            host_->DealerWanted(gameVersion, roomName);
        } else {
            early_.emplace_back(gameVersion, roomName);
        }
    }

    engine::Status Start(NetworkServer& network) override {
        if (thread_.joinable()) return engine::Fail("the house dealers run already");
        network_ = &network;
        std::promise<void> ready;
        auto started = ready.get_future();
        thread_ = std::thread([this, &ready] {
            engine::Loop loop(engine::ClockMode::REAL, 1.0 / kFramesPerSecond);
            {
                std::lock_guard lock(mutex_);
                host_ = std::make_unique<DealerHost>(
                    loop, [this] { return std::make_unique<HouseTransport>(*network_); }, settings_);
                for (auto& [version, room] : early_) host_->DealerWanted(version, room);
                early_.clear();
                loop_ = &loop;
            }
            loop.AddService([this](double) {
                host_->Poll();
                const DealerTotals totals = host_->Totals();
                std::lock_guard lock(mutex_);
                totals_ = totals;
                if (stopping_) loop_->Quit();
            });
            ready.set_value();
            loop.Run(kFramesPerSecond);
            std::lock_guard lock(mutex_);
            loop_ = nullptr;
            // The dealers leave: their apps and connections go with the host.
            host_.reset();
        });
        started.wait();
        return engine::Ok{};
    }

    void Stop() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        if (thread_.joinable()) thread_.join();
    }

    std::string MetricsText() const override {
        DealerTotals totals;
        {
            std::lock_guard lock(mutex_);
            totals = totals_;
        }
        std::ostringstream out;
        Sample(out, "poker_dealer_tables", "gauge", "Tables the house deals now.", static_cast<double>(totals.dealers));
        Sample(out, "poker_dealer_hands_total", "counter", "Hands the house dealers have settled.",
               static_cast<double>(totals.handsSettled));
        Sample(out, "poker_dealer_calls_dropped_total", "counter",
               "Calls of players the house dealers dropped (each refusal below is one of them).",
               static_cast<double>(totals.droppedCalls));
        Sample(out, "poker_dealer_seat_claims_refused_total", "counter",
               "Seat indices players published that were not the seats the dealer gave them.",
               static_cast<double>(totals.refusedSeatClaims));
        Sample(out, "poker_dealer_balance_claims_refused_total", "counter",
               "Balances players announced for themselves; the dealer keeps every seat's chips.",
               static_cast<double>(totals.refusedBalanceClaims));
        Sample(out, "poker_dealer_moves_refused_total", "counter",
               "Moves and blinds refused: out of turn, beyond the seat's chips, or for another's seat.",
               static_cast<double>(totals.refusedMoves));
        return out.str();
    }

private:
    DealerHostSettings settings_;
    NetworkServer* network_ = nullptr;
    mutable std::mutex mutex_;
    std::unique_ptr<DealerHost> host_;
    engine::Loop* loop_ = nullptr;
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
