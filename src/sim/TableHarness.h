#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Loop.h"
#include "engine/Result.h"
#include "lobby/PlayerSelection.h"
#include "net/NetworkManager.h"
#include "platform/RoomClient.h"
#include "server/dealer/DealerHost.h"
#include "server/rooms/InProcessRoomNetwork.h"
#include "table/GameManager.h"
#include "table/PlayersManager.h"
#include "table/TableLinks.h"
#include "table/TableSession.h"
#include "table_ui/Panel_PlayerControls.h"
#include "table_ui/TableScreen.h"

namespace sim {

// The table choice of a peer.
struct Choice {
    lobby::GameType gameType = lobby::GameType::TEXASHOLDEM;
    lobby::GameMode gameMode = lobby::GameMode::NORMAL;
    int maxPlayers = 5;
    float smallBlind = 10;
    float buyIn = 2000;
};

// One app of a harness: its room client on the in-process service and the controllers that
// live outside the table screen.
struct Peer {
    std::string name;
    engine::App* app = nullptr;
    server::InProcessRoomTransport* transport = nullptr;
    std::unique_ptr<platform::RoomClient> client;
    table::MemoryProfile* profile = nullptr;
    table::MemoryChallenges* challenges = nullptr;
    table::RecordingSession* session = nullptr;
    lobby::PlayerSelection* selection = nullptr;

    // The table controllers of this peer (null before the table screen is built).
    table::GameManager* Game() const;
    table::PlayersManager* Players() const;
    net::NetworkManager* Network() const;
    table_ui::Panel_PlayerControls* Controls() const;
    int Seat() const;
    table::Player* SeatAt(int seatIndex) const;
    table::Player* MySeat() const { return SeatAt(Seat()); }
    bool IsMaster() const { return client->IsMasterClient(); }
    // The local player's turn, with the active bar up.
    bool MyTurn() const;
    // Presses a button by its path in the scene, as a player would; false when the button is
    // missing, hidden or not interactable.
    bool Press(const std::string& path) const;
    bool Shown(const std::string& path) const;
    // Whether the peer has left its table (for any reason the table asked for).
    bool LeftTable() const;
};

// Several peers and the in-process room service on one virtual clock.
class TableHarness {
public:
    // With `houseDealer`, the service asks a dealer of the house (`dealers`) to deal every room.
    explicit TableHarness(std::uint64_t seed, double frameStep = 0.05, bool houseDealer = false);
    ~TableHarness();
    TableHarness(const TableHarness&) = delete;
    TableHarness& operator=(const TableHarness&) = delete;

    engine::Loop loop;
    // The house dealers, when the house deals (made before the network that asks them).
    std::unique_ptr<server::dealer::DealerHost> dealers;
    server::InProcessRoomNetwork network;
    table_ui::TableContent content;
    engine::Random dealRandom;
    std::vector<std::unique_ptr<Peer>> peers;
    // What every peer's table screen is built with; the deal's generator is always dealRandom.
    table_ui::TableScreenOptions tableOptions;
    // Called once per frame after the loop's services, before the apps run.
    std::vector<std::function<void()>> everyFrame;
    // When set, each peer added from now on talks to the service through what this makes of its
    // link (tests change what arrives); the peer is named and its app exists, nothing else yet.
    std::function<std::unique_ptr<platform::RoomClientTransport>(Peer&, std::unique_ptr<platform::RoomClientTransport>)>
        wrapTransport;

    // Why the content could not be loaded, when it could not.
    const std::string& ContentError() const { return contentError_; }

    engine::Result<Peer*> AddPeer(const std::string& name, Choice choice = {});
    // The peer creates a room for its choice and opens the table screen.
    engine::Status CreateTable(Peer& peer, const std::string& roomName);
    // The peer joins the named room and opens the table screen.
    engine::Status JoinTable(Peer& peer, const std::string& roomName);
    // The peer leaves the room and its app goes away.
    void RemovePeer(Peer& peer);
    // Runs until `done` or the timeout in game seconds; returns `done()`.
    bool RunUntil(const std::function<bool()>& done, double timeoutSeconds);
    void Run(double seconds) { loop.RunFor(seconds); }

    Peer* Master() const;
    // The app that deals `roomName` for the house, or null.
    engine::App* Dealer(const std::string& roomName) const;

    // The balances of the seats that play the current hand plus the pot, as one peer sees it.
    static float ActiveChips(const Peer& peer);
    // Texts naming every difference between the master's copy of the table and another seated
    // peer's (balances, folds, pot).
    // Peers in `ignored` (whose connection is known to be gone) are not compared.
    std::vector<std::string> Disagreements(const std::vector<const Peer*>& ignored = {}) const;

private:
    std::uint64_t seed_;
    std::uint64_t nextAppSeed_ = 1;
    std::string contentError_;
};

}  // namespace sim
