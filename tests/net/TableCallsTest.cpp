#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "net/TableCalls.h"

namespace {

namespace calls = net::calls;
using platform::CallTarget;
using platform::RemoteCall;
using platform::Value;
using table::MoveType;

// Values spelled with their wire type, so that an int32 where a float belongs is a difference.
Value I(std::int32_t value) {
    // Naming the alternative keeps overload resolution and number conversions from choosing the
    // stored type. F(0), for instance, holds a float even though it is given an int literal.
    return Value(std::in_place_type<std::int32_t>, value);
}
Value F(float value) {
    return Value(std::in_place_type<float>, value);
}
Value B(bool value) {
    return Value(std::in_place_type<bool>, value);
}
Value S(std::string value) {
    return Value(std::in_place_type<std::string>, std::move(value));
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The sender and target are the same for every call built here, even for calls declared for the
// master or a single player. Those samples still decode, so the results in this file depend on the
// name and arguments alone.
RemoteCall CallOf(std::string_view name, std::vector<Value> arguments) {
    return RemoteCall{.senderActorNumber = 2,
                      .target = CallTarget::ALL,
                      .name = std::string(name),
                      .arguments = std::move(arguments)};
}

// A sample of one call and the values the table sends for it, written out from its send.
template <typename Call>
void ExpectRoundTrip(const Call& sample, const std::vector<Value>& sent, std::set<std::string_view>& covered) {
    // Adds the call's name to failures reported from this shared helper, which would otherwise
    // point at the same lines for every sample.
    SCOPED_TRACE(std::string(Call::INFO.name));
    // Recorded before the checks, so a call whose round trip fails is not reported a second time
    // as having no sample.
    covered.insert(Call::INFO.name);
    // Comparing with values written by hand catches a mistake made alike in Encode and Decode,
    // such as two swapped arguments, which a round trip alone would pass.
    EXPECT_EQ(calls::Encode(sample), sent);
    auto decoded = calls::Decode<Call>(CallOf(Call::INFO.name, sent));
    // A failed ASSERT returns from this helper only, so the calling test still goes on to its
    // remaining samples.
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(*decoded, sample);
}

TEST(TableCalls, EveryCallEncodesAsSentAndDecodesBack) {
    const std::string record = R"({"playerIndex":2,"playerName":"Ann","playerBalance":950.5})";
    const std::string snapshot = R"({"communityCardsRound":1,"cardsData":"{}"})";
    const std::string deal = R"({"communityCards":[12,25,38,51,0]})";
    std::set<std::string_view> covered;

    ExpectRoundTrip(calls::NotifyMasterClient_MyPlayerJoinedRoom{3}, {I(3)}, covered);
    ExpectRoundTrip(calls::AssignSeatIndexToPlayer{4}, {I(4)}, covered);
    ExpectRoundTrip(calls::AssignSeatIndexToPlayer{calls::NO_SEAT}, {I(-1)}, covered);
    ExpectRoundTrip(calls::SendMyPlayerInfo{record}, {S(record)}, covered);
    ExpectRoundTrip(calls::RequestPlayerData{1}, {I(1)}, covered);
    ExpectRoundTrip(calls::RequestGameData{0}, {I(0)}, covered);
    ExpectRoundTrip(calls::SendGameData{snapshot}, {S(snapshot)}, covered);
    ExpectRoundTrip(calls::UpdateBalanceOnNetwork{5, 1234.5f}, {I(5), F(1234.5f)}, covered);
    ExpectRoundTrip(calls::InitializeRoundOnNetwork{}, {}, covered);
    ExpectRoundTrip(calls::ResetRoundOnNetwork{}, {}, covered);
    ExpectRoundTrip(calls::SetPlayerActivateStatusOnNetwork{6, true}, {I(6), B(true)}, covered);
    ExpectRoundTrip(calls::SendBlindsIndexOnNetwork{7, 8}, {I(7), I(8)}, covered);
    ExpectRoundTrip(calls::SetCardInfo{deal}, {S(deal)}, covered);
    ExpectRoundTrip(calls::StartRoundOnNetwork{}, {}, covered);
    ExpectRoundTrip(calls::Request_MakeMoveOnNetwork{2, MoveType::RAISE, 40.5f}, {I(2), I(7), F(40.5f)}, covered);
    ExpectRoundTrip(calls::MakeMoveOnNetwork{3, MoveType::SMALL_BLIND, 10.0f}, {I(3), I(1), F(10.0f)}, covered);
    ExpectRoundTrip(calls::NextTurnOnNetwork{}, {}, covered);
    ExpectRoundTrip(calls::CycleOverOnNetwork{}, {}, covered);
    ExpectRoundTrip(calls::OpenCommunityCardOverNetwork{}, {}, covered);
    ExpectRoundTrip(calls::EndRound_SinglePlayerNotFoldedOnNetwork{1}, {I(1)}, covered);
    ExpectRoundTrip(calls::EndRound_AllPlayersAllInOnNetwork{}, {}, covered);
    ExpectRoundTrip(calls::EndRound_RoundOverIfCycleEndsAfterRiver{}, {}, covered);
    ExpectRoundTrip(calls::CollectAllBetAmountsToMainPot_OnNetwork{}, {}, covered);
    ExpectRoundTrip(calls::CreateSidePotsForAllInPlayers_OnNetwork{}, {}, covered);
    ExpectRoundTrip(calls::NewBettingRound_OnNetwork{}, {}, covered);
    ExpectRoundTrip(calls::CreateChatMessage_OnNetwork{"Ann : Nice hand \u2660"}, {S("Ann : Nice hand \u2660")},
                    covered);
    ExpectRoundTrip(calls::TipEffect_OnNetwork{0}, {I(0)}, covered);
    ExpectRoundTrip(calls::PlayEmoji_OnNetwork{4, 11}, {I(4), I(11)}, covered);
    ExpectRoundTrip(calls::SetTarget_Spinner_SpinNWin_OnNetwork{3}, {I(3)}, covered);
    ExpectRoundTrip(calls::SpinStopped_OnNetwork{}, {}, covered);
    ExpectRoundTrip(calls::IncrementBlindsOnNetwork{25.0f}, {F(25.0f)}, covered);
    const std::string commitment(64, 'e');
    const std::string salt(64, '0');
    ExpectRoundTrip(calls::CommitDeck{commitment, 12}, {S(commitment), I(12)}, covered);
    ExpectRoundTrip(calls::RevealDeck{12, "51,0,7", salt}, {I(12), S("51,0,7"), S(salt)}, covered);

    for (const calls::CallInfo& info : calls::AllCallInfos()) {
        EXPECT_TRUE(covered.contains(info.name)) << info.name << " has no sample";
    }
}

// The calls the table's receivers answer to, as the call table of NetworkManager lists them, with
// where each goes and when its receiver runs: a changed target would reach other peers, a lost
// seated rule would run a receiver before its seat list exists.
TEST(TableCalls, DeclareExactlyTheTablesCallsWithTheirTargetsAndRules) {
    struct Expected {
        std::string_view name;
        CallTarget target;
        bool seatedOnly;
        bool handFlow;
    };
    const Expected expected[] = {
        {"RPC_NotifyMasterClient_MyPlayerJoinedRoom", CallTarget::MASTER, false, false},
        {"RPC_AssignSeatIndexToPlayer", CallTarget::PLAYER, false, false},
        {"RPC_SendMyPlayerInfo", CallTarget::ALL, false, false},
        {"RPC_RequestPlayerData", CallTarget::ALL, true, false},
        {"RPC_RequestGameData", CallTarget::MASTER, false, false},
        {"RPC_SendGameData", CallTarget::PLAYER, false, false},
        {"RPC_UpdateBalanceOnNetwork", CallTarget::ALL, true, false},
        {"RPC_InitializeRoundOnNetwork", CallTarget::ALL, false, true},
        {"RPC_ResetRoundOnNetwork", CallTarget::ALL, false, true},
        {"RPC_SetPlayerActivateStatusOnNetwork", CallTarget::ALL, true, true},
        {"RPC_SendBlindsIndexOnNetwork", CallTarget::ALL_VIA_SERVER, false, true},
        {"RPC_SetCardInfo", CallTarget::ALL, true, true},
        {"RPC_StartRoundOnNetwork", CallTarget::ALL_VIA_SERVER, false, true},
        {"RPC_Request_MakeMoveOnNetwork", CallTarget::MASTER, false, false},
        {"RPC_MakeMoveOnNetwork", CallTarget::ALL_VIA_SERVER, true, true},
        {"RPC_NextTurnOnNetwork", CallTarget::ALL_VIA_SERVER, true, true},
        {"RPC_CycleOverOnNetwork", CallTarget::ALL, true, true},
        {"RPC_OpenCommunityCardOverNetwork", CallTarget::ALL, true, true},
        {"RPC_EndRound_SinglePlayerNotFoldedOnNetwork", CallTarget::ALL, true, true},
        {"RPC_EndRound_AllPlayersAllInOnNetwork", CallTarget::ALL, true, true},
        {"RPC_EndRound_RoundOverIfCycleEndsAfterRiver", CallTarget::ALL, true, true},
        {"RPC_CollectAllBetAmountsToMainPot_OnNetwork", CallTarget::ALL, true, true},
        {"RPC_CreateSidePotsForAllInPlayers_OnNetwork", CallTarget::ALL, true, true},
        {"RPC_NewBettingRound_OnNetwork", CallTarget::ALL, true, true},
        {"RPC_CreateChatMessage_OnNetwork", CallTarget::ALL_VIA_SERVER, false, false},
        {"RPC_TipEffect_OnNetwork", CallTarget::ALL_VIA_SERVER, true, false},
        {"RPC_PlayEmoji_OnNetwork", CallTarget::ALL_VIA_SERVER, true, false},
        {"RPC_SetTarget_Spinner_SpinNWin_OnNetwork", CallTarget::ALL_VIA_SERVER, false, false},
        {"RPC_SpinStopped_OnNetwork", CallTarget::ALL_VIA_SERVER, false, false},
        {"RPC_IncrementBlindsOnNetwork", CallTarget::ALL, false, false},
        {"RPC_CommitDeck", CallTarget::ALL_VIA_SERVER, true, true},
        {"RPC_RevealDeck", CallTarget::ALL_VIA_SERVER, true, true},
    };
    std::multiset<std::string_view> declared;
    for (const calls::CallInfo& info : calls::AllCallInfos()) declared.insert(info.name);
    std::multiset<std::string_view> received;
    for (const Expected& e : expected) received.insert(e.name);
    EXPECT_EQ(declared, received);

    for (const Expected& e : expected) {
        const calls::CallInfo* info = calls::FindCall(e.name);
        ASSERT_NE(info, nullptr) << e.name;
        EXPECT_EQ(info->name, e.name);
        EXPECT_EQ(info->target, e.target) << e.name;
        EXPECT_EQ(info->seatedOnly, e.seatedOnly) << e.name;
        EXPECT_EQ(info->handFlow, e.handFlow) << e.name;
        // A seat record is sent both to everyone and, as an answer, to one peer; a deal record goes
        // to each player alone at a table the house deals.
        EXPECT_EQ(info->alsoToOnePeer, e.name == "RPC_SendMyPlayerInfo" || e.name == "RPC_SetCardInfo") << e.name;
    }
    EXPECT_EQ(calls::FindCall("RPC_Unknown"), nullptr);
    EXPECT_EQ(calls::FindCall(""), nullptr);
}

// Decodes the call as the declaration of its name; the reason when it is refused, else "".
std::string RefusalOf(const RemoteCall& call) {
    // This text stays in place when no declaration matches. A misspelled name in a test case
    // therefore shows up as a wrong reason instead of passing as a refusal or as accepted.
    std::string reason = "no such call";
    // The lambda runs once per declared call and receives its type through the type_identity tag.
    // That turns a name known only at run time into the template argument Decode needs.
    calls::TableCalls::ForEach([&]<typename Call>(std::type_identity<Call>) {
        // Decode refuses a call whose name is not its own, so without this filter the other
        // declarations would overwrite the reason with a name mismatch.
        if (call.name != Call::INFO.name) return;
        auto decoded = calls::Decode<Call>(call);
        reason = decoded.ok() ? "" : decoded.error();
    });
    return reason;
}

// One call that must be refused. The label in what becomes part of the test's name, so it has to
// be unique within the suite and made of letters, digits and underscores.
struct Refusal {
    const char* what;
    RemoteCall call;
    // A part of the reason that names what is wrong.
    const char* reason;
};

// GoogleTest finds this overload by argument lookup and prints the label for a parameter, instead
// of dumping the bytes of the struct.
void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.what;
}

class Refused : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refused, WithAReasonNamingTheFault) {
    const Refusal& r = GetParam();
    const std::string reason = RefusalOf(r.call);
    // An empty reason means the call was decoded. Stopping here reports that plainly rather than
    // as a failed text search.
    ASSERT_FALSE(reason.empty()) << "accepted";
    EXPECT_NE(reason.find(r.reason), std::string::npos) << reason;
}

