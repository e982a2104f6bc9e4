// A player whose connection is lost comes back to its table: several apps with their room
// sessions and table screens on the in-process room service, on one virtual clock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Loop.h"
#include "lobby/PlayerSelection.h"
#include "lobby/UI_Global.h"
#include "net/DataManager_LOCAL.h"
#include "net/NetworkManager.h"
#include "net/RoomManager.h"
#include "net/STATIC_STRINGS.h"
#include "server/rooms/InProcessRoomNetwork.h"
#include "table/PlayersManager.h"
#include "table/TableLinks.h"
#include "table_ui/TableScreen.h"

namespace {

using Keys = net::STATIC_STRINGS::LOCAL_DATA;

struct Peer {
    std::string name;
    engine::App* app = nullptr;
    server::InProcessRoomTransport* transport = nullptr;
    std::unique_ptr<platform::RoomClient> client;
    net::RoomManager* session = nullptr;
    lobby::PlayerSelection* selection = nullptr;
    net::DataManager_LOCAL* local = nullptr;

    bool InLobby() const { return client->InLobby() && !client->InRoom(); }
    // The seat the master gave this peer at the table it shows; -1 before.
    int Seat() const {
        engine::AppScope scope(*app);
        auto* network = net::NetworkManager::Instance();
        return client->InRoom() && app->CurrentScreen() == "GameScene" && network ? network->myAbsoluteIndex : -1;
    }
    std::string RecordedRoom() const {
        engine::AppScope scope(*app);
        return local->GetData_String(Keys::RECONNECTION_ROOM);
    }
    int RecordedSeat() const {
        engine::AppScope scope(*app);
        return local->GetReconnectionSeatIndex();
    }
    void As(const std::function<void()>& work) const {
        engine::AppScope scope(*app);
        work();
    }
};

class ReconnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto loaded = table_ui::TableContent::Load();
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        content_ = std::move(loaded).value();
    }
    void TearDown() override {
        for (auto& peer : peers_) {
            if (peer->client->IsConnected()) peer->client->Disconnect().ok();
            peer->client->DispatchReports();
        }
        for (auto& peer : peers_) loop_.RemoveApp(*peer->app);
        peers_.clear();
    }

    Peer& AddPeer(const std::string& name) {
        auto peer = std::make_unique<Peer>();
        peer->name = name;
        peer->app = &loop_.AddApp(name, {.seed = ++seeds_, .prefs = nullptr, .calendar = nullptr});
        engine::App& app = *peer->app;
        engine::AppScope scope(app);
        auto transport = network_.CreateTransport(name);
        peer->transport = transport.get();
        platform::RoomClientSettings settings;
        settings.now = [this] { return loop_.Time(); };
        peer->client = std::make_unique<platform::RoomClient>(std::move(transport), settings);
        platform::RoomClient* client = peer->client.get();
        app.AddFrameService([client] { client->DispatchReports(); });
        peer->selection = &app.CreateRoot("PlayerSelection").AddBehaviour<lobby::PlayerSelection>();
        peer->selection->selection_Normal.smallBlinds = {10, 25, 50, 100};
        app.CreateRoot("Profile").AddBehaviour<table::MemoryProfile>().playerName = name;
        app.CreateRoot("Challenges").AddBehaviour<table::MemoryChallenges>();
        lobby::UI_Global::Create(app, {1080, 1920});
        lobby::LoadingView::Create(app, {1080, 1920});
        peer->local = &app.CreateRoot("DataManager_LOCAL").AddBehaviour<net::DataManager_LOCAL>();
        app.RegisterScreen("GameScene", [this, client](engine::App& a) { table_ui::BuildTableScreen(a, *client, content_, {}); });
        app.RegisterScreen("Home", [](engine::App& a) { a.CreateRoot("Home"); });
        app.LoadScreenNow("Home");
        peer->session = &app.CreateRoot("RoomManager").AddBehaviour<net::RoomManager>(*client, name);
        Peer* raw = peer.get();
        peers_.push_back(std::move(peer));
        EXPECT_TRUE(RunUntil([raw] { return raw->InLobby(); })) << name << " never reached the lobby";
        return *raw;
    }

    // A private sit-and-go table: no computer player takes a seat that a player left.
    void OpenTable(Peer& host) {
        lobby::PlayerSelection& s = *host.selection;
        s.isPrivateTable = true;
        s.gameType = lobby::GameType::TEXASHOLDEM;
        s.gameMode = lobby::GameMode::SITNGO;
        s.smallBlindIndex = 0;
        s.smallBlind = 10;
        s.buyInAmount = 1000;
        s.maxPlayers = 5;
        host.As([&] { host.session->CreateRoom(); });
        ASSERT_TRUE(RunUntil([&] { return host.Seat() == 0; }));
    }
    void Sit(Peer& peer, const std::string& code, int seat) {
        peer.As([&] { peer.session->JoinRoom(code); });
        ASSERT_TRUE(RunUntil([&] { return peer.Seat() != -1; })) << peer.name;
        EXPECT_EQ(peer.Seat(), seat) << peer.name;
        Settle();
    }
    // The connection drops as when the network goes away, and the session connects again.
    void LoseConnection(Peer& peer) {
        peer.transport->Cut(server::CutMode::RESET);
        ASSERT_TRUE(RunUntil([&] { return peer.InLobby() && peer.app->CurrentScreen() == "Home"; })) << peer.name;
        Settle();
    }
    void Reconnect(Peer& peer) {
        peer.As([&] { peer.session->Reconnect(); });
        ASSERT_TRUE(RunUntil([&] { return peer.Seat() != -1; })) << peer.name << " did not sit down again";
    }

    bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
        const double end = loop_.Time() + seconds;
        while (loop_.Time() < end) {
            if (done()) return true;
            loop_.Step();
        }
        return done();
    }
    void Settle() { loop_.RunFor(1.0); }

    engine::Loop loop_{engine::ClockMode::VIRTUAL, 0.05};
    server::InProcessRoomNetwork network_{[this] { return loop_.Time(); }};
    table_ui::TableContent content_;
    std::vector<std::unique_ptr<Peer>> peers_;
    std::uint64_t seeds_ = 40;
};

