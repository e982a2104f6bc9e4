#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "wire/Value.h"

namespace wire {

// Who runs a remote call. ALL reaches the other peers (the sender ran the call itself when it
// sent it); ALL_VIA_SERVER reaches every peer, the sender included, in the one order the
// service relays them; MASTER reaches the master client; PLAYER reaches one player.
enum class CallTarget : std::uint8_t { ALL = 0, ALL_VIA_SERVER = 1, MASTER = 2, PLAYER = 3 };

// The request a failure answers.
enum class Operation : std::uint8_t {
    JOIN_LOBBY = 1,
    CREATE_ROOM = 2,
    JOIN_ROOM = 3,
    JOIN_RANDOM_ROOM = 4,
    LEAVE_ROOM = 5,
    SET_ROOM_PROPERTIES = 6,
    SET_PLAYER_PROPERTIES = 7,
    SET_ROOM_FLAGS = 8,
    SET_MASTER = 9,
    CALL = 10,
};

// Why the service refused a request. The numbers are part of the protocol.
enum class ReturnCode : std::int32_t {
    OK = 0,
    INVALID_REQUEST = 1,
    NOT_ALLOWED = 2,
    NAME_TAKEN = 3,
    ROOM_NOT_FOUND = 4,
    ROOM_FULL = 5,
    ROOM_CLOSED = 6,
    NO_MATCH = 7,
    NOT_IN_ROOM = 8,
    ALREADY_IN_ROOM = 9,
    TOO_LARGE = 10,
};

// Why the service is closing a connection (sent just before it closes).
enum class CloseCause : std::uint8_t {
    PROTOCOL_ERROR = 1,
    UNSUPPORTED_PROTOCOL = 2,
    TIMED_OUT = 3,
    SERVER_SHUTDOWN = 4,
    SEND_QUEUE_FULL = 5,
    // The Hello's access token is not valid (expired, or not signed by this service).
    UNAUTHORIZED = 6,
};

// Why a player left a room, as told to the players who stay.
enum class LeaveCause : std::uint8_t { LEFT = 0, DISCONNECTED = 1, TIMED_OUT = 2, REFUSED = 3 };

// A player as the room lists it: its join number (1 for the first peer that entered the room),
// its nickname and its custom properties.
struct PlayerRecord {
    std::int32_t actorNumber = 0;
    std::string nickname;
    Properties properties;

