#include "TableScenario.h"

#include "engine/Log.h"

namespace scenario {

table::GameManager* Peer::Game() const {
    engine::AppScope scope(*app);
    return table::GameManager::Instance();
}
table::PlayersManager* Peer::Players() const {
    engine::AppScope scope(*app);
    return table::PlayersManager::Instance();
}
net::NetworkManager* Peer::Network() const {
    engine::AppScope scope(*app);
    return net::NetworkManager::Instance();
}
table_ui::Panel_PlayerControls* Peer::Controls() const {
    engine::AppScope scope(*app);
    return table_ui::Panel_PlayerControls::Instance();
}
int Peer::Seat() const {
    auto* network = Network();
    return network ? network->myAbsoluteIndex : -1;
}
table::Player* Peer::SeatAt(int seatIndex) const {
    auto* players = Players();
    return players ? players->GetPlayer(seatIndex) : nullptr;
}
bool Peer::MyTurn() const {
    auto* game = Game();
    auto* controls = Controls();
    return game && controls && game->isRoundInProgress && game->currentTurnIndex == Seat() &&
           controls->IsActiveBarShown();
}
void Peer::Press(const std::string& path) const {
    auto* button = app->FindAs<engine::Button>(path);
    ASSERT_NE(button, nullptr) << name << ": no button " << path;
    EXPECT_TRUE(button->Click()) << name << ": " << path << " did not take the press";
}
bool Peer::Shown(const std::string& path) const {
    const engine::Node* node = app->Find(path);
    return node != nullptr && node->ActiveInHierarchy();
}

TableScenario::TableScenario(std::uint64_t seed, double frameStep)
    : loop(engine::ClockMode::VIRTUAL, frameStep),
      network([this] { return loop.Time(); }),
      dealRandom(seed ^ 0xDEA1),
      seed_(seed) {
    auto loaded = table_ui::TableContent::Load();
    EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error());
    if (loaded.ok()) content = std::move(loaded).value();
    loop.AddService([this](double) { network.Advance(); });
}

TableScenario::~TableScenario() {
    // Apps go before their clients, whose listeners they hold.
    while (!loop.Apps().empty()) loop.RemoveApp(*loop.Apps().back());
}

Peer& TableScenario::AddPeer(const std::string& name, Choice choice) {
    auto peer = std::make_unique<Peer>();
    peer->name = name;
    peer->app = &loop.AddApp(name, {.seed = seed_ * 7919 + peers.size(), .prefs = nullptr, .calendar = nullptr});
    engine::App& app = *peer->app;
    engine::AppScope scope(app);
    auto transport = network.CreateTransport(name);
    peer->transport = transport.get();
    platform::RoomClientSettings settings;
    settings.now = [this] { return loop.Time(); };
    peer->client = std::make_unique<platform::RoomClient>(std::move(transport), settings);
    platform::RoomClient* client = peer->client.get();
    app.AddFrameService([client] { client->DispatchReports(); });

    auto& selection = app.CreateRoot("PlayerSelection").AddBehaviour<lobby::PlayerSelection>();
    selection.gameType = choice.gameType;
    selection.gameMode = choice.gameMode;
    selection.maxPlayers = choice.maxPlayers;
    selection.smallBlind = choice.smallBlind;
    selection.buyInAmount = choice.buyIn;
    selection.selection_SitNGo.reward = 5 * choice.buyIn;
    peer->selection = &selection;
    auto& profile = app.CreateRoot("Profile").AddBehaviour<table::MemoryProfile>();
    profile.playerName = name;
    peer->profile = &profile;
    peer->challenges = &app.CreateRoot("Challenges").AddBehaviour<table::MemoryChallenges>();
    peer->session = &app.CreateRoot("Session").AddBehaviour<table::RecordingSession>();

    app.RegisterScreen("GameScene", [this, client](engine::App& a) {
        table_ui::BuildTableScreen(a, *client, content, {.dealRandom = &dealRandom});
    });
    EXPECT_TRUE(client->Connect({.gameVersion = "1.0.1", .nickname = name}).ok());
    peers.push_back(std::move(peer));
    Peer& added = *peers.back();
    RunUntil([&added] { return added.client->IsConnected(); }, 5, name + " connects");
    return added;
}

void TableScenario::CreateTable(Peer& peer, const std::string& roomName) {
    platform::RoomOptions options;
    options.maxPlayers = peer.selection->maxPlayers;
    options.customProperties = {{"GAME_TYPE", std::string(lobby::GameTypeName(peer.selection->gameType))},
                                {"GAME_MODE", std::string(lobby::GameModeName(peer.selection->gameMode))},
                                {"smallBlind", peer.selection->smallBlind}};
    options.lobbyProperties = {"GAME_TYPE", "GAME_MODE", "smallBlind"};
    ASSERT_TRUE(peer.client->CreateRoom(roomName, options).ok());
    RunUntil([&peer] { return peer.client->InRoom(); }, 5, peer.name + " creates " + roomName);
    peer.app->LoadScreenNow("GameScene");
}

void TableScenario::JoinTable(Peer& peer, const std::string& roomName) {
    ASSERT_TRUE(peer.client->JoinRoom(roomName).ok());
    RunUntil([&peer] { return peer.client->InRoom(); }, 5, peer.name + " joins " + roomName);
    peer.selection->maxPlayers = peer.client->CurrentRoom()->maxPlayers;
    peer.app->LoadScreenNow("GameScene");
}

void TableScenario::RunUntil(const std::function<bool()>& done, double timeoutSeconds, const std::string& what) {
    const bool reached = loop.RunUntil(done, timeoutSeconds);
    ASSERT_TRUE(reached) << "timed out after " << timeoutSeconds << " game seconds waiting until " << what;
}

float TableScenario::TableChips(const Peer& peer) {
    float total = peer.Game()->tableInfo.potAmount;
    for (const table::Player* seat : peer.Players()->GetPlayerList()) {
        if (seat == nullptr) continue;
        if (seat->isOccupied || seat->isActive) total += seat->balance;
        if (seat->isActive) total += seat->betAmountInCurrentRound;
    }
    return total;
}

void TableScenario::ExpectPeersAgree(const std::string& when) const {
    const Peer& first = *peers.front();
    for (std::size_t p = 1; p < peers.size(); ++p) {
        const Peer& other = *peers[p];
        if (other.Seat() == -1 || other.Game() == nullptr) continue;
        EXPECT_FLOAT_EQ(first.Game()->tableInfo.potAmount, other.Game()->tableInfo.potAmount)
            << when << ": pot on " << other.name;
        for (int i = 0; i < first.Players()->SeatCount(); ++i) {
            const table::Player* a = first.SeatAt(i);
            const table::Player* b = other.SeatAt(i);
            if (!a->isOccupied && !b->isOccupied) continue;
            EXPECT_FLOAT_EQ(a->balance, b->balance) << when << ": balance of seat " << i << " on " << other.name;
            EXPECT_EQ(a->isFolded, b->isFolded) << when << ": fold of seat " << i << " on " << other.name;
        }
    }
}

}  // namespace scenario
