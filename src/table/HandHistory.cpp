#include "table/HandHistory.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

namespace table {
namespace {

// Every sum is taken in whole cents, so that the printed amounts add up exactly as printed.
using Cents = long long;

// llround rounds halves away from zero, so 0.125 becomes 13 cents. Infinities and NaN, for which
// llround has no defined result, count as 0.
Cents ToCents(double amount) {
    return std::isfinite(amount) ? std::llround(amount * 100.0) : 0;
}

// Writes the shortest form of an amount: 2000 gives "20", 1250 gives "12.5" and 5 gives "0.05".
// ParseAmount in the checker refuses a trailing zero, so both sides must agree on this form.
std::string CentsText(Cents cents) {
    const bool negative = cents < 0;
    // The negation is done in unsigned arithmetic because -cents would overflow for the most
    // negative value.
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(cents) : static_cast<unsigned long long>(cents);
    std::string text = std::to_string(magnitude / 100);
    const unsigned long long fraction = magnitude % 100;
    if (fraction != 0) {
        text += '.';
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
    }
    return negative ? "-" + text : text;
}

std::string Amount(double amount) {
    return CentsText(ToCents(amount));
}

std::string DateText(std::chrono::sys_seconds time) {
    // floor, unlike a plain cast, rounds towards the past, so the rest of the day is never
    // negative. One second before the 1970 epoch falls on the day before, at 23:59:59.
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss clock{time - day};
    char text[128];
    // The fixed widths matter: for a four-digit year they give the 19 characters before " UTC"
    // that the checker's ValidDate expects.
    std::snprintf(text, sizeof text, "%04d/%02u/%02u %02d:%02d:%02d UTC", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

// ReadHeader in the checker compares these names letter for letter, so a change here needs the
// same change there.
const char* GameName(HandGame game) {
    return game == HandGame::OMAHA ? "Omaha No Limit" : "Hold'em No Limit";
}

const char* StreetName(Street street) {
    switch (street) {
        case Street::PREFLOP: return "Preflop";
        case Street::FLOP: return "Flop";
        case Street::TURN: return "Turn";
        case Street::RIVER: return "River";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

// How many community cards are open once the street is dealt.
std::size_t BoardSizeOf(Street street) {
    switch (street) {
        case Street::PREFLOP: return 0;
        case Street::FLOP: return 3;
        case Street::TURN: return 4;
        case Street::RIVER: return 5;
    }
    return 0;
}

// Prints the cards from `from` up to but not including `to`. Both bounds are held within the list,
// so a board that is too short gives fewer cards or "[]" instead of a read past its end.
std::string CardList(const std::vector<std::string>& cards, std::size_t from = 0, std::size_t to = std::string::npos) {
    std::string text = "[";
    for (std::size_t i = from; i < cards.size() && i < to; ++i) {
        if (i > from) text += ' ';
        text += cards[i];
    }
    return text + "]";
}

// The board so far and, for the turn and the river, the card the street adds.
std::string StreetHeader(const std::vector<std::string>& board, Street street) {
    switch (street) {
        case Street::PREFLOP: return "*** HOLE CARDS ***";
        case Street::FLOP: return "*** FLOP *** " + CardList(board, 0, 3);
        // A board of Ah Kd 7c 2s gives "*** TURN *** [Ah Kd 7c] [2s]".
        case Street::TURN: return "*** TURN *** " + CardList(board, 0, 3) + " " + CardList(board, 3, 4);
        case Street::RIVER: return "*** RIVER *** " + CardList(board, 0, 4) + " " + CardList(board, 4, 5);
    }
    return "";
}

std::string NameOf(const HandRecord& hand, int seat) {
    for (const HandSeat& entry : hand.seats) {
        if (entry.seat == seat) return entry.name;
    }
    // A record naming a seat that is not dealt in is broken; the reader will say so.
    return "Seat " + std::to_string(seat + 1);
}

const char* AllInSuffix(bool allIn) {
    return allIn ? " and is all-in" : "";
}

std::string ActionText(const HandAction& action) {
    switch (action.type) {
        case ActionType::FOLD: return "folds";
        case ActionType::CHECK: return "checks";
        case ActionType::CALL: return "calls " + Amount(action.amount) + AllInSuffix(action.allIn);
        case ActionType::BET: return "bets " + Amount(action.amount) + AllInSuffix(action.allIn);
        // A raise over a bet of 4 to a whole bet of 10 carries 6 and 10 and prints as "raises 6 to
        // 10".
        case ActionType::RAISE:
            return "raises " + Amount(action.amount) + " to " + Amount(action.raiseTo) + AllInSuffix(action.allIn);
    }
    return "?";
}

// What each seat put into the pot over the hand: its blind, calls and bets, and for a raise the
// step from its own bet in the round to the raise's whole bet.
std::map<int, Cents> ChipsPutIn(const HandRecord& hand) {
    std::map<int, Cents> put;
    std::map<int, Cents> roundBet;
    for (const BlindPost& post : hand.posts) {
        put[post.seat] += ToCents(post.amount);
        roundBet[post.seat] += ToCents(post.amount);
    }
    for (const auto& street : hand.actions) {
        for (const HandAction& action : street) {
            // A seat with no bet in this round gets an entry of 0 here. The reference lets the
            // raise below read the old bet before it is updated.
            Cents& own = roundBet[action.seat];
            Cents paid = 0;
            if (action.type == ActionType::CALL || action.type == ActionType::BET) paid = ToCents(action.amount);
            // `raiseTo` includes what the seat already has in the round: a big blind of 2 that
            // raises to 10 pays 8. Folds and checks leave `paid` at 0 but still create an entry
            // for the seat.
            if (action.type == ActionType::RAISE) paid = ToCents(action.raiseTo) - own;
            own += paid;
            put[action.seat] += paid;
        }
        // Bets start again from 0 on each street. Without this, a raise to 10 on the flop by a
        // seat with 4 in before it would count as only 6.
        roundBet.clear();
    }
    return put;
}

// Returned bets never belonged to the pot. When 50 is bet, 30 is called and 20 is returned, the
// pot is 50 + 30 - 20 = 60.
Cents TotalPot(const HandRecord& hand, const std::map<int, Cents>& put) {
    Cents pot = 0;
    for (const auto& [seat, chips] : put) pot += chips;
    for (const ReturnedBet& returned : hand.returned) pot -= ToCents(returned.amount);
    return pot;
}

// The street on which the seat folded, if it did.
std::optional<Street> FoldStreetOf(const HandRecord& hand, int seat) {
    for (int s = 0; s < STREET_COUNT; ++s) {
        for (const HandAction& action : hand.actions[static_cast<std::size_t>(s)]) {
            if (action.seat == seat && action.type == ActionType::FOLD) return static_cast<Street>(s);
        }
    }
    return std::nullopt;
}

const ShownHand* ShownBy(const HandRecord& hand, int seat) {
    for (const ShownHand& shown : hand.shown) {
        if (shown.seat == seat) return &shown;
    }
    return nullptr;
}

bool Posted(const HandRecord& hand, int seat, BlindType blind) {
    for (const BlindPost& post : hand.posts) {
        if (post.seat == seat && post.blind == blind) return true;
    }
    return false;
}

std::string SummaryLine(const HandRecord& hand, const HandSeat& seat, const std::map<int, Cents>& put) {
    std::string text = "Seat " + std::to_string(seat.seat + 1) + ": " + seat.name;
    if (seat.seat == hand.buttonSeat) text += " (button)";
    if (Posted(hand, seat.seat, BlindType::SMALL)) text += " (small blind)";
    if (Posted(hand, seat.seat, BlindType::BIG)) text += " (big blind)";
    Cents won = 0;
    for (const Collection& collection : hand.collected) {
        if (collection.seat == seat.seat) won += ToCents(collection.amount);
    }
    if (const auto foldStreet = FoldStreetOf(hand, seat.seat)) {
        if (*foldStreet != Street::PREFLOP) return text + " folded on the " + StreetName(*foldStreet);
        const auto it = put.find(seat.seat);
        const bool bet = it != put.end() && it->second != 0;
        return text + " folded before Flop" + (bet ? "" : " (didn't bet)");
    }
    if (const ShownHand* shown = ShownBy(hand, seat.seat); shown != nullptr && shown->cards.empty() && won == 0) {
        return text + " mucked";
    }
    if (const ShownHand* shown = ShownBy(hand, seat.seat); shown != nullptr && !shown->cards.empty()) {
        text += " showed " + CardList(shown->cards);
        text += won > 0 ? " and won (" + CentsText(won) + ")" : std::string(" and lost");
        return shown->description.empty() ? text : text + " with " + shown->description;
    }
    if (won > 0) text += " collected (" + CentsText(won) + ")";
    return text;
}

const char* RankName(std::int32_t rank, bool plural) {
    static const char* const singular[] = {"Deuce", "Three", "Four", "Five",  "Six",  "Seven", "Eight",
                                           "Nine",  "Ten",   "Jack", "Queen", "King", "Ace"};
    static const char* const many[] = {"Deuces", "Threes", "Fours", "Fives",  "Sixes", "Sevens", "Eights",
                                       "Nines",  "Tens",   "Jacks", "Queens", "Kings", "Aces"};
    // The range is tested before the subtraction, because a rank below the lowest would turn into
    // a huge unsigned index.
    if (rank < cards::LOWEST_CARD_NUMBER || rank > cards::ACE_CARD_NUMBER) return "?";
    const auto index = static_cast<std::size_t>(rank - cards::LOWEST_CARD_NUMBER);
    return plural ? many[index] : singular[index];
}

// The lowest card of a straight whose top card is `top`; the five-high straight starts at the ace.
std::int32_t StraightLow(std::int32_t top) {
    // A straight to the nine starts at 9 - 4 = 5. For a top card of 5 the subtraction would give
    // 1, which is not the ace's number here.
    return top == 5 ? cards::ACE_CARD_NUMBER : top - 4;
}

}  // namespace

std::string FormatChipAmount(double amount) {
    return Amount(amount);
}

std::string FormatHandHistory(const HandRecord& hand) {
    std::string out;
    auto line = [&out](const std::string& text) {
        out += text;
        out += '\n';
    };
    line("PokerStars Hand #" + std::to_string(hand.handNumber) + ":  " + GameName(hand.game) + " (" +
         Amount(hand.smallBlind) + "/" + Amount(hand.bigBlind) + ") - " + DateText(hand.startTime));
    line("Table '" + hand.tableName + "' " + std::to_string(hand.maxSeats) + "-max Seat #" +
         std::to_string(hand.buttonSeat + 1) + " is the button");
    for (const HandSeat& seat : hand.seats) {
        line("Seat " + std::to_string(seat.seat + 1) + ": " + seat.name + " (" + Amount(seat.chips) + " in chips)");
    }
    for (const BlindPost& post : hand.posts) {
        line(NameOf(hand, post.seat) + ": posts " + (post.blind == BlindType::SMALL ? "small" : "big") + " blind " +
             Amount(post.amount) + AllInSuffix(post.allIn));
    }
    line(StreetHeader(hand.board, Street::PREFLOP));
    for (const HoleCards& dealt : hand.dealt)
        line("Dealt to " + NameOf(hand, dealt.seat) + " " + CardList(dealt.cards));
    for (int s = 0; s < STREET_COUNT; ++s) {
        const auto street = static_cast<Street>(s);
        if (street != Street::PREFLOP && hand.board.size() >= BoardSizeOf(street))
            line(StreetHeader(hand.board, street));
        for (const HandAction& action : hand.actions[static_cast<std::size_t>(s)]) {
            line(NameOf(hand, action.seat) + ": " + ActionText(action));
        }
        for (const ReturnedBet& returned : hand.returned) {
            if (returned.street != street) continue;
            line("Uncalled bet (" + Amount(returned.amount) + ") returned to " + NameOf(hand, returned.seat));
        }
    }
    if (!hand.shown.empty()) {
        line("*** SHOW DOWN ***");
        for (const ShownHand& shown : hand.shown) {
            if (shown.cards.empty()) {
                line(NameOf(hand, shown.seat) + ": mucks hand");
                continue;
            }
            const std::string described = shown.description.empty() ? "" : " (" + shown.description + ")";
            line(NameOf(hand, shown.seat) + ": shows " + CardList(shown.cards) + described);
        }
    }
    for (const Collection& collection : hand.collected) {
        line(NameOf(hand, collection.seat) + " collected " + Amount(collection.amount) + " from pot");
    }
    line("*** SUMMARY ***");
    const std::map<int, Cents> put = ChipsPutIn(hand);
    line("Total pot " + CentsText(TotalPot(hand, put)) + " | Rake 0");
    if (!hand.board.empty()) line("Board " + CardList(hand.board));
    for (const HandSeat& seat : hand.seats) line(SummaryLine(hand, seat, put));
    if (!hand.deckCommitment.empty()) line("Deck commitment " + hand.deckCommitment);
    if (!hand.deckRevealed.empty()) line("Deck revealed " + CardList(hand.deckRevealed) + " salt " + hand.deckSalt);
    if (!hand.deckVerdict.empty()) line(hand.deckVerdict);
    return out;
}

// Reads `weights` with the deciding rank first: the higher pair before the lower, and the three
// cards of a full house before its pair. Weights of 13 and 7 for a full house give "a full house,
// Kings full of Sevens".
std::string DescribeHand(const cards::Hand& hand) {
    using cards::HandType;
    const auto& w = hand.weights;
    // Guards each access to the weights. A hand with too few of them leaves the switch and gets
    // the empty text instead of a read past the end.
    auto has = [&w](std::size_t count) { return w.size() >= count; };
    switch (hand.handType) {
        case HandType::HIGHCARD:
            if (has(1)) return std::string("high card ") + RankName(w[0], false);
            break;
        case HandType::ONEPAIR:
            if (has(1)) return std::string("a pair of ") + RankName(w[0], true);
            break;
        case HandType::TWOPAIR:
            if (has(2)) return std::string("two pair, ") + RankName(w[0], true) + " and " + RankName(w[1], true);
            break;
        case HandType::THREEOFKIND:
            if (has(1)) return std::string("three of a kind, ") + RankName(w[0], true);
            break;
        case HandType::STRAIGHT:
            if (has(1))
                return std::string("a straight, ") + RankName(StraightLow(w[0]), false) + " to " +
                       RankName(w[0], false);
            break;
        case HandType::FLUSH:
            if (has(1)) return std::string("a flush, ") + RankName(w[0], false) + " high";
            break;
        case HandType::FULLHOUSE:
            if (has(2))
                return std::string("a full house, ") + RankName(w[0], true) + " full of " + RankName(w[1], true);
            break;
        case HandType::FOUROFAKIND:
            if (has(1)) return std::string("four of a kind, ") + RankName(w[0], true);
            break;
        case HandType::STRAIGHTFLUSH:
            if (has(1)) {
                return std::string("a straight flush, ") + RankName(StraightLow(w[0]), false) + " to " +
                       RankName(w[0], false);
            }
            break;
        case HandType::ROYALFLUSH: return "a Royal Flush";
        case HandType::NONE: break;
    }
    return "";
}

}  // namespace table