TEST_F(ReconnectTest, APlayerWhoLostTheConnectionSitsDownAgainInItsSeatWhileItIsFree) {
    Peer& hana = AddPeer("Hana");
    OpenTable(hana);
    const std::string code = hana.client->CurrentRoom()->name;
    Peer& ivy = AddPeer("Ivy");
    Peer& gus = AddPeer("Gus");
    Sit(ivy, code, 1);
    Sit(gus, code, 2);
    EXPECT_EQ(gus.RecordedRoom(), code);
    EXPECT_EQ(gus.RecordedSeat(), 2);

    // Ivy leaves on purpose: nothing is offered to her to go back to. Seat 1 is free now, the
    // first a newcomer would be given.
    ivy.As([&] { ivy.session->LeaveRoom(); });
    ASSERT_TRUE(RunUntil([&] { return ivy.InLobby(); }));
    ivy.As([&] { EXPECT_FALSE(ivy.local->IsReconnectAvailable()); });
    EXPECT_EQ(ivy.RecordedSeat(), -1);

    LoseConnection(gus);
    gus.As([&] { EXPECT_TRUE(gus.local->IsReconnectAvailable()); });
    EXPECT_EQ(gus.RecordedSeat(), 2);
    Reconnect(gus);
    EXPECT_EQ(gus.client->CurrentRoom()->name, code);
    EXPECT_EQ(gus.Seat(), 2);
    Settle();
    // The master's copy of the table has Gus at seat 2 again, and seat 1 still free.
    hana.As([&] {
        auto* players = table::PlayersManager::Instance();
        EXPECT_TRUE(players->GetPlayer(2)->isOccupied);
        EXPECT_FALSE(players->GetPlayer(1)->isOccupied);
    });
    EXPECT_EQ(gus.RecordedSeat(), 2);
}

TEST_F(ReconnectTest, APlayerWhoseSeatWasTakenMeanwhileIsSeatedLikeAnyJoiner) {
    Peer& hana = AddPeer("Hana");
    OpenTable(hana);
    const std::string code = hana.client->CurrentRoom()->name;
    Peer& gus = AddPeer("Gus");
    Sit(gus, code, 1);
    LoseConnection(gus);
    // Jo comes while Gus is away and is given the lowest free seat, Gus's.
    Peer& jo = AddPeer("Jo");
    Sit(jo, code, 1);
    Reconnect(gus);
    EXPECT_EQ(gus.Seat(), 2);
    EXPECT_EQ(jo.Seat(), 1);
    EXPECT_EQ(gus.RecordedSeat(), 2);
}

}  // namespace
