#include "server/dealer/DealerHost.h"

#include <algorithm>

#include "engine/Log.h"
#include "net/NetworkManager.h"
#include "server/dealer/DealerTable.h"
#include "table/GameManager.h"

namespace server::dealer {
namespace {
constexpr std::string_view kLog = "dealer";
// How long a dealer may take to connect and join its room.
constexpr double kJoinSeconds = 10;

// Adds what one dealer's table has counted to `totals`.
void AddCountsOf(engine::App& app, DealerTotals& totals) {
    engine::AppScope scope(app);
    if (const auto* network = net::NetworkManager::Instance()) {
        totals.droppedCalls += static_cast<std::uint64_t>(network->droppedCalls);
        totals.refusedSeatClaims += static_cast<std::uint64_t>(network->refusedSeatClaims);
        totals.refusedBalanceClaims += static_cast<std::uint64_t>(network->refusedBalanceClaims);
        totals.refusedMoves += static_cast<std::uint64_t>(network->refusedMoves);
    }
    if (const auto* game = table::GameManager::Instance()) {
        totals.handsSettled += static_cast<std::uint64_t>(game->handsSettled);
    }
}

}  // namespace

struct DealerHost::Dealer final : platform::RoomClientListener {
    enum class Stage { CONNECTING, JOINING, DEALING, DONE };
    // The order dealers were made in: Poll moves them on in it.
    std::uint64_t serial = 0;
    bool ranSincePoll = false;
    bool toFlush = false;
    std::string gameVersion;
    std::string room;
    engine::App* app = nullptr;
    std::unique_ptr<platform::RoomClient> client;
    Stage stage = Stage::CONNECTING;
    double startedAt = 0;
    bool joinFailed = false;
    bool left = false;
    float turnSeconds = 15;
    std::function<std::unique_ptr<net::HouseBank>(engine::App&, const std::string&, platform::RoomClient&)> makeBank;
    std::unique_ptr<net::HouseBank> bank;
    engine::RandomSource* dealRandom = nullptr;

    // The table is built as the room is entered, before any call of the players that follow in
    // the same delivery: none reaches a dealer without its table.
    void OnJoinedRoom() override {
        if (stage != Stage::JOINING) return;
        auto choice = ChoiceOfRoom(*client->CurrentRoom());
        if (!choice.ok()) {
            engine::Log::Warning(kLog, choice.error());
            client->LeaveRoom().ok();
            stage = Stage::DONE;
            return;
        }
        const TableChoice table = *choice;
        platform::RoomClient& roomClient = *client;
        const float seconds = turnSeconds;
        if (makeBank) bank = makeBank(*app, room, roomClient);
        net::HouseBank* chips = bank.get();
        engine::RandomSource* random = dealRandom;
        app->RegisterScreen("GameScene", [&roomClient, table, seconds, chips, random](engine::App& a) {
            BuildDealerTable(a, roomClient, table, seconds, chips, random);
        });
        app->LoadScreenNow("GameScene");
        stage = Stage::DEALING;
    }

