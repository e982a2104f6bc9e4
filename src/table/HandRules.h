#pragma once

#include <string>
#include <utility>
#include <vector>

#include "table/HandState.h"
#include "table/TableTypes.h"

// The rules of a hand, as pure functions of its state: which moves a seat may make and what they
// pay, whose turn follows, when a betting round and a hand end, the pot's collections and side
// pots, and the payout of a showdown. No scene, no service and no clock: every peer, the
// computer players and the controls ask these, so they cannot disagree.
namespace table::rules {

// The largest bet of the round among the seats playing the hand, folded ones included.
float HighestBet(const HandState& hand);
// The sum of the round's bets of the seats playing the hand, folded ones included.
float TotalBets(const HandState& hand);
// What the seat must add to match the highest bet.
float AmountToCall(const HandState& hand, int seat);
// Seats playing the hand and not folded.
int CountInHand(const HandState& hand);
// Seats playing the hand that can still bet (not folded, not all-in).
int CountCanBet(const HandState& hand);
// The one seat left unfolded, or -1.
int LastSurvivor(const HandState& hand);

// What the controls offer the seat whose turn it is.
struct MoveOptions {
    bool fold = true;
    bool check = false;
    bool call = false;
    bool raise = false;
    bool allIn = false;
    float toCall = 0;
    // The raise panel's range: the chips added on top of the call.
    float minRaise = 0;
    float maxRaise = 0;
};
MoveOptions LegalMoves(const HandState& hand, int seat);

// The master's verdict on a requested move: the move to relay (a call or bet of every chip the
// seat has is the all-in it is), or why it is refused.
struct MoveCheck {
    bool ok = false;
    MoveType type = MoveType::NONE;
    float amount = 0;
    std::string reason;
};
// A move of the seat whose turn it is (not a blind).
MoveCheck CheckMove(const HandState& hand, int seat, MoveType type, float amount);
// A blind: posted once per hand, by the blind seat.
MoveCheck CheckBlind(const HandState& hand, int seat, MoveType type);

// What a confirmed move does to its seat.
struct Payment {
    float paid = 0;
    // The seat has no chip left after it.
    bool allIn = false;
    // It moves the end of the betting round to this seat.
    bool raises = false;
};
// Computed from the state before the move. A payment never exceeds the seat's balance: a call
// the chips do not cover pays them all.
Payment PaymentFor(const HandState& hand, int seat, MoveType type, float amount);
// Applies a confirmed move: the chips, the fold or all-in, the end marker. The seat's balance
// falls by the payment.
Payment ApplyMove(HandState& hand, int seat, MoveType type, float amount);

// The next seat after `from` that plays the hand and has not folded; `from` when there is none.
int NextToAct(const HandState& hand, int from);
// Where the end marker goes when the seat holding it folds: the previous unfolded seat.
int MarkerAfterFold(const HandState& hand);
// The small and big blind seats of the next hand: the next active seats after the previous
// small blind.
std::pair<int, int> NextBlindSeats(const HandState& hand, int previousSmallBlind);

// What follows a move: the end of the hand for a single survivor, the run-out when fewer than
// two seats can still bet at the end of a round, else the end of the round or the next turn.
struct AfterMove {
    int survivor = -1;
    bool runOut = false;
    bool roundOver = false;
    int next = -1;
};
AfterMove Outcome(const HandState& hand);

// What an all-in seat may win: `potBeforeRound` and, of every seat's bet this round, as much
// as its own.
float EntitlementOf(const HandState& hand, int seat, float potBeforeRound);
// At a collection, before the round's bets go in: every seat that went all-in this round is
// entitled to the pot as it stood and, of each bet, as much as its own.
void SetEntitlementsAtCollection(HandState& hand);
// The collection of a betting round: the entitlements, then the round's bets into the pot. The
// seats' bets stay until the next round starts.
void CollectBets(HandState& hand);
// After a street's collection: the entitlement of every unfolded seat that went all-in on it,
// from the pot that now holds the round's bets.
void CreateSidePots(HandState& hand);
// The next betting round: every bet back to 0.
void NewBettingRound(HandState& hand);

// One payment out of the pot.
struct Transfer {
    int seat = -1;
    float amount = 0;
};
struct Settlement {
    // The payments of each rank of a showdown, best rank first (one rank at a single survivor).
    std::vector<std::vector<Transfer>> ranks;
    // Chips that no rank takes go back to the seats that put them in and nobody matched.
    std::vector<Transfer> returned;
};
// The showdown: ranks best first, each the seats holding equal hands (the unfolded seats). The
// pots are the layers the seats' contributions make: each goes to the best rank among the seats
// that put into it, shared within the rank, and what only one seat put in goes back to it. A copy
// of the table whose contributions do not make its pot (it arrived during the hand) pays by the
// entitlements instead: each rank shares what the pot holds when its turn comes, a seat with an
// entitlement taking at most that much.
Settlement SettleShowdown(const HandState& hand, const std::vector<std::vector<int>>& ranks);
// Whether this copy settles by the contributions, as every copy that saw the whole hand does.
bool SettlesAlike(const HandState& hand);
// Every other seat folded: the survivor takes the whole pot.
Settlement SettleSurvivor(const HandState& hand, int seat);
// Hands `leftover` back to the seats that put in more than the others matched, the largest
// contributions first; what contributions do not explain goes to `fallbackSeat`. The amounts sum
// to `leftover` exactly, paid in order from a pot holding it.
std::vector<Transfer> ReturnUnmatched(const HandState& hand, float leftover, int fallbackSeat);

}  // namespace table::rules
