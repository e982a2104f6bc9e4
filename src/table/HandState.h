#pragma once

#include <cstdint>
#include <vector>

#include "cards/CommunityCardsRound.h"
#include "table/TableTypes.h"

namespace table {

// One seat as the rules see it: who sits there and its chips and state in the current hand.
struct SeatState {
    bool occupied = false;
    // Plays the current hand (dealt in at its start).
    bool active = false;
    bool folded = false;
    bool allIn = false;
    float balance = 0;
    // The seat's bet in the current betting round.
    float bet = 0;
    // What the seat has put into the pot in the whole hand, this round's bet included.
    float contributed = 0;
    // The most the seat takes in one payment of a showdown; 0 or below: no cap.
    float entitlement = 0;

    bool InHand() const { return active && !folded; }
    // In the hand and still able to bet.
    bool CanBet() const { return active && !folded && !allIn; }
};

// Where a hand stands. The steps between the streets and at the start are phases of their own,
// so that a peer that becomes master mid-way knows from the state alone what is still owed.
enum class HandPhase : std::int32_t {
    // No hand: waiting for players, or between the end of a settling and the next reset.
    IDLE = 0,
    // The table was reset for a new hand; the blind seats are owed.
    RESET = 1,
    // The blind seats are set; the deal is owed.
    BLINDS_SET = 2,
    // The cards are dealt; the start of the betting is owed.
    DEALT = 3,
    // A turn runs: the seat's move is awaited.
    BETTING = 4,
    // The turn's move was applied: what follows it is owed (the end of the hand, the run-out,
    // the end of the betting round, or the next turn), as the rules work it out from the state.
    TURN_OVER = 5,
    // A betting round ended before the river: the round's bets are owed to the pot.
    COLLECT = 6,
    // The bets are in the pot: the side pots and the reset of the round's bets are owed.
    SIDE_POTS = 7,
    // The next street is owed.
    OPEN_STREET = 8,
    // The hand is over and being paid out.
    SETTLING = 9,
};

// The start of a hand, counted in its steps: 1 reset, 2 blind seats set, 3 dealt; 0 otherwise.
inline int StartStep(HandPhase phase) {
    return phase >= HandPhase::RESET && phase <= HandPhase::DEALT ? static_cast<int>(phase) : 0;
}
// The steps between two streets: 1 collect, 2 side pots, 3 open the street; 0 otherwise.
inline int StreetStep(HandPhase phase) {
    return phase >= HandPhase::COLLECT && phase <= HandPhase::OPEN_STREET
               ? static_cast<int>(phase) - static_cast<int>(HandPhase::COLLECT) + 1
               : 0;
}

// A hand of one table: the seats, the blinds and the pot, the street, whose turn it is and where
// the betting round ends.
struct HandState {
    std::vector<SeatState> seats;
    float smallBlind = 0;
    float bigBlind = 0;
    // The least a raise adds on top of the call; the big blind for the whole hand.
    float minimumRaise = 0;
    float pot = 0;
    int smallBlindIndex = 0;
    int bigBlindIndex = 0;
    int turn = 0;
    // The betting round is over when the next seat to act would be this one.
    int cycleOverIndex = 0;
    cards::CommunityCardsRound street = cards::CommunityCardsRound::NONE;
    HandPhase phase = HandPhase::IDLE;
    bool smallBlindPosted = false;
    bool bigBlindPosted = false;

    int SeatCount() const { return static_cast<int>(seats.size()); }
    bool ValidSeat(int seat) const { return seat >= 0 && seat < SeatCount(); }
    const SeatState& Seat(int seat) const { return seats[static_cast<std::size_t>(seat)]; }
    SeatState& Seat(int seat) { return seats[static_cast<std::size_t>(seat)]; }
};

}  // namespace table
