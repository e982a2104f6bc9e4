#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Result.h"
#include "server/rooms/JoinLimiter.h"
#include "wire/Messages.h"

namespace server {

using PeerId = std::uint64_t;

// The service's end of one peer connection, implemented by each transport. The service calls
// it with its lock held (the WebSocket transport runs the service under one mutex), so neither
// method may call back into the service.
class PeerLink {
public:
    virtual ~PeerLink() = default;
    // Queues one encoded frame; frames shared between peers are encoded once.
    virtual void Send(std::shared_ptr<const std::string> frame) = 0;
    // Ends the connection once the frames already queued are out. The service has forgotten
    // the peer when it calls this.
    virtual void Close() = 0;
};

// A room property that a player may write only while every other player of the room holds
// one of its own properties at a given value (the writer's own value does not count: it may
// have just changed it).
struct UnanimousWriteRule {
    std::string key;
    std::string playerKey;
    wire::Value playerValue;
};

// Who may write which room property once the room exists. The service core knows no key of its
// own: whoever builds the service gives these. The default lets every player write anything.
// A write that breaks a rule is refused whole and changes nothing.
struct RoomPropertyRules {
    // The properties a room lists as lobby-visible are set when it is created and never after,
    // so random matching always sees what the room was created as.
    bool lobbyPropertiesFixed = false;
    // Keys only the room's master client may write.
    std::vector<std::string> masterOnlyKeys;
    // Keys the other players must all agree to (see UnanimousWriteRule).
    std::vector<UnanimousWriteRule> unanimousKeys;
};

// The dealers of the rooms the house deals, run beside the service. Each room a player creates
// gets one: the dealer connects with ConnectHouse, joins the room by name and is its master for
// the room's whole life. Players are never made master of such a room.
class HouseDealers {
public:
    virtual ~HouseDealers() = default;
    // The room `roomName` of lobby `gameVersion` was created and waits for its dealer. Called with
    // the service's lock held: the dealer connects later, never from inside this call.
    virtual void DealerWanted(const std::string& gameVersion, const std::string& roomName) = 0;
    // Whether the house deals a room created with these properties; one it does not deal is a
    // plain room whose creator is its first master.
    virtual bool Deals(const wire::Properties& /*roomProperties*/) const { return true; }
};

struct RoomServiceSettings {
    // A peer that sends nothing for this long is dropped (clients ping every 2 s when idle).
    double peerTimeoutSeconds = 10.0;
    RoomPropertyRules propertyRules;
    JoinLimits joinLimits;
    // When set, the house deals every room (see HouseDealers); otherwise the creator of a room
    // is its first master and the role passes between players.
    HouseDealers* houseDealers = nullptr;
    // The room property that tells the players the house deals the room (true), set by the
    // service alone: nobody writes it, and a room the house does not deal never has it.
    std::string houseRoomKey;
    // A room whose dealer has not joined this long after its creation is closed.
    double dealerWaitSeconds = 10.0;
    // The account an access token was issued to, or why the token is refused (a signature and
    // expiry check: quick, and never a store lookup, for it runs under the service's lock). A
    // Hello that carries a token binds its connection to that account; a refused token closes
    // the connection with UNAUTHORIZED. Unset: the service has no accounts, and every peer is a
    // guest whatever its Hello carries.
    std::function<engine::Result<std::string>(std::string_view accessToken)> verifyAccessToken;
};

struct RoomServiceMetrics {
    std::uint64_t connections = 0;     // peers connected now
    std::uint64_t rooms = 0;           // rooms open now
    std::uint64_t playersInRooms = 0;  // peers inside a room now
    std::uint64_t framesReceived = 0;
    std::uint64_t framesRefused = 0;   // malformed or oversized: the connection was closed
    std::uint64_t callsRelayed = 0;    // remote calls received and relayed
    std::uint64_t callDeliveries = 0;  // copies of those calls sent to peers
    std::uint64_t peersTimedOut = 0;
    std::uint64_t propertyWritesRefused = 0;  // room property writes the rules refused
    std::uint64_t joinsRefused = 0;  // joins by name and creations refused after too many guesses
    std::uint64_t houseRooms = 0;      // rooms the house deals, open now
    std::uint64_t dealersMissing = 0;  // rooms closed because their dealer never came or went away
    std::uint64_t signedInPeers = 0;   // Hellos whose access token was accepted
    std::uint64_t tokensRefused = 0;   // Hellos refused for their access token
};

// The real-time room service: sessions, lobbies per game version, rooms with custom and
// lobby-visible properties, random matching, the master client and the relay of remote calls.
// It knows nothing of sockets or threads: a transport hands it frames and the time, and it
// answers through each peer's PeerLink. It is not thread-safe; the caller serialises access.
class RoomService {
public:
    explicit RoomService(RoomServiceSettings settings = {});
    RoomService(const RoomService&) = delete;
    RoomService& operator=(const RoomService&) = delete;
    ~RoomService();

