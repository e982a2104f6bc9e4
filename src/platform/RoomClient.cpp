#include "platform/RoomClient.h"

#include <algorithm>

#include "engine/Assert.h"
#include "engine/Log.h"
#include "wire/CallArguments.h"
#include "wire/Codec.h"
#include "wire/Limits.h"

namespace platform {
namespace {

constexpr std::string_view LOG = "room-client";

// Moves the nickname and the properties out of the record, so the caller must not read them from
// it afterwards.
RoomPlayer ToPlayer(wire::PlayerRecord&& record) {
    return RoomPlayer{record.actorNumber, std::move(record.nickname), std::move(record.properties)};
}

// Copies the keys in the table's own iteration order. Callers that also hand the table on have to
// call this before moving it.
std::vector<std::string> KeysOf(const Properties& properties) {
    std::vector<std::string> keys;
    keys.reserve(properties.size());
    for (const auto& entry : properties) keys.push_back(entry.first);
    return keys;
}

// The table `properties` would become with `changes` merged in, checked against the limits
// the service applies to a stored table.
engine::Status CheckMerged(const Properties& properties, const Properties& changes, std::string_view what) {
    // The changes have to pass on their own before they are judged together with the stored table.
    if (auto status = wire::CheckProperties(changes, what); !status) return status;
    // The merge is tried on a copy, so a refused change leaves the caller's table as it was. A
    // single added key can pass the check above and still fail here because of the keys already
    // stored.
    Properties merged = properties;
    wire::MergeProperties(merged, changes);
    if (merged.size() > wire::MAX_PROPERTIES || wire::EncodedSize(merged) > wire::MAX_PROPERTIES_BYTES) {
        return engine::Fail(std::string(what) + " would grow past the limit of " +
                            std::to_string(wire::MAX_PROPERTIES) + " keys or " +
                            std::to_string(wire::MAX_PROPERTIES_BYTES) + " bytes");
    }
    return engine::Ok{};
}

// An empty name gets its own message here; the other name rules are left to wire::CheckName.
engine::Status CheckCallName(std::string_view name) {
    if (name.empty()) return engine::Fail("a remote call needs a name");
    return wire::CheckName(name, "the call name");
}

}  // namespace

std::string_view DisconnectCauseName(DisconnectCause cause) {
    switch (cause) {
        case DisconnectCause::CLIENT_REQUEST: return "CLIENT_REQUEST";
        case DisconnectCause::CONNECT_FAILED: return "CONNECT_FAILED";
        case DisconnectCause::CONNECTION_LOST: return "CONNECTION_LOST";
        case DisconnectCause::SERVER_TIMEOUT: return "SERVER_TIMEOUT";
        case DisconnectCause::SERVER_CLOSED: return "SERVER_CLOSED";
        case DisconnectCause::PROTOCOL_ERROR: return "PROTOCOL_ERROR";
        case DisconnectCause::UNAUTHORIZED: return "UNAUTHORIZED";
    }
    return "UNKNOWN";
}

std::string_view ClientStateName(ClientState state) {
    switch (state) {
        case ClientState::DISCONNECTED: return "DISCONNECTED";
        case ClientState::CONNECTING: return "CONNECTING";
        case ClientState::CONNECTED: return "CONNECTED";
        case ClientState::JOINING: return "JOINING";
        case ClientState::IN_ROOM: return "IN_ROOM";
        case ClientState::LEAVING: return "LEAVING";
    }
    return "UNKNOWN";
}

RoomClient::RoomClient(std::unique_ptr<RoomClientTransport> transport, RoomClientSettings settings)
    : transport_(std::move(transport)), settings_(std::move(settings)) {
    // Both asserts test the members, because the parameters have already been moved from at this
    // point.
    POKER_ASSERT(transport_ != nullptr, "a room client needs a transport");
    POKER_ASSERT(static_cast<bool>(settings_.now), "a room client needs a clock");
    // The transport learns the keep-alive settings before its first Open.
    UpdateKeepAlive();
}

// Hands over what is still queued and closes the transport. Listeners get no OnDisconnected from
// here.
RoomClient::~RoomClient() {
    if (state_ != ClientState::DISCONNECTED) {
        Flush();
        transport_->Close();
    }
}

// Adding a listener twice has no effect, so one report reaches it once. The pointer is kept
// without ownership: a listener has to be removed before it is destroyed, or Report would call
// through a dangling pointer.
void RoomClient::AddListener(RoomClientListener* listener) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void RoomClient::RemoveListener(RoomClientListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

// Calls one listener method on a snapshot of the list, so changes to listeners_ cannot invalidate
// the loop. A listener added during a report first hears the next one. The arguments are passed on
// by reference, so they must outlive whatever the listeners do, including a reset of room_.
template <typename Method, typename... Args>
void RoomClient::Report(Method method, const Args&... args) {
    // Listeners may add or remove listeners while they run; one removed meanwhile is skipped.
    const auto listeners = listeners_;
    for (auto* listener : listeners) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
        (listener->*method)(args...);
    }
}

// ---- session ----

engine::Status RoomClient::Connect(ConnectSettings settings) {
    if (state_ != ClientState::DISCONNECTED) return engine::Fail("already connected to the room service");
    if (settings.gameVersion.empty()) return engine::Fail("a connection needs a game version");
    if (auto status = wire::CheckName(settings.gameVersion, "the game version"); !status) return status;
    if (auto status = wire::CheckName(settings.nickname, "the nickname"); !status) return status;
    if (settings.accessToken.size() > wire::MAX_ACCESS_TOKEN_BYTES) return engine::Fail("the access token is too long");
    gameVersion_ = std::move(settings.gameVersion);
    nickname_ = std::move(settings.nickname);
    localPlayer_.nickname = nickname_;
    localPlayer_.actorNumber = 0;
    outbox_.clear();
    outboxMessages_ = 0;
    readyFrames_.clear();
    closing_.reset();
    state_ = ClientState::CONNECTING;
    lastHeard_ = lastSent_ = lastPing_ = settings_.now();
    engine::Log::Info(LOG, "connecting as " + localPlayer_.nickname + " with game version " + gameVersion_ +
                               (settings.accessToken.empty() ? " as a guest" : " signed in"));
    UpdateKeepAlive();
    transport_->Open();
    // The Hello goes to the transport at once, not on the next dispatch: a transport pings on
    // its own when the main loop stalls, and the service refuses a connection whose first
    // message is anything but the Hello.
    Queue(wire::Hello{wire::PROTOCOL_VERSION, gameVersion_, localPlayer_.nickname, std::move(settings.accessToken)});
    Flush();
    return engine::Ok{};
}

// Ends the session at once but leaves the report to the next DispatchReports, so no listener runs
// inside this call.
engine::Status RoomClient::Disconnect() {
    if (state_ == ClientState::DISCONNECTED) return engine::Fail("not connected to the room service");
    Flush();
    transport_->Close();
    EndSession(Disconnection{DisconnectCause::CLIENT_REQUEST, "disconnected by this client"});
    // Neither EndSession nor Connect clears this list, so the report is still delivered when a new
    // Connect follows before the next dispatch.
    pendingDisconnections_.push_back(Disconnection{DisconnectCause::CLIENT_REQUEST, "disconnected by this client"});
    return engine::Ok{};
}

// Leaves the state alone; inLobby_ turns true when LobbyJoined arrives.
engine::Status RoomClient::JoinLobby() {
    if (!IsConnected()) return engine::Fail("not connected to the room service yet");
    Queue(wire::JoinLobby{});
    return engine::Ok{};
}

// The common reset for each way a session ends. It neither closes the transport nor reports, which
// is left to the callers. The local player's custom properties survive, so the next join request
// carries them again.
void RoomClient::EndSession(Disconnection disconnection) {
    // With a message the line reads "disconnected (CLIENT_REQUEST): disconnected by this client";
    // with an empty one it stops at the bracket, as in "disconnected (CONNECTION_LOST)".
    engine::Log::Info(LOG, "disconnected (" + std::string(DisconnectCauseName(disconnection.cause)) +
                               (disconnection.message.empty() ? ")" : "): " + disconnection.message));
    state_ = ClientState::DISCONNECTED;
    inLobby_ = false;
    room_.reset();
    localPlayer_.actorNumber = 0;
    localPlayer_.nickname = nickname_;
    pendingPlayerChanges_.clear();
    outbox_.clear();
    outboxMessages_ = 0;
    readyFrames_.clear();
    closing_.reset();
    // Loops over events and messages compare this number with the one they started with. The state
    // would not do: a listener may call Connect from OnDisconnected, and the state would then be
    // CONNECTING while the remaining events are still those of the old session.
    ++session_;
}

// Negative values count as 0, so -5 gives the same setting as 0.
void RoomClient::SetKeepAliveInBackground(double seconds) {
    settings_.keepAliveInBackgroundSeconds = std::max(0.0, seconds);
    UpdateKeepAlive();
}

// Passes on the intervals with an already encoded Ping frame, so the transport can send it without
// knowing the message format. It has to run again whenever one of these settings changes, since
// the transport is given values and not a view of settings_.
void RoomClient::UpdateKeepAlive() {
    transport_->SetBackgroundKeepAlive(BackgroundKeepAlive{settings_.pingIntervalSeconds,
                                                           settings_.keepAliveInBackgroundSeconds,
                                                           wire::EncodeFrame(wire::ClientMessage{wire::Ping{}})});
}

// ---- rooms ----

engine::Status RoomClient::CheckCanJoin() const {
    // The gate for the three ways into a room: CONNECTED alone passes. As each of them moves the
    // state to JOINING, a second request is refused until the first is answered.
    switch (state_) {
        case ClientState::CONNECTED: return engine::Ok{};
        case ClientState::DISCONNECTED:
        case ClientState::CONNECTING: return engine::Fail("not connected to the room service yet");
        case ClientState::JOINING: return engine::Fail("already joining a room");
        case ClientState::IN_ROOM:
        case ClientState::LEAVING: return engine::Fail("leave the current room first");
    }
    return engine::Fail("not connected to the room service yet");
}

engine::Status RoomClient::CheckInRoom() const {
    // Testing room_ as well lets callers dereference it after an Ok. While LEAVING the room still
    // exists, but this check already refuses further room operations.
    if (state_ != ClientState::IN_ROOM || !room_) return engine::Fail("not in a room");
    return engine::Ok{};
}

// Checks the options, queues the request and returns. Ok means the request was queued; the room
// exists for this client when RoomJoined arrives, and a refusal comes as OperationFailed.
engine::Status RoomClient::CreateRoom(std::string name, RoomOptions options) {
    if (auto status = CheckCanJoin(); !status) return status;
    if (name.empty()) return engine::Fail("a room needs a name");
    if (auto status = wire::CheckName(name, "the room name"); !status) return status;
    if (options.maxPlayers < 0 || options.maxPlayers > wire::MAX_ROOM_PLAYERS) {
        return engine::Fail("a room holds 1 to " + std::to_string(wire::MAX_ROOM_PLAYERS) + " players (0: the most)");
    }
    if (auto status = wire::CheckProperties(options.customProperties, "room properties"); !status) return status;
    if (options.lobbyProperties.size() > wire::MAX_LOBBY_KEYS) {
        return engine::Fail("at most " + std::to_string(wire::MAX_LOBBY_KEYS) + " lobby-visible properties");
    }
    // Each key is checked as a name, not for being present in customProperties, so a lobby key may
    // refer to a property that is set later.
    for (const auto& key : options.lobbyProperties) {
        if (key.empty()) return engine::Fail("a lobby-visible property needs a name");
        if (auto status = wire::CheckName(key, "a lobby-visible property"); !status) return status;
    }
    wire::CreateRoom message;
    message.name = std::move(name);
    message.isOpen = options.isOpen;
    message.isVisible = options.isVisible;
    // The range check above has to come before this cast: without it 257 would wrap to 1 and -1 to
    // 255.
    message.maxPlayers = static_cast<std::uint8_t>(options.maxPlayers);
    message.properties = std::move(options.customProperties);
    message.lobbyKeys = std::move(options.lobbyProperties);
    // Properties set before joining travel inside the request. Changes made after this point are
    // gathered in pendingPlayerChanges_ instead.
    message.playerProperties = localPlayer_.customProperties;
    Queue(message);
    state_ = ClientState::JOINING;
    return engine::Ok{};
}

engine::Status RoomClient::JoinRoom(std::string name) {
    if (auto status = CheckCanJoin(); !status) return status;
    if (name.empty()) return engine::Fail("a room needs a name");
    if (auto status = wire::CheckName(name, "the room name"); !status) return status;
    Queue(wire::JoinRoom{std::move(name), localPlayer_.customProperties});
    state_ = ClientState::JOINING;
    return engine::Ok{};
}

// The request names no room; the client learns which one it got from the name in RoomJoined.
engine::Status RoomClient::JoinRandomRoom(Properties expected, int expectedMaxPlayers) {
    if (auto status = CheckCanJoin(); !status) return status;
    if (auto status = wire::CheckProperties(expected, "expected properties"); !status) return status;
    if (expectedMaxPlayers < 0 || expectedMaxPlayers > wire::MAX_ROOM_PLAYERS) {
        return engine::Fail("the expected room size is out of range");
    }
    Queue(wire::JoinRandomRoom{std::move(expected), static_cast<std::uint8_t>(expectedMaxPlayers),
                               localPlayer_.customProperties});
    state_ = ClientState::JOINING;
    return engine::Ok{};
}

// room_ stays in place until the service confirms with RoomLeft or refuses the leave, which is
// treated the same way.
engine::Status RoomClient::LeaveRoom() {
    if (auto status = CheckInRoom(); !status) return status;
    Queue(wire::LeaveRoom{});
    state_ = ClientState::LEAVING;
    return engine::Ok{};
}

// Applies the change to the local copy at once, without waiting for the service and without a
// report from here.
engine::Status RoomClient::SetRoomProperties(Properties changes) {
    if (auto status = CheckInRoom(); !status) return status;
    if (changes.empty()) return engine::Ok{};
    if (auto status = CheckMerged(room_->customProperties, changes, "room properties"); !status) return status;
    // The merge has to come before the next line, which moves the changes into the message.
    wire::MergeProperties(room_->customProperties, changes);
    Queue(wire::SetRoomProperties{std::move(changes)});
    return engine::Ok{};
}

// Works in any state. Outside a room it updates localPlayer_ alone and sends nothing, because the
// next create or join request carries the whole table.
engine::Status RoomClient::SetLocalPlayerProperties(Properties changes) {
    if (changes.empty()) return engine::Ok{};
    if (auto status = CheckMerged(localPlayer_.customProperties, changes, "player properties"); !status) {
        return status;
    }
    wire::MergeProperties(localPlayer_.customProperties, changes);
    if (state_ == ClientState::IN_ROOM) {
        // In a room the local player exists twice, as localPlayer_ and as an entry of
        // room_->players. Both take the change, or FindPlayer would return older properties than
        // localPlayer_ holds.
        if (auto* self = FindPlayerMutable(localPlayer_.actorNumber)) wire::MergeProperties(self->customProperties, changes);
        Queue(wire::SetPlayerProperties{std::move(changes)});
    } else if (state_ == ClientState::JOINING) {
        // The join request already carried the older table; these go out once the room is joined.
        wire::MergeProperties(pendingPlayerChanges_, changes);
    }
    return engine::Ok{};
}

engine::Status RoomClient::SetRoomIsOpen(bool isOpen) {
    if (auto status = CheckInRoom(); !status) return status;
    if (!IsMasterClient()) return engine::Fail("only the master client may open or close the room");
    room_->isOpen = isOpen;
    // The visibility flag stays empty, so the message speaks of the open flag alone.
    Queue(wire::SetRoomFlags{isOpen, std::nullopt});
    return engine::Ok{};
}

engine::Status RoomClient::SetRoomIsVisible(bool isVisible) {
    if (auto status = CheckInRoom(); !status) return status;
    if (!IsMasterClient()) return engine::Fail("only the master client may show or hide the room");
    room_->isVisible = isVisible;
    Queue(wire::SetRoomFlags{std::nullopt, isVisible});
    return engine::Ok{};
}

// Unlike the open and visible flags, the role is not changed locally here: masterActorNumber moves
// when MasterSwitched arrives.
engine::Status RoomClient::SetMasterClient(int actorNumber) {
    if (auto status = CheckInRoom(); !status) return status;
    if (!IsMasterClient()) return engine::Fail("only the master client may hand the role over");
    if (FindPlayer(actorNumber) == nullptr) return engine::Fail("no player " + std::to_string(actorNumber) + " in the room");
    // Handing the role to oneself succeeds without sending anything.
    if (actorNumber == localPlayer_.actorNumber) return engine::Ok{};
    Queue(wire::SetMaster{actorNumber});
    return engine::Ok{};
}

// ---- remote calls ----

engine::Status RoomClient::Call(CallTarget target, std::string_view name, std::vector<Value> arguments) {
    // This signature has no actor number, and the request below would go out with 0 in its place.
    if (target == CallTarget::PLAYER) return engine::Fail("a call to one player goes through CallPlayer");
    if (auto status = CheckInRoom(); !status) return status;
    if (auto status = CheckCallName(name); !status) return status;
    // Encoding comes before anything is queued or run, so arguments that cannot be encoded fail
    // the call as a whole, even when it would have run here alone.
    auto bytes = wire::EncodeArguments(arguments);
    if (!bytes.ok()) return engine::Fail(bytes.error());
    // ALL runs here and is sent. MASTER runs here without being sent if this client is the master,
    // and is sent without running here if it is not. The remaining targets are sent and do not run
    // here.
    const bool runHere = target == CallTarget::ALL || (target == CallTarget::MASTER && IsMasterClient());
    const bool send = target != CallTarget::MASTER || !IsMasterClient();
    // Queued before the local run, so calls the local receiver sends in turn reach the other
    // peers after this one, as they ran here.
    if (send) Queue(wire::CallRequest{target, 0, std::string(name), std::move(*bytes)});
    // The listeners run inside this call, before it returns, and get the original values rather
    // than a decoded copy.
    if (runHere) RunLocally(target, name, arguments);
    return engine::Ok{};
}

engine::Status RoomClient::CallPlayer(int actorNumber, std::string_view name, std::vector<Value> arguments) {
    if (auto status = CheckInRoom(); !status) return status;
    if (auto status = CheckCallName(name); !status) return status;
    if (FindPlayer(actorNumber) == nullptr) return engine::Fail("no player " + std::to_string(actorNumber) + " in the room");
    auto bytes = wire::EncodeArguments(arguments);
    if (!bytes.ok()) return engine::Fail(bytes.error());
    // A call to oneself does not go through the service, but it has passed the same name and
    // encoding checks as a sent one.
    if (actorNumber == localPlayer_.actorNumber) {
        RunLocally(CallTarget::PLAYER, name, arguments);
    } else {
        Queue(wire::CallRequest{CallTarget::PLAYER, actorNumber, std::string(name), std::move(*bytes)});
    }
    return engine::Ok{};
}

// Builds the same RemoteCall a delivered call produces, with this client as the sender, so
// listeners need no separate path for local calls.
void RoomClient::RunLocally(CallTarget target, std::string_view name, const std::vector<Value>& arguments) {
    const RemoteCall call{localPlayer_.actorNumber, target, std::string(name), arguments};
    Report(&RoomClientListener::OnRemoteCall, call);
}

// ---- sending and dispatching ----

void RoomClient::Queue(const wire::ClientMessage& message) {
    // Encoded on its own first, because its size decides whether it still fits into the current
    // frame.
    std::string encoded;
    wire::AppendMessage(encoded, message);
    // A message that would push the frame over either limit starts a new one. With a limit of 100
    // bytes and 90 queued, a 20-byte message sets the 90 aside and opens the next frame, while a
    // 10-byte one still fits. The empty test keeps an empty frame from being set aside.
    if (!outbox_.empty() && (outbox_.size() + encoded.size() > wire::MAX_CLIENT_FRAME_BYTES ||
                             outboxMessages_ == wire::MAX_CLIENT_FRAME_MESSAGES)) {
        readyFrames_.push_back(std::move(outbox_));
        // A moved-from string holds an unspecified value, so it is cleared before new bytes are
        // appended.
        outbox_.clear();
        outboxMessages_ = 0;
    }
    outbox_ += encoded;
    ++outboxMessages_;
    // Queueing counts as sending for the idle check, even though the bytes reach the transport at
    // the next Flush.
    lastSent_ = settings_.now();
}

void RoomClient::Flush() {
    // Without a session there is nobody to send to, and leftovers must not leak into the next
    // connection ahead of its Hello.
    if (state_ == ClientState::DISCONNECTED) {
        outbox_.clear();
        outboxMessages_ = 0;
        readyFrames_.clear();
        return;
    }
    if (!outbox_.empty()) {
        // The current frame goes behind those Queue set aside earlier, which keeps the messages in
        // the order they were queued.
        readyFrames_.push_back(std::move(outbox_));
        outbox_.clear();
        outboxMessages_ = 0;
    }
    for (auto& frame : readyFrames_) transport_->Send(std::move(frame));
    readyFrames_.clear();
}

void RoomClient::DispatchReports() {
    // A listener that calls this from inside a report returns at once. A nested run would poll
    // newer events and report them before the outer loop had finished the older ones.
    if (dispatching_) return;
    dispatching_ = true;
    Flush();
    while (!pendingDisconnections_.empty()) {
        // Copied and removed before the report, so a listener that connects and disconnects again
        // can append to the list; the loop then reports that ending too.
        const auto disconnection = pendingDisconnections_.front();
        pendingDisconnections_.pop_front();
        Report(&RoomClientListener::OnDisconnected, disconnection);
    }
    if (state_ != ClientState::DISCONNECTED) {
        std::vector<TransportEvent> events;
        transport_->Poll(events);
        // Read after the pending reports, since a listener may have started a new session in one
        // of them.
        const auto session = session_;
        for (auto& event : events) {
            if (session_ != session) break;  // a listener ended the session; the rest is stale
            HandleEvent(event);
        }
    }
    // Checked again because the events just handled may have ended the session.
    if (state_ != ClientState::DISCONNECTED) {
        // With a ping interval of 5 and a timeout of 20, take a last ping at 0, a last send at 7
        // and a last frame at 1. At 7 a ping goes out: 7 have passed since the last ping and 6
        // since the last frame, although sending is recent. Had a frame come at 4, none would.
        // With silence since 1, the session still stands at 21 and is lost just after.
        const double now = settings_.now();
        if (now - lastHeard_ > settings_.serverTimeoutSeconds) {
            // Closing and EndSession come before the report: a listener may call Connect from
            // OnDisconnected, which needs the DISCONNECTED state, and a later Close would hit the
            // new connection.
            transport_->Close();
            const Disconnection lost{DisconnectCause::SERVER_TIMEOUT, "no word from the room service for " +
                                                                          std::to_string(now - lastHeard_) + " s"};
            EndSession(lost);
            Report(&RoomClientListener::OnDisconnected, lost);
        } else if (now - lastPing_ >= settings_.pingIntervalSeconds &&
                   (now - lastSent_ >= settings_.pingIntervalSeconds ||
                    now - lastHeard_ >= settings_.pingIntervalSeconds)) {
            // Idle, or sending only what the service does not answer: a ping tells the service
            // this peer is alive and makes it answer if it has nothing else to send.
            lastPing_ = now;
            Queue(wire::Ping{});
        }
    }
    // Sends the ping and whatever the listeners queued during this run, instead of holding it
    // until the next one.
    Flush();
    dispatching_ = false;
}

void RoomClient::HandleEvent(TransportEvent& event) {
    switch (event.kind) {
        case TransportEventKind::OPENED: engine::Log::Debug(LOG, "connection open"); return;
        case TransportEventKind::FRAME: {
            lastHeard_ = settings_.now();
            auto messages = wire::DecodeServerFrame(event.bytes);
            if (!messages.ok()) {
                engine::Log::Warning(LOG, "closing the connection: the room service sent a frame this client cannot "
                                          "read (" + messages.error() + ")");
                transport_->Close();
                const Disconnection broken{DisconnectCause::PROTOCOL_ERROR, messages.error()};
                EndSession(broken);
                Report(&RoomClientListener::OnDisconnected, broken);
                return;
            }
            const auto session = session_;
            for (auto& message : *messages) {
                if (session_ != session) return;
                HandleMessage(message);
            }
            return;
        }
        case TransportEventKind::CLOSED: {
            Disconnection ended;
            if (closing_) {
                ended.cause = closing_->cause == wire::CloseCause::UNAUTHORIZED ? DisconnectCause::UNAUTHORIZED
                                                                                : DisconnectCause::SERVER_CLOSED;
                ended.message = closing_->message;
            } else if (event.closeKind == TransportCloseKind::CONNECT_FAILED) {
                ended.cause = DisconnectCause::CONNECT_FAILED;
                ended.message = event.bytes;
            } else if (event.closeKind == TransportCloseKind::CLOSED_BY_SERVER) {
                ended.cause = DisconnectCause::SERVER_CLOSED;
                ended.message = event.bytes;
            } else {
                ended.cause = DisconnectCause::CONNECTION_LOST;
                ended.message = event.bytes;
            }
            EndSession(ended);
            Report(&RoomClientListener::OnDisconnected, ended);
            return;
        }
    }
}

void RoomClient::HandleMessage(wire::ServerMessage& message) {
    // Picks the Handle overload by the message's type. The message is passed as non-const so that
    // handlers can move its contents out.
    std::visit([this](auto& m) { Handle(m); }, message);
}

void RoomClient::Handle(wire::Welcome&) {
    // A Welcome in any other state is ignored, so it cannot pull a joining or joined client back
    // to CONNECTED.
    if (state_ != ClientState::CONNECTING) return;
    state_ = ClientState::CONNECTED;
    engine::Log::Info(LOG, "connected to the room service");
    Report(&RoomClientListener::OnConnected);
}

void RoomClient::Handle(wire::LobbyJoined&) {
    inLobby_ = true;
    Report(&RoomClientListener::OnJoinedLobby);
}

// Rebuilds the local room from the message, then the local player, then the state, and reports
// last, so listeners find a complete room and may send calls straight away.
void RoomClient::Handle(wire::RoomJoined& message) {
    Room room;
    room.name = std::move(message.name);
    room.maxPlayers = message.maxPlayers;
    room.isOpen = message.isOpen;
    room.isVisible = message.isVisible;
    room.customProperties = std::move(message.properties);
    room.lobbyProperties = std::move(message.lobbyKeys);
    room.masterActorNumber = message.masterActor;
    for (auto& record : message.players) room.players.push_back(ToPlayer(std::move(record)));
    room_ = std::move(room);
    localPlayer_.actorNumber = message.localActor;
    // FindPlayer searches room_, so the new room has to be in place before this lookup.
    if (const auto* self = FindPlayer(message.localActor)) {
        // The service numbers a nickname another player of the room has already ("Ann 2").
        localPlayer_.nickname = self->nickname;
        localPlayer_.customProperties = self->customProperties;
    }
    state_ = ClientState::IN_ROOM;
    if (!pendingPlayerChanges_.empty()) {
        auto changes = std::move(pendingPlayerChanges_);
        pendingPlayerChanges_.clear();
        // The table just copied from the service reflects the join request, so later changes are
        // applied again. If the request carried seat 1 and the player switched to seat 2 while
        // joining, the copy above brings back 1 and this merge restores 2 before it is sent.
        wire::MergeProperties(localPlayer_.customProperties, changes);
        if (auto* self = FindPlayerMutable(localPlayer_.actorNumber)) wire::MergeProperties(self->customProperties, changes);
        Queue(wire::SetPlayerProperties{std::move(changes)});
    }
    // The creator of a room gets OnCreatedRoom and then OnJoinedRoom. If a listener leaves or
    // disconnects in the first, the second is skipped.
    const auto session = session_;
    if (message.created) Report(&RoomClientListener::OnCreatedRoom);
    if (session_ == session && state_ == ClientState::IN_ROOM) Report(&RoomClientListener::OnJoinedRoom);
}

void RoomClient::Handle(wire::OperationFailed& message) {
    const OperationFailure failure{message.code, message.message};
    const bool joining = state_ == ClientState::JOINING;
    switch (message.operation) {
        case wire::Operation::CREATE_ROOM:
        case wire::Operation::JOIN_ROOM:
        case wire::Operation::JOIN_RANDOM_ROOM:
            // A failure that arrives when no join is under way must not change the state.
            if (!joining) return;
            // The state goes back before the report, so a listener can try another room from
            // inside the callback.
            state_ = ClientState::CONNECTED;
            // Nothing is lost here: localPlayer_ already holds these changes, and the next join
            // request sends its whole table.
            pendingPlayerChanges_.clear();
            if (message.operation == wire::Operation::CREATE_ROOM) {
                Report(&RoomClientListener::OnCreateRoomFailed, failure);
            } else if (message.operation == wire::Operation::JOIN_ROOM) {
                Report(&RoomClientListener::OnJoinRoomFailed, failure);
            } else {
                Report(&RoomClientListener::OnJoinRandomFailed, failure);
            }
            return;
        case wire::Operation::LEAVE_ROOM:
            // The service no longer counts this peer in a room: the leave is done.
            if (state_ == ClientState::LEAVING) {
                wire::RoomLeft left;
                Handle(left);
            }
            return;
        // Other refused operations have no listener method; they end in the log.
        default:
            engine::Log::Warning(LOG, "the room service refused " + std::string(wire::OperationName(message.operation)) +
                                          " (" + std::to_string(static_cast<int>(message.code)) + " " +
                                          std::string(wire::ReturnCodeName(message.code)) + "): " + message.message);
            return;
    }
}

// Also accepted while IN_ROOM, so the service can end the stay without a LeaveRoom from here. The
// actor number and the service's nickname belonged to that room and are dropped with it.
void RoomClient::Handle(wire::RoomLeft&) {
    if (state_ != ClientState::LEAVING && state_ != ClientState::IN_ROOM) return;
    room_.reset();
    localPlayer_.actorNumber = 0;
    localPlayer_.nickname = nickname_;
    state_ = ClientState::CONNECTED;
    Report(&RoomClientListener::OnLeftRoom);
}

void RoomClient::Handle(wire::PlayerEntered& message) {
    if (!room_) return;
    room_->players.push_back(ToPlayer(std::move(message.player)));
    // A copy, because a listener may leave the room during the report, and a reference into
    // players would then dangle.
    const RoomPlayer entered = room_->players.back();
    // RoomReportsWanted decides about the report alone; the player list above is kept current
    // either way.
    if (RoomReportsWanted()) Report(&RoomClientListener::OnPlayerEntered, entered);
}

void RoomClient::Handle(wire::PlayerLeft& message) {
    if (!room_) return;
    auto& players = room_->players;
    const auto it = std::find_if(players.begin(), players.end(),
                                 [&](const RoomPlayer& p) { return p.actorNumber == message.actorNumber; });
    if (it == players.end()) return;
    // Taken out before the erase, so the report can still describe a player that FindPlayer no
    // longer finds.
    const RoomPlayer departed = std::move(*it);
    players.erase(it);
    if (RoomReportsWanted()) Report(&RoomClientListener::OnPlayerLeft, departed, message.cause);
}

void RoomClient::Handle(wire::MasterSwitched& message) {
    if (!room_) return;
    room_->masterActorNumber = message.actorNumber;
    // If the new master is not in the local player list, the report carries the actor number
    // alone.
    RoomPlayer master;
    master.actorNumber = message.actorNumber;
    if (const auto* found = FindPlayer(message.actorNumber)) master = *found;
    if (RoomReportsWanted()) Report(&RoomClientListener::OnMasterClientSwitched, master);
}

void RoomClient::Handle(wire::RoomChanged& message) {
    if (!room_) return;
    RoomPropertiesChange change;
    change.openChanged = message.isOpen.has_value();
    change.visibleChanged = message.isVisible.has_value();
    if (message.isOpen) room_->isOpen = *message.isOpen;
    if (message.isVisible) room_->isVisible = *message.isVisible;
    wire::MergeProperties(room_->customProperties, message.changes);
    // The merge and the keys both read message.changes, so they have to come before it is moved in
    // the next line.
    change.changedKeys = KeysOf(message.changes);
    change.changes = std::move(message.changes);
    if (RoomReportsWanted()) Report(&RoomClientListener::OnRoomPropertiesChanged, change);
}

void RoomClient::Handle(wire::PlayerPropertiesChanged& message) {
    if (!room_) return;
    auto* player = FindPlayerMutable(message.actorNumber);
    if (player == nullptr) return;
    wire::MergeProperties(player->customProperties, message.changes);
    // The local player's second copy takes the same change, to stay in step with the entry in the
    // player list.
    if (message.actorNumber == localPlayer_.actorNumber) {
        wire::MergeProperties(localPlayer_.customProperties, message.changes);
    }
    const RoomPlayer changed = *player;
    // The elements of a braced list are evaluated left to right, so KeysOf reads the table before
    // it is moved.
    const PlayerPropertiesChange change{KeysOf(message.changes), std::move(message.changes)};
    if (RoomReportsWanted()) Report(&RoomClientListener::OnPlayerPropertiesChanged, changed, change);
}

void RoomClient::Handle(wire::CallDelivery& message) {
    // Nothing but the report depends on a call, so an unwanted one is dropped before its arguments
    // are decoded.
    if (!RoomReportsWanted()) return;
    auto arguments = wire::DecodeArguments(message.arguments);
    if (!arguments.ok()) {
        // The service relays arguments unread, so a faulty peer's call must not end this session.
        engine::Log::Warning(LOG, "dropped remote call " + message.name + " from player " +
                                      std::to_string(message.senderActor) + ": " + arguments.error());
        return;
    }
    const RemoteCall call{message.senderActor, message.target, std::move(message.name), std::move(*arguments)};
    Report(&RoomClientListener::OnRemoteCall, call);
}

void RoomClient::Handle(wire::Closing& message) {
    engine::Log::Info(LOG, "the room service is closing the connection (" +
                               std::string(wire::CloseCauseName(message.cause)) + "): " + message.message);
    // Keeps the announcement and leaves the session running; the transport's CLOSED event ends it
    // and takes the message from here.
    closing_ = std::move(message);
}

// The pointer leads into room_->players. It is valid until that list changes or the room is reset,
// so it must not be held across a report.
const RoomPlayer* RoomClient::FindPlayer(int actorNumber) const {
    if (!room_) return nullptr;
    for (const auto& player : room_->players) {
        if (player.actorNumber == actorNumber) return &player;
    }
    return nullptr;
}

RoomPlayer* RoomClient::FindPlayerMutable(int actorNumber) {
    // Reuses the const search. Casting const away is allowed because this method is non-const, so
    // the room it searches is not a const object.
    return const_cast<RoomPlayer*>(std::as_const(*this).FindPlayer(actorNumber));
}

}  // namespace platform
