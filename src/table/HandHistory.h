#pragma once

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "cards/Hand.h"

// One played hand as a plain record, and its text in the PokerStars hand-history layout that
// tracking tools and hand replayers read.
namespace table {

// The game a hand is played in, as the header line names it.
enum class HandGame { HOLDEM, OMAHA };

// The betting rounds of a hand, in order.
enum class Street { PREFLOP = 0, FLOP = 1, TURN = 2, RIVER = 3 };
inline constexpr int STREET_COUNT = 4;

enum class BlindType { SMALL, BIG };

enum class ActionType { FOLD, CHECK, CALL, BET, RAISE };

// Seats are the table's seat indices throughout; the text shows them counted from 1. Amounts are
// in chips and print to the cent.

// A seat dealt into the hand, with its chips at the start.
struct HandSeat {
    int seat = 0;
    std::string name;
    double chips = 0;
};

struct BlindPost {
    int seat = 0;
    BlindType blind = BlindType::SMALL;
    double amount = 0;
    bool allIn = false;
};

// One action of a betting round. `amount` is the figure the layout prints first: the chips
// called, the bet, or a raise's step over the bet it faced; `raiseTo` is a raise's whole bet in
// the round.
struct HandAction {
    int seat = 0;
    ActionType type = ActionType::FOLD;
    double amount = 0;
    double raiseTo = 0;
    bool allIn = false;
};

// Card texts as cards::CardText writes them ("Ah", "Td").
struct HoleCards {
    int seat = 0;
    std::vector<std::string> cards;
};

// A hand that went to the showdown. With no cards it was not shown to the writer (a peer is told
// only the hands shown): the layout has it mucked.
struct ShownHand {
    int seat = 0;
    std::vector<std::string> cards;
    // A short description of the best hand ("a pair of Kings").
    std::string description;
};

// Chips a seat put in that nobody matched, given back to it at the end of `street`'s betting.
struct ReturnedBet {
    int seat = 0;
    double amount = 0;
    Street street = Street::PREFLOP;
};

struct Collection {
    int seat = 0;
    double amount = 0;
};

struct HandRecord {
    long long handNumber = 0;
    HandGame game = HandGame::HOLDEM;
    double smallBlind = 0;
    double bigBlind = 0;
    std::chrono::sys_seconds startTime{};
    std::string tableName;
    int maxSeats = 0;
    int buttonSeat = 0;
    std::vector<HandSeat> seats;
    std::vector<BlindPost> posts;
    // Only the hole cards the writer may show, as they were dealt: its own seat's, or every
    // seat's it was told for an observer that sees the whole deal. A hand seen only at the
    // showdown is in `shown`.
    std::vector<HoleCards> dealt;
    std::array<std::vector<HandAction>, STREET_COUNT> actions;
    // The community cards opened, in order: 0, 3, 4 or 5 of them.
    std::vector<std::string> board;
    std::vector<ReturnedBet> returned;
    // The hands shown at the showdown; empty when the hand ended without one.
    std::vector<ShownHand> shown;
    // What the pot paid each seat, one entry per seat.
    std::vector<Collection> collected;
    // The deck the master committed to for the hand, as this peer learned of it: the commitment,
    // the revealed deck (card texts from the top) and its salt, and the peer's verdict ("Deck
    // verified", "Deck not verified: ...", "Deck not verifiable: ..."). Each is empty when the
    // peer saw none; the lines follow the summary.
    std::string deckCommitment;
    std::vector<std::string> deckRevealed;
    std::string deckSalt;
    std::string deckVerdict;
};

// The hand's text: one line per event, each ending in "\n", with no blank line inside. The pot
// is what the seats put in less what was returned; the rake is always 0.
std::string FormatHandHistory(const HandRecord& hand);

// An amount as the layout prints it: whole numbers without decimals, other amounts rounded to
// the cent with no trailing zero ("12.5", "0.05").
std::string FormatChipAmount(double amount);

// "high card Ace", "a pair of Kings", "two pair, Kings and Sevens", "a full house, Kings full
// of Sevens" and so on; empty for a hand that was not evaluated.
std::string DescribeHand(const cards::Hand& hand);

}  // namespace table
