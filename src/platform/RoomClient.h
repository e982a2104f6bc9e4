#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Result.h"
#include "platform/RoomClientListener.h"
#include "platform/RoomClientTransport.h"
#include "platform/RoomClientTypes.h"
#include "wire/Messages.h"

namespace platform {

// The game's client of the real-time room service: one session (connect, lobby, one room at a
// time) over a transport (WebSocket to a server, or in-process for tests and simulations).
//
// Threading: every operation and every report happens on the main loop. Requests are queued
// and go out on the next DispatchReports() or Flush() (Connect's Hello at once); the service's answers are reported from
// inside DispatchReports(), which the main loop calls once per frame. Operations return an
// error at once when the request cannot be sent (wrong state, a name or table over the limits);
// the service's own refusals arrive later as reports.
class RoomClient {
public:
    RoomClient(std::unique_ptr<RoomClientTransport> transport, RoomClientSettings settings);
    RoomClient(const RoomClient&) = delete;
    RoomClient& operator=(const RoomClient&) = delete;
    ~RoomClient();

    void AddListener(RoomClientListener* listener);
    void RemoveListener(RoomClientListener* listener);

    // ---- session ----
    engine::Status Connect(ConnectSettings settings);
    // Ends the session after sending what is queued; OnDisconnected(CLIENT_REQUEST) follows on
    // the next DispatchReports.
    engine::Status Disconnect();
    engine::Status JoinLobby();

    // ---- rooms ----
    engine::Status CreateRoom(std::string name, RoomOptions options);
    engine::Status JoinRoom(std::string name);
    // Joins the oldest open, visible room with free places whose lobby-visible properties
    // hold every expected value; `expectedMaxPlayers` 0 takes a room of any size.
    engine::Status JoinRandomRoom(Properties expected, int expectedMaxPlayers = 0);
    engine::Status LeaveRoom();

    // Merged into the room's properties and published to every peer, this one included
    // (OnRoomPropertiesChanged when the service has applied them). The local copy changes at once.
    engine::Status SetRoomProperties(Properties changes);
    // The same for the local player's properties. Outside a room they are kept and sent with
    // the next create or join.
    engine::Status SetLocalPlayerProperties(Properties changes);
    // Master client only.
    engine::Status SetRoomIsOpen(bool isOpen);
    engine::Status SetRoomIsVisible(bool isVisible);
    // Master client only: hands the role to another player of the room.
    engine::Status SetMasterClient(int actorNumber);

    // ---- remote calls ----
    // ALL: runs here at once, then on every other peer. ALL_VIA_SERVER: runs on every peer, this
    // one included, when the service relays it, in one order for the whole room. MASTER: runs
    // on the master client (here at once when this peer is the master). PLAYER is CallPlayer.
    engine::Status Call(CallTarget target, std::string_view name, std::vector<Value> arguments);
    // Runs on one player (here at once when it is the local player).
    engine::Status CallPlayer(int actorNumber, std::string_view name, std::vector<Value> arguments);

    // Sends every queued request now instead of on the next DispatchReports.
    void Flush();
    // The main loop's network step: sends what is queued, then reports everything that arrived.
    void DispatchReports();

    // ---- state ----
    ClientState State() const { return state_; }
    bool IsConnected() const { return state_ != ClientState::DISCONNECTED && state_ != ClientState::CONNECTING; }
    bool InLobby() const { return IsConnected() && inLobby_; }
    bool InRoom() const { return state_ == ClientState::IN_ROOM; }
    // Whether DispatchReports now has something to do: frames to send, reports to make, or
    // events the transport may hold. A host that runs the client only when it has work asks this.
    bool HasWork() const {
        return !outbox_.empty() || !readyFrames_.empty() || !pendingDisconnections_.empty() ||
               transport_->MayHaveEvents();
    }
    // The current room, or null outside a room.
    const Room* CurrentRoom() const { return room_ ? &*room_ : nullptr; }
    // The local player: its actor number is 0 outside a room. Inside a room its nickname is the
    // one the room knows it by, which the service makes distinct from every other player's
    // there ("Ann 2" when an "ann" is in already); outside a room it is the session's own.
    const RoomPlayer& LocalPlayer() const { return localPlayer_; }
    int MasterClientActorNumber() const { return room_ ? room_->masterActorNumber : 0; }
    bool IsMasterClient() const { return room_ && room_->masterActorNumber == localPlayer_.actorNumber; }
    const RoomPlayer* MasterClient() const { return FindPlayer(MasterClientActorNumber()); }
    const RoomPlayer* FindPlayer(int actorNumber) const;
    const std::string& GameVersion() const { return gameVersion_; }

    // How long the connection stays alive while the main loop does not dispatch (the app is in
    // the background). 0 lets the service drop this peer once its timeout passes.
    void SetKeepAliveInBackground(double seconds);
    double KeepAliveInBackground() const { return settings_.keepAliveInBackgroundSeconds; }

private:
    void Queue(const wire::ClientMessage& message);
    void HandleEvent(TransportEvent& event);
    void HandleMessage(wire::ServerMessage& message);
    void Handle(wire::Welcome&);
    void Handle(wire::LobbyJoined&);
    void Handle(wire::RoomJoined& message);
    void Handle(wire::OperationFailed& message);
    void Handle(wire::RoomLeft&);
    void Handle(wire::PlayerEntered& message);
    void Handle(wire::PlayerLeft& message);
    void Handle(wire::MasterSwitched& message);
    void Handle(wire::RoomChanged& message);
    void Handle(wire::PlayerPropertiesChanged& message);
    void Handle(wire::CallDelivery& message);
    void Handle(wire::Pong&) {}
    void Handle(wire::Closing& message);
    void EndSession(Disconnection disconnection);
    void RunLocally(CallTarget target, std::string_view name, const std::vector<Value>& arguments);
    engine::Status CheckInRoom() const;
    engine::Status CheckCanJoin() const;
    RoomPlayer* FindPlayerMutable(int actorNumber);
    bool RoomReportsWanted() const { return state_ == ClientState::IN_ROOM; }
    void UpdateKeepAlive();

    template <typename Method, typename... Args>
    void Report(Method method, const Args&... args);

    std::unique_ptr<RoomClientTransport> transport_;
    RoomClientSettings settings_;
    std::vector<RoomClientListener*> listeners_;

    ClientState state_ = ClientState::DISCONNECTED;
    bool inLobby_ = false;
    std::string gameVersion_;
    std::string nickname_;  // the session's, as given to Connect
    RoomPlayer localPlayer_;
    std::optional<Room> room_;

    std::string outbox_;
    std::size_t outboxMessages_ = 0;
    std::vector<std::string> readyFrames_;
    double lastSent_ = 0;
    double lastHeard_ = 0;
    double lastPing_ = 0;
    // Counts sessions, so that work in flight for an ended session is dropped.
    std::uint64_t session_ = 0;
    std::optional<wire::Closing> closing_;
    Properties pendingPlayerChanges_;
    std::deque<Disconnection> pendingDisconnections_;
    std::vector<TransportEvent> events_;
    bool dispatching_ = false;
};

}  // namespace platform