    // A new connection. `description` names it in log lines (its address, for example).
    // `address` is the key its remote address is limited under (AddressKeyOf): every
    // connection from one address shares one budget of failed joins, which survives reconnects.
    // Empty: the connection is limited on its own only.
    PeerId Connect(std::shared_ptr<PeerLink> link, std::string description, double now, std::string address = {});
    // A connection of a house dealer (HouseDealers), made inside the server process only: it may
    // join a room waiting for its dealer, and nothing else that creates or finds rooms.
    PeerId ConnectHouse(std::shared_ptr<PeerLink> link, std::string description, double now);
    // One frame from the peer. A frame that cannot be read closes that peer's connection.
    void Receive(PeerId peer, std::string_view frame, double now);
    // The same for a frame the transport has decoded already (outside the service's lock).
    void ReceiveDecoded(PeerId peer, engine::Result<std::vector<wire::ClientMessage>> messages, double now);
    // The transport saw the connection end; the peer leaves its room.
    void Disconnect(PeerId peer, double now);
    // The transport refuses the connection for a reason of its own (a frame over the size
    // limit, a text frame): counted and logged like a malformed frame.
    void Refuse(PeerId peer, std::string_view reason, double now);
    // Drops the peers that have been silent longer than the timeout.
    void Advance(double now);
    // Tells every peer the service is stopping and closes every connection.
    void Shutdown();

    RoomServiceMetrics Metrics() const;
    const RoomServiceSettings& Settings() const { return settings_; }

    // The account of player `actorNumber` in room `roomName` of lobby `gameVersion`, for the
    // server's own users (the house dealer); nullopt for a guest, and when there is no such room
    // or player. The service never tells a peer another peer's account.
    std::optional<std::string> AccountOf(std::string_view gameVersion, std::string_view roomName,
                                         int actorNumber) const;

private:
    struct Peer;
    struct Room;
    struct Lobby;

    void Handle(Peer& peer, wire::Hello& message);
    void Handle(Peer& peer, wire::JoinLobby& message);
    void Handle(Peer& peer, wire::CreateRoom& message);
    void Handle(Peer& peer, wire::JoinRoom& message);
    void Handle(Peer& peer, wire::JoinRandomRoom& message);
    void Handle(Peer& peer, wire::LeaveRoom& message);
    void Handle(Peer& peer, wire::SetRoomProperties& message);
    void Handle(Peer& peer, wire::SetPlayerProperties& message);
    void Handle(Peer& peer, wire::SetRoomFlags& message);
    void Handle(Peer& peer, wire::SetMaster& message);
    void Handle(Peer& peer, wire::CallRequest& message);
    void Handle(Peer& peer, wire::Ping& message);

    void Send(Peer& peer, const wire::ServerMessage& message);
    void SendToRoom(Room& room, const wire::ServerMessage& message, const Peer* except = nullptr);
    void Fail(Peer& peer, wire::Operation operation, wire::ReturnCode code, std::string message);
    // Refuses a guess at a room name (a join by name, a creation) while the peer or its address
    // is backing off after too many (JoinLimits); true when it did.
    bool RefuseGuess(Peer& peer, wire::Operation operation);
    void CountGuess(Peer& peer);
    // `created` is what the peer is told; the creator becomes master unless the house deals.
    void Enter(Peer& peer, Room& room, wire::Properties playerProperties, bool created);
    // The house dealer of `room` has come: it enters as the room's master.
    void EnterDealer(Peer& dealer, Room& room);
    // Every player leaves the room, which goes (its dealer never came, or went away).
    void CloseRoom(Room& room, const std::string& why);
    // Removes the room from its lobby, and the lobby when it was its last room.
    void ForgetRoom(Room& room);
    // Why the property rules refuse this write, or nothing when they allow it.
    std::optional<std::string> RefusalOf(const Peer& writer, const Room& room, const wire::Properties& changes) const;
    void RemoveFromRoom(Peer& peer, wire::LeaveCause cause);
    // Sends a last Closing message, closes the link and forgets the peer.
    void CloseAndForget(PeerId id, wire::CloseCause cause, const std::string& message, wire::LeaveCause leaveCause);
    Lobby& LobbyFor(const std::string& gameVersion);
    std::string Describe(const Peer& peer) const;

    RoomServiceSettings settings_;
    std::unordered_map<PeerId, std::unique_ptr<Peer>> peers_;
    std::map<std::string, std::unique_ptr<Lobby>, std::less<>> lobbies_;
    PeerId nextPeerId_ = 1;
    std::uint64_t nextRoomSequence_ = 1;
    double nextTimeoutScan_ = 0;
    AddressGuesses addressGuesses_{settings_.joinLimits};
    double nextGuessPrune_ = 0;
    // House rooms waiting for their dealer: name and lobby, by when it must have joined.
    struct AwaitedDealer {
        double dueBy = 0;
        std::string gameVersion;
        std::string roomName;
    };
    std::vector<AwaitedDealer> awaitedDealers_;
    double now_ = 0;  // the time of the call being handled
    RoomServiceMetrics metrics_;
};

}  // namespace server