// Exactly at the limit of 32768 bytes, so one more space gives the 32769 in the refusal case.
// Blanks are not a JSON record, yet the edge test expects them to be accepted: decoding a call
// checks the length of the text and leaves its content to the reader of the record.
const std::string kLongestJson(wire::MAX_TEXT_ARGUMENT_BYTES, ' ');
// Exactly 1024 bytes. It is used as it stands for the accepted edge and with one more letter for
// the refusal at 1025.
const std::string kLongestChat(calls::MAX_CHAT_MESSAGE_BYTES, 'a');

INSTANTIATE_TEST_SUITE_P(
    TableCalls, Refused,
    ::testing::Values(
        // Arity.
        Refusal{"balance_without_amount", CallOf("RPC_UpdateBalanceOnNetwork", {I(1)}), "takes 2 arguments, not 1"},
        Refusal{"move_with_extra", CallOf("RPC_MakeMoveOnNetwork", {I(1), I(5), F(0), F(0)}),
                "takes 3 arguments, not 4"},
        Refusal{"start_with_argument", CallOf("RPC_StartRoundOnNetwork", {I(0)}), "takes 0 arguments, not 1"},
        Refusal{"seat_without_any", CallOf("RPC_AssignSeatIndexToPlayer", {}), "takes 1 argument, not 0"},
        // Types: each kind where another belongs.
        Refusal{"balance_as_int", CallOf("RPC_UpdateBalanceOnNetwork", {I(1), I(500)}),
                "argument 1 (balance) is an int32, not a float"},
        Refusal{"seat_as_float", CallOf("RPC_TipEffect_OnNetwork", {F(1)}),
                "argument 0 (playerIndex) is a float, not an int32"},
        Refusal{"move_type_as_text", CallOf("RPC_Request_MakeMoveOnNetwork", {I(1), S("5"), F(0)}),
                "argument 1 (moveType) is a text, not an int32"},
        Refusal{"flag_as_int", CallOf("RPC_SetPlayerActivateStatusOnNetwork", {I(1), I(1)}),
                "argument 1 (value) is an int32, not a bool"},
        Refusal{"record_as_bool", CallOf("RPC_SendMyPlayerInfo", {B(true)}),
                "argument 0 (playerData_json) is a bool, not a text"},
        Refusal{"blind_as_text", CallOf("RPC_IncrementBlindsOnNetwork", {S("20")}), "is a text, not a float"},
        // Ranges, on both sides of each.
        Refusal{"seat_past_the_largest_table", CallOf("RPC_UpdateBalanceOnNetwork", {I(9), F(1)}),
                "argument 0 (playerIndex) is 9, outside 0 to 8"},
        Refusal{"seat_below_zero", CallOf("RPC_SendBlindsIndexOnNetwork", {I(0), I(-1)}),
                "argument 1 (bigBlindIndex) is -1, outside 0 to 8"},
        Refusal{"assigned_seat_below_none", CallOf("RPC_AssignSeatIndexToPlayer", {I(-2)}), "is -2, outside -1 to 8"},
        Refusal{"assigned_seat_too_high", CallOf("RPC_AssignSeatIndexToPlayer", {I(9)}), "is 9, outside -1 to 8"},
        Refusal{"position_below_zero", CallOf("RPC_RequestGameData", {I(-1)}), "is -1, outside 0 to 254"},
        Refusal{"position_past_the_room", CallOf("RPC_NotifyMasterClient_MyPlayerJoinedRoom", {I(255)}),
                "is 255, outside 0 to 254"},
        Refusal{"move_type_none", CallOf("RPC_Request_MakeMoveOnNetwork", {I(1), I(0), F(0)}),
                "argument 1 (moveType) is 0, outside 1 to 8"},
        Refusal{"move_type_past_all_in", CallOf("RPC_MakeMoveOnNetwork", {I(1), I(9), F(0)}), "is 9, outside 1 to 8"},
        Refusal{"negative_amount", CallOf("RPC_Request_MakeMoveOnNetwork", {I(1), I(6), F(-0.5f)}),
                "argument 2 (amount) is -0.5f, not at least 0f"},
        Refusal{"wheel_past_five_segments", CallOf("RPC_SetTarget_Spinner_SpinNWin_OnNetwork", {I(5)}),
                "is 5, outside 0 to 4"},
        Refusal{"wheel_below_zero", CallOf("RPC_SetTarget_Spinner_SpinNWin_OnNetwork", {I(-1)}),
                "is -1, outside 0 to 4"},
        Refusal{"emoji_below_zero", CallOf("RPC_PlayEmoji_OnNetwork", {I(2), I(-1)}),
                "argument 1 (emojiIndex) is -1, outside 0 to 63"},
        Refusal{"zero_blind", CallOf("RPC_IncrementBlindsOnNetwork", {F(0)}), "is 0f, not above 0f"},
        Refusal{"negative_blind", CallOf("RPC_IncrementBlindsOnNetwork", {F(-10)}), "not above 0f"},
        Refusal{"record_past_the_limit", CallOf("RPC_SendGameData", {S(kLongestJson + " ")}),
                "is 32769 bytes long, more than 32768"},
        Refusal{"commitment_past_a_hash", CallOf("RPC_CommitDeck", {S(std::string(65, 'a')), I(1)}),
                "argument 0 (commitment) is 65 bytes long, more than 64"},
        Refusal{"negative_hand_number", CallOf("RPC_CommitDeck", {S(std::string(64, 'a')), I(-1)}),
                "argument 1 (handNumber) is -1, outside 0 to"},
        Refusal{"reveal_deck_past_52_cards", CallOf("RPC_RevealDeck", {I(1), S(std::string(161, '1')), S("")}),
                "argument 1 (deck) is 161 bytes long, more than 160"},
        Refusal{"reveal_salt_past_64_digits", CallOf("RPC_RevealDeck", {I(1), S("0"), S(std::string(65, '0'))}),
                "argument 2 (salt) is 65 bytes long, more than 64"},
        Refusal{"chat_past_the_limit", CallOf("RPC_CreateChatMessage_OnNetwork", {S(kLongestChat + "a")}),
                "argument 0 (message) is 1025 bytes long, more than 1024"},
        // Floats that are no numbers.
        Refusal{"amount_nan", CallOf("RPC_MakeMoveOnNetwork", {I(1), I(6), F(kNaN)}), "not a finite number"},
        Refusal{"amount_infinite", CallOf("RPC_Request_MakeMoveOnNetwork", {I(1), I(6), F(kInf)}),
                "not a finite number"},
        Refusal{"balance_nan", CallOf("RPC_UpdateBalanceOnNetwork", {I(1), F(kNaN)}),
                "argument 1 (balance) is nanf, not a finite number"},
        Refusal{"balance_minus_infinity", CallOf("RPC_UpdateBalanceOnNetwork", {I(1), F(-kInf)}),
                "not a finite number"},
        Refusal{"blind_nan", CallOf("RPC_IncrementBlindsOnNetwork", {F(kNaN)}), "not a finite number"},
        Refusal{"blind_infinite", CallOf("RPC_IncrementBlindsOnNetwork", {F(kInf)}), "not a finite number"},
        // The first refused argument is the one named.
        Refusal{"two_faults", CallOf("RPC_PlayEmoji_OnNetwork", {I(12), F(1)}), "argument 0 (playerIndex) is 12"}),
    [](const auto& test) { return std::string(test.param.what); });

