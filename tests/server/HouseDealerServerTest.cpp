// A real poker-server daemon that deals its tables itself, on a loopback port, against players
// that speak the table's calls with raw room clients: what a modified client could try.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "cards/CardsData.h"
#include "net/GameData.h"
#include "net/PlayerData.h"
#include "platform/RoomClient.h"
#include "platform/RoomClientWebSocket.h"
#include "server/daemon/HttpProbe.h"
#include "server/daemon/ServerDaemon.h"
#include "server/dealer/DaemonDealers.h"

namespace {

using platform::CallTarget;

double SteadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Player final : platform::RoomClientListener {
    std::unique_ptr<platform::RoomClient> client;
    std::vector<platform::RemoteCall> calls;
    int seat = -1;
    void OnRemoteCall(const platform::RemoteCall& call) override {
        calls.push_back(call);
        if (call.name == "RPC_AssignSeatIndexToPlayer" && !call.arguments.empty()) {
            seat = std::get<std::int32_t>(call.arguments[0]);
        }
    }
    // The deal records this player was sent, in order.
    std::vector<cards::CardsData> Deals() const {
        std::vector<cards::CardsData> deals;
        for (const auto& call : calls) {
            if (call.name != "RPC_SetCardInfo" || call.arguments.empty()) continue;
            auto parsed = cards::CardsData::FromJson(std::get<std::string>(call.arguments[0]));
            if (parsed.ok()) deals.push_back(*parsed);
        }
        return deals;
    }
};

int HoleCardsOf(const cards::CardsData& deal, int seat) {
    int known = 0;
    for (int card : deal.playersCardInfo[static_cast<std::size_t>(seat)].cardIndices) known += card != cards::NO_CARD;
    return known;
}

double MetricOf(const std::string& metrics, const std::string& name) {
    const auto at = metrics.find("\n" + name + " ");
    return at == std::string::npos ? -1 : std::stod(metrics.substr(at + name.size() + 2));
}

class HouseDealerServer : public ::testing::Test {
protected:
    void SetUp() override {
        server::ServerDaemonOptions options;
        options.port = 0;
        options.houseDealers = [] { return server::dealer::MakeDaemonDealers(); };
        daemon_ = std::make_unique<server::ServerDaemon>(options);
        const auto started = daemon_->Start();
        ASSERT_TRUE(started.ok()) << started.error();
    }

    void Connect(Player& player, const std::string& name) {
        platform::RoomClientSettings settings;
        settings.now = SteadyNow;
        player.client = std::make_unique<platform::RoomClient>(
            connector_.CreateTransport({"127.0.0.1", daemon_->Port(), "/rooms"}), settings);
        player.client->AddListener(&player);
        ASSERT_TRUE(player.client->Connect({.gameVersion = "1.0.1", .nickname = name}).ok());
        ASSERT_TRUE(Until([&] { return player.client->IsConnected(); }, 10));
    }