    bool operator==(const PlayerRecord&) const = default;
};

// ---- Peer to service ----

struct Hello {
    std::uint32_t protocolVersion = 0;
    std::string gameVersion;
    std::string nickname;
    // The signed-in account's access token; empty for a guest. It is written only when set, so
    // the Hello of a client that predates it reads as a guest's.
    std::string accessToken = {};
    bool operator==(const Hello&) const = default;
};

struct JoinLobby {
    bool operator==(const JoinLobby&) const = default;
};

struct CreateRoom {
    std::string name;
    bool isOpen = true;
    bool isVisible = true;
    std::uint8_t maxPlayers = 0;  // 0: the service's largest room
    Properties properties;
    std::vector<std::string> lobbyKeys;
    Properties playerProperties;  // the creator's own properties as it enters
    bool operator==(const CreateRoom&) const = default;
};

struct JoinRoom {
    std::string name;
    Properties playerProperties;
    bool operator==(const JoinRoom&) const = default;
};

struct JoinRandomRoom {
    Properties expected;             // each must be lobby-visible in the room and equal
    std::uint8_t expectedMaxPlayers = 0;  // 0: any size
    Properties playerProperties;
    bool operator==(const JoinRandomRoom&) const = default;
};

struct LeaveRoom {
    bool operator==(const LeaveRoom&) const = default;
};

struct SetRoomProperties {
    Properties changes;
    bool operator==(const SetRoomProperties&) const = default;
};

struct SetPlayerProperties {
    Properties changes;
    bool operator==(const SetPlayerProperties&) const = default;
};

struct SetRoomFlags {
    std::optional<bool> isOpen;
    std::optional<bool> isVisible;
    bool operator==(const SetRoomFlags&) const = default;
};

struct SetMaster {
    std::int32_t actorNumber = 0;
    bool operator==(const SetMaster&) const = default;
};

// A remote call as a peer sends it. The service reads the target and the name; the arguments
// are opaque bytes to it (see CallArguments.h), relayed as they came.
struct CallRequest {
    CallTarget target = CallTarget::ALL;
    std::int32_t targetActor = 0;  // for PLAYER only
    std::string name;
    std::string arguments;
    bool operator==(const CallRequest&) const = default;
};

struct Ping {
    bool operator==(const Ping&) const = default;
};

using ClientMessage = std::variant<Hello, JoinLobby, CreateRoom, JoinRoom, JoinRandomRoom, LeaveRoom,
                                   SetRoomProperties, SetPlayerProperties, SetRoomFlags, SetMaster, CallRequest,
                                   Ping>;

// ---- Service to peer ----

struct Welcome {
    bool operator==(const Welcome&) const = default;
};

struct LobbyJoined {
    bool operator==(const LobbyJoined&) const = default;
};

// The room the peer has just entered, whole.
struct RoomJoined {
    bool created = false;
    std::string name;
    bool isOpen = true;
    bool isVisible = true;
    std::uint8_t maxPlayers = 0;
    Properties properties;
    std::vector<std::string> lobbyKeys;
    std::int32_t masterActor = 0;
    std::int32_t localActor = 0;
    std::vector<PlayerRecord> players;  // in join order
    bool operator==(const RoomJoined&) const = default;
};

struct OperationFailed {
    Operation operation = Operation::CREATE_ROOM;
    ReturnCode code = ReturnCode::INVALID_REQUEST;
    std::string message;
    bool operator==(const OperationFailed&) const = default;
};

struct RoomLeft {
    bool operator==(const RoomLeft&) const = default;
};

struct PlayerEntered {
    PlayerRecord player;
    bool operator==(const PlayerEntered&) const = default;
};

struct PlayerLeft {
    std::int32_t actorNumber = 0;
    LeaveCause cause = LeaveCause::LEFT;
    bool operator==(const PlayerLeft&) const = default;
};

struct MasterSwitched {
    std::int32_t actorNumber = 0;
    bool operator==(const MasterSwitched&) const = default;
};

struct RoomChanged {
    std::optional<bool> isOpen;
    std::optional<bool> isVisible;
    Properties changes;
    bool operator==(const RoomChanged&) const = default;
};

struct PlayerPropertiesChanged {
    std::int32_t actorNumber = 0;
    Properties changes;
    bool operator==(const PlayerPropertiesChanged&) const = default;
};

// A remote call as the service relays it, with the sender the service stamped.
struct CallDelivery {
    std::int32_t senderActor = 0;
    CallTarget target = CallTarget::ALL;
    std::string name;
    std::string arguments;
    bool operator==(const CallDelivery&) const = default;
};

struct Pong {
    bool operator==(const Pong&) const = default;
};

struct Closing {
    CloseCause cause = CloseCause::PROTOCOL_ERROR;
    std::string message;
    bool operator==(const Closing&) const = default;
};

using ServerMessage = std::variant<Welcome, LobbyJoined, RoomJoined, OperationFailed, RoomLeft, PlayerEntered,
                                   PlayerLeft, MasterSwitched, RoomChanged, PlayerPropertiesChanged, CallDelivery,
                                   Pong, Closing>;

std::string_view OperationName(Operation operation);
std::string_view ReturnCodeName(ReturnCode code);
std::string_view CloseCauseName(CloseCause cause);
std::string_view LeaveCauseName(LeaveCause cause);
std::string_view CallTargetName(CallTarget target);

}  // namespace wire