TEST(TableCalls, RefuseAnotherCallsName) {
    // The arguments would suit either call, as both take a seat, a move type and an amount. The
    // name alone must cause the refusal, or a move request could be read as a move already made.
    auto decoded = calls::Decode<calls::MakeMoveOnNetwork>(CallOf("RPC_Request_MakeMoveOnNetwork", {I(1), I(5), F(0)}));
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), "RPC_Request_MakeMoveOnNetwork is not RPC_MakeMoveOnNetwork");
}

// The edges of each range are inside it.
TEST(TableCalls, AcceptTheEdgesOfEachRange) {
    // Pairs with the refusals above: seat 8 passes where 9 fails, and emoji 63 is the last one in
    // range. A balance may be negative, unlike a move's amount, which may be as low as 0. The
    // smallest positive normal float shows that a blind needs only to be above zero, with no
    // larger minimum.
    const RemoteCall accepted[] = {
        CallOf("RPC_UpdateBalanceOnNetwork", {I(0), F(0)}),
        CallOf("RPC_UpdateBalanceOnNetwork", {I(8), F(-5)}),
        CallOf("RPC_AssignSeatIndexToPlayer", {I(-1)}),
        CallOf("RPC_AssignSeatIndexToPlayer", {I(8)}),
        CallOf("RPC_RequestPlayerData", {I(254)}),
        CallOf("RPC_Request_MakeMoveOnNetwork", {I(0), I(1), F(0)}),
        CallOf("RPC_MakeMoveOnNetwork", {I(8), I(8), F(std::numeric_limits<float>::max())}),
        CallOf("RPC_SetTarget_Spinner_SpinNWin_OnNetwork", {I(0)}),
        CallOf("RPC_SetTarget_Spinner_SpinNWin_OnNetwork", {I(4)}),
        CallOf("RPC_PlayEmoji_OnNetwork", {I(0), I(63)}),
        CallOf("RPC_IncrementBlindsOnNetwork", {F(std::numeric_limits<float>::min())}),
        CallOf("RPC_SetCardInfo", {S(kLongestJson)}),
        CallOf("RPC_SendMyPlayerInfo", {S("")}),
        CallOf("RPC_CreateChatMessage_OnNetwork", {S(kLongestChat)}),
        CallOf("RPC_SetPlayerActivateStatusOnNetwork", {I(0), B(false)}),
    };
    for (const RemoteCall& call : accepted) {
        // front() needs at least one argument, so a call without arguments cannot be added to this
        // list as it stands.
        EXPECT_EQ(RefusalOf(call), "") << call.name << " " << wire::DescribeValue(call.arguments.front());
    }
}

}  // namespace
