// The exact bytes of every room-service message. Peers of earlier releases and other builds
// read and write these bytes, so a change of any of them is a change of the protocol: it must
// come with a new protocol version, never by accident.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "wire/Codec.h"
#include "wire/Limits.h"

namespace {

using wire::ClientMessage;
using wire::ServerMessage;

// Writes two lower-case digits per byte, high half first, so the result compares directly with the
// literals in the golden tables; upper-case digits there would never match.
std::string Hex(std::string_view bytes) {
    constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xc3 is negative and its shift would give a
        // negative index. As unsigned it splits into 12 and 3, giving "c3".
        const auto byte = static_cast<unsigned char>(c);
        hex += DIGITS[byte >> 4];
        hex += DIGITS[byte & 0x0F];
    }
    return hex;
}

// The inverse of Hex, used to feed a table's literal to the decoder.
std::string Bytes(std::string_view hex) {
    std::string bytes;
    // Comparing i + 1 with the size makes empty input yield no bytes without an unsigned wrap; an
    // odd last digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        // std::stoi throws if a pair does not begin with a number, so a badly mistyped literal
        // ends the test with an exception.
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}

// One message paired with its whole frame in hex. Message must be a std::variant, because
// ExpectGolden uses its index and its number of alternatives.
template <typename Message>
struct Golden {
    Message message;
    const char* hex;
};

const Golden<ClientMessage> CLIENT_GOLDEN[] = {
    {wire::Hello{wire::PROTOCOL_VERSION, "1.0.1", "Zoë"}, "010c0105312e302e31045a6fc3ab"},
    {wire::Hello{wire::PROTOCOL_VERSION, "1.0.1", "ann", "tok"}, "010f0105312e302e3103616e6e03746f6b"},
    {wire::JoinLobby{}, "0200"},
    {wire::CreateRoom{"1000035482-917", true, false, 5,
                      {{"GAME_MODE", std::string("SITNGO")}, {"GAME_TYPE", std::string("TEXASHOLDEM")},
                       {"smallBlind", 12.5f}},
                      {"GAME_TYPE", "GAME_MODE", "smallBlind"},
                      {{"IS_APPLICATION_PAUSED", false}, {"SEAT_INDEX", -1}}},
     "0391010e313030303033353438322d393137010005030947414d455f4d4f444504065349544e474f0947414d455f5459"
     "5045040b5445584153484f4c44454d0a736d616c6c426c696e640100004841030947414d455f545950450947414d455f"
     "4d4f44450a736d616c6c426c696e64021549535f4150504c49434154494f4e5f504155534544020a534541545f494e44"
     "45580001"},
    {wire::JoinRoom{"1000035482-917", {{"SEAT_INDEX", 300}}},
     "041e0e313030303033353438322d393137010a534541545f494e44455800d804"},
    {wire::JoinRandomRoom{{{"GAME_TYPE", std::string("OMAHAHOLDEM")}}, 9, {}},
     "051a010947414d455f54595045040b4f4d414841484f4c44454d0900"},
    {wire::LeaveRoom{}, "0600"},
    {wire::SetRoomProperties{{{"CURRENT_TURN_INDEX", std::string("4")}, {"ELAPSED_TURN_TIME", std::string("0")}}},
     "072c021243555252454e545f5455524e5f494e44455804013411454c41505345445f5455524e5f54494d45040130"},
    {wire::SetPlayerProperties{{{"IS_ACTIVE", true}}}, "080c010949535f41435449564503"},
    {wire::SetRoomFlags{false, true}, "0903030001"},
    {wire::SetRoomFlags{std::nullopt, false}, "09020200"},
    {wire::SetMaster{2}, "0a0104"},
    {wire::CallRequest{wire::CallTarget::PLAYER, 4, "RPC_AssignSeatIndexToPlayer", std::string("\x01\x00\x06", 3)},
     "0b2203081b5250435f41737369676e53656174496e646578546f506c6179657203010006"},
    {wire::Ping{}, "0c00"},
};

