#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Loop.h"
#include "lobby/PlayerSelection.h"
#include "net/NetworkManager.h"
#include "platform/RoomClient.h"
#include "server/rooms/InProcessRoomNetwork.h"
#include "table/GameManager.h"
#include "table/PlayersManager.h"
#include "table/TableLinks.h"
#include "table/TableSession.h"
#include "table_ui/Panel_PlayerControls.h"
#include "table_ui/TableScreen.h"

namespace scenario {

// The table choice of a peer.
struct Choice {
    lobby::GameType gameType = lobby::GameType::TEXASHOLDEM;
    lobby::GameMode gameMode = lobby::GameMode::NORMAL;
    int maxPlayers = 5;
    float smallBlind = 10;
    float buyIn = 2000;
};

// One app of the scenario: its room client on the in-process service and the controllers that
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
    bool MyTurn() const;
    // Presses a button by its path in the scene; fails the test when the button is missing or
    // does not take the press.
    void Press(const std::string& path) const;
    bool Shown(const std::string& path) const;
};

// Several peers and the in-process room service on one virtual clock.
class TableScenario {
public:
    explicit TableScenario(std::uint64_t seed = 1, double frameStep = 0.05);
    ~TableScenario();

    engine::Loop loop;
    server::InProcessRoomNetwork network;
    table_ui::TableContent content;
    engine::Random dealRandom;
    std::vector<std::unique_ptr<Peer>> peers;

    Peer& AddPeer(const std::string& name, Choice choice = {});
    // The peer creates a room for its choice and opens the table screen.
    void CreateTable(Peer& peer, const std::string& roomName);
    // The peer joins the named room and opens the table screen.
    void JoinTable(Peer& peer, const std::string& roomName);
    // Runs until `done` or the timeout (game seconds); fails the test on the timeout.
    void RunUntil(const std::function<bool()>& done, double timeoutSeconds, const std::string& what);
    void Run(double seconds) { loop.RunFor(seconds); }

    // Every seat's balance plus the pot and the bets on the table, as one peer sees it.
    static float TableChips(const Peer& peer);
    // Fails the test when two peers' copies of the table differ in balances, folds or pot.
    void ExpectPeersAgree(const std::string& when) const;

private:
    std::uint64_t seed_;
};

}  // namespace scenario
