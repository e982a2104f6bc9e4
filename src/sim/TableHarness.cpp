#include "sim/TableHarness.h"

#include <algorithm>
#include <cmath>

namespace sim {

// Instance() answers for the current app, so the scope selects this peer's app for the lookup;
// without it another peer's controller could come back.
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
// -1 stands both for a peer without a table screen and for one that has no seat.
int Peer::Seat() const {
    auto* network = Network();
    return network ? network->myAbsoluteIndex : -1;
}
table::Player* Peer::SeatAt(int seatIndex) const {
    auto* players = Players();
    return players ? players->GetPlayer(seatIndex) : nullptr;
}
// The turn index alone is not enough: GameManager sets it one second before the turn starts, and
// it still names this seat after a move was sent. The active bar marks the time in which a move is
// expected.
bool Peer::MyTurn() const {
    auto* game = Game();
    auto* controls = Controls();
    return game && controls && game->isRoundInProgress && Seat() != -1 && game->currentTurnIndex == Seat() &&
           controls->IsActiveBarShown();
}
bool Peer::Press(const std::string& path) const {
    auto* button = app->FindAs<engine::Button>(path);
    return button != nullptr && button->Click();
}
bool Peer::Shown(const std::string& path) const {
    const engine::Node* node = app->Find(path);
    return node != nullptr && node->ActiveInHierarchy();
}
bool Peer::LeftTable() const {
    return session->left + session->leftNoBalance + session->leftRoomEmpty + session->leftTableFull > 0;
}

namespace {
server::RoomServiceSettings ServiceSettings(server::dealer::DealerHost* dealers) {
    server::RoomServiceSettings settings = server::TableRoomServiceSettings();
    settings.houseDealers = dealers;
    return settings;
}
server::dealer::DealerHostSettings DealSettings(engine::Random& dealRandom) {
    server::dealer::DealerHostSettings settings;
    settings.dealRandom = &dealRandom;
    return settings;
}
}  // namespace

TableHarness::TableHarness(std::uint64_t seed, double frameStep, bool houseDealer)
    : loop(engine::ClockMode::VIRTUAL, frameStep),
      // The house shuffles with the harness's deal random too, so that a seed replays its run.
      dealers(houseDealer ? std::make_unique<server::dealer::DealerHost>(
                                loop, [this] { return network.CreateHouseTransport(); },
                                DealSettings(dealRandom))
                          : nullptr),
      network([this] { return loop.Time(); }, ServiceSettings(dealers.get())),
      dealRandom(seed ^ 0xDEA1DEA1ULL),
      seed_(seed) {
    auto loaded = table_ui::TableContent::Load();
    if (loaded.ok()) {
        content = std::move(loaded).value();
    } else {
        contentError_ = loaded.error();
    }
    loop.AddService([this](double) {
        network.Advance();
        if (dealers) dealers->Poll();
        for (std::size_t i = 0; i < everyFrame.size(); ++i) everyFrame[i]();
    });
}

TableHarness::~TableHarness() {
    // The dealers' apps go with their host; the peers' apps go before their clients, whose
    // listeners they hold.
    dealers.reset();
    while (!loop.Apps().empty()) loop.RemoveApp(*loop.Apps().back());
}

engine::App* TableHarness::Dealer(const std::string& roomName) const {
    return dealers ? dealers->DealerOf(roomName) : nullptr;
}

engine::Result<Peer*> TableHarness::AddPeer(const std::string& name, Choice choice) {
    if (!contentError_.empty()) return engine::Fail(contentError_);
    auto peer = std::make_unique<Peer>();
    peer->name = name;
    peer->app = &loop.AddApp(name, {.seed = seed_ * 0x9E3779B97F4A7C15ULL + nextAppSeed_++, .prefs = nullptr,
                                    .calendar = nullptr});
    engine::App& app = *peer->app;
    engine::AppScope scope(app);
    auto created = network.CreateTransport(name);
    peer->transport = created.get();
    std::unique_ptr<platform::RoomClientTransport> transport = std::move(created);
    if (wrapTransport) transport = wrapTransport(*peer, std::move(transport));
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
    selection.selection_SitNGo.reward = 2.5f * choice.buyIn;
    selection.selection_SpinNWin.reward = choice.buyIn;
    peer->selection = &selection;
    auto& profile = app.CreateRoot("Profile").AddBehaviour<table::MemoryProfile>();
    profile.playerName = name;
    peer->profile = &profile;
    peer->challenges = &app.CreateRoot("Challenges").AddBehaviour<table::MemoryChallenges>();
    peer->session = &app.CreateRoot("Session").AddBehaviour<table::RecordingSession>();

    app.RegisterScreen("GameScene", [this, client](engine::App& a) {
        table_ui::TableScreenOptions options = tableOptions;
        options.dealRandom = &dealRandom;
        table_ui::BuildTableScreen(a, *client, content, options);
    });
    auto connected = client->Connect({.gameVersion = "1.0.1", .nickname = name});
    if (!connected.ok()) return engine::Fail(connected.error());
    peers.push_back(std::move(peer));
    Peer* added = peers.back().get();
    if (!RunUntil([added] { return added->client->IsConnected(); }, 15)) {
        return engine::Fail(name + " could not connect to the room service");
    }
    return added;
}

engine::Status TableHarness::CreateTable(Peer& peer, const std::string& roomName) {
    platform::RoomOptions options;
    options.maxPlayers = peer.selection->maxPlayers;
    options.customProperties = {{"GAME_TYPE", std::string(lobby::GameTypeName(peer.selection->gameType))},
                                {"GAME_MODE", std::string(lobby::GameModeName(peer.selection->gameMode))},
                                {"smallBlind", peer.selection->smallBlind}};
    // These names repeat the keys of the custom properties above, so the two lists must change
    // together.
    options.lobbyProperties = {"GAME_TYPE", "GAME_MODE", "smallBlind"};
    auto created = peer.client->CreateRoom(roomName, options);
    if (!created.ok()) return engine::Fail(created.error());
    if (!RunUntil([&peer] { return peer.client->InRoom(); }, 15)) {
        return engine::Fail(peer.name + " could not create " + roomName);
    }
    peer.app->LoadScreenNow("GameScene");
    return engine::Ok{};
}

engine::Status TableHarness::JoinTable(Peer& peer, const std::string& roomName) {
    bool failed = false;
    // InRoom() stays false both while a join is pending and after it was refused; the listener
    // tells the two apart and ends the wait early. It lives on the stack, so each return after
    // AddListener has to be preceded by RemoveListener.
    struct FailureListener : platform::RoomClientListener {
        bool* failed;
        explicit FailureListener(bool* f) : failed(f) {}
        void OnJoinRoomFailed(const platform::OperationFailure&) override { *failed = true; }
    } listener(&failed);
    peer.client->AddListener(&listener);
    auto joined = peer.client->JoinRoom(roomName);
    if (!joined.ok()) {
        peer.client->RemoveListener(&listener);
        return engine::Fail(joined.error());
    }
    const bool inRoom = RunUntil([&] { return peer.client->InRoom() || failed; }, 15) && !failed;
    peer.client->RemoveListener(&listener);
    if (!inRoom) return engine::Fail(peer.name + " could not join " + roomName);
    // Only the seat limit comes from the room. Blinds, type, mode and buy-in stay those of the
    // joiner's own Choice, and GameManager::Start reads the blinds from there, so callers pass a
    // matching Choice. This must precede loading the screen.
    peer.selection->maxPlayers = peer.client->CurrentRoom()->maxPlayers;
    peer.app->LoadScreenNow("GameScene");
    return engine::Ok{};
}

// The leave and the disconnect are each flushed before the next step, then the app goes, and the
// client last, with its Peer. The reference `peer` is dangling after this call.
void TableHarness::RemovePeer(Peer& peer) {
    if (peer.client->InRoom()) peer.client->LeaveRoom().ok();
    peer.client->Flush();
    peer.client->Disconnect().ok();
    peer.client->Flush();
    loop.RemoveApp(*peer.app);
    for (auto it = peers.begin(); it != peers.end(); ++it) {
        if (it->get() == &peer) {
            peers.erase(it);
            break;
        }
    }
}

bool TableHarness::RunUntil(const std::function<bool()>& done, double timeoutSeconds) {
    return loop.RunUntil(done, timeoutSeconds);
}

// Null when no peer in a room holds the role. If more than one client claims it, the peer added
// first is returned.
Peer* TableHarness::Master() const {
    for (const auto& peer : peers) {
        if (peer->client->InRoom() && peer->client->IsMasterClient()) return peer.get();
    }
    return nullptr;
}

// Needs a built table screen, as the controllers are used unchecked. Bets of the current round are
// not added, so the total lacks them until they are collected into the pot. With 60 in the pot and
// active balances of 1980 and 1960 it is 4000.
float TableHarness::ActiveChips(const Peer& peer) {
    float total = peer.Game()->tableInfo.potAmount;
    for (const table::Player* seat : peer.Players()->GetPlayerList()) {
        if (seat != nullptr && seat->isActive) total += seat->balance;
    }
    return total;
}

std::vector<std::string> TableHarness::Disagreements(const std::vector<const Peer*>& ignored) const {
    std::vector<std::string> found;
    // The copy the others must agree with: the seated master's, or the house dealer's.
    engine::App* reference = nullptr;
    const Peer* master = Master();
    if (master != nullptr && master->Seat() != -1) {
        reference = master->app;
    } else if (dealers) {
        for (const auto& peer : peers) {
            if (peer->client->InRoom()) {
                reference = Dealer(peer->client->CurrentRoom()->name);
                break;
            }
        }
    }
    if (reference == nullptr) return found;
    table::GameManager* game = nullptr;
    table::PlayersManager* players = nullptr;
    {
        engine::AppScope scope(*reference);
        game = table::GameManager::Instance();
        players = table::PlayersManager::Instance();
    }
    if (game == nullptr || players == nullptr) return found;
    for (const auto& peer : peers) {
        const Peer& other = *peer;
        if (other.app == reference || other.Seat() == -1 || !other.client->InRoom() || other.Game() == nullptr) {
            continue;
        }
        if (std::find(ignored.begin(), ignored.end(), &other) != ignored.end()) continue;
        auto note = [&](const std::string& what) { found.push_back(other.name + " differs from the master: " + what); };
        if (game->tableInfo.potAmount != other.Game()->tableInfo.potAmount) note("pot");
        for (int i = 0; i < players->SeatCount(); ++i) {
            const table::Player* a = players->GetPlayer(i);
            const table::Player* b = other.SeatAt(i);
            if (a == nullptr || b == nullptr || !a->isActive) continue;
            if (a->balance != b->balance) {
                note("balance of seat " + std::to_string(i) + " (" + std::to_string(b->balance) + " against " +
                     std::to_string(a->balance) + ")");
            }
            if (a->isFolded != b->isFolded) note("fold of seat " + std::to_string(i));
        }
    }
    return found;
}

}  // namespace sim