    // Dispatches every player until `done`, for at most `seconds` of real time.
    template <typename Done>
    bool Until(Done done, double seconds) {
        const double deadline = SteadyNow() + seconds;
        while (!done()) {
            if (SteadyNow() > deadline) return false;
            for (Player* p : players_) {
                if (p->client) p->client->DispatchReports();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    std::string Metrics() const {
        auto response = server::HttpProbe("127.0.0.1", daemon_->Port(), "GET", "/metrics");
        return response.ok() ? response->body : std::string();
    }

    platform::RoomClientWebSocket connector_;
    std::unique_ptr<server::ServerDaemon> daemon_;
    std::vector<Player*> players_;
};

TEST_F(HouseDealerServer, ASpyLearnsNoCardAndCheatsChangeNothingAndAreCounted) {
    Player ann;
    Player mallory;
    players_ = {&ann, &mallory};
    Connect(ann, "Ann");
    Connect(mallory, "Mallory");
    platform::RoomOptions room;
    room.maxPlayers = 5;
    room.customProperties = {{"GAME_TYPE", std::string("TEXASHOLDEM")},
                             {"GAME_MODE", std::string("NORMAL")},
                             {"smallBlind", 10.0f},
                             {"HOUSE_DEALER", false}};
    room.lobbyProperties = {"GAME_TYPE", "GAME_MODE", "smallBlind"};
    ASSERT_TRUE(ann.client->CreateRoom("house-table", room).ok());
    ASSERT_TRUE(Until([&] { return ann.client->InRoom() && ann.client->CurrentRoom()->masterActorNumber != 0; }, 10))
        << "the house dealer did not come";
    EXPECT_FALSE(ann.client->IsMasterClient());
    EXPECT_TRUE(std::get<bool>(ann.client->CurrentRoom()->customProperties.at("HOUSE_DEALER")))
        << "only the service says who deals";

    // Ann sits down as a table would, asking for far more than the table gives.
    ann.client->Call(CallTarget::MASTER, "RPC_NotifyMasterClient_MyPlayerJoinedRoom", {std::int32_t{0}}).ok();
    ASSERT_TRUE(Until([&] { return ann.seat >= 0; }, 10));
    net::PlayerData record;
    record.playerIndex = ann.seat;
    record.playerName = "Ann";
    record.playerBalance = 1e9f;
    record.isOccupied = true;
    ann.client->Call(CallTarget::ALL, "RPC_SendMyPlayerInfo", {record.ToJson()}).ok();

    // Mallory joins with no seat and asks for everything a joiner may.
    ASSERT_TRUE(mallory.client->JoinRoom("house-table").ok());
    ASSERT_TRUE(Until([&] { return mallory.client->InRoom(); }, 10));
    mallory.client->Call(CallTarget::ALL, "RPC_RequestPlayerData", {std::int32_t{1}}).ok();
    mallory.client->Call(CallTarget::MASTER, "RPC_RequestGameData", {std::int32_t{1}}).ok();
    // And claims Ann's seat, announces her balance and posts her blind.
    mallory.client->SetLocalPlayerProperties({{"SEAT_INDEX", std::int32_t{ann.seat}}}).ok();
    mallory.client->Call(CallTarget::ALL, "RPC_UpdateBalanceOnNetwork", {std::int32_t{ann.seat}, 1e6f}).ok();
    mallory.client->Call(CallTarget::MASTER, "RPC_Request_MakeMoveOnNetwork",
                         {std::int32_t{ann.seat}, std::int32_t{1}, 0.0f})
        .ok();

    // The first hand is dealt: Ann holds two cards of her own and nobody else's.
    ASSERT_TRUE(Until([&] {
        for (const auto& deal : ann.Deals()) {
            if (HoleCardsOf(deal, ann.seat) == 2) return true;
        }
        return false;
    }, 30)) << "no hand was dealt to Ann";
    for (const auto& deal : ann.Deals()) {
        for (int s = 0; s < cards::MAX_SEATS; ++s) {
            if (s != ann.seat) {
                EXPECT_EQ(HoleCardsOf(deal, s), 0) << "Ann sees seat " << s;
            }
        }
    }
    ASSERT_TRUE(Until([&] { return !mallory.Deals().empty(); }, 10));
    for (const auto& deal : mallory.Deals()) {
        for (int s = 0; s < cards::MAX_SEATS; ++s) EXPECT_EQ(HoleCardsOf(deal, s), 0) << "Mallory sees seat " << s;
    }
    for (const auto& call : mallory.calls) {
        if (call.name != "RPC_SendGameData") continue;
        auto data = net::GameData::FromJson(std::get<std::string>(call.arguments[0]));
        ASSERT_TRUE(data.ok());
        auto deal = cards::CardsData::FromJson(data->cardsData);
        ASSERT_TRUE(deal.ok());
        for (int s = 0; s < cards::MAX_SEATS; ++s) EXPECT_EQ(HoleCardsOf(*deal, s), 0) << "the snapshot shows seat " << s;
    }

    // Ann's seat holds the table's most, 200 small blinds, on the dealer's word.
    bool toldAnnsBalance = false;
    for (const auto& call : ann.calls) {
        if (call.name != "RPC_SendMyPlayerInfo") continue;
        auto seat = net::PlayerData::FromJson(std::get<std::string>(call.arguments[0]));
        if (seat.ok() && seat->playerIndex == ann.seat && call.senderActorNumber == ann.client->MasterClientActorNumber()) {
            EXPECT_LE(seat->playerBalance, 2000.0f);
            toldAnnsBalance = true;
        }
    }
    EXPECT_TRUE(toldAnnsBalance);

    // Every refusal is counted where an operator sees it.
    std::string metrics;
    ASSERT_TRUE(Until([&] {
        metrics = Metrics();
        return MetricOf(metrics, "poker_dealer_seat_claims_refused_total") >= 1 &&
               MetricOf(metrics, "poker_dealer_balance_claims_refused_total") >= 1 &&
               MetricOf(metrics, "poker_dealer_moves_refused_total") >= 1;
    }, 10)) << metrics;
    EXPECT_EQ(MetricOf(metrics, "poker_dealer_tables"), 1);
    EXPECT_EQ(MetricOf(metrics, "poker_rooms_house_rooms"), 1);
}

}  // namespace
