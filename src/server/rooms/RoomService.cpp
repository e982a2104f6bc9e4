#include "server/rooms/RoomService.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Log.h"
#include "wire/Codec.h"
#include "wire/Limits.h"

namespace server {
namespace {

constexpr std::string_view LOG = "rooms";

// The frame is shared and immutable, so one encoding can be handed to every link of a room.
std::shared_ptr<const std::string> Encode(const wire::ServerMessage& message) {
    return std::make_shared<const std::string>(wire::EncodeFrame(message));
}

std::string Seconds(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f s", seconds);
    return buffer;
}

bool Contains(const std::vector<std::string>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Nicknames in a room differ by more than the case of their ASCII letters; other characters
// compare byte for byte.
bool SameNickname(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// The longest start of `text` (well-formed UTF-8) that fits `maxBytes` without splitting a
// character.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[cut] is the first byte to be dropped. If it is a continuation byte (10xxxxxx), the cut
    // falls inside a character and moves back to that character's lead byte. For the bytes 61 C3
    // A9 and a limit of 2, text[2] is A9, so cut becomes 1 and only 61 is kept. The early return
    // above guarantees that text[cut] exists.
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

}  // namespace

struct RoomService::Peer {
    PeerId id = 0;
    std::shared_ptr<PeerLink> link;
    std::string description;
    std::string address;  // the key of its remote address; empty when unknown
    GuessRecord guesses;  // of room names, by this connection alone
    bool greeted = false;
    // A house dealer's connection (ConnectHouse).
    bool house = false;
    std::string gameVersion;
    std::string nickname;
    // The signed-in account the Hello's access token was issued to; none for a guest.
    std::optional<std::string> account;
    bool inLobby = false;
    Room* room = nullptr;
    std::int32_t actor = 0;
    // The nickname the room knows the peer by: its own, numbered when another player of the
    // room has it already.
    std::string roomNickname;
    wire::Properties properties;
    double lastHeard = 0;
    // Something went to the peer since its last ping: that frame already told it the
    // connection is alive, so the ping needs no pong.
    bool sentSincePing = false;
};

struct RoomService::Room {
    std::string name;
    Lobby* lobby = nullptr;
    std::uint64_t sequence = 0;
    bool isOpen = true;
    bool isVisible = true;
    int maxPlayers = wire::MAX_ROOM_PLAYERS;
    wire::Properties properties;
    std::vector<std::string> lobbyKeys;
    std::vector<Peer*> players;  // in join order, so ascending actor numbers
    std::int32_t nextActor = 1;
    std::int32_t masterActor = 0;
    // The house deals this room: `dealer` is its master once it has joined.
    bool house = false;
    Peer* dealer = nullptr;

    // The seats are the players'; the dealer takes none.
    int Players() const { return static_cast<int>(players.size()) - (dealer != nullptr ? 1 : 0); }
    bool IsFull() const { return Players() >= maxPlayers; }
    bool HasNickname(std::string_view nickname) const {
        return std::any_of(players.begin(), players.end(),
                           [&](const Peer* player) { return SameNickname(player->roomNickname, nickname); });
    }
    // `wanted` if no player has it, otherwise `wanted` with the lowest number from 2 that makes
    // it free ("Ann 2"), shortened if need be to stay within the name limit.
    std::string DistinctNickname(const std::string& wanted) const {
        if (!HasNickname(wanted)) return wanted;
        // A room holds at most MAX_ROOM_PLAYERS players, so one of the first numbers is free.
        for (int number = 2;; ++number) {
            const std::string suffix = (wanted.empty() ? "" : " ") + std::to_string(number);
            std::string candidate = std::string(Utf8Prefix(wanted, wire::MAX_NAME_BYTES - suffix.size())) + suffix;
            if (!HasNickname(candidate)) return candidate;
        }
    }
    Peer* FindActor(std::int32_t actor) const {
        for (auto* player : players) {
            if (player->actor == actor) return player;
        }
        return nullptr;
    }
};

// The rooms of one game version: peers of different versions never meet.
struct RoomService::Lobby {
    std::string gameVersion;
    // Owns the rooms; byAge holds bare pointers to the same ones, so a room must be added to and
    // removed from both together.
    std::unordered_map<std::string, std::unique_ptr<Room>> rooms;
    std::map<std::uint64_t, Room*> byAge;  // random matching fills the oldest room first
};

RoomService::RoomService(RoomServiceSettings settings) : settings_(std::move(settings)) {}

RoomService::~RoomService() = default;

std::string RoomService::Describe(const Peer& peer) const {
    std::string text = "peer " + std::to_string(peer.id) + " (" + peer.description;
    if (peer.greeted) text += ", " + (peer.nickname.empty() ? std::string("no nickname") : peer.nickname);
    return text + ")";
}

// Creates the lobby on demand, which only room creation needs. The joins look in lobbies_
// themselves, so a failed join leaves no empty lobby behind; RemoveFromRoom erases a lobby along
// with its last room.
RoomService::Lobby& RoomService::LobbyFor(const std::string& gameVersion) {
    auto it = lobbies_.find(gameVersion);
    if (it == lobbies_.end()) {
        auto lobby = std::make_unique<Lobby>();
        lobby->gameVersion = gameVersion;
        it = lobbies_.emplace(gameVersion, std::move(lobby)).first;
    }
    return *it->second;
}

PeerId RoomService::ConnectHouse(std::shared_ptr<PeerLink> link, std::string description, double now) {
    const PeerId id = Connect(std::move(link), std::move(description), now);
    peers_.at(id)->house = true;
    return id;
}

PeerId RoomService::Connect(std::shared_ptr<PeerLink> link, std::string description, double now,
                            std::string address) {
    now_ = now;
    auto peer = std::make_unique<Peer>();
    peer->id = nextPeerId_++;
    peer->link = std::move(link);
    peer->description = std::move(description);
    peer->address = std::move(address);
    // A connection that never sends anything thus times out like any other, counted from now.
    peer->lastHeard = now;
    const auto id = peer->id;
    engine::Log::Debug(LOG, Describe(*peer) + " connected");
    peers_.emplace(id, std::move(peer));
    return id;
}

void RoomService::Receive(PeerId id, std::string_view frame, double now) {
    if (!peers_.contains(id)) return;
    ReceiveDecoded(id, wire::DecodeClientFrame(frame), now);
}

void RoomService::ReceiveDecoded(PeerId id, engine::Result<std::vector<wire::ClientMessage>> messages, double now) {
    const auto found = peers_.find(id);
    if (found == peers_.end()) return;
    Peer& peer = *found->second;
    now_ = now;
    // Set before the frame is judged: any frame, whatever it holds, counts as a sign of life.
    // Handlers also use lastHeard as the current time.
    peer.lastHeard = now;
    ++metrics_.framesReceived;
    if (!messages.ok()) {
        // One undecodable frame ends the connection; none of its messages is handled.
        Refuse(id, messages.error(), now);
        return;
    }
    for (auto& message : *messages) {
        // This check must come before `peer` is touched: closing a peer destroys it and leaves the
        // reference dangling.
        if (!peers_.contains(id)) return;  // an earlier message of this frame closed the peer
        if (!peer.greeted && !std::holds_alternative<wire::Hello>(message)) {
            Refuse(id, "a request before Hello", now);
            return;
        }
        // Picks the Handle overload by message type. The message is passed as non-const so that
        // handlers can move strings and properties out of it.
        std::visit([&](auto& m) { Handle(peer, m); }, message);
    }
}

// For a connection that has already ended: unlike CloseAndForget it sends the peer no Closing and
// leaves the link alone, but the rest of its room still hears that it left.
void RoomService::Disconnect(PeerId id, double now) {
    now_ = now;
    const auto found = peers_.find(id);
    if (found == peers_.end()) return;
    Peer& peer = *found->second;
    engine::Log::Info(LOG, Describe(peer) + " disconnected");
    if (peer.room != nullptr) RemoveFromRoom(peer, wire::LeaveCause::DISCONNECTED);
    peers_.erase(found);
}

// Destroys the peer. A handler that calls this must return at once without using its Peer
// reference again.
void RoomService::Refuse(PeerId id, std::string_view reason, double now) {
    now_ = now;
    const auto found = peers_.find(id);
    if (found == peers_.end()) return;
    ++metrics_.framesRefused;
    engine::Log::Warning(LOG, "closing the connection of " + Describe(*found->second) + ": " + std::string(reason));
    CloseAndForget(id, wire::CloseCause::PROTOCOL_ERROR, std::string(reason), wire::LeaveCause::REFUSED);
}

void RoomService::Advance(double now) {
    now_ = now;
    if (now >= nextGuessPrune_) {
        nextGuessPrune_ = now + 60.0;
        addressGuesses_.Prune(now);
    }
    if (!awaitedDealers_.empty()) {
        std::vector<AwaitedDealer> overdue;
        std::erase_if(awaitedDealers_, [&](const AwaitedDealer& awaited) {
            if (awaited.dueBy > now) return false;
            overdue.push_back(awaited);
            return true;
        });
        for (const auto& awaited : overdue) {
            const auto lobby = lobbies_.find(awaited.gameVersion);
            if (lobby == lobbies_.end()) continue;
            const auto room = lobby->second->rooms.find(awaited.roomName);
            if (room == lobby->second->rooms.end() || room->second->dealer != nullptr) continue;
            CloseRoom(*room->second, "its dealer did not come");
        }
    }
    if (now < nextTimeoutScan_) return;
    nextTimeoutScan_ = now + std::min(0.25, settings_.peerTimeoutSeconds / 4);
    std::vector<PeerId> silent;
    for (const auto& [id, peer] : peers_) {
        // A house dealer runs in this process: its connection ends only when it ends it.
        if (!peer->house && now - peer->lastHeard > settings_.peerTimeoutSeconds) silent.push_back(id);
    }
    for (const auto id : silent) {
        const auto found = peers_.find(id);
        if (found == peers_.end()) continue;
        const double quiet = now - found->second->lastHeard;
        engine::Log::Info(LOG, Describe(*found->second) + " timed out after " + Seconds(quiet) + " without a frame");
        ++metrics_.peersTimedOut;
        CloseAndForget(id, wire::CloseCause::TIMED_OUT, "no frame for " + Seconds(quiet), wire::LeaveCause::TIMED_OUT);
    }
}

void RoomService::Shutdown() {
    const auto closing = Encode(wire::Closing{wire::CloseCause::SERVER_SHUTDOWN, "The server is shutting down."});
    for (auto& [id, peer] : peers_) {
        peer->link->Send(closing);
        peer->link->Close();
    }
    peers_.clear();
    lobbies_.clear();
    metrics_.rooms = 0;
    metrics_.houseRooms = 0;
    metrics_.playersInRooms = 0;
    awaitedDealers_.clear();
}

RoomServiceMetrics RoomService::Metrics() const {
    RoomServiceMetrics metrics = metrics_;
    // Read from the map on demand; the other figures are kept up to date as things happen.
    metrics.connections = peers_.size();
    return metrics;
}

std::optional<std::string> RoomService::AccountOf(std::string_view gameVersion, std::string_view roomName,
                                                  int actorNumber) const {
    const auto lobby = lobbies_.find(gameVersion);
    if (lobby == lobbies_.end()) return std::nullopt;
    const auto room = lobby->second->rooms.find(std::string(roomName));
    if (room == lobby->second->rooms.end()) return std::nullopt;
    const Peer* player = room->second->FindActor(actorNumber);
    return player ? player->account : std::nullopt;
}

void RoomService::CloseAndForget(PeerId id, wire::CloseCause cause, const std::string& message,
                                 wire::LeaveCause leaveCause) {
    const auto found = peers_.find(id);
    if (found == peers_.end()) return;
    Peer& peer = *found->second;
    // The order matters. Leaving the room comes first, while the peer still exists, so that the
    // others learn the cause; then the peer gets its Closing, which has to precede Close on the
    // link; erasing comes last because it destroys `peer`.
    if (peer.room != nullptr) RemoveFromRoom(peer, leaveCause);
    Send(peer, wire::Closing{cause, message});
    peer.link->Close();
    peers_.erase(found);
}

void RoomService::Send(Peer& peer, const wire::ServerMessage& message) {
    peer.sentSincePing = true;
    peer.link->Send(Encode(message));
}

void RoomService::SendToRoom(Room& room, const wire::ServerMessage& message, const Peer* except) {
    // Encoded once for the whole room. With `except` null everybody gets the frame, including the
    // player whose request caused it.
    const auto frame = Encode(message);
    for (auto* player : room.players) {
        if (player == except) continue;
        player->sentSincePing = true;
        player->link->Send(frame);
    }
}

void RoomService::Fail(Peer& peer, wire::Operation operation, wire::ReturnCode code, std::string message) {
    Send(peer, wire::OperationFailed{operation, code, std::move(message)});
}

bool RoomService::RefuseGuess(Peer& peer, wire::Operation operation) {
    // Both limits apply, so the longer wait counts. A refused attempt is not passed to CountGuess
    // and therefore does not lengthen the back-off.
    const double wait = std::max(peer.guesses.WaitLeft(now_), addressGuesses_.WaitLeft(peer.address, now_));
    if (wait <= 0) return false;
    ++metrics_.joinsRefused;
    // Rounded up, so 0.2 s left is reported as 1 s and the client is not told to wait 0 s.
    const std::string seconds = std::to_string(static_cast<long long>(std::ceil(wait)));
    engine::Log::Debug(LOG, "refused a guess at a room name by " + Describe(peer) + " for " + seconds + " s more");
    const std::string what = operation == wire::Operation::CREATE_ROOM ? "Too many rooms created or failed joins"
                                                                        : "Too many failed joins";
    Fail(peer, operation, wire::ReturnCode::NOT_ALLOWED, what + ": wait " + seconds + " s.");
    return true;
}

void RoomService::CountGuess(Peer& peer) {
    // Each guess is entered in both records, and either can start a back-off by itself. With the
    // defaults of JoinLimits, ten guesses on one connection stop that connection only; ten more on
    // a second connection from the same address, within the window, bring the address to 20 and
    // stop it as a whole.
    const auto& limits = settings_.joinLimits;
    // One line when a back-off starts, none for the guesses refused during it. A whole address
    // backing off looks like someone guessing codes: the operator should hear of it.
    if (const double backOff = peer.guesses.Count(now_, limits.peerGuesses, limits); backOff > 0) {
        engine::Log::Info(LOG, Describe(peer) + " failed too many joins: no join by name for " + Seconds(backOff));
    }
    if (const double backOff = addressGuesses_.Count(peer.address, now_); backOff > 0) {
        engine::Log::Warning(LOG, "address " + peer.address + " failed too many joins: no join by name from it for " +
                                      Seconds(backOff));
    }
}

// ---- session ----

void RoomService::Handle(Peer& peer, wire::Hello& message) {
    if (peer.greeted) {
        Refuse(peer.id, "a second Hello", peer.lastHeard);
        return;
    }
    if (message.protocolVersion != wire::PROTOCOL_VERSION) {
        engine::Log::Info(LOG, Describe(peer) + " speaks protocol version " + std::to_string(message.protocolVersion));
        CloseAndForget(peer.id, wire::CloseCause::UNSUPPORTED_PROTOCOL,
                       "This server speaks protocol version " + std::to_string(wire::PROTOCOL_VERSION) + ".",
                       wire::LeaveCause::REFUSED);
        return;
    }
    if (message.gameVersion.empty()) {
        Refuse(peer.id, "an empty game version", peer.lastHeard);
        return;
    }
    if (!message.accessToken.empty() && settings_.verifyAccessToken) {
        auto account = settings_.verifyAccessToken(message.accessToken);
        if (!account) {
            // The reason says what is wrong with the token (expired, a bad signature), never the token.
            ++metrics_.tokensRefused;
            engine::Log::Info(LOG, Describe(peer) + " was refused its access token: " + account.error());
            CloseAndForget(peer.id, wire::CloseCause::UNAUTHORIZED,
                           "The access token is not valid (" + account.error() + "). Sign in again.",
                           wire::LeaveCause::REFUSED);
            return;
        }
        ++metrics_.signedInPeers;
        peer.account = std::move(*account);
    }
    peer.greeted = true;
    peer.gameVersion = std::move(message.gameVersion);
    peer.nickname = std::move(message.nickname);
    engine::Log::Info(LOG, Describe(peer) + " joined with game version " + peer.gameVersion +
                               (peer.account ? " (signed in)" : ""));
    Send(peer, wire::Welcome{});
}

void RoomService::Handle(Peer& peer, wire::JoinLobby&) {
    peer.inLobby = true;
    Send(peer, wire::LobbyJoined{});
}

void RoomService::Handle(Peer& peer, wire::Ping&) {
    // The flag must be cleared after the Pong: Send sets it, and if that were left standing, the
    // next ping of an otherwise quiet peer would go unanswered. A peer that got a room frame since
    // its last ping gets no Pong, and the flag starts afresh.
    if (!peer.sentSincePing) Send(peer, wire::Pong{});
    peer.sentSincePing = false;
}

// ---- rooms ----

void RoomService::Enter(Peer& peer, Room& room, wire::Properties playerProperties, bool created) {
    peer.room = &room;
    peer.actor = room.nextActor++;
    peer.roomNickname = room.DistinctNickname(peer.nickname);
    if (peer.roomNickname != peer.nickname) {
        engine::Log::Debug(LOG, Describe(peer) + " is " + peer.roomNickname + " in room " + room.name);
    }
    peer.properties = std::move(playerProperties);
    room.players.push_back(&peer);
    if (created && !room.house) room.masterActor = peer.actor;
    ++metrics_.playersInRooms;

    wire::RoomJoined joined;
    joined.created = created;
    joined.name = room.name;
    joined.isOpen = room.isOpen;
    joined.isVisible = room.isVisible;
    joined.maxPlayers = static_cast<std::uint8_t>(room.maxPlayers);
    joined.properties = room.properties;
    joined.lobbyKeys = room.lobbyKeys;
    joined.masterActor = room.masterActor;
    joined.localActor = peer.actor;
    joined.players.reserve(room.players.size());
    for (const auto* player : room.players) {
        joined.players.push_back(wire::PlayerRecord{player->actor, player->roomNickname, player->properties});
    }
    Send(peer, joined);
    SendToRoom(room, wire::PlayerEntered{wire::PlayerRecord{peer.actor, peer.roomNickname, peer.properties}}, &peer);
}

void RoomService::RemoveFromRoom(Peer& peer, wire::LeaveCause cause) {
    Room& room = *peer.room;
    const auto actor = peer.actor;
    room.players.erase(std::remove(room.players.begin(), room.players.end(), &peer), room.players.end());
    peer.room = nullptr;
    peer.actor = 0;
    peer.roomNickname.clear();
    peer.properties.clear();
    --metrics_.playersInRooms;

    if (room.house) {
        if (&peer == room.dealer) {
            // Nobody else deals the table: it ends for every player.
            room.dealer = nullptr;
            room.masterActor = 0;
            if (!room.players.empty()) return CloseRoom(room, "its dealer went away");
        } else if (room.Players() == 0 && room.dealer != nullptr) {
            // The last player left: the dealer has nobody to deal to.
            Peer& dealer = *room.dealer;
            RemoveFromRoom(dealer, wire::LeaveCause::LEFT);
            Send(dealer, wire::RoomLeft{});
            return;
        }
    }
    if (room.players.empty()) {
        engine::Log::Debug(LOG, "room " + room.name + " is empty and removed");
        ForgetRoom(room);
        return;
    }
    SendToRoom(room, wire::PlayerLeft{actor, cause});
    if (room.masterActor == actor) {
        // Join order is ascending actor numbers: the front player has the lowest join number.
        room.masterActor = room.players.front()->actor;
        SendToRoom(room, wire::MasterSwitched{room.masterActor});
    }
}

void RoomService::ForgetRoom(Room& room) {
    Lobby& lobby = *room.lobby;
    if (room.house) --metrics_.houseRooms;
    const std::string name = room.name;
    lobby.byAge.erase(room.sequence);
    lobby.rooms.erase(name);  // destroys `room`
    --metrics_.rooms;
    if (lobby.rooms.empty()) {
        const std::string gameVersion = lobby.gameVersion;
        lobbies_.erase(gameVersion);
    }
}

void RoomService::CloseRoom(Room& room, const std::string& why) {
    ++metrics_.dealersMissing;
    engine::Log::Warning(LOG, "closing room " + room.name + ": " + why);
    // The room goes with its last player; each is told it has left.
    const std::vector<Peer*> players = room.players;
    for (Peer* player : players) {
        RemoveFromRoom(*player, wire::LeaveCause::LEFT);
        Send(*player, wire::RoomLeft{});
    }
}

void RoomService::EnterDealer(Peer& dealer, Room& room) {
    room.dealer = &dealer;
    // The dealer is master from its first message on, its own RoomJoined included.
    room.masterActor = room.nextActor;
    Enter(dealer, room, {}, false);
    SendToRoom(room, wire::MasterSwitched{room.masterActor}, &dealer);
    engine::Log::Debug(LOG, "the dealer of room " + room.name + " is " + Describe(dealer));
}

void RoomService::Handle(Peer& peer, wire::CreateRoom& message) {
    constexpr auto OP = wire::Operation::CREATE_ROOM;
    if (peer.room != nullptr) return Fail(peer, OP, wire::ReturnCode::ALREADY_IN_ROOM, "Leave the current room first.");
    if (peer.house) return Fail(peer, OP, wire::ReturnCode::NOT_ALLOWED, "A dealer joins the room it was asked for.");
    if (message.name.empty()) return Fail(peer, OP, wire::ReturnCode::INVALID_REQUEST, "A room needs a name.");
    for (const auto& key : message.lobbyKeys) {
        if (key.empty()) {
            return Fail(peer, OP, wire::ReturnCode::INVALID_REQUEST, "A lobby-visible property needs a name.");
        }
    }
    // Whether the name is taken tells as much about a private room as a join would.
    if (RefuseGuess(peer, OP)) return;
    CountGuess(peer);
    Lobby& lobby = LobbyFor(peer.gameVersion);
    if (lobby.rooms.contains(message.name)) {
        return Fail(peer, OP, wire::ReturnCode::NAME_TAKEN, "A room with this name already exists.");
    }
    auto room = std::make_unique<Room>();
    room->name = message.name;
    room->lobby = &lobby;
    room->sequence = nextRoomSequence_++;
    room->isOpen = message.isOpen;
    room->isVisible = message.isVisible;
    room->maxPlayers = message.maxPlayers == 0 ? wire::MAX_ROOM_PLAYERS : message.maxPlayers;
    room->properties = std::move(message.properties);
    room->lobbyKeys = std::move(message.lobbyKeys);
    room->house = settings_.houseDealers != nullptr && settings_.houseDealers->Deals(room->properties);
    // Only the service says whether the house deals a room.
    if (!settings_.houseRoomKey.empty()) {
        room->properties.erase(settings_.houseRoomKey);
        if (room->house) room->properties[settings_.houseRoomKey] = true;
    }
    Room& created = *room;
    lobby.byAge.emplace(created.sequence, &created);
    lobby.rooms.emplace(created.name, std::move(room));
    ++metrics_.rooms;
    engine::Log::Debug(LOG, Describe(peer) + " created room " + created.name);
    Enter(peer, created, std::move(message.playerProperties), true);
    if (created.house) {
        ++metrics_.houseRooms;
        awaitedDealers_.push_back({now_ + settings_.dealerWaitSeconds, lobby.gameVersion, created.name});
        settings_.houseDealers->DealerWanted(lobby.gameVersion, created.name);
    }
}

void RoomService::Handle(Peer& peer, wire::JoinRoom& message) {
    constexpr auto OP = wire::Operation::JOIN_ROOM;
    if (peer.room != nullptr) return Fail(peer, OP, wire::ReturnCode::ALREADY_IN_ROOM, "Leave the current room first.");
    if (RefuseGuess(peer, OP)) return;
    const auto lobby = lobbies_.find(peer.gameVersion);
    Room* room = nullptr;
    if (lobby != lobbies_.end()) {
        const auto found = lobby->second->rooms.find(message.name);
        if (found != lobby->second->rooms.end()) room = found->second.get();
    }
    // A closed or full room is found as surely as an open one, so all three count as guesses;
    // a join that succeeds counts nothing and forgives nothing.
    const auto guessed = [&](wire::ReturnCode code, std::string text) {
        CountGuess(peer);
        Fail(peer, OP, code, std::move(text));
    };
    if (peer.house) {
        // The dealer comes to the room it was asked for, whatever its flags and seats say.
        if (room == nullptr || !room->house || room->dealer != nullptr) {
            return Fail(peer, OP, wire::ReturnCode::NOT_ALLOWED, "No room waits for a dealer under this name.");
        }
        std::erase_if(awaitedDealers_, [&](const AwaitedDealer& awaited) {
            return awaited.roomName == room->name && awaited.gameVersion == peer.gameVersion;
        });
        return EnterDealer(peer, *room);
    }
    if (room == nullptr) return guessed(wire::ReturnCode::ROOM_NOT_FOUND, "This room does not exist.");
    if (!room->isOpen) return guessed(wire::ReturnCode::ROOM_CLOSED, "This room is closed.");
    if (room->IsFull()) return guessed(wire::ReturnCode::ROOM_FULL, "This room is full.");
    Enter(peer, *room, std::move(message.playerProperties), false);
}

void RoomService::Handle(Peer& peer, wire::JoinRandomRoom& message) {
    constexpr auto OP = wire::Operation::JOIN_RANDOM_ROOM;
    if (peer.room != nullptr) return Fail(peer, OP, wire::ReturnCode::ALREADY_IN_ROOM, "Leave the current room first.");
    if (peer.house) return Fail(peer, OP, wire::ReturnCode::NOT_ALLOWED, "A dealer joins the room it was asked for.");
    const auto matches = [&](const Room& room) {
        if (!room.isOpen || !room.isVisible || room.IsFull()) return false;
        if (message.expectedMaxPlayers != 0 && room.maxPlayers != message.expectedMaxPlayers) return false;
        for (const auto& [key, value] : message.expected) {
            if (std::find(room.lobbyKeys.begin(), room.lobbyKeys.end(), key) == room.lobbyKeys.end()) return false;
            const auto found = room.properties.find(key);
            if (found == room.properties.end() || found->second != value) return false;
        }
        return true;
    };
    const auto lobby = lobbies_.find(peer.gameVersion);
    if (lobby != lobbies_.end()) {
        for (auto& [sequence, room] : lobby->second->byAge) {
            if (matches(*room)) return Enter(peer, *room, std::move(message.playerProperties), false);
        }
    }
    Fail(peer, OP, wire::ReturnCode::NO_MATCH, "No open room matches.");
}

void RoomService::Handle(Peer& peer, wire::LeaveRoom&) {
    if (peer.room == nullptr) {
        return Fail(peer, wire::Operation::LEAVE_ROOM, wire::ReturnCode::NOT_IN_ROOM, "Not in a room.");
    }
    RemoveFromRoom(peer, wire::LeaveCause::LEFT);
    Send(peer, wire::RoomLeft{});
}

void RoomService::Handle(Peer& peer, wire::SetRoomProperties& message) {
    constexpr auto OP = wire::Operation::SET_ROOM_PROPERTIES;
    if (peer.room == nullptr) return Fail(peer, OP, wire::ReturnCode::NOT_IN_ROOM, "Not in a room.");
    if (message.changes.empty()) return;
    // All or nothing: one forbidden key refuses the whole write, including changes that would have
    // been allowed alone.
    if (auto refusal = RefusalOf(peer, *peer.room, message.changes)) {
        ++metrics_.propertyWritesRefused;
        engine::Log::Info(LOG, "refused a property write to room " + peer.room->name + " by " + Describe(peer) + ": " +
                                   *refusal);
        return Fail(peer, OP, wire::ReturnCode::NOT_ALLOWED, std::move(*refusal));
    }
    // Merged into a copy, so a write that turns out too large leaves the room as it was. The
    // limits apply to the merged result, not to the change: a small write can fail in a nearly
    // full room.
    wire::Properties merged = peer.room->properties;
    wire::MergeProperties(merged, message.changes);
    if (merged.size() > wire::MAX_PROPERTIES || wire::EncodedSize(merged) > wire::MAX_PROPERTIES_BYTES) {
        return Fail(peer, OP, wire::ReturnCode::TOO_LARGE, "The room's properties would grow past the limit.");
    }
    peer.room->properties = std::move(merged);
    // Only the changes travel. The writer is sent them too, so it sees its own write in the same
    // order relative to other writes as everyone else does.
    SendToRoom(*peer.room, wire::RoomChanged{std::nullopt, std::nullopt, std::move(message.changes)});
}

std::optional<std::string> RoomService::RefusalOf(const Peer& writer, const Room& room,
                                                   const wire::Properties& changes) const {
    const auto& rules = settings_.propertyRules;
    const auto othersHold = [&](const UnanimousWriteRule& rule) {
        return std::all_of(room.players.begin(), room.players.end(), [&](const Peer* player) {
            // The dealer is not one of the players whose agreement counts.
            if (player == &writer || player == room.dealer) return true;
            const auto found = player->properties.find(rule.playerKey);
            return found != player->properties.end() && found->second == rule.playerValue;
        });
    };
    for (const auto& change : changes) {
        const std::string& key = change.first;
        if (!settings_.houseRoomKey.empty() && key == settings_.houseRoomKey) {
            return key + " is the service's own.";
        }
        if (rules.lobbyPropertiesFixed && Contains(room.lobbyKeys, key)) {
            return key + " is lobby-visible: it is set only when the room is created.";
        }
        if (Contains(rules.masterOnlyKeys, key) && writer.actor != room.masterActor) {
            return "Only the master client may write " + key + ".";
        }
        for (const auto& rule : rules.unanimousKeys) {
            if (rule.key == key && !othersHold(rule)) {
                return key + " may be written only while every other player has " + rule.playerKey + " " +
                       wire::DescribeValue(rule.playerValue) + ".";
            }
        }
    }
    return std::nullopt;
}

void RoomService::Handle(Peer& peer, wire::SetPlayerProperties& message) {
    constexpr auto OP = wire::Operation::SET_PLAYER_PROPERTIES;
    if (peer.room == nullptr) return Fail(peer, OP, wire::ReturnCode::NOT_IN_ROOM, "Not in a room.");
    if (message.changes.empty()) return;
    // Peers can write only their own properties, as the request is applied to the sender, and the
    // room's property rules are not consulted. As with the room's, the merge is tried on a copy
    // first.
    wire::Properties merged = peer.properties;
    wire::MergeProperties(merged, message.changes);
    if (merged.size() > wire::MAX_PROPERTIES || wire::EncodedSize(merged) > wire::MAX_PROPERTIES_BYTES) {
        return Fail(peer, OP, wire::ReturnCode::TOO_LARGE, "The player's properties would grow past the limit.");
    }
    peer.properties = std::move(merged);
    SendToRoom(*peer.room, wire::PlayerPropertiesChanged{peer.actor, std::move(message.changes)});
}

void RoomService::Handle(Peer& peer, wire::SetRoomFlags& message) {
    constexpr auto OP = wire::Operation::SET_ROOM_FLAGS;
    if (peer.room == nullptr) return Fail(peer, OP, wire::ReturnCode::NOT_IN_ROOM, "Not in a room.");
    if (peer.room->masterActor != peer.actor) {
        return Fail(peer, OP, wire::ReturnCode::NOT_ALLOWED, "Only the master client may open, close, show or hide the room.");
    }
    // Each flag is optional: an absent one keeps its value and is passed on as absent. Closing or
    // hiding the room removes nobody; it affects only later joins.
    if (!message.isOpen && !message.isVisible) return;
    if (message.isOpen) peer.room->isOpen = *message.isOpen;
    if (message.isVisible) peer.room->isVisible = *message.isVisible;
    SendToRoom(*peer.room, wire::RoomChanged{message.isOpen, message.isVisible, {}});
}

void RoomService::Handle(Peer& peer, wire::SetMaster& message) {
    constexpr auto OP = wire::Operation::SET_MASTER;
    if (peer.room == nullptr) return Fail(peer, OP, wire::ReturnCode::NOT_IN_ROOM, "Not in a room.");
    Room& room = *peer.room;
    if (room.house) return Fail(peer, OP, wire::ReturnCode::NOT_ALLOWED, "The house deals this room.");
    if (room.masterActor != peer.actor) {
        return Fail(peer, OP, wire::ReturnCode::NOT_ALLOWED, "Only the master client may hand the role over.");
    }
    if (room.FindActor(message.actorNumber) == nullptr) {
        return Fail(peer, OP, wire::ReturnCode::INVALID_REQUEST, "No such player in the room.");
    }
    if (message.actorNumber == room.masterActor) return;
    room.masterActor = message.actorNumber;
    SendToRoom(room, wire::MasterSwitched{room.masterActor});
}

// ---- remote calls ----

void RoomService::Handle(Peer& peer, wire::CallRequest& message) {
    if (peer.room == nullptr) return;  // sent before the peer learnt it had left; nobody to reach
    if (message.name.empty()) {
        return Fail(peer, wire::Operation::CALL, wire::ReturnCode::INVALID_REQUEST, "A remote call needs a name.");
    }
    Room& room = *peer.room;
    // The sender is always the service's own record of the peer; nothing in the request names it.
    const auto frame = Encode(
        wire::CallDelivery{peer.actor, message.target, std::move(message.name), std::move(message.arguments)});
    std::uint64_t deliveries = 0;
    switch (message.target) {
        case wire::CallTarget::ALL:
        case wire::CallTarget::ALL_VIA_SERVER:
            // ALL leaves out the sender; ALL_VIA_SERVER includes it, so the sender gets its own
            // call in the order the room does. The loop sends directly instead of using SendToRoom
            // in order to count the deliveries, and so must set sentSincePing itself.
            for (auto* player : room.players) {
                if (message.target == wire::CallTarget::ALL && player == &peer) continue;
                player->sentSincePing = true;
                player->link->Send(frame);
                ++deliveries;
            }
            break;
        case wire::CallTarget::MASTER:
        case wire::CallTarget::PLAYER: {
            const auto actor = message.target == wire::CallTarget::MASTER ? room.masterActor : message.targetActor;
            // A master calling MASTER gets its own call back. If the target has left, the call is
            // dropped and the sender is not told.
            if (auto* target = room.FindActor(actor)) {
                target->sentSincePing = true;
                target->link->Send(frame);
                ++deliveries;
            }
            break;
        }
    }
    // Counts a call even when nobody received it. In a room of four, ALL adds 1 here and 3
    // deliveries, ALL_VIA_SERVER 1 and 4.
    ++metrics_.callsRelayed;
    metrics_.callDeliveries += deliveries;
}

}  // namespace server
