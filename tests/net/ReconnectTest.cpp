// A player whose connection is lost comes back to its table: several apps with their room
// sessions and table screens on the in-process room service, on one virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Loop.h"
#include "engine/Prefs.h"
#include "lobby/PlayerSelection.h"
#include "lobby/UI_Global.h"
#include "net/DataManager_LOCAL.h"
#include "net/NetworkManager.h"
#include "net/RoomManager.h"
#include "net/STATIC_STRINGS.h"
#include "server/rooms/InProcessRoomNetwork.h"
#include "table/GameManager.h"
#include "table/PlayersManager.h"
#include "table/TableLinks.h"
#include "table/TournamentBank.h"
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
    table::MemoryProfile* profile = nullptr;
    // The file the app keeps its local data in, when it is to outlive the app.
    std::filesystem::path prefsFile;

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
    float Chips() const { return profile->chips; }
    const table::ProfileTournamentBank* Bank() const {
        engine::AppScope scope(*app);
        return dynamic_cast<const table::ProfileTournamentBank*>(table::TournamentBank::Instance());
    }
    bool TableStarted() const {
        engine::AppScope scope(*app);
        const auto* game = table::GameManager::Instance();
        return Seat() != -1 && game != nullptr && game->isRoundInProgress;
    }
    bool ShowsTheWinnerPanel() const {
        const engine::Node* panel = app->Find("GameScene/WinnerPanel");
        return panel != nullptr && panel->ActiveInHierarchy();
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
        for (auto& peer : peers_) {
            if (peer->app != nullptr) loop_.RemoveApp(*peer->app);
        }
        peers_.clear();
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
        folder_.clear();
    }

    // A peer whose local data lives in `prefsFile` when given (an app that can be started again),
    // and whose profile holds `chips`.
    Peer& AddPeer(const std::string& name, std::filesystem::path prefsFile = {}, float chips = kChips) {
        auto peer = std::make_unique<Peer>();
        peer->name = name;
        peer->prefsFile = prefsFile;
        std::unique_ptr<engine::Prefs> prefs;
        if (!prefsFile.empty()) prefs = std::make_unique<engine::FilePrefs>(prefsFile);
        peer->app = &loop_.AddApp(name, {.seed = ++seeds_, .prefs = std::move(prefs), .calendar = nullptr});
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
        peer->selection->selection_SitNGo.reward = kPrize;
        peer->profile = &app.CreateRoot("Profile").AddBehaviour<table::MemoryProfile>();
        peer->profile->playerName = name;
        peer->profile->chips = chips;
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
        s.buyInAmount = kFee;
        s.maxPlayers = 5;
        host.As([&] { host.session->CreateRoom(); });
        ASSERT_TRUE(RunUntil([&] { return host.Seat() == 0; }));
    }
    // Jo and Kim take seats 3 and 4 of `code` beside `seated` and `winner`, and the sit-and-go is
    // played until `winner` has won it. The others at the table, in seat order.
    std::vector<Peer*> FillAndWin(const std::string& code, std::vector<Peer*> seated, Peer& winner) {
        Peer& jo = AddPeer("Jo");
        Peer& kim = AddPeer("Kim");
        Sit(jo, code, 3);
        Sit(kim, code, 4);
        std::vector<Peer*> everyone = seated;
        everyone.insert(everyone.end(), {&winner, &jo, &kim});
        StartAndWin(everyone, winner);
        seated.insert(seated.end(), {&jo, &kim});
        return seated;
    }
    // Hana's sit-and-go, opened as above, and its room code.
    struct OpenedTable {
        Peer& host;
        std::string code;
    };
    OpenedTable HanasTable() {
        Peer& hana = AddPeer("Hana");
        OpenTable(hana);
        return {hana, hana.client->CurrentRoom() != nullptr ? hana.client->CurrentRoom()->name : std::string()};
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

    // A peer whose local data outlives its app.
    Peer& AddRestartablePeer(const std::string& name) {
        if (folder_.empty()) {
            folder_ = std::filesystem::temp_directory_path() /
                      ("reconnect-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
            std::filesystem::create_directories(folder_);
        }
        return AddPeer(name, folder_ / (name + "-" + std::to_string(++restarts_) + ".json"));
    }
    // The app ends at once, as when the system stops it: nothing of its table screen runs to an
    // end, and its connection drops. It starts again from the local data and the chips it had,
    // with a new connection, and reaches the lobby.
    Peer& RestartAbruptly(Peer& peer) {
        const std::filesystem::path next = folder_ / (peer.name + "-" + std::to_string(++restarts_) + ".json");
        std::filesystem::copy_file(peer.prefsFile, next);
        const float chips = peer.Chips();
        loop_.RemoveApp(*peer.app);
        peer.app = nullptr;
        peer.transport->Cut(server::CutMode::RESET);
        peer.client->DispatchReports();
        return AddPeer(peer.name, next, chips);
    }

    // The table started with the five of them; the others then leave it, and `winner` is shown
    // its prize.
    void StartAndWin(const std::vector<Peer*>& seated, Peer& winner) {
        ASSERT_TRUE(RunUntil([&] { return winner.TableStarted(); }, 30)) << "the table did not start";
        for (Peer* peer : seated) {
            if (peer == &winner) continue;
            peer->As([&] { peer->session->LeaveRoom(); });
        }
        ASSERT_TRUE(RunUntil([&] { return winner.ShowsTheWinnerPanel(); }, 300)) << "no winner panel";
        Settle();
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
    std::filesystem::path folder_;
    int restarts_ = 0;

public:
    static constexpr float kChips = 100000;
    // The host's fee; a player joining by the room code pays the table's maximum buy-in.
    static constexpr float kFee = 1000;
    static constexpr float kJoinFee = 2000;
    static constexpr float kPrize = 5000;
};

TEST_F(ReconnectTest, APlayerWhoLostTheConnectionSitsDownAgainInItsSeatWhileItIsFree) {
    auto [hana, code] = HanasTable();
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
    const std::string code = HanasTable().code;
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

// A sit-and-go's entry fee is taken once for each entry: a player whose connection drops before
// the start lost its seat with it and has its fee back at once; back at the table it enters
// again and pays again. Seated when the table starts, it is the last one left and is paid the
// prize once.
TEST_F(ReconnectTest, ALostConnectionBeforeTheStartRefundsTheFeeAndTheReturnPaysItOnce) {
    auto [hana, code] = HanasTable();
    Peer& ivy = AddPeer("Ivy");
    Peer& gus = AddPeer("Gus");
    Sit(ivy, code, 1);
    Sit(gus, code, 2);
    EXPECT_FLOAT_EQ(gus.Chips(), kChips - kJoinFee);

    LoseConnection(gus);
    EXPECT_FLOAT_EQ(gus.Chips(), kChips) << "the fee of a seat lost before the start goes back";
    EXPECT_EQ(gus.RecordedSeat(), 2);
    Reconnect(gus);
    EXPECT_EQ(gus.Seat(), 2);
    Settle();
    EXPECT_FLOAT_EQ(gus.Chips(), kChips - kJoinFee);

    const std::vector<Peer*> others = FillAndWin(code, {&hana, &ivy}, gus);
    const table::ProfileTournamentBank* bank = gus.Bank();
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->buyInsTaken, 1);
    EXPECT_EQ(bank->prizesPaid, 1);
    EXPECT_FLOAT_EQ(gus.Chips(), kChips - kJoinFee + kPrize);
    RunUntil([] { return false; }, 30);
    EXPECT_FLOAT_EQ(gus.Chips(), kChips - kJoinFee + kPrize) << "the prize is paid once";
    for (Peer* other : others) {
        EXPECT_FLOAT_EQ(other->Chips(), kChips - (other == &hana ? kFee : kJoinFee)) << other->name;
    }
}

// Once the tournament runs its room is closed, and a player whose connection drops is out of it:
// its fee is spent, its way back is refused, and nothing is charged or paid back, neither then
// nor after the app started again and the player took a seat at another table.
TEST_F(ReconnectTest, ALostConnectionAfterTheStartSpendsTheFeeAndTheReturnIsRefused) {
    auto [hana, code] = HanasTable();
    std::vector<Peer*> seated{&hana};
    Peer* gus = nullptr;
    for (const char* name : {"Ivy", "Gus", "Jo", "Kim"}) {
        Peer& peer = std::string(name) == "Gus" ? AddRestartablePeer(name) : AddPeer(name);
        Sit(peer, code, static_cast<int>(seated.size()));
        seated.push_back(&peer);
        if (std::string(name) == "Gus") gus = &peer;
    }
    ASSERT_TRUE(RunUntil([&] { return gus->TableStarted(); }, 30));
    LoseConnection(*gus);
    EXPECT_FLOAT_EQ(gus->Chips(), kChips - kJoinFee);
    gus->As([&] { gus->session->Reconnect(); });
    ASSERT_TRUE(RunUntil([&] { return gus->session->JoinFailures() == 1; }));
    EXPECT_EQ(gus->session->LastJoinFailure(), "This room is closed.");
    EXPECT_FLOAT_EQ(gus->Chips(), kChips - kJoinFee);
    // A table closed for good is not offered as the way back again.
    EXPECT_FALSE(gus->local->IsReconnectAvailable());

    Peer& again = RestartAbruptly(*gus);
    EXPECT_FLOAT_EQ(again.Chips(), kChips - kJoinFee);
    OpenTable(again);
    Settle();
    EXPECT_FLOAT_EQ(again.Chips(), kChips - kJoinFee - kFee) << "the spent fee is not paid back";
}

// The app ends while its player holds a seat of a sit-and-go that has not begun. Started again,
// the player goes back to that seat: the fee recorded beside it is resumed, not taken again, and
// the player who wins that tournament is paid its prize once.
TEST_F(ReconnectTest, TheSeatGivenBackAfterTheAppEndedResumesItsFee) {
    auto [hana, code] = HanasTable();
    Peer& ivy = AddPeer("Ivy");
    Peer& first = AddRestartablePeer("Gus");
    Sit(ivy, code, 1);
    Sit(first, code, 2);
    EXPECT_FLOAT_EQ(first.Chips(), kChips - kJoinFee);

    Peer& gus = RestartAbruptly(first);
    Settle();
    EXPECT_EQ(gus.RecordedRoom(), code);
    EXPECT_EQ(gus.RecordedSeat(), 2);
    Reconnect(gus);
    EXPECT_EQ(gus.Seat(), 2);
    Settle();
    EXPECT_FLOAT_EQ(gus.Chips(), kChips - kJoinFee) << "the fee paid before the app ended is not taken again";

    const std::vector<Peer*> others = FillAndWin(code, {&hana, &ivy}, gus);
    const table::ProfileTournamentBank* bank = gus.Bank();
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->buyInsTaken, 0);
    EXPECT_EQ(bank->buyInsResumed, 1);
    EXPECT_EQ(bank->prizesPaid, 1);
    EXPECT_FLOAT_EQ(gus.Chips(), kChips - kJoinFee + kPrize);
    // Gone home from the winner panel, nothing is left to reconnect to or to pay.
    gus.As([&] { gus.session->LeaveRoom(); });
    ASSERT_TRUE(RunUntil([&] { return gus.InLobby(); }));
    EXPECT_FLOAT_EQ(gus.Chips(), kChips - kJoinFee + kPrize);
    gus.As([&] {
        EXPECT_FALSE(gus.local->IsReconnectAvailable());
        EXPECT_EQ(gus.local->GetData_String(Keys::RECONNECTION_FEE_STANDING), "");
    });
}

// The app ended while its player held a seat of a sit-and-go that had not begun, and the seat is
// not given back: the fee goes back once, when the player next takes a seat (here, another of the
// same table), however often the app starts again; the new seat pays its own fee, and a leave
// before the start refunds that one.
TEST_F(ReconnectTest, AFeeHeldWhenTheAppEndedGoesBackOnceWhenItsSeatIsNotGivenBack) {
    const std::string code = HanasTable().code;
    Peer& first = AddRestartablePeer("Gus");
    Sit(first, code, 1);
    Peer& gus = RestartAbruptly(RestartAbruptly(first));
    EXPECT_FLOAT_EQ(gus.Chips(), kChips - kJoinFee);
    Peer& jo = AddPeer("Jo");
    Sit(jo, code, 1);
    Reconnect(gus);
    EXPECT_EQ(gus.Seat(), 2);
    Settle();
    EXPECT_FLOAT_EQ(gus.Chips(), kChips - kJoinFee) << "the old fee went back and the new seat paid its own";
    EXPECT_EQ(gus.Bank()->buyInsTaken, 1);

    gus.As([&] { gus.session->LeaveRoom(); });
    ASSERT_TRUE(RunUntil([&] { return gus.InLobby(); }));
    EXPECT_FLOAT_EQ(gus.Chips(), kChips);
    Peer& later = RestartAbruptly(gus);
    OpenTable(later);
    Settle();
    EXPECT_FLOAT_EQ(later.Chips(), kChips - kFee);
}

// A record of the fee that does not read (damaged, or written by another version) resumes and
// refunds nothing: the seat given back is charged as a new one.
TEST_F(ReconnectTest, AFeeRecordThatDoesNotReadIsNotTakenIntoAccount) {
    struct Case {
        const char* standing;
        float fee;
    };
    for (const Case& c : {Case{"HALF_PAID", kJoinFee}, Case{"ENTERED", -kJoinFee}, Case{"STARTED", std::nanf("")}}) {
        SCOPED_TRACE(c.standing);
        Peer& hana = AddPeer("Hana");
        OpenTable(hana);
        const std::string code = hana.client->CurrentRoom()->name;
        Peer& first = AddRestartablePeer("Gus");
        Sit(first, code, 1);
        Peer& gus = RestartAbruptly(first);
        gus.As([&] {
            gus.local->SetData_String(Keys::RECONNECTION_FEE_STANDING, c.standing);
            gus.local->SetData_Float(Keys::RECONNECTION_FEE, c.fee);
        });
        Reconnect(gus);
        EXPECT_EQ(gus.Seat(), 1);
        Settle();
        EXPECT_FLOAT_EQ(gus.Chips(), kChips - 2 * kJoinFee);
        TearDown();
    }
}

}  // namespace
