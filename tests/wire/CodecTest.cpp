#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "wire/ByteStream.h"
#include "wire/CallArguments.h"
#include "wire/Codec.h"
#include "wire/Limits.h"

namespace {

using wire::ClientMessage;
using wire::Properties;
using wire::ServerMessage;
using wire::Value;

// Holds one value of each kind, text, bool, integer and float, so any message that carries it
// exercises all four.
Properties SampleProperties() {
    return {{"GAME_MODE", std::string("SITNGO")}, {"IS_ACTIVE", true}, {"SEAT_INDEX", -1}, {"smallBlind", 12.5f}};
}

std::vector<ClientMessage> EveryClientMessage() {
    return {
        wire::Hello{wire::PROTOCOL_VERSION, "1.0.1", "Zoë"},
        wire::Hello{wire::PROTOCOL_VERSION, "1.0.1", "Zoë", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJrM0o5In0.c2ln"},
        wire::JoinLobby{},
        wire::CreateRoom{"1000035482-917", true, false, 5, SampleProperties(), {"GAME_TYPE", "smallBlind"},
                         {{"SEAT_INDEX", 2}}},
        wire::JoinRoom{"1000035482-917", {}},
        wire::JoinRandomRoom{SampleProperties(), 0, {{"IS_APPLICATION_PAUSED", false}}},
        wire::LeaveRoom{},
        wire::SetRoomProperties{{{"CURRENT_TURN_INDEX", std::string("0")}}},
        wire::SetPlayerProperties{{{"IS_ACTIVE", true}}},
        wire::SetRoomFlags{false, std::nullopt},
        wire::SetRoomFlags{std::nullopt, true},
        wire::SetMaster{3},
        wire::CallRequest{wire::CallTarget::PLAYER, 4, "RPC_AssignSeatIndexToPlayer", std::string("\x01\x00\x06", 3)},
        wire::Ping{},
    };
}

// The server's counterpart of the list above. RoomJoined is filled in by field name because it has
// many fields; one of its players has no properties, so an empty table is covered too.
std::vector<ServerMessage> EveryServerMessage() {
    wire::RoomJoined joined;
    joined.created = true;
    joined.name = "0010035482-917";
    joined.isVisible = false;
    joined.maxPlayers = 9;
    joined.properties = SampleProperties();
    joined.lobbyKeys = {"GAME_TYPE", "GAME_MODE", "smallBlind"};
    joined.masterActor = 1;
    joined.localActor = 2;
    joined.players = {{1, "ann", {{"SEAT_INDEX", 0}}}, {2, "bob", {}}};
    return {
        wire::Welcome{},
        wire::LobbyJoined{},
        joined,
        wire::OperationFailed{wire::Operation::JOIN_ROOM, wire::ReturnCode::ROOM_FULL, "This room is full."},
        wire::RoomLeft{},
        wire::PlayerEntered{{7, "cy", {{"IS_ACTIVE", false}}}},
        wire::PlayerLeft{7, wire::LeaveCause::TIMED_OUT},
        wire::MasterSwitched{2},
        wire::RoomChanged{false, std::nullopt, {{"IS_ROOM_ACTIVE", false}}},
        wire::PlayerPropertiesChanged{2, {{"SEAT_INDEX", 4}}},
        wire::CallDelivery{-5, wire::CallTarget::ALL_VIA_SERVER, "RPC_StartRoundOnNetwork", std::string("\x00", 1)},
        wire::Pong{},
        wire::Closing{wire::CloseCause::PROTOCOL_ERROR, "malformed frame"},
    };
}

TEST(Codec, EveryMessageRoundTripsAloneAndInOneFrame) {
    std::string clientFrame;
    for (const auto& message : EveryClientMessage()) {
        // Each message first travels alone, so a failure names the message at fault; the joined
        // frame is built up alongside for the check after the loop.
        const auto decoded = wire::DecodeClientFrame(wire::EncodeFrame(message));
        ASSERT_TRUE(decoded.ok()) << wire::MessageName(message) << ": " << decoded.error();
        ASSERT_EQ(decoded->size(), 1u);
        EXPECT_EQ(decoded->front(), message) << wire::MessageName(message);
        wire::AppendMessage(clientFrame, message);
    }
    const auto allClient = wire::DecodeClientFrame(clientFrame);
    ASSERT_TRUE(allClient.ok()) << allClient.error();
    // Comparing the whole list also checks that the order is kept and that each message ends
    // exactly where the next begins.
    EXPECT_EQ(*allClient, EveryClientMessage());

    std::string serverFrame;
    for (const auto& message : EveryServerMessage()) {
        const auto decoded = wire::DecodeServerFrame(wire::EncodeFrame(message));
        ASSERT_TRUE(decoded.ok()) << wire::MessageName(message) << ": " << decoded.error();
        EXPECT_EQ(decoded->front(), message) << wire::MessageName(message);
        wire::AppendMessage(serverFrame, message);
    }
    const auto allServer = wire::DecodeServerFrame(serverFrame);
    ASSERT_TRUE(allServer.ok()) << allServer.error();
    EXPECT_EQ(*allServer, EveryServerMessage());
}

TEST(Codec, ClientAndServerMessagesDoNotReadAsEachOther) {
    // The two directions use separate type numbers, so a frame sent the wrong way is refused at
    // its type, not misread as another message.
    EXPECT_FALSE(wire::DecodeServerFrame(wire::EncodeFrame(ClientMessage{wire::Ping{}})).ok());
    EXPECT_FALSE(wire::DecodeClientFrame(wire::EncodeFrame(ServerMessage{wire::Pong{}})).ok());
}

TEST(CallArguments, EveryValueKindRoundTripsExactly) {
    // The values sit at the edges of each kind: the smallest and largest integers, the largest
    // finite float, infinity, an empty text, and a text of exactly the permitted length.
    const std::vector<Value> arguments{0,
                                       std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max(),
                                       -1,
                                       0.1f,
                                       -0.0f,
                                       std::numeric_limits<float>::infinity(),
                                       3.4028235e38f,
                                       true,
                                       false,
                                       std::string(),
                                       std::string("ann : hello ♠"),
                                       std::string(wire::MAX_TEXT_ARGUMENT_BYTES, 'x')};
    const auto bytes = wire::EncodeArguments(arguments);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    const auto decoded = wire::DecodeArguments(*bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    ASSERT_EQ(decoded->size(), arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ((*decoded)[i], arguments[i]) << i;
    // Negative zero equals positive zero, so the comparison above cannot see a lost sign. Index 5
    // is the -0.0f entry.
    EXPECT_TRUE(std::signbit(std::get<float>((*decoded)[5])));

    // A NaN keeps its bits: receivers see exactly what the sender sent.
    const auto nan = wire::DecodeArguments(*wire::EncodeArguments(std::vector<Value>{std::nanf("")}));
    ASSERT_TRUE(nan.ok());
    // NaN is unequal to itself, so it cannot go in the table above and is tested by kind.
    EXPECT_TRUE(std::isnan(std::get<float>(nan->front())));
}

TEST(CallArguments, RefusesWhatBreaksTheLimits) {
    // Each case breaks one limit. In the third, both texts are within the limit for a single text
    // and only their total is too large. In the last, the byte 0xC3 needs a following byte from
    // 0x80 to 0xBF, and 0x28 is not one.
    const struct {
        const char* what;
        std::vector<Value> arguments;
    } cases[] = {
        {"too many", std::vector<Value>(wire::MAX_ARGUMENTS + 1, Value{1})},
        {"text too long", {std::string(wire::MAX_TEXT_ARGUMENT_BYTES + 1, 'x')}},
        {"all too large", {std::string(wire::MAX_TEXT_ARGUMENT_BYTES, 'x'), std::string(wire::MAX_TEXT_ARGUMENT_BYTES, 'y')}},
        {"bad UTF-8", {std::string("\xC3\x28")}},
    };
    for (const auto& c : cases) EXPECT_FALSE(wire::EncodeArguments(c.arguments).ok()) << c.what;
}

// Hand-made frames that break one rule each; every one must be refused, none may crash.
TEST(Codec, RefusesMalformedFrames) {
    const auto ping = wire::EncodeFrame(ClientMessage{wire::Ping{}});
    const auto hello = wire::EncodeFrame(ClientMessage{wire::Hello{1, "1.0.1", "ann"}});
    auto withPayload = [](std::uint8_t type, const std::string& payload) {
        std::string frame;
        wire::ByteWriter writer(frame);
        writer.U8(type);
        writer.Text(payload);
        return frame;
    };
    auto properties = [](std::initializer_list<std::pair<std::string, std::string>> raw) {
        // Writes the entries as given, unsorted, to forge tables the writer never makes.
        std::string bytes;
        wire::ByteWriter writer(bytes);
        writer.Varint(raw.size());
        for (const auto& [key, text] : raw) {
            writer.Text(key);
            writer.ValueField(Value{text});
        }
        return bytes;
    };
    const std::uint8_t setPlayerProperties = 0x01 + 7;
    const std::uint8_t setRoomFlags = 0x01 + 8;
    const std::uint8_t callRequest = 0x01 + 10;

    const struct {
        const char* what;
        std::string frame;
    } cases[] = {
        {"empty frame", ""},
        {"unknown type", withPayload(0x3F, "")},
        {"server type in a client frame", withPayload(0x41, "")},
        {"truncated payload", hello.substr(0, hello.size() - 1)},
        {"payload length past the end", std::string("\x0C\x05", 2)},
        {"bytes after the message", withPayload(0x0C, "x")},
        {"trailing garbage after a message", ping + "\x0C"},
        {"overlong length", std::string("\x0C\x80\x00", 3)},
        {"huge length", std::string("\x0C\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 11)},
        {"nickname too long", wire::EncodeFrame(ClientMessage{wire::Hello{1, "1", std::string(65, 'n')}})},
        {"invalid UTF-8 nickname", wire::EncodeFrame(ClientMessage{wire::Hello{1, "1", "\xFF"}})},
        {"empty access token", withPayload(0x01, std::string("\x01\x01" "1\x03" "ann\x00", 8))},
        {"access token too long",
         wire::EncodeFrame(ClientMessage{wire::Hello{1, "1", "ann", std::string(wire::MAX_ACCESS_TOKEN_BYTES + 1, 't')}})},
        {"bytes after the access token", withPayload(0x01, std::string("\x01\x01" "1\x03" "ann\x01tx", 10))},
        {"surrogate in a name", wire::EncodeFrame(ClientMessage{wire::JoinRoom{"\xED\xA0\x80", {}}})},
        {"keys out of order", withPayload(setPlayerProperties, properties({{"b", "1"}, {"a", "2"}}))},
        {"key given twice", withPayload(setPlayerProperties, properties({{"a", "1"}, {"a", "2"}}))},
        {"empty key", withPayload(setPlayerProperties, properties({{"", "1"}}))},
        {"property text too long", withPayload(setPlayerProperties, properties({{"a", std::string(1025, 'v')}}))},
        {"unknown room flag bit", withPayload(setRoomFlags, std::string("\x04", 1))},
        {"flag byte other than 0 or 1", withPayload(setRoomFlags, std::string("\x01\x02", 2))},
        {"unknown call target", withPayload(callRequest, std::string("\x09\x00\x01x\x00", 5))},
        {"call arguments too large",
         wire::EncodeFrame(ClientMessage{wire::CallRequest{wire::CallTarget::ALL, 0, "RPC_X",
                                                           std::string(wire::MAX_ARGUMENTS_BYTES + 1, 'a')}})},
        {"frame over the limit", std::string(wire::MAX_CLIENT_FRAME_BYTES + 1, '\x0C')},
        {"more messages than a frame holds", [&] {
             std::string frame;
             for (std::size_t i = 0; i <= wire::MAX_CLIENT_FRAME_MESSAGES; ++i) frame += ping;
             return frame;
         }()},
    };
    for (const auto& c : cases) {
        const auto decoded = wire::DecodeClientFrame(c.frame);
        EXPECT_FALSE(decoded.ok()) << c.what;
        if (!decoded.ok()) {
            EXPECT_FALSE(decoded.error().empty()) << c.what;
        }
    }
    std::string fullFrame;
    for (std::size_t i = 0; i < wire::MAX_CLIENT_FRAME_MESSAGES; ++i) fullFrame += ping;
    EXPECT_EQ(wire::DecodeClientFrame(fullFrame)->size(), wire::MAX_CLIENT_FRAME_MESSAGES);
}

TEST(Codec, PropertyTablesAreBoundedInCountAndSize) {
    Properties many;
    // Counting from 0 up to and including the limit gives one entry too many, while the small
    // integer values keep the table short in bytes.
    for (std::size_t i = 0; i <= wire::MAX_PROPERTIES; ++i) many["k" + std::to_string(i)] = 1;
    EXPECT_FALSE(wire::CheckProperties(many, "properties").ok());
    // The same table is also sent through a frame, because the decoder must apply the limit to
    // tables that nobody checked before sending.
    EXPECT_FALSE(wire::DecodeClientFrame(wire::EncodeFrame(ClientMessage{wire::SetPlayerProperties{many}})).ok());

    Properties large;
    // Nine texts of 1000 bytes make 9000 bytes in all, which is over the limit for the whole
    // table.
    for (int i = 0; i < 9; ++i) large["k" + std::to_string(i)] = std::string(1000, 'v');
    EXPECT_FALSE(wire::CheckProperties(large, "properties").ok());
    EXPECT_FALSE(wire::DecodeClientFrame(wire::EncodeFrame(ClientMessage{wire::SetPlayerProperties{large}})).ok());

    // With one entry gone, eight texts make 8000 bytes and pass, so the size limit lies between
    // the two and a text of 1000 bytes is acceptable in itself.
    large.erase("k8");
    EXPECT_TRUE(wire::CheckProperties(large, "properties").ok());
    EXPECT_TRUE(wire::DecodeClientFrame(wire::EncodeFrame(ClientMessage{wire::SetPlayerProperties{large}})).ok());
}

TEST(Utf8, AcceptsWellFormedAndRefusesTheRest) {
    // The refused cases cover forms longer than needed, surrogates, values above U+10FFFF,
    // sequences cut short and stray bytes. For example, 0xC0 0xAF spells 0x2F in two bytes
    // although one is enough, and 0xF4 0x90 0x80 0x80 would be U+110000, the first value past the
    // end of Unicode.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"", true},          {"plain", true},          {"\xC3\xA9", true},     {"\xE2\x99\xA0", true},
        {"\xF0\x9F\x83\x8F", true}, {"\xC0\xAF", false}, {"\xE0\x80\xAF", false}, {"\xED\xB0\x80", false},
        {"\xF4\x90\x80\x80", false}, {"\xE2\x99", false}, {"\x80", false},        {"\xFE", false},
    };
    for (const auto& c : cases) EXPECT_EQ(wire::IsValidUtf8(c.text), c.valid) << c.text;
}

}  // namespace
