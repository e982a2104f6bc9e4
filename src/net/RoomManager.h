#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
    // Who the room connection signs in as. The service binds a signed-in connection to its
    // account, so the house's chip bank can move that player's chips; a guest connects bare.
    struct Identity {
        // The signed-in account's id; empty for a guest.
        std::function<std::string()> currentAccount;
        // Fetches that account's access token, renewed first when `renew` (the service refused
        // the last one); answers an empty token when there is none (the connection is a guest's).
        std::function<void(bool renew, std::function<void(std::string token)> answer)> accessToken;
    };

    static constexpr const char* GAME_VERSION = "1.0.1";
    static constexpr const char* PLACEHOLDER = "placeHolder";
    // Peers at which a tournament room stops taking joins.
    static constexpr int SITNGO_PEERS = 5;
    static constexpr int SPINNWIN_PEERS = 3;
    // While the service cannot be reached at all, connecting again waits this long, so that a
    // missing server is not asked thousands of times a second. Any other disconnection is taken
    // up at once.
    static constexpr double UNREACHABLE_RETRY_SECONDS = 1.0;
    // After this long without reaching the lobby the loader gives way to a message saying what
    // failed, and the home screen can be used while connecting goes on in the background.
    static constexpr double UNREACHABLE_NOTICE_SECONDS = 3.0;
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
    // Where the access token comes from. While in the lobby, a change of account (a sign-in or a
    // sign-out) connects again as the new one. Unset: the connection is always a guest's.
    void SetIdentity(Identity identity) { identity_ = std::move(identity); }
    // Whether the connection was made for the account signed in now (or that account's tokens
    // are refused, so it plays as a guest). A table asked for before then waits: it would seat
    // the player as a guest of the service.
    bool ConnectedAsCurrentAccount() const {
        if (!identity_.currentAccount) return true;
        const auto account = identity_.currentAccount();
        return account == connectingAs_ || (!account.empty() && account == refusedAccount_);
    }
    // A random match for the current table choice, creating a room when none matches.
    void JoinOrCreateRoom();
    void CreateRoom();
    // Takes the table choice from a room code and joins the room of that name. A malformed code,
    // or a cash table whose minimum buy-in the player's chips do not cover, is not sent: its
    // message goes to onJoinRoomFailed.
    void JoinRoom(const std::string& roomID);
    // Joins the room recorded under "reconnection_room". When the table choice is not that
    // room's (the app started again since), it is taken from the room's code as by JoinRoom.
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

    // Runs once the session is back in the lobby after the player left a table the house deals
    // ("HOUSE_DEALER"): the server's bank moved a signed-in player's chips there and has paid the
    // seat back by then, so the profile reads its chips from the record again.
    std::function<void()> onLeftHouseTable;
    // The room-code panel's error text (a failed or refused join by code).
    std::function<void(const std::string& errorMessage)> onJoinRoomFailed;
    // Why the player came back to the home screen when no panel says it (the table filled up,
    // the connection broke); empty after a chosen leave or a new table.
    const std::string& HomeMessage() const { return homeMessage_; }
    // What keeps the session from the lobby, once it has been kept away for
    // UNREACHABLE_NOTICE_SECONDS (the reason the last connection failed, and that connecting
    // goes on); empty while connected, and during a short reconnection.
    const std::string& ConnectionProblem() const { return connectionProblem_; }
    // Why the last connection to the service failed, as the client reported it; empty when none
    // failed since the lobby was last reached.
    const std::string& LastConnectFailure() const { return lastConnectFailure_; }
    // Seconds on the app's clock since the session was last in the lobby or a room, as of the
    // last update; 0 while it is.
    double SecondsWithoutLobby() const { return secondsWithoutLobby_; }
    // The joins and creations that came to nothing (a refused join by code, a creation that
    // could not be retried), and the message shown for the last one.
    int JoinFailures() const { return joinFailures_; }
    const std::string& LastJoinFailure() const { return lastJoinFailure_; }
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
    void Update(float deltaTime) override;
    void OnDestroy() override;

private:
    void WriteTableDescription();
    void AskToCreateRoom();
    void ShowLoader(bool shown, std::string message);
    void FailJoin(const std::string& message);
    void Leave(std::string homeMessage);
    void DiscardTable();
    void OnScreenLoaded(const std::string& screen);
    void ConnectWithToken(std::string accessToken);

    platform::RoomClient* client_;
    std::string nickname_;
    std::string homeMessage_;
    std::string connectionProblem_;
    std::string lastConnectFailure_;
    std::string lastJoinFailure_;
    // When the session was last seen outside the lobby and every room; none while inside.
    std::optional<double> offlineSince_;
    double secondsWithoutLobby_ = 0;
    int joinFailures_ = 0;
    int roomsJoined_ = 0;
    int createRetriesLeft_ = 0;
    // The room the table choice (PlayerSelection) was last made for: the last room joined.
    std::string choiceRoom_;
    bool leaving_ = false;
    Identity identity_;
    // The account the last connection was made for (its token may have been refused), and
    // whether a token is being fetched for the next one.
    std::string connectingAs_;
    bool tokenPending_ = false;
    bool renewToken_ = false;
    bool renewedLast_ = false;
    bool leftHouseTable_ = false;
    // An account whose renewed token was refused too: it connects as a guest, rather than ask
    // for tokens without end.
    std::string refusedAccount_;
    // Completions that arrive after this session is gone do nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace net