// Same framing, with kind bytes from 41 up. Player numbers are zigzag-coded, so player 7 is 0e and
// -5 is 09, while the room size 9 stays 09. An empty property map still takes a 00 count, as after
// "ann 2". In RoomChanged the mask 01 says that only the first flag follows.
const Golden<ServerMessage> SERVER_GOLDEN[] = {
    {wire::Welcome{}, "4100"},
    {wire::LobbyJoined{}, "4200"},
    {wire::RoomJoined{true, "0010035482-917", true, false, 9,
                      {{"CURRENT_TURN_INDEX", std::string("0")}, {"smallBlind", 0.5f}},
                      {"smallBlind"}, 1, 2,
                      {{1, "ann", {{"SEAT_INDEX", 0}}}, {2, "ann 2", {}}}},
     "4364010e303031303033353438322d393137010009021243555252454e545f5455524e5f494e4445580401300a736d61"
     "6c6c426c696e64010000003f010a736d616c6c426c696e640204020203616e6e010a534541545f494e44455800000405"
     "616e6e203200"},
    {wire::OperationFailed{wire::Operation::SET_ROOM_PROPERTIES, wire::ReturnCode::NOT_ALLOWED, "Not yours."},
     "440d06020a4e6f7420796f7572732e"},
    {wire::RoomLeft{}, "4500"},
    {wire::PlayerEntered{{7, "cy", {{"IS_ACTIVE", false}}}}, "46100e026379010949535f41435449564502"},
    {wire::PlayerLeft{7, wire::LeaveCause::TIMED_OUT}, "47020e02"},
    {wire::MasterSwitched{2}, "480104"},
    {wire::RoomChanged{false, std::nullopt, {{"IS_ROOM_ACTIVE", false}}},
     "49130100010e49535f524f4f4d5f41435449564502"},
    {wire::PlayerPropertiesChanged{2, {{"SEAT_INDEX", 4}}}, "4a0f04010a534541545f494e4445580008"},
    {wire::CallDelivery{-5, wire::CallTarget::ALL_VIA_SERVER, "RPC_StartRoundOnNetwork", std::string("\x00", 1)},
     "4b1c0901175250435f5374617274526f756e644f6e4e6574776f726b0100"},
    {wire::Pong{}, "4c00"},
    {wire::Closing{wire::CloseCause::SERVER_SHUTDOWN, "The server is shutting down."},
     "4d1e041c54686520736572766572206973207368757474696e6720646f776e2e"},
};

// Checks each row in both directions, since an encoder and decoder that changed together would
// still agree with each other. Taking the table by array reference lets Message be deduced from
// it.
template <typename Message, std::size_t N, typename Decode>
void ExpectGolden(const Golden<Message> (&table)[N], Decode decode) {
    // Variant indexes seen so far; a set, because several rows may share a kind.
    std::set<std::size_t> kinds;
    for (const auto& golden : table) {
        const auto name = wire::MessageName(golden.message);
        kinds.insert(golden.message.index());
        EXPECT_EQ(Hex(wire::EncodeFrame(golden.message)), golden.hex) << name;
        const auto decoded = decode(Bytes(golden.hex));
        // The ASSERT checks leave this function at once, skipping later rows and the coverage
        // loop, because the lines below read the decoded value and its first element.
        ASSERT_TRUE(decoded.ok()) << name << ": " << decoded.error();
        // One frame must yield exactly one message.
        ASSERT_EQ(decoded->size(), 1u) << name;
        EXPECT_EQ(decoded->front(), golden.message) << name;
    }
    // A new kind of message needs its golden bytes here too.
    for (std::size_t kind = 0; kind < std::variant_size_v<Message>; ++kind) {
        EXPECT_TRUE(kinds.contains(kind)) << "no golden bytes for message kind " << kind;
    }
}

// Peer messages go through the decoder for client frames, service messages below through the one
// for server frames.
TEST(GoldenBytes, EveryPeerMessageEncodesToItsPinnedBytesAndBack) {
    ExpectGolden(CLIENT_GOLDEN, [](const std::string& bytes) { return wire::DecodeClientFrame(bytes); });
}

TEST(GoldenBytes, EveryServiceMessageEncodesToItsPinnedBytesAndBack) {
    ExpectGolden(SERVER_GOLDEN, [](const std::string& bytes) { return wire::DecodeServerFrame(bytes); });
}

}  // namespace
