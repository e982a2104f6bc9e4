#pragma once

#include <functional>
#include <string>
#include <vector>

#include "wire/Messages.h"
#include "wire/Value.h"

namespace platform {

using wire::CallTarget;
using wire::LeaveCause;
using wire::Properties;
using wire::ReturnCode;
using wire::Value;

struct RoomClientSettings {
    // The main loop's clock in seconds (real or virtual); keep-alive and the server timeout run
    // on it.
    std::function<double()> now;
    // A ping goes out after this long without any outgoing message.
    double pingIntervalSeconds = 2.0;
    // The connection counts as lost after this long without any frame from the service.
    double serverTimeoutSeconds = 10.0;
    // How long the transport keeps the connection alive while the main loop is not dispatching.
    double keepAliveInBackgroundSeconds = 60.0;
};

struct ConnectSettings {
    // Only peers of the same game version see each other's rooms.
    std::string gameVersion;
    std::string nickname;
    // The signed-in account's access token, which tells the service who this peer is (the
    // house's chip bank moves a signed-in player's chips); empty for a guest. It goes in the
    // Hello only and is never logged.
    std::string accessToken = {};
};

struct RoomOptions {
    bool isOpen = true;
    bool isVisible = true;
    int maxPlayers = 0;  // 0: the service's largest room
    Properties customProperties;
    // Keys of customProperties that random matching may test.
    std::vector<std::string> lobbyProperties;
};

struct RoomPlayer {
    int actorNumber = 0;  // the join number: 1 for the room's first peer, then counting up
    std::string nickname;
    Properties customProperties;
};

struct Room {
    std::string name;
    int maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    Properties customProperties;
    std::vector<std::string> lobbyProperties;
    std::vector<RoomPlayer> players;  // in join order
    int masterActorNumber = 0;
};

// A request the service refused: the code and a message a player can read.
struct OperationFailure {
    ReturnCode code = ReturnCode::INVALID_REQUEST;
    std::string message;
};

enum class DisconnectCause {
    CLIENT_REQUEST,   // Disconnect() was called
    CONNECT_FAILED,   // the service could not be reached
    CONNECTION_LOST,  // the connection broke
    SERVER_TIMEOUT,   // nothing arrived from the service for the timeout
    SERVER_CLOSED,    // the service closed the connection (see the message)
    PROTOCOL_ERROR,   // the service sent a frame this client cannot read
    UNAUTHORIZED,     // the service refused the access token: connect again with a fresh one
};

struct Disconnection {
    DisconnectCause cause = DisconnectCause::CLIENT_REQUEST;
    std::string message;
};

// A remote call as a receiver sees it. The sender is the one the service stamped on the call
// (or the local player for calls it ran itself); no peer can write it.
struct RemoteCall {
    int senderActorNumber = 0;
    CallTarget target = CallTarget::ALL;
    std::string name;
    std::vector<Value> arguments;
};

struct RoomPropertiesChange {
    std::vector<std::string> changedKeys;  // sorted
    Properties changes;
    bool openChanged = false;
    bool visibleChanged = false;
};

struct PlayerPropertiesChange {
    std::vector<std::string> changedKeys;  // sorted
    Properties changes;
};

enum class ClientState { DISCONNECTED, CONNECTING, CONNECTED, JOINING, IN_ROOM, LEAVING };

std::string_view DisconnectCauseName(DisconnectCause cause);
std::string_view ClientStateName(ClientState state);

}  // namespace platform
