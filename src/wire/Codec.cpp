#include "wire/Codec.h"

#include <limits>
#include <type_traits>

#include "wire/ByteStream.h"
#include "wire/Limits.h"

namespace wire {
namespace {

// Message type bytes: peer-to-service messages count up from 0x01 in the order of
// ClientMessage, service-to-peer messages from 0x41 in the order of ServerMessage.
constexpr std::uint8_t CLIENT_TYPE_BASE = 0x01;
constexpr std::uint8_t SERVER_TYPE_BASE = 0x41;

constexpr std::size_t MAX_MESSAGE_TEXT_BYTES = 1024;

// These bits tell which flags are present, not what they hold: isOpen set to false with isVisible
// absent is written as 1, then 0.
enum FlagBits : std::uint8_t { FLAG_OPEN = 1, FLAG_VISIBLE = 2 };

// The inclusive range is given at each call, so a new enumerator at either end needs its bounds
// changed there too. A failed read yields `first`, so the result stays within the range.
template <typename Enum>
Enum ReadEnum(ByteReader& reader, std::uint8_t first, std::uint8_t last, std::string_view what) {
    const auto value = reader.U8(what);
    if (reader.ok() && (value < first || value > last)) reader.Fail("unknown " + std::string(what));
    return static_cast<Enum>(reader.ok() ? value : first);
}

void WriteNames(ByteWriter& writer, const std::vector<std::string>& names) {
    writer.Varint(names.size());
    for (const auto& name : names) writer.Text(name);
}

std::vector<std::string> ReadNames(ByteReader& reader, std::size_t maxCount, std::string_view what) {
    std::vector<std::string> names;
    const auto count = reader.Count(maxCount, what);
    // Stops at the first failure. The list may then end with an empty name, which does no harm
    // because DecodeAny drops the message.
    for (std::size_t i = 0; i < count && reader.ok(); ++i) names.push_back(reader.Text(MAX_NAME_BYTES, what));
    return names;
}

void WriteFlags(ByteWriter& writer, const std::optional<bool>& isOpen, const std::optional<bool>& isVisible) {
    writer.U8(static_cast<std::uint8_t>((isOpen ? FLAG_OPEN : 0) | (isVisible ? FLAG_VISIBLE : 0)));
    if (isOpen) writer.Bool(*isOpen);
    if (isVisible) writer.Bool(*isVisible);
}

void ReadFlags(ByteReader& reader, std::optional<bool>& isOpen, std::optional<bool>& isVisible) {
    const auto mask = reader.U8("room flags");
    // An unknown bit would announce a value this reader can't skip, so a mask such as 4 is
    // refused.
    if (mask & ~(FLAG_OPEN | FLAG_VISIBLE)) reader.Fail("unknown room flags");
    // An absent flag leaves its optional untouched. The values follow in the order WriteFlags
    // uses, open before visible.
    if (mask & FLAG_OPEN) isOpen = reader.Bool("open flag");
    if (mask & FLAG_VISIBLE) isVisible = reader.Bool("visible flag");
}

// Shared by RoomJoined and PlayerEntered, so a change to the layout here affects both messages.
void WritePlayer(ByteWriter& writer, const PlayerRecord& player) {
    writer.SignedVarint(player.actorNumber);
    writer.Text(player.nickname);
    writer.PropertiesField(player.properties);
}

PlayerRecord ReadPlayer(ByteReader& reader) {
    PlayerRecord player;
    player.actorNumber = reader.SignedVarint("actor number");
    player.nickname = reader.Text(MAX_NAME_BYTES, "nickname");
    player.properties = reader.PropertiesField("player properties");
    return player;
}

// Reads what ByteWriter::Text wrote, but without the UTF-8 check of ByteReader::Text: encoded
// arguments are binary and may hold any byte. The result is a copy, because the reader's view
// points into the frame.
std::string ReadOpaque(ByteReader& reader, std::string_view what) {
    const auto length = reader.Varint(what);
    if (reader.ok() && length > MAX_ARGUMENTS_BYTES) {
        reader.Fail(std::string(what) + " larger than " + std::to_string(MAX_ARGUMENTS_BYTES) + " bytes");
    }
    return std::string(reader.Bytes(static_cast<std::size_t>(length), what));
}

// ---- peer to service ----

void Write(ByteWriter& w, const Hello& m) {
    w.Varint(m.protocolVersion);
    w.Text(m.gameVersion);
    w.Text(m.nickname);
    if (!m.accessToken.empty()) w.Text(m.accessToken);
}
void Read(ByteReader& r, Hello& m) {
    m.protocolVersion = r.U32("protocol version");
    m.gameVersion = r.Text(MAX_NAME_BYTES, "game version");
    m.nickname = r.Text(MAX_NAME_BYTES, "nickname");
    // A guest's Hello ends here. A token that is present is never empty.
    if (r.ok() && !r.AtEnd()) {
        m.accessToken = r.Text(MAX_ACCESS_TOKEN_BYTES, "access token");
        if (r.ok() && m.accessToken.empty()) r.Fail("an empty access token");
    }
}

// A message without fields still takes two bytes in a frame, its type and a zero length: JoinLobby
// is 0x02 0x00.
void Write(ByteWriter&, const JoinLobby&) {}
void Read(ByteReader&, JoinLobby&) {}

void Write(ByteWriter& w, const CreateRoom& m) {
    w.Text(m.name);
    w.Bool(m.isOpen);
    w.Bool(m.isVisible);
    // Sent as a single byte, so the largest maximum is 255.
    w.U8(m.maxPlayers);
    w.PropertiesField(m.properties);
    WriteNames(w, m.lobbyKeys);
    w.PropertiesField(m.playerProperties);
}
void Read(ByteReader& r, CreateRoom& m) {
    m.name = r.Text(MAX_NAME_BYTES, "room name");
    m.isOpen = r.Bool("open flag");
    m.isVisible = r.Bool("visible flag");
    m.maxPlayers = r.U8("maximum players");
    m.properties = r.PropertiesField("room properties");
    // Read as plain names; whether they occur among the room's properties is not checked here.
    m.lobbyKeys = ReadNames(r, MAX_LOBBY_KEYS, "lobby keys");
    m.playerProperties = r.PropertiesField("player properties");
}

void Write(ByteWriter& w, const JoinRoom& m) {
    w.Text(m.name);
    w.PropertiesField(m.playerProperties);
}
void Read(ByteReader& r, JoinRoom& m) {
    m.name = r.Text(MAX_NAME_BYTES, "room name");
    m.playerProperties = r.PropertiesField("player properties");
}

void Write(ByteWriter& w, const JoinRandomRoom& m) {
    w.PropertiesField(m.expected);
    w.U8(m.expectedMaxPlayers);
    w.PropertiesField(m.playerProperties);
}
void Read(ByteReader& r, JoinRandomRoom& m) {
    m.expected = r.PropertiesField("expected properties");
    m.expectedMaxPlayers = r.U8("expected maximum players");
    m.playerProperties = r.PropertiesField("player properties");
}

void Write(ByteWriter&, const LeaveRoom&) {}
void Read(ByteReader&, LeaveRoom&) {}

void Write(ByteWriter& w, const SetRoomProperties& m) { w.PropertiesField(m.changes); }
void Read(ByteReader& r, SetRoomProperties& m) { m.changes = r.PropertiesField("room properties"); }

void Write(ByteWriter& w, const SetPlayerProperties& m) { w.PropertiesField(m.changes); }
void Read(ByteReader& r, SetPlayerProperties& m) { m.changes = r.PropertiesField("player properties"); }

void Write(ByteWriter& w, const SetRoomFlags& m) { WriteFlags(w, m.isOpen, m.isVisible); }
void Read(ByteReader& r, SetRoomFlags& m) { ReadFlags(r, m.isOpen, m.isVisible); }

void Write(ByteWriter& w, const SetMaster& m) { w.SignedVarint(m.actorNumber); }
void Read(ByteReader& r, SetMaster& m) { m.actorNumber = r.SignedVarint("actor number"); }

void Write(ByteWriter& w, const CallRequest& m) {
    w.U8(static_cast<std::uint8_t>(m.target));
    // Written whatever the target is, which keeps the layout the same for each kind of call.
    w.SignedVarint(m.targetActor);
    w.Text(m.name);
    // Text adds only a length and the raw bytes, so it can carry the already encoded arguments;
    // ReadOpaque is its counterpart.
    w.Text(m.arguments);
}
void Read(ByteReader& r, CallRequest& m) {
    m.target = ReadEnum<CallTarget>(r, 0, 3, "call target");
    m.targetActor = r.SignedVarint("target actor");
    m.name = r.Text(MAX_NAME_BYTES, "call name");
    m.arguments = ReadOpaque(r, "call arguments");
}

void Write(ByteWriter&, const Ping&) {}
void Read(ByteReader&, Ping&) {}

// ---- service to peer ----

void Write(ByteWriter&, const Welcome&) {}
void Read(ByteReader&, Welcome&) {}

void Write(ByteWriter&, const LobbyJoined&) {}
void Read(ByteReader&, LobbyJoined&) {}

void Write(ByteWriter& w, const RoomJoined& m) {
    w.Bool(m.created);
    w.Text(m.name);
    w.Bool(m.isOpen);
    w.Bool(m.isVisible);
    w.U8(m.maxPlayers);
    w.PropertiesField(m.properties);
    WriteNames(w, m.lobbyKeys);
    w.SignedVarint(m.masterActor);
    w.SignedVarint(m.localActor);
    w.Varint(m.players.size());
    for (const auto& player : m.players) WritePlayer(w, player);
}
void Read(ByteReader& r, RoomJoined& m) {
    m.created = r.Bool("created flag");
    m.name = r.Text(MAX_NAME_BYTES, "room name");
    m.isOpen = r.Bool("open flag");
    m.isVisible = r.Bool("visible flag");
    m.maxPlayers = r.U8("maximum players");
    m.properties = r.PropertiesField("room properties");
    m.lobbyKeys = ReadNames(r, MAX_LOBBY_KEYS, "lobby keys");
    m.masterActor = r.SignedVarint("master actor");
    m.localActor = r.SignedVarint("local actor");
    // Limits the snapshot before any player is read; a count larger than the bytes left fails as
    // well.
    const auto count = r.Count(MAX_SNAPSHOT_PLAYERS, "players");
    for (std::size_t i = 0; i < count && r.ok(); ++i) m.players.push_back(ReadPlayer(r));
}

void Write(ByteWriter& w, const OperationFailed& m) {
    w.U8(static_cast<std::uint8_t>(m.operation));
    w.U8(static_cast<std::uint8_t>(m.code));
    w.Text(m.message);
}
void Read(ByteReader& r, OperationFailed& m) {
    // Operations start at 1, so a zero byte is refused here, while 0 is an accepted return code.
    m.operation = ReadEnum<Operation>(r, 1, 10, "operation");
    m.code = ReadEnum<ReturnCode>(r, 0, 10, "return code");
    m.message = r.Text(MAX_MESSAGE_TEXT_BYTES, "failure message");
}

void Write(ByteWriter&, const RoomLeft&) {}
void Read(ByteReader&, RoomLeft&) {}

void Write(ByteWriter& w, const PlayerEntered& m) { WritePlayer(w, m.player); }
void Read(ByteReader& r, PlayerEntered& m) { m.player = ReadPlayer(r); }

void Write(ByteWriter& w, const PlayerLeft& m) {
    w.SignedVarint(m.actorNumber);
    w.U8(static_cast<std::uint8_t>(m.cause));
}
void Read(ByteReader& r, PlayerLeft& m) {
    m.actorNumber = r.SignedVarint("actor number");
    m.cause = ReadEnum<LeaveCause>(r, 0, 3, "leave cause");
}

void Write(ByteWriter& w, const MasterSwitched& m) { w.SignedVarint(m.actorNumber); }
void Read(ByteReader& r, MasterSwitched& m) { m.actorNumber = r.SignedVarint("actor number"); }

void Write(ByteWriter& w, const RoomChanged& m) {
    // The flags come first and are optional, but the property table is always written, if only as
    // a zero count.
    WriteFlags(w, m.isOpen, m.isVisible);
    w.PropertiesField(m.changes);
}
void Read(ByteReader& r, RoomChanged& m) {
    ReadFlags(r, m.isOpen, m.isVisible);
    m.changes = r.PropertiesField("room properties");
}

void Write(ByteWriter& w, const PlayerPropertiesChanged& m) {
    w.SignedVarint(m.actorNumber);
    w.PropertiesField(m.changes);
}
void Read(ByteReader& r, PlayerPropertiesChanged& m) {
    m.actorNumber = r.SignedVarint("actor number");
    m.changes = r.PropertiesField("player properties");
}

void Write(ByteWriter& w, const CallDelivery& m) {
    // Carries the sender's number where CallRequest carries the target actor; the remaining fields
    // have the same encoding in both.
    w.SignedVarint(m.senderActor);
    w.U8(static_cast<std::uint8_t>(m.target));
    w.Text(m.name);
    w.Text(m.arguments);
}
void Read(ByteReader& r, CallDelivery& m) {
    m.senderActor = r.SignedVarint("sender actor");
    m.target = ReadEnum<CallTarget>(r, 0, 3, "call target");
    m.name = r.Text(MAX_NAME_BYTES, "call name");
    m.arguments = ReadOpaque(r, "call arguments");
}

void Write(ByteWriter&, const Pong&) {}
void Read(ByteReader&, Pong&) {}

void Write(ByteWriter& w, const Closing& m) {
    w.U8(static_cast<std::uint8_t>(m.cause));
    w.Text(m.message);
}
void Read(ByteReader& r, Closing& m) {
    m.cause = ReadEnum<CloseCause>(r, 1, 6, "close cause");
    m.message = r.Text(MAX_MESSAGE_TEXT_BYTES, "close message");
}

// ---- framing ----

template <typename Variant>
void AppendAny(std::string& frame, const Variant& message, std::uint8_t typeBase) {
    // The payload is built apart to learn its length; the buffer is kept between calls so the
    // server's hot path does not allocate for it.
    thread_local std::string payload;
    // The buffer is shared by all calls of this instantiation on the thread, so a Write overload
    // must not append a message itself: that would wipe the payload being built.
    payload.clear();
    ByteWriter payloadWriter(payload);
    // The overload is chosen at compile time for each alternative, so a message type added without
    // its Write doesn't compile.
    std::visit([&](const auto& m) { Write(payloadWriter, m); }, message);
    ByteWriter writer(frame);
    // The position in the variant is part of the protocol: CreateRoom, at index 2, is sent as
    // 0x03. Inserting or reordering alternatives changes the type bytes of those behind them, and
    // both ends must agree.
    writer.U8(static_cast<std::uint8_t>(typeBase + message.index()));
    writer.Text(payload);
}

// Turns a runtime index into a compile-time type by trying the alternatives one after the other.
// False means only that no alternative has this index; a malformed payload still gives true and
// leaves its error in the reader.
template <typename Variant, std::size_t I = 0>
bool ReadAlternative(std::size_t index, ByteReader& reader, Variant& out) {
    if constexpr (I < std::variant_size_v<Variant>) {
        if (index != I) return ReadAlternative<Variant, I + 1>(index, reader, out);
        std::variant_alternative_t<I, Variant> message;
        Read(reader, message);
        out = std::move(message);
        return true;
    } else {
        return false;
    }
}

// Decodes a frame as a whole: one bad message discards those already decoded, so callers never act
// on part of a frame.
template <typename Variant>
engine::Result<std::vector<Variant>> DecodeAny(std::string_view frame, std::uint8_t typeBase, std::size_t maxBytes,
                                               std::size_t maxMessages) {
    if (frame.empty()) return engine::Fail("empty frame");
    if (frame.size() > maxBytes) {
        return engine::Fail("frame of " + std::to_string(frame.size()) + " bytes is over the limit of " +
                            std::to_string(maxBytes));
    }
    std::vector<Variant> messages;
    ByteReader reader(frame);
    while (reader.ok() && !reader.AtEnd()) {
        // Tested before the next message is read, so a frame of exactly maxMessages passes and one
        // more fails.
        if (messages.size() == maxMessages) {
            return engine::Fail("frame of more than " + std::to_string(maxMessages) + " messages");
        }
        const auto type = reader.U8("message type");
        const auto length = reader.Varint("message length");
        const auto payload = reader.Bytes(static_cast<std::size_t>(length), "message");
        // One check covers all three reads, because a failed reader returns empty values from then
        // on.
        if (!reader.ok()) break;
        ByteReader payloadReader(payload);
        Variant message;
        // A type below the base is refused before the subtraction could go negative. This also
        // catches messages sent in the wrong direction: 0x41 in a client frame gives index 64,
        // past the last alternative.
        if (type < typeBase || !ReadAlternative<Variant>(type - typeBase, payloadReader, message)) {
            return engine::Fail("malformed frame: unknown message type " + std::to_string(type));
        }
        // Each message must use up its payload exactly, so a peer that adds a field gets an error
        // instead of having it silently ignored.
        if (payloadReader.ok() && !payloadReader.AtEnd()) payloadReader.Fail("bytes after the message");
        if (!payloadReader.ok()) {
            return engine::Fail("malformed frame: " + std::string(MessageName(message)) + ": " + payloadReader.error());
        }
        messages.push_back(std::move(message));
    }
    if (!reader.ok()) return engine::Fail("malformed frame: " + reader.error());
    return messages;
}

// The bounds test also covers a variant left without a value by an exception, whose index is
// variant_npos.
template <typename Variant>
constexpr std::string_view NameOf(std::size_t index, const std::string_view* names) {
    return index < std::variant_size_v<Variant> ? names[index] : "unknown";
}

// Must follow the order of the variant's alternatives, since NameOf looks names up by index.
constexpr std::string_view CLIENT_NAMES[] = {"Hello",     "JoinLobby",         "CreateRoom",          "JoinRoom",
                                             "JoinRandomRoom", "LeaveRoom",    "SetRoomProperties",   "SetPlayerProperties",
                                             "SetRoomFlags",   "SetMaster",    "CallRequest",         "Ping"};
constexpr std::string_view SERVER_NAMES[] = {"Welcome",       "LobbyJoined",   "RoomJoined",    "OperationFailed",
                                             "RoomLeft",      "PlayerEntered", "PlayerLeft",    "MasterSwitched",
                                             "RoomChanged",   "PlayerPropertiesChanged",       "CallDelivery",
                                             "Pong",          "Closing"};
// Catches a missing or surplus name, but not two names in the wrong order.
static_assert(std::size(CLIENT_NAMES) == std::variant_size_v<ClientMessage>);
static_assert(std::size(SERVER_NAMES) == std::variant_size_v<ServerMessage>);

}  // namespace

// Appends to what the frame already holds, so several messages can travel in one frame.
void AppendMessage(std::string& frame, const ClientMessage& message) { AppendAny(frame, message, CLIENT_TYPE_BASE); }
void AppendMessage(std::string& frame, const ServerMessage& message) { AppendAny(frame, message, SERVER_TYPE_BASE); }

std::string EncodeFrame(const ClientMessage& message) {
    std::string frame;
    AppendMessage(frame, message);
    return frame;
}

std::string EncodeFrame(const ServerMessage& message) {
    std::string frame;
    AppendMessage(frame, message);
    return frame;
}

engine::Result<std::vector<ClientMessage>> DecodeClientFrame(std::string_view frame) {
    return DecodeAny<ClientMessage>(frame, CLIENT_TYPE_BASE, MAX_CLIENT_FRAME_BYTES, MAX_CLIENT_FRAME_MESSAGES);
}

engine::Result<std::vector<ServerMessage>> DecodeServerFrame(std::string_view frame) {
    // Server frames have no limit on the number of messages; only their size in bytes bounds them.
    return DecodeAny<ServerMessage>(frame, SERVER_TYPE_BASE, MAX_SERVER_FRAME_BYTES,
                                    std::numeric_limits<std::size_t>::max());
}

// Accepts an empty name, so a caller that needs one filled in must test that itself, as
// CheckProperties does for keys.
engine::Status CheckName(std::string_view name, std::string_view what) {
    if (name.size() > MAX_NAME_BYTES) {
        return engine::Fail(std::string(what) + " is longer than " + std::to_string(MAX_NAME_BYTES) + " bytes");
    }
    if (!IsValidUtf8(name)) return engine::Fail(std::string(what) + " is not valid UTF-8");
    return engine::Ok{};
}

// Applies the rules that PropertiesField enforces on reading, so a table that passes here is not
// refused by the decoder. Key order needs no test, as the reader relies on the container's own
// sorting.
engine::Status CheckProperties(const Properties& properties, std::string_view what) {
    if (properties.size() > MAX_PROPERTIES) {
        return engine::Fail(std::string(what) + " hold more than " + std::to_string(MAX_PROPERTIES) + " keys");
    }
    for (const auto& [key, value] : properties) {
        if (key.empty()) return engine::Fail(std::string(what) + " have an empty key");
        if (auto status = CheckName(key, "a property key"); !status) return status;
        if (const auto* text = std::get_if<std::string>(&value)) {
            if (text->size() > MAX_PROPERTY_TEXT_BYTES) {
                return engine::Fail("the value of " + key + " is longer than " +
                                    std::to_string(MAX_PROPERTY_TEXT_BYTES) + " bytes");
            }
            if (!IsValidUtf8(*text)) return engine::Fail("the value of " + key + " is not valid UTF-8");
        }
    }
    // Comes last because it encodes the whole table; the cheaper tests have already turned away
    // oversized counts and texts.
    if (EncodedSize(properties) > MAX_PROPERTIES_BYTES) {
        return engine::Fail(std::string(what) + " are larger than " + std::to_string(MAX_PROPERTIES_BYTES) + " bytes");
    }
    return engine::Ok{};
}

// Measures by really encoding into a temporary string, which keeps the result in step with the
// writer but costs a full encoding per call.
std::size_t EncodedSize(const Properties& properties) {
    std::string bytes;
    ByteWriter(bytes).PropertiesField(properties);
    return bytes.size();
}

std::string_view MessageName(const ClientMessage& message) {
    return NameOf<ClientMessage>(message.index(), CLIENT_NAMES);
}

std::string_view MessageName(const ServerMessage& message) {
    return NameOf<ServerMessage>(message.index(), SERVER_NAMES);
}

}  // namespace wire