    void OnJoinRoomFailed(const platform::OperationFailure& failure) override {
        engine::Log::Warning(kLog, "could not join room " + room + ": " + failure.message);
        joinFailed = true;
    }
    void OnLeftRoom() override { left = true; }
    void OnDisconnected(const platform::Disconnection&) override { left = true; }
};

DealerHost::DealerHost(engine::Loop& loop, TransportFactory transports, DealerHostSettings settings)
    : DealerHost(loop, AppTransportFactory([transports = std::move(transports)](engine::App&) { return transports(); }),
                 std::move(settings)) {}

DealerHost::DealerHost(engine::Loop& loop, AppTransportFactory transports, DealerHostSettings settings)
    : loop_(loop), transports_(std::move(transports)), settings_(std::move(settings)) {}

DealerHost::~DealerHost() {
    for (auto* list : {&dealers_, &finished_}) {
        for (auto& dealer : *list) {
            if (dealer->client) dealer->client->RemoveListener(dealer.get());
            for (const auto& app : loop_.Apps()) {
                if (app.get() == dealer->app) {
                    loop_.RemoveApp(*dealer->app);
                    break;
                }
            }
        }
    }
}

void DealerHost::DealerWanted(const std::string& gameVersion, const std::string& roomName) {
    std::lock_guard lock(wantedMutex_);
    wanted_.emplace_back(gameVersion, roomName);
}

void DealerHost::Poll() {
    std::vector<std::pair<std::string, std::string>> wanted;
    {
        std::lock_guard lock(wantedMutex_);
        wanted.swap(wanted_);
    }
    const double now = loop_.Time();
    for (auto& [gameVersion, room] : wanted) {
        auto dealer = std::make_unique<Dealer>();
        dealer->serial = nextSerial_++;
        dealer->gameVersion = gameVersion;
        dealer->room = room;
        dealer->startedAt = now;
        dealer->turnSeconds = settings_.turnSeconds;
        dealer->makeBank = settings_.makeBank;
        dealer->dealRandom = settings_.dealRandom;
        dealer->app = &loop_.AddApp("dealer " + room, {.seed = nextSeed_++, .prefs = nullptr, .calendar = nullptr});
        platform::RoomClientSettings clientSettings;
        clientSettings.now = [this] { return loop_.Time(); };
        if (settings_.inProcessLinks) {
            clientSettings.pingIntervalSeconds = 1e9;
            clientSettings.serverTimeoutSeconds = 1e9;
        }
        dealer->client = std::make_unique<platform::RoomClient>(transports_(*dealer->app), clientSettings);
        dealer->client->AddListener(dealer.get());
        platform::RoomClient* client = dealer->client.get();
        Dealer* self = dealer.get();
        dealer->app->AddFrameService(
            [this, self, client] {
                Ran(*self);
                client->DispatchReports();
            },
            [client] { return client->HasWork(); });
        auto connected = client->Connect({.gameVersion = gameVersion, .nickname = settings_.nickname});
        if (!connected.ok()) {
            engine::Log::Warning(kLog, "no dealer for room " + room + ": " + connected.error());
            dealer->stage = Dealer::Stage::DONE;
        }
        joining_.push_back(dealer.get());
        dealers_.push_back(std::move(dealer));
    }
    // A dealer's stage moves on with what its client heard, which happens in its app's frames,
    // or with the time while it joins.
    std::vector<Dealer*> checks;
    checks.swap(ranSincePoll_);
    for (Dealer* dealer : checks) dealer->ranSincePoll = false;
    checks.insert(checks.end(), joining_.begin(), joining_.end());
    std::sort(checks.begin(), checks.end(), [](const Dealer* a, const Dealer* b) { return a->serial < b->serial; });
    checks.erase(std::unique(checks.begin(), checks.end()), checks.end());
    bool anyDone = false;
    for (Dealer* dealer : checks) {
        platform::RoomClient& client = *dealer->client;
        switch (dealer->stage) {
            case Dealer::Stage::CONNECTING:
                if (client.IsConnected()) {
                    if (client.JoinRoom(dealer->room).ok()) {
                        dealer->stage = Dealer::Stage::JOINING;
                        // The join waits in the client's queue: the app sends it.
                        dealer->app->Wake();
                        ToFlush(*dealer);
                    } else {
                        dealer->stage = Dealer::Stage::DONE;
                    }
                }
                break;
            case Dealer::Stage::JOINING:
                if (dealer->joinFailed) dealer->stage = Dealer::Stage::DONE;
                break;
            case Dealer::Stage::DEALING:
                if (dealer->left || !client.InRoom()) dealer->stage = Dealer::Stage::DONE;
                break;
            case Dealer::Stage::DONE: break;
        }
        if (dealer->stage != Dealer::Stage::DEALING && dealer->stage != Dealer::Stage::DONE &&
            now - dealer->startedAt > kJoinSeconds) {
            engine::Log::Warning(kLog, "the dealer of room " + dealer->room + " could not join in time");
            dealer->stage = Dealer::Stage::DONE;
        }
        anyDone = anyDone || dealer->stage == Dealer::Stage::DONE;
    }
    std::erase_if(joining_, [](const Dealer* dealer) {
        return dealer->stage != Dealer::Stage::CONNECTING && dealer->stage != Dealer::Stage::JOINING;
    });
    // The clients of dealers removed by an earlier frame go once their apps have.
    if (!finished_.empty()) {
        std::erase_if(finished_, [this](const std::unique_ptr<Dealer>& dealer) {
            for (const auto& app : loop_.Apps()) {
                if (app.get() == dealer->app) return false;
            }
            if (dealer->toFlush) std::erase(toFlush_, dealer.get());
            return true;
        });
    }
    if (anyDone) Reap();
}

void DealerHost::Ran(Dealer& dealer) {
    if (!dealer.ranSincePoll) {
        dealer.ranSincePoll = true;
        ranSincePoll_.push_back(&dealer);
    }
    ToFlush(dealer);
}

void DealerHost::ToFlush(Dealer& dealer) {
    if (dealer.toFlush) return;
    dealer.toFlush = true;
    toFlush_.push_back(&dealer);
}

void DealerHost::Reap() {
    for (auto it = dealers_.begin(); it != dealers_.end();) {
        Dealer& dealer = **it;
        if (dealer.stage != Dealer::Stage::DONE) {
            ++it;
            continue;
        }
        AddCountsOf(*dealer.app, gone_);
        dealer.client->RemoveListener(&dealer);
        if (dealer.client->IsConnected()) dealer.client->Disconnect().ok();
        dealer.client->Flush();
        // The app holds the client's listeners: it goes first, after this frame.
        engine::App* app = dealer.app;
        auto owned = std::move(*it);
        it = dealers_.erase(it);
        loop_.RemoveAppAfterFrame(*app);
        finished_.push_back(std::move(owned));
    }
}

void DealerHost::FlushAll() {
    std::vector<Dealer*> flushing;
    flushing.swap(toFlush_);
    for (Dealer* dealer : flushing) {
        dealer->toFlush = false;
        if (dealer->client && dealer->client->HasWork()) dealer->client->Flush();
    }
}

DealerTotals DealerHost::Totals() const {
    DealerTotals totals = gone_;
    for (const auto& dealer : dealers_) {
        if (dealer->stage == Dealer::Stage::DEALING) ++totals.dealers;
        AddCountsOf(*dealer->app, totals);
    }
    return totals;
}

engine::App* DealerHost::DealerOf(const std::string& roomName) const {
    for (const auto& dealer : dealers_) {
        if (dealer->room == roomName && dealer->stage != Dealer::Stage::DONE) return dealer->app;
    }
    return nullptr;
}

}  // namespace server::dealer
