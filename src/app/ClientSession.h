#pragma once

#include <functional>
#include <string>

#include "lobby/GameType.h"
#include "platform/RoomClient.h"
#include "table/TableSession.h"

namespace app {

// The client's session with the room service until the full room manager takes over: it
// connects, joins the lobby, finds a cash table for a quick-play choice (a random match on game
// type, mode and small blind, or a new room named by a fresh room code), opens the table
// screen when a room is joined, and brings the player back to the home screen when the table
// asks to be left. A lost connection is taken up again at once.
class ClientSession final : public table::TableSession, public platform::RoomClientListener {
public:
    static constexpr const char* GAME_VERSION = "1.0.1";
    static constexpr float QUICK_PLAY_SMALL_BLIND = 50;
    // Buy-in = 200 small blinds, as every cash table takes.
    static constexpr float BUY_IN_BLINDS = 200;
    // Seconds between attempts while the service cannot be reached at all.
    static constexpr double RETRY_SECONDS = 1.0;

    void Setup(platform::RoomClient& client, std::string nickname);
    // Sits at a cash table of `seats` for the game type as soon as the lobby is joined.
    void QuickPlay(lobby::GameType gameType, int seats);

    // What the home screen shows while nothing else happens ("Connecting to server...").
    const std::string& Status() const { return status_; }
    // Why the player was sent back home (empty when they chose to leave).
    const std::string& HomeMessage() const { return homeMessage_; }
    int TablesJoined() const { return tablesJoined_; }

    // Runs whenever the status or the home message changes.
    std::function<void()> onChanged;

    // table::TableSession
    void LeaveRoom() override;
    void LeaveRoom_NoBalance() override;
    void LeaveRoom_RoomEmpty() override;
    void LeaveRoom_TableFull() override;

    // platform::RoomClientListener
    void OnConnected() override;
    void OnJoinedLobby() override;
    void OnJoinRandomFailed(const platform::OperationFailure& failure) override;
    void OnCreateRoomFailed(const platform::OperationFailure& failure) override;
    void OnJoinRoomFailed(const platform::OperationFailure& failure) override;
    void OnJoinedRoom() override;
    void OnLeftRoom() override;
    void OnDisconnected(const platform::Disconnection& disconnection) override;

    void OnDestroy() override;

private:
    void Connect();
    void JoinOrCreate();
    void Create();
    void Leave(std::string message);
    void SetStatus(std::string status);
    std::string FreshRoomCode();

    platform::RoomClient* client_ = nullptr;
    std::string nickname_;
    bool wantTable_ = false;
    bool leaving_ = false;
    int tablesJoined_ = 0;
    std::string status_;
    std::string homeMessage_;
};

}  // namespace app
