#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/Result.h"
#include "platform/RoomClientTypes.h"
#include "table/TableTypes.h"
#include "wire/Limits.h"

// The remote calls of a table, each declared once: its name, where it goes, when its receiver
// runs, and the type and range of each argument. Senders build a call's argument struct and
// encode it; the receiving side decodes a call into the same struct, refusing whatever does not
// fit the declaration, so a receiver only ever sees arguments of the declared types and ranges.
//
// The values on the wire are the plain ones the table has always exchanged: integers as int32
// (a move type too), amounts as float, flags as bool, records as JSON text.
namespace net::calls {

using platform::CallTarget;

// What a call is and when its receiver runs.
struct CallInfo {
    std::string_view name;
    CallTarget target = CallTarget::ALL;
    // Goes to one peer as well as to `target`: a seat record also answers a joiner's request.
    bool alsoToOnePeer = false;
    // The receiver does nothing while the local peer has no seat.
    bool seatedOnly = false;
    // A step of a hand: coming from the master, it means the table has been started.
    bool handFlow = false;
};

// ---- Argument rules ----

// An integer within [min, max]; an enumeration travels as its integer.
struct IntRange {
    std::int32_t min;
    std::int32_t max;
};

// A finite float at least `min`, or above it when `minExcluded`.
struct FloatRange {
    float min;
    bool minExcluded = false;
};

// Either value of a flag.
struct AnyBool {};

// A text of at most `maxBytes` bytes.
struct TextLimit {
    std::size_t maxBytes;
};

// One argument of a call: its name (the receiving operation's), the struct field it fills and
// the rule its value meets.
template <typename Call, typename Field, typename Rule>
struct Argument {
    std::string_view name;
    Field Call::*field;
    Rule rule;
};
// Spelled out for compilers that do not yet deduce an aggregate's arguments (clang before 17).
template <typename Call, typename Field, typename Rule>
Argument(std::string_view, Field Call::*, Rule) -> Argument<Call, Field, Rule>;

// The largest table. A seat index is checked here against it, and by the receiver against the
// seat count of its own table.
inline constexpr std::int32_t MAX_SEATS = 9;
// The seat assignment's answer when the room filled up before this peer was seated.
inline constexpr std::int32_t NO_SEAT = -1;
// A chat line as sent: the sender's name, " : ", and what was typed (100 characters at most) or
// a preset line, with room to spare for long names and wide characters.
inline constexpr std::size_t MAX_CHAT_MESSAGE_BYTES = 1024;

inline constexpr IntRange SEAT_INDEX{0, MAX_SEATS - 1};
inline constexpr IntRange ASSIGNED_SEAT{NO_SEAT, MAX_SEATS - 1};
// A peer's position in the room's player list.
inline constexpr IntRange ROOM_PLAYER_INDEX{0, wire::MAX_ROOM_PLAYERS - 1};
// SMALL_BLIND to ALLIN: NONE is no move.
inline constexpr IntRange MOVE_TYPE{static_cast<std::int32_t>(table::MoveType::SMALL_BLIND),
                                    table::MOVE_TYPE_COUNT - 1};
// A face of the emoji picker. The picker knows how many faces its art has; this only bounds what
// a call may carry.
inline constexpr IntRange EMOJI_INDEX{0, 63};
// The five segments of the spin-and-win wheel.
inline constexpr IntRange WHEEL_SEGMENT{0, 4};
inline constexpr FloatRange MOVE_AMOUNT{0};
// A balance is taken as its owner reports it; only a number that is no number is refused.
inline constexpr FloatRange BALANCE{std::numeric_limits<float>::lowest()};
inline constexpr FloatRange SMALL_BLIND{0, true};
// Records travel as JSON text, read by their own readers; here only their size is bounded, by
// what one text argument of the wire may hold.
inline constexpr TextLimit JSON_TEXT{wire::MAX_TEXT_ARGUMENT_BYTES};
inline constexpr TextLimit CHAT_MESSAGE{MAX_CHAT_MESSAGE_BYTES};
// A deck commitment is 64 hex digits, a salt as many; a revealed deck is 52 card indices of one or
// two digits joined by commas (at most 155 characters). Their readers check the form itself.
inline constexpr TextLimit DECK_COMMITMENT{64};
inline constexpr TextLimit DECK_SALT{64};
inline constexpr TextLimit DECK_CARDS{160};
// The dealing master's count of the hand at its table; 0 when it keeps none.
inline constexpr IntRange HAND_NUMBER{0, std::numeric_limits<std::int32_t>::max()};

// ---- The calls, in the order of a table's life ----
// Each struct holds the call's arguments; INFO and Arguments() are its declaration.

struct NotifyMasterClient_MyPlayerJoinedRoom {
    static constexpr CallInfo INFO{.name = "RPC_NotifyMasterClient_MyPlayerJoinedRoom", .target = CallTarget::MASTER};
    std::int32_t roomPlayerIndex = 0;
    static constexpr auto Arguments() {
        return std::tuple{
            Argument{"roomPlayerIndex", &NotifyMasterClient_MyPlayerJoinedRoom::roomPlayerIndex, ROOM_PLAYER_INDEX}};
    }
    bool operator==(const NotifyMasterClient_MyPlayerJoinedRoom&) const = default;
};

struct AssignSeatIndexToPlayer {
    static constexpr CallInfo INFO{.name = "RPC_AssignSeatIndexToPlayer", .target = CallTarget::PLAYER};
    // The seat, or NO_SEAT.
    std::int32_t seatIndex = 0;
    static constexpr auto Arguments() {
        return std::tuple{Argument{"seatIndex", &AssignSeatIndexToPlayer::seatIndex, ASSIGNED_SEAT}};
    }
    bool operator==(const AssignSeatIndexToPlayer&) const = default;
};

struct SendMyPlayerInfo {
    static constexpr CallInfo INFO{.name = "RPC_SendMyPlayerInfo", .target = CallTarget::ALL, .alsoToOnePeer = true};
    // A PlayerData.
    std::string playerData_json;
    static constexpr auto Arguments() {
        return std::tuple{Argument{"playerData_json", &SendMyPlayerInfo::playerData_json, JSON_TEXT}};
    }
    bool operator==(const SendMyPlayerInfo&) const = default;
};

struct RequestPlayerData {
    static constexpr CallInfo INFO{.name = "RPC_RequestPlayerData", .target = CallTarget::ALL, .seatedOnly = true};
    std::int32_t roomPlayerIndex = 0;
    static constexpr auto Arguments() {
        return std::tuple{Argument{"roomPlayerIndex", &RequestPlayerData::roomPlayerIndex, ROOM_PLAYER_INDEX}};
    }
    bool operator==(const RequestPlayerData&) const = default;
};

struct RequestGameData {
    static constexpr CallInfo INFO{.name = "RPC_RequestGameData", .target = CallTarget::MASTER};
    std::int32_t roomPlayerIndex = 0;
    static constexpr auto Arguments() {
        return std::tuple{Argument{"roomPlayerIndex", &RequestGameData::roomPlayerIndex, ROOM_PLAYER_INDEX}};
    }
    bool operator==(const RequestGameData&) const = default;
};

struct SendGameData {
    static constexpr CallInfo INFO{.name = "RPC_SendGameData", .target = CallTarget::PLAYER};
    // A GameData.
    std::string gameData_json;
    static constexpr auto Arguments() {
        return std::tuple{Argument{"gameData_json", &SendGameData::gameData_json, JSON_TEXT}};
    }
    bool operator==(const SendGameData&) const = default;
};

struct UpdateBalanceOnNetwork {
    static constexpr CallInfo INFO{.name = "RPC_UpdateBalanceOnNetwork", .target = CallTarget::ALL, .seatedOnly = true};
    std::int32_t playerIndex = 0;
    float balance = 0;
    static constexpr auto Arguments() {
        return std::tuple{Argument{"playerIndex", &UpdateBalanceOnNetwork::playerIndex, SEAT_INDEX},
                          Argument{"balance", &UpdateBalanceOnNetwork::balance, BALANCE}};
    }
    bool operator==(const UpdateBalanceOnNetwork&) const = default;
};

struct InitializeRoundOnNetwork {
    static constexpr CallInfo INFO{.name = "RPC_InitializeRoundOnNetwork", .target = CallTarget::ALL, .handFlow = true};
    static constexpr auto Arguments() { return std::tuple{}; }
    bool operator==(const InitializeRoundOnNetwork&) const = default;
};

struct ResetRoundOnNetwork {
    static constexpr CallInfo INFO{.name = "RPC_ResetRoundOnNetwork", .target = CallTarget::ALL, .handFlow = true};
    static constexpr auto Arguments() { return std::tuple{}; }
    bool operator==(const ResetRoundOnNetwork&) const = default;
};

struct SetPlayerActivateStatusOnNetwork {
    static constexpr CallInfo INFO{.name = "RPC_SetPlayerActivateStatusOnNetwork",
                                   .target = CallTarget::ALL,
                                   .seatedOnly = true,
                                   .handFlow = true};
    std::int32_t seatIndex = 0;
    bool value = false;
    static constexpr auto Arguments() {
        return std::tuple{Argument{"seatIndex", &SetPlayerActivateStatusOnNetwork::seatIndex, SEAT_INDEX},
                          Argument{"value", &SetPlayerActivateStatusOnNetwork::value, AnyBool{}}};
    }
    bool operator==(const SetPlayerActivateStatusOnNetwork&) const = default;
};

struct SendBlindsIndexOnNetwork {
    static constexpr CallInfo INFO{
        .name = "RPC_SendBlindsIndexOnNetwork", .target = CallTarget::ALL_VIA_SERVER, .handFlow = true};
    std::int32_t smallBlindIndex = 0;
    std::int32_t bigBlindIndex = 0;
    static constexpr auto Arguments() {
        return std::tuple{Argument{"smallBlindIndex", &SendBlindsIndexOnNetwork::smallBlindIndex, SEAT_INDEX},
                          Argument{"bigBlindIndex", &SendBlindsIndexOnNetwork::bigBlindIndex, SEAT_INDEX}};
    }
    bool operator==(const SendBlindsIndexOnNetwork&) const = default;
};

struct SetCardInfo {
    static constexpr CallInfo INFO{
        .name = "RPC_SetCardInfo", .target = CallTarget::ALL, .alsoToOnePeer = true, .seatedOnly = true, .handFlow = true};
    // The deal record.
    std::string cardsData_json;
    static constexpr auto Arguments() {
        return std::tuple{Argument{"cardsData_json", &SetCardInfo::cardsData_json, JSON_TEXT}};
    }
    bool operator==(const SetCardInfo&) const = default;
};

// Sent by the dealing master just before the deal (SetCardInfo): the SHA-256 of the salt and the
// shuffled deck the deal is taken from (cards/DeckCommitment.h).
struct CommitDeck {
    static constexpr CallInfo INFO{
        .name = "RPC_CommitDeck", .target = CallTarget::ALL_VIA_SERVER, .seatedOnly = true, .handFlow = true};
    std::string commitment;
    std::int32_t handNumber = 0;
    static constexpr auto Arguments() {
        return std::tuple{Argument{"commitment", &CommitDeck::commitment, DECK_COMMITMENT},
                          Argument{"handNumber", &CommitDeck::handNumber, HAND_NUMBER}};
    }
    bool operator==(const CommitDeck&) const = default;
};

// Sent by the dealing master once the hand is settled: the deck and salt of its commitment, for
// every peer to check against it and against the cards it saw.
struct RevealDeck {
    static constexpr CallInfo INFO{
        .name = "RPC_RevealDeck", .target = CallTarget::ALL_VIA_SERVER, .seatedOnly = true, .handFlow = true};
    std::int32_t handNumber = 0;
    // The deck's card indices from the top, joined by ','.
    std::string deck;
    // 64 hex digits.
    std::string salt;
    static constexpr auto Arguments() {
        return std::tuple{Argument{"handNumber", &RevealDeck::handNumber, HAND_NUMBER},
                          Argument{"deck", &RevealDeck::deck, DECK_CARDS},
                          Argument{"salt", &RevealDeck::salt, DECK_SALT}};
    }
    bool operator==(const RevealDeck&) const = default;
};

struct StartRoundOnNetwork {
    static constexpr CallInfo INFO{
        .name = "RPC_StartRoundOnNetwork", .target = CallTarget::ALL_VIA_SERVER, .handFlow = true};
    static constexpr auto Arguments() { return std::tuple{}; }
    bool operator==(const StartRoundOnNetwork&) const = default;
};

struct Request_MakeMoveOnNetwork {
    static constexpr CallInfo INFO{.name = "RPC_Request_MakeMoveOnNetwork", .target = CallTarget::MASTER};
    // The moving seat.
    std::int32_t turnIndex = 0;
    table::MoveType moveType = table::MoveType::NONE;
    float amount = 0;
    static constexpr auto Arguments() {
        return std::tuple{Argument{"turnIndex", &Request_MakeMoveOnNetwork::turnIndex, SEAT_INDEX},
                          Argument{"moveType", &Request_MakeMoveOnNetwork::moveType, MOVE_TYPE},
                          Argument{"amount", &Request_MakeMoveOnNetwork::amount, MOVE_AMOUNT}};
    }
    bool operator==(const Request_MakeMoveOnNetwork&) const = default;
};

// The master's relay of a move request, with the same arguments.
struct MakeMoveOnNetwork {
    static constexpr CallInfo INFO{
        .name = "RPC_MakeMoveOnNetwork", .target = CallTarget::ALL_VIA_SERVER, .seatedOnly = true, .handFlow = true};
    std::int32_t turnIndex = 0;
    table::MoveType moveType = table::MoveType::NONE;
    float amount = 0;
    static constexpr auto Arguments() {
        return std::tuple{Argument{"turnIndex", &MakeMoveOnNetwork::turnIndex, SEAT_INDEX},
                          Argument{"moveType", &MakeMoveOnNetwork::moveType, MOVE_TYPE},
                          Argument{"amount", &MakeMoveOnNetwork::amount, MOVE_AMOUNT}};
    }
    bool operator==(const MakeMoveOnNetwork&) const = default;
};

struct NextTurnOnNetwork {
    static constexpr CallInfo INFO{
        .name = "RPC_NextTurnOnNetwork", .target = CallTarget::ALL_VIA_SERVER, .seatedOnly = true, .handFlow = true};
    static constexpr auto Arguments() { return std::tuple{}; }
    bool operator==(const NextTurnOnNetwork&) const = default;
};

struct CycleOverOnNetwork {
    static constexpr CallInfo INFO{
        .name = "RPC_CycleOverOnNetwork", .target = CallTarget::ALL, .seatedOnly = true, .handFlow = true};
    static constexpr auto Arguments() { return std::tuple{}; }
    bool operator==(const CycleOverOnNetwork&) const = default;
};

struct OpenCommunityCardOverNetwork {
    static constexpr CallInfo INFO{
        .name = "RPC_OpenCommunityCardOverNetwork", .target = CallTarget::ALL, .seatedOnly = true, .handFlow = true};
    static constexpr auto Arguments() { return std::tuple{}; }
    bool operator==(const OpenCommunityCardOverNetwork&) const = default;
};

struct EndRound_SinglePlayerNotFoldedOnNetwork {
    static constexpr CallInfo INFO{.name = "RPC_EndRound_SinglePlayerNotFoldedOnNetwork",
                                   .target = CallTarget::ALL,
                                   .seatedOnly = true,
                                   .handFlow = true};
    std::int32_t winningPlayerIndex = 0;
    static constexpr auto Arguments() {
        return std::tuple{
            Argument{"winningPlayerIndex", &EndRound_SinglePlayerNotFoldedOnNetwork::winningPlayerIndex, SEAT_INDEX}};
    }
    bool operator==(const EndRound_SinglePlayerNotFoldedOnNetwork&) const = default;
};

struct EndRound_AllPlayersAllInOnNetwork {
    static constexpr CallInfo INFO{.name = "RPC_EndRound_AllPlayersAllInOnNetwork",
                                   .target = CallTarget::ALL,
                                   .seatedOnly = true,
                                   .handFlow = true};
    static constexpr auto Arguments() { return std::tuple{}; }
    bool operator==(const EndRound_AllPlayersAllInOnNetwork&) const = default;
};

struct EndRound_RoundOverIfCycleEndsAfterRiver {
    static constexpr CallInfo INFO{.name = "RPC_EndRound_RoundOverIfCycleEndsAfterRiver",
                                   .target = CallTarget::ALL,
                                   .seatedOnly = true,
                                   .handFlow = true};
    static constexpr auto Arguments() { return std::tuple{}; }
    bool operator==(const EndRound_RoundOverIfCycleEndsAfterRiver&) const = default;
};

struct CollectAllBetAmountsToMainPot_OnNetwork {
    static constexpr CallInfo INFO{.name = "RPC_CollectAllBetAmountsToMainPot_OnNetwork",
                                   .target = CallTarget::ALL,
                                   .seatedOnly = true,
                                   .handFlow = true};
    static constexpr auto Arguments() { return std::tuple{}; }
    bool operator==(const CollectAllBetAmountsToMainPot_OnNetwork&) const = default;
};

struct CreateSidePotsForAllInPlayers_OnNetwork {
    static constexpr CallInfo INFO{.name = "RPC_CreateSidePotsForAllInPlayers_OnNetwork",
                                   .target = CallTarget::ALL,
                                   .seatedOnly = true,
                                   .handFlow = true};
    static constexpr auto Arguments() { return std::tuple{}; }
    bool operator==(const CreateSidePotsForAllInPlayers_OnNetwork&) const = default;
};

struct NewBettingRound_OnNetwork {
    static constexpr CallInfo INFO{
        .name = "RPC_NewBettingRound_OnNetwork", .target = CallTarget::ALL, .seatedOnly = true, .handFlow = true};
    static constexpr auto Arguments() { return std::tuple{}; }
    bool operator==(const NewBettingRound_OnNetwork&) const = default;
};

struct CreateChatMessage_OnNetwork {
    static constexpr CallInfo INFO{.name = "RPC_CreateChatMessage_OnNetwork", .target = CallTarget::ALL_VIA_SERVER};
    // The sender's name, " : ", then the line.
    std::string message;
    static constexpr auto Arguments() {
        return std::tuple{Argument{"message", &CreateChatMessage_OnNetwork::message, CHAT_MESSAGE}};
    }
    bool operator==(const CreateChatMessage_OnNetwork&) const = default;
};

struct TipEffect_OnNetwork {
    static constexpr CallInfo INFO{
        .name = "RPC_TipEffect_OnNetwork", .target = CallTarget::ALL_VIA_SERVER, .seatedOnly = true};
    // The tipping seat.
    std::int32_t playerIndex = 0;
    static constexpr auto Arguments() {
        return std::tuple{Argument{"playerIndex", &TipEffect_OnNetwork::playerIndex, SEAT_INDEX}};
    }
    bool operator==(const TipEffect_OnNetwork&) const = default;
};

struct PlayEmoji_OnNetwork {
    static constexpr CallInfo INFO{
        .name = "RPC_PlayEmoji_OnNetwork", .target = CallTarget::ALL_VIA_SERVER, .seatedOnly = true};
    // The sender's seat.
    std::int32_t playerIndex = 0;
    std::int32_t emojiIndex = 0;
    static constexpr auto Arguments() {
        return std::tuple{Argument{"playerIndex", &PlayEmoji_OnNetwork::playerIndex, SEAT_INDEX},
                          Argument{"emojiIndex", &PlayEmoji_OnNetwork::emojiIndex, EMOJI_INDEX}};
    }
    bool operator==(const PlayEmoji_OnNetwork&) const = default;
};

struct SetTarget_Spinner_SpinNWin_OnNetwork {
    static constexpr CallInfo INFO{.name = "RPC_SetTarget_Spinner_SpinNWin_OnNetwork",
                                   .target = CallTarget::ALL_VIA_SERVER};
    std::int32_t target = 0;
    static constexpr auto Arguments() {
        return std::tuple{Argument{"target", &SetTarget_Spinner_SpinNWin_OnNetwork::target, WHEEL_SEGMENT}};
    }
    bool operator==(const SetTarget_Spinner_SpinNWin_OnNetwork&) const = default;
};

struct SpinStopped_OnNetwork {
    static constexpr CallInfo INFO{.name = "RPC_SpinStopped_OnNetwork", .target = CallTarget::ALL_VIA_SERVER};
    static constexpr auto Arguments() { return std::tuple{}; }
    bool operator==(const SpinStopped_OnNetwork&) const = default;
};

struct IncrementBlindsOnNetwork {
    static constexpr CallInfo INFO{.name = "RPC_IncrementBlindsOnNetwork", .target = CallTarget::ALL};
    // Twice the current small blind.
    float smallBlindValue = 0;
    static constexpr auto Arguments() {
        return std::tuple{Argument{"smallBlindValue", &IncrementBlindsOnNetwork::smallBlindValue, SMALL_BLIND}};
    }
    bool operator==(const IncrementBlindsOnNetwork&) const = default;
};

// ---- All of them ----

template <typename... Call>
struct CallList {
    // Calls `visit(std::type_identity<Call>{})` for each call, in order.
    template <typename Visitor>
    static void ForEach(Visitor&& visit) {
        (visit(std::type_identity<Call>{}), ...);
    }
};

using TableCalls =
    CallList<NotifyMasterClient_MyPlayerJoinedRoom, AssignSeatIndexToPlayer, SendMyPlayerInfo, RequestPlayerData,
             RequestGameData, SendGameData, UpdateBalanceOnNetwork, InitializeRoundOnNetwork, ResetRoundOnNetwork,
             SetPlayerActivateStatusOnNetwork, SendBlindsIndexOnNetwork, SetCardInfo, StartRoundOnNetwork,
             Request_MakeMoveOnNetwork, MakeMoveOnNetwork, NextTurnOnNetwork, CycleOverOnNetwork,
             OpenCommunityCardOverNetwork, EndRound_SinglePlayerNotFoldedOnNetwork, EndRound_AllPlayersAllInOnNetwork,
             EndRound_RoundOverIfCycleEndsAfterRiver, CollectAllBetAmountsToMainPot_OnNetwork,
             CreateSidePotsForAllInPlayers_OnNetwork, NewBettingRound_OnNetwork, CreateChatMessage_OnNetwork,
             TipEffect_OnNetwork, PlayEmoji_OnNetwork, SetTarget_Spinner_SpinNWin_OnNetwork, SpinStopped_OnNetwork,
             IncrementBlindsOnNetwork, CommitDeck, RevealDeck>;

// The declarations of every table call, in the order of TableCalls.
const std::vector<CallInfo>& AllCallInfos();
// The declaration of the call of that name; null for a name that is no table call.
const CallInfo* FindCall(std::string_view name);

// ---- Encoding and decoding ----

namespace detail {

inline platform::Value ToValue(std::int32_t value) {
    return platform::Value(std::in_place_type<std::int32_t>, value);
}
inline platform::Value ToValue(float value) {
    return platform::Value(std::in_place_type<float>, value);
}
inline platform::Value ToValue(bool value) {
    return platform::Value(std::in_place_type<bool>, value);
}
inline platform::Value ToValue(const std::string& value) {
    return platform::Value(std::in_place_type<std::string>, value);
}
template <typename Enum>
requires std::is_enum_v<Enum> platform::Value ToValue(Enum value) {
    static_assert(std::is_same_v<std::underlying_type_t<Enum>, std::int32_t>, "an enumeration travels as an int32");
    return ToValue(static_cast<std::int32_t>(value));
}

// Each reads one value into `out` when it meets the rule, and otherwise says why it does not.
engine::Status Read(const platform::Value& value, const IntRange& rule, std::int32_t& out);
engine::Status Read(const platform::Value& value, const FloatRange& rule, float& out);
engine::Status Read(const platform::Value& value, const AnyBool& rule, bool& out);
engine::Status Read(const platform::Value& value, const TextLimit& rule, std::string& out);
template <typename Enum>
requires std::is_enum_v<Enum> engine::Status Read(const platform::Value& value, const IntRange& rule, Enum& out) {
    std::int32_t raw = 0;
    auto status = Read(value, rule, raw);
    if (status.ok()) out = static_cast<Enum>(raw);
    return status;
}

// Whether the call is the one named and carries `count` arguments.
engine::Status CheckShape(const platform::RemoteCall& call, std::string_view name, std::size_t count);
engine::Error ArgumentRefused(std::size_t index, std::string_view name, const std::string& why);

}  // namespace detail

// The values a call's arguments travel as, in the declared order.
template <typename Call>
std::vector<platform::Value> Encode(const Call& call) {
    std::vector<platform::Value> values;
    std::apply([&](const auto&... argument) { (values.push_back(detail::ToValue(call.*(argument.field))), ...); },
               Call::Arguments());
    return values;
}

// The arguments of a received call, or why they are refused: another call's name, another
// number of arguments, a value of another type, out of its range, or a float that is no number.
template <typename Call>
engine::Result<Call> Decode(const platform::RemoteCall& remote) {
    constexpr auto arguments = Call::Arguments();
    if (auto shape = detail::CheckShape(remote, Call::INFO.name, std::tuple_size_v<decltype(arguments)>); !shape.ok()) {
        return engine::Fail(shape.error());
    }
    Call call;
    std::string refused;
    auto read = [&](const auto& argument, std::size_t index) {
        auto status = detail::Read(remote.arguments[index], argument.rule, call.*(argument.field));
        if (!status.ok()) refused = detail::ArgumentRefused(index, argument.name, status.error()).message;
        return status.ok();
    };
    const bool allRead = std::apply(
        [&](const auto&... argument) {
            std::size_t index = 0;
            return (read(argument, index++) && ...);
        },
        arguments);
    if (!allRead) return engine::Fail(std::move(refused));
    return call;
}

}  // namespace net::calls
