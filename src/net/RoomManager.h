#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/Scene.h"
#include "platform/RoomClient.h"
#include "table/TableSession.h"

namespace net {

// The app's session with the room service, kept across screens: it connects with the game's
// version and joins the lobby, finds or creates a table room for the player's choice (a random
// match on game type, mode and small blind, or a private room reached by its room code), opens
// the table screen once a room is joined, leaves rooms, follows peers entering and the room's
// properties, and runs the room-empty check. A lost connection is taken up again at once.
class RoomManager final : public table::TableSession, public platform::RoomClientListener {
public:
    static constexpr const char* GAME_VERSION = "1.0.1";
    static constexpr const char* PLACEHOLDER = "placeHolder";
    // Peers at which a tournament room stops taking joins.
    static constexpr int SITNGO_PEERS = 5;
    static constexpr int SPINNWIN_PEERS = 3;
    // While the service cannot be reached at all, connecting again waits this long, so that a
    // missing server is not asked thousands of times a second. Any other disconnection is taken
    // up at once.
    static constexpr double UNREACHABLE_RETRY_SECONDS = 1.0;
    // A room name already taken is tried again with a fresh code this many times. Any other
    // refusal of a creation, or a clash after the last retry, is shown to the player.
    static constexpr int CREATE_RETRIES = 3;

    RoomManager(platform::RoomClient& client, std::string nickname);

    // The table description wanted or created: "GAME_TYPE", "GAME_MODE" and "smallBlind".
    platform::Properties roomProperties;
    bool isReconnecting = false;
    std::uint8_t minimumPlayerRequiredToStart = 0;
    engine::Label* text_minimumPlayers = nullptr;

    void ConnectToServer();
    // A random match for the current table choice, creating a room when none matches.
    void JoinOrCreateRoom();
    void CreateRoom();
    // Takes the table choice from a room code and joins the room of that name. A malformed code,
    // or a cash table whose minimum buy-in the player's chips do not cover, is not sent: its
    // message goes to onJoinRoomFailed.
    void JoinRoom(const std::string& roomID);
    // Joins the room recorded under "reconnection_room".
    void Reconnect();
    void UpdateRoomProperties(const std::string& key, const std::string& value);
    // The room-empty check: true (and the room marked inactive) when every peer of the room has
    // the app in the background and no computer player sits.
    bool IsAllPlayerMinimized();
    void OnClick_SetMiniMumPlayers(int value);

    // table::TableSession
    void LeaveRoom() override;
    void LeaveRoom_NoBalance() override;
    void LeaveRoom_RoomEmpty() override;
    void LeaveRoom_TableFull() override;
    void HideLoadingScreen() override;

    // The room-code panel's error text (a failed or refused join by code).
    std::function<void(const std::string& errorMessage)> onJoinRoomFailed;
    // Why the player came back to the home screen when no panel says it (the table filled up,
    // the connection broke); empty after a chosen leave or a new table.
    const std::string& HomeMessage() const { return homeMessage_; }
    int RoomsJoined() const { return roomsJoined_; }
    platform::RoomClient& Client() const { return *client_; }

    // platform::RoomClientListener
    void OnConnected() override;
    void OnJoinedLobby() override;
    void OnCreatedRoom() override;
    void OnCreateRoomFailed(const platform::OperationFailure& failure) override;
    void OnJoinRandomFailed(const platform::OperationFailure& failure) override;
    void OnJoinRoomFailed(const platform::OperationFailure& failure) override;
    void OnJoinedRoom() override;
    void OnPlayerEntered(const platform::RoomPlayer& player) override;
    void OnMasterClientSwitched(const platform::RoomPlayer& newMaster) override;
    void OnRoomPropertiesChanged(const platform::RoomPropertiesChange& change) override;
    void OnDisconnected(const platform::Disconnection& disconnection) override;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void WriteTableDescription();
    void AskToCreateRoom();
    void ShowLoader(bool shown, std::string message);
    void FailJoin(const std::string& message);
    void Leave(std::string homeMessage);
    void DiscardTable();
    void OnScreenLoaded(const std::string& screen);

    platform::RoomClient* client_;
    std::string nickname_;
    std::string homeMessage_;
    int roomsJoined_ = 0;
    int createRetriesLeft_ = 0;
    bool leaving_ = false;
};

}  // namespace net
