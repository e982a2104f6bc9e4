#pragma once

#include <string>
#include <string_view>

namespace net {

// The key texts that peers, the room service and the device share. They are wire and storage
// formats that other peers and earlier installs depend on: never change one.
struct STATIC_STRINGS {
    // Keys of the device's local key-value store. Six of these texts differ from their names.
    struct LOCAL_DATA {
        static constexpr std::string_view DATA_PRESENT = "data_present";
        static constexpr std::string_view RECONNECTION_ROOM = "reconnection_room";
        static constexpr std::string_view RECONNECTION_SEAT_INDEX = "reconnection_seat_index";
        // The tournament fee paid for that seat and where it stands ("ENTERED", "STARTED",
        // "PRIZE_PAID"; empty text: none), kept with the seat so that a player given it back
        // after the app ended is not charged again.
        static constexpr std::string_view RECONNECTION_FEE = "reconnection_fee";
        static constexpr std::string_view RECONNECTION_FEE_STANDING = "reconnection_fee_standing";
        static constexpr std::string_view BALANCE = "balance";
        static constexpr std::string_view LAST_FREESPIN_DATETIME = "LAST_FREESPIN_DATETIME";
        static constexpr std::string_view AVATAR_INDEX = "AVATAR_INDEX";
    };

    // The texts that the home screen's four table buttons pass on.
    struct GAME_MODES {
        static constexpr std::string_view TEXAS_HOLDEM_NORMAL = "TEXAS_HOLDEM_NORMAL";
        static constexpr std::string_view TEXAS_HOLDEM_SITNGO = "TEXAS_HOLDEM_SITNGO";
        static constexpr std::string_view TEXAS_HOLDEM_SPINNWIN = "TEXAS_HOLDEM_SPINNWIN";
        static constexpr std::string_view OMAHA_HOLDEM_NORMAL = "OMAHA_HOLDEM_NORMAL";
    };

    // Keys of the properties the room service stores on a room. Only the first five are in use;
    // the rest are reserved.
    struct ROOM_PROPERTIES {
        static constexpr std::string_view IS_ROOM_ACTIVE = "IS_ROOM_ACTIVE";
        static constexpr std::string_view GAME_TYPE = "GAME_TYPE";
        static constexpr std::string_view GAME_MODE = "GAME_MODE";
        static constexpr std::string_view CURRENT_TURN_INDEX = "CURRENT_TURN_INDEX";
        static constexpr std::string_view ELAPSED_TURN_TIME = "ELAPSED_TURN_TIME";
        static constexpr std::string_view COMMUNITY_CARDS_ROUND = "COMMUNITY_CARDS_ROUND";
        static constexpr std::string_view SMALL_BLIND_INDEX = "SMALL_BLIND_INDEX";
        static constexpr std::string_view BIG_BLIND_INDEX = "BIG_BLIND_INDEX";
        static constexpr std::string_view IS_CYCLE_OVER_CHECK = "IS_CYCLE_OVER_CHECK";
        static constexpr std::string_view CYCLE_OVER_INDEX = "CYCLE_OVER_INDEX";
        static constexpr std::string_view IS_ROUND_IN_PROGRESS = "IS_ROUND_IN_PROGRESS";
        static constexpr std::string_view IS_WAITING_FOR_NEXT_ROUND = "IS_WAITING_FOR_NEXT_ROUND";
        static constexpr std::string_view MAIN_POT_AMOUNT = "MAIN_POT_AMOUNT";
        static constexpr std::string_view COMMUNITY_CARD_0 = "COMMUNITY_CARD_0";
        static constexpr std::string_view COMMUNITY_CARD_1 = "COMMUNITY_CARD_1";
        static constexpr std::string_view COMMUNITY_CARD_2 = "COMMUNITY_CARD_2";
        static constexpr std::string_view COMMUNITY_CARD_3 = "COMMUNITY_CARD_3";
        static constexpr std::string_view COMMUNITY_CARD_4 = "COMMUNITY_CARD_4";
    };

    // Keys of the properties the room service stores per peer. Only the first three are in use;
    // the rest are reserved.
    struct PLAYER_PROPERTIES {
        static constexpr std::string_view IS_APPLICATION_PAUSED = "IS_APPLICATION_PAUSED";
        static constexpr std::string_view IS_ACTIVE = "IS_ACTIVE";
        static constexpr std::string_view SEAT_INDEX = "SEAT_INDEX";
        static constexpr std::string_view PLAYER_NAME = "PLAYER_NAME";
        static constexpr std::string_view BALANCE = "BALANCE";
        static constexpr std::string_view AVATAR_INDEX = "AVATAR_INDEX";
        static constexpr std::string_view IS_OCCUPIED = "IS_OCCUPIED";
        static constexpr std::string_view CARDS_IN_HAND_0 = "CARDS_IN_HAND_0";
        static constexpr std::string_view CARDS_IN_HAND_1 = "CARDS_IN_HAND_1";
        static constexpr std::string_view CARDS_IN_HAND_2 = "CARDS_IN_HAND_2";
        static constexpr std::string_view CARDS_IN_HAND_3 = "CARDS_IN_HAND_3";
        static constexpr std::string_view BET_AMOUNT_IN_CURRENT_ROUND = "BET_AMOUNT_IN_CURRENT_ROUND";
        static constexpr std::string_view IS_FOLDED = "IS_FOLDED";
        static constexpr std::string_view IS_ALLIN = "IS_ALLIN";
        static constexpr std::string_view SIDE_POT = "SIDE_POT";
        // The seat a returning player held in this room before its connection was lost: the
        // master seats it there again while the seat is free. Peers that do not know the key
        // seat the player as any other joiner.
        static constexpr std::string_view RECONNECTION_SEAT_INDEX = "RECONNECTION_SEAT_INDEX";
    };

    // The short money form every screen shows chip amounts in ("$15.50K", "$2B"): the engine's
    // FormatShortMoney, in the fixed culture of its number texts.
    static std::string GetFormattedValue(float value);
};

}  // namespace net
