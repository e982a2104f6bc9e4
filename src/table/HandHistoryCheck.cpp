#include "table/HandHistoryCheck.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>

#include "cards/Card.h"
#include "cards/DeckCommitment.h"

namespace table {
namespace {

// Amounts are read into whole cents, so that sums compare exactly.
using Cents = long long;

// The leading space is part of the text, so removing it from "20 and is all-in" leaves exactly
// "20".
constexpr std::string_view ALL_IN = " and is all-in";
constexpr std::string_view HOLE_CARDS = "*** HOLE CARDS ***";
constexpr std::string_view SHOW_DOWN = "*** SHOW DOWN ***";
constexpr std::string_view SUMMARY = "*** SUMMARY ***";
// Ten seats is the largest table the layout knows.
constexpr int LARGEST_TABLE = 10;
// A table that pays in float chips lands a payment up to a cent or so off the cent-exact pot it
// comes from; the comparison of a payment with its pots allows that much.
constexpr Cents PAYMENT_SLACK = 2;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Accepts digits only, with no leading zero except in "0" itself. The default of 15 digits leaves
// room for ParseAmount to multiply by 100: the result stays below 10^17, well inside a long long.
std::optional<long long> ParseWhole(std::string_view text, std::size_t maxDigits = 15) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    if (text.size() > 1 && text[0] == '0') return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The layout's plain amounts: "20", "12.5", "0.05"; no sign, no currency and no trailing zero.
std::optional<Cents> ParseAmount(std::string_view text) {
    const std::size_t dot = text.find('.');
    // Without a dot, find returns npos and substr takes the whole text.
    const auto whole = ParseWhole(text.substr(0, dot));
    if (!whole) return std::nullopt;
    Cents cents = *whole * 100;
    if (dot == std::string_view::npos) return cents;
    const std::string_view fraction = text.substr(dot + 1);
    // Refuses "12.", "12.505" and "12.50", but takes "0.05", whose last digit is not a zero.
    if (fraction.empty() || fraction.size() > 2 || fraction.back() == '0') return std::nullopt;
    if (!std::all_of(fraction.begin(), fraction.end(), IsDigit)) return std::nullopt;
    // The first decimal counts tens of cents, so "12.5" becomes 1200 + 50 = 1250 and "0.05"
    // becomes 0 + 0 + 5.
    cents += (fraction[0] - '0') * 10;
    if (fraction.size() == 2) cents += fraction[1] - '0';
    return cents;
}

// Writes amounts for the messages in the same form as the text being checked, so 1205 prints as
// "12.05".
std::string CentsText(Cents cents) {
    const Cents magnitude = cents < 0 ? -cents : cents;
    std::string text = (cents < 0 ? "-" : "") + std::to_string(magnitude / 100);
    if (magnitude % 100 != 0) {
        text += '.';
        text += static_cast<char>('0' + magnitude % 100 / 10);
        if (magnitude % 10 != 0) text += static_cast<char>('0' + magnitude % 10);
    }
    return text;
}

// "[Ah Kd]": card indices, or nothing when the group is not a list of card texts.
std::optional<std::vector<int>> ParseCardGroup(std::string_view text) {
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
    text = text.substr(1, text.size() - 2);
    std::vector<int> found;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view card = text.substr(0, space);
        // Only the short text the layout writes: "Td", never "10d" or "TD".
        const auto index = cards::ParseCardIndex(card);
        if (!index || cards::CardText(cards::Card::FromIndex(*index)) != card) return std::nullopt;
        found.push_back(*index);
        if (space == std::string_view::npos) break;
        text = text.substr(space + 1);
        // Something must follow a space, so "[Ah ]" is refused. An empty "[]" never enters the
        // loop and is refused after it.
        if (text.empty()) return std::nullopt;
    }
    if (found.empty()) return std::nullopt;
    return found;
}

bool ValidDate(std::string_view text) {
    // "2026/12/24 14:05:00"
    if (text.size() != 19 || text[4] != '/' || text[7] != '/' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':') {
        return false;
    }
    // All positions that are not separators must be digits before `number` runs, since it converts
    // characters without checking them.
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u}) {
        if (!IsDigit(text[i])) return false;
    }
    auto number = [text](std::size_t at, std::size_t count) {
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    // The calendar type knows month lengths and leap years: its ok() turns down 2026/02/30, which
    // a test of digits alone would let through.
    const std::chrono::year_month_day date{std::chrono::year{number(0, 4)},
                                           std::chrono::month{static_cast<unsigned>(number(5, 2))},
                                           std::chrono::day{static_cast<unsigned>(number(8, 2))}};
    return date.ok() && number(11, 2) < 24 && number(14, 2) < 60 && number(17, 2) < 60;
}

// Strips a trailing " and is all-in".
bool TakeAllIn(std::string_view& text) {
    // The caller's view is shortened in place and stays as it was when the ending is missing.
    if (!text.ends_with(ALL_IN)) return false;
    text.remove_suffix(ALL_IN.size());
    return true;
}

const char* StreetName(int street) {
    static const char* const names[] = {"preflop", "flop", "turn", "river"};
    return street >= 0 && street < 4 ? names[street] : "?";
}

// One hand, read line by line.
class HandReader {
public:
    // Until the header is read, messages name the hand by its place in the text; ReadHeader then
    // replaces the label with the hand's own number. The problem list is held by reference and
    // must outlive the reader.
    HandReader(int index, std::vector<std::string>& problems) : label_(std::to_string(index)), problems_(problems) {}

    bool HasHeader() const { return hasHeader_; }

    void Read(std::string_view line, int number) {
        if (broken_) return;
        line_ = number;
        switch (section_) {
            case Section::HEADER: return ReadHeader(line);
            case Section::TABLE: return ReadTable(line);
            case Section::SEATS:
                if (ReadSeat(line)) return;
                if (seats_.size() < 2) Problem("a hand needs at least two seated players");
                section_ = Section::POSTS;
                return ReadPostOrHoleCards(line);
            case Section::POSTS: return ReadPostOrHoleCards(line);
            case Section::BETTING: return ReadBetting(line);
            case Section::SHOWDOWN: return ReadShowdown(line);
            case Section::SUMMARY_POT: return ReadTotalPot(line);
            case Section::SUMMARY_BOARD:
                section_ = Section::SUMMARY_SEATS;
                if (line.starts_with("Board ")) return ReadSummaryBoard(line);
                if (!board_.empty()) Problem("the summary has no board line");
                return ReadSummarySeat(line);
            case Section::SUMMARY_SEATS:
                if (summarised_ >= seats_.size() && line.starts_with("Deck ")) {
                    section_ = Section::DECK;
                    return ReadDeck(line);
                }
                return ReadSummarySeat(line);
            case Section::DECK: return ReadDeck(line);
        }
    }

    void Finish() {
        if (broken_) return;
        if ((section_ != Section::SUMMARY_SEATS && section_ != Section::DECK) || summarised_ < seats_.size()) {
            Problem("the hand ends before its summary is complete");
            return;
        }
        CheckSums();
        CheckShares();
        CheckEnd();
        CheckCardsDistinct();
        CheckDeck();
    }

private:
    enum class Section {
        HEADER,
        TABLE,
        SEATS,
        POSTS,
        BETTING,
        SHOWDOWN,
        SUMMARY_POT,
        SUMMARY_BOARD,
        SUMMARY_SEATS,
        DECK
    };

    struct Seat {
        int number = 0;
        std::string name;
        Cents stack = 0;
        // What the seat has in the pot over the hand (less what was returned), and in this round.
        Cents put = 0;
        Cents roundBet = 0;
        Cents collected = 0;
        bool folded = false;
        int foldStreet = -1;
        bool allIn = false;
        bool smallBlind = false;
        bool bigBlind = false;
        std::vector<int> dealt;
        std::vector<int> shown;
        // At the showdown without cards: the writer was not shown the hand.
        bool mucked = false;
    };

    // Records the message and lets reading go on. Callers can write `return Problem(...)` to
    // report and leave in one step because both return nothing.
    void Problem(const std::string& what) {
        problems_.push_back("hand " + label_ + ", line " + std::to_string(line_) + ": " + what);
    }
    // The structure is lost: the rest of the hand is not read.
    void Broken(const std::string& what) {
        Problem(what);
        broken_ = true;
    }

    // The seat whose name, followed by `separator`, begins the line (the longest such name);
    // `rest` is what follows the separator.
    Seat* Speaker(std::string_view line, std::string_view separator, std::string_view& rest) {
        Seat* best = nullptr;
        for (Seat& seat : seats_) {
            // A name may itself contain the separator. With players "Bo" and "Bo: x", the line
            // "Bo: x: folds" fits both, and only the longer name leaves "folds" as the action.
            if (!line.starts_with(seat.name) || !line.substr(seat.name.size()).starts_with(separator)) continue;
            if (best == nullptr || seat.name.size() > best->name.size()) best = &seat;
        }
        if (best != nullptr) rest = line.substr(best->name.size() + separator.size());
        return best;
    }
    Seat* Named(std::string_view name) {
        for (Seat& seat : seats_) {
            if (seat.name == name) return &seat;
        }
        return nullptr;
    }
    // Counts the seats that have not folded, including those that are all-in.
    int InHand() const {
        return static_cast<int>(std::count_if(seats_.begin(), seats_.end(), [](const Seat& s) { return !s.folded; }));
    }
    std::size_t HoleCardCount() const { return omaha_ ? 4 : 2; }

    // ---- Header, table and seats ----

    void ReadHeader(std::string_view line) {
        constexpr std::string_view prefix = "PokerStars Hand #";
        const std::size_t colon = line.find(":  ");
        if (!line.starts_with(prefix) || colon == std::string_view::npos) {
            return Broken("the hand does not begin with a header line");
        }
        // The prefix contains no colon, so the colon found lies at or behind its end and the
        // length cannot wrap below zero.
        const std::string_view number = line.substr(prefix.size(), colon - prefix.size());
        if (!ParseWhole(number, 19)) return Broken("the hand number is not a number");
        label_ = "#" + std::string(number);
        // From here on the hand is counted in the result, even if a later part of the header
        // breaks it.
        hasHeader_ = true;
        std::string_view rest = line.substr(colon + 3);
        if (rest.starts_with("Hold'em No Limit (")) {
            // 18 is the length of the text just matched, and 16 below is that of the Omaha one;
            // what remains starts with the small blind.
            rest.remove_prefix(18);
        } else if (rest.starts_with("Omaha No Limit (")) {
            rest.remove_prefix(16);
            omaha_ = true;
        } else {
            return Broken("the header names no game the table plays");
        }
        const std::size_t slash = rest.find('/');
        const std::size_t close = rest.find(") - ");
        if (slash == std::string_view::npos || close == std::string_view::npos || slash > close) {
            return Broken("the header has no blinds");
        }
        const auto small = ParseAmount(rest.substr(0, slash));
        const auto big = ParseAmount(rest.substr(slash + 1, close - slash - 1));
        // The small blind may equal the big blind but not exceed it, and neither can be zero.
        if (!small || !big || *small <= 0 || *big < *small) return Broken("the header's blinds are not two amounts");
        smallBlind_ = *small;
        bigBlind_ = *big;
        rest.remove_prefix(close + 4);
        // The ending is tested first, so the text has at least four characters when 4 is
        // subtracted from its size.
        if (!rest.ends_with(" UTC") || !ValidDate(rest.substr(0, rest.size() - 4))) {
            return Broken("the header's time is not a date and time in UTC");
        }
        section_ = Section::TABLE;
    }

    void ReadTable(std::string_view line) {
        constexpr std::string_view suffix = " is the button";
        const std::size_t quote = line.rfind("' ");
        const std::size_t seat = line.rfind(" Seat #");
        if (!line.starts_with("Table '") || !line.ends_with(suffix) || quote == std::string_view::npos ||
            seat == std::string_view::npos || seat < quote) {
            return Broken("the table line does not follow the header");
        }
        const std::string_view max = line.substr(quote + 2, seat - quote - 2);
        // -1 stands for a count or seat that does not read as a number.
        const long long seats = max.ends_with("-max") ? ParseWhole(max.substr(0, max.size() - 4), 2).value_or(-1) : -1;
        const long long button = ParseWhole(line.substr(seat + 7, line.size() - suffix.size() - seat - 7), 2).value_or(-1);
        if (seats < 2 || seats > LARGEST_TABLE) return Broken("the table's seat count is not 2 to 10");
        if (button < 1 || button > seats) return Broken("the button seat is not a seat of the table");
        maxSeats_ = static_cast<int>(seats);
        button_ = static_cast<int>(button);
        section_ = Section::SEATS;
    }

    // Returns false, with nothing recorded, when the line does not have the form of a seat; Read
    // takes that as the end of the list. A line of the right form always adds a seat, even when
    // its contents are reported as wrong.
    bool ReadSeat(std::string_view line) {
        constexpr std::string_view suffix = " in chips)";
        const std::size_t colon = line.find(": ");
        // The name runs from the first ": " to the last " (", so it may contain brackets of its
        // own: "Seat 2: Ace (x) (100 in chips)" names "Ace (x)".
        const std::size_t open = line.rfind(" (");
        if (!line.starts_with("Seat ") || !line.ends_with(suffix) || colon == std::string_view::npos ||
            open == std::string_view::npos || open < colon) {
            return false;
        }
        const auto number = ParseWhole(line.substr(5, colon - 5), 2);
        if (!number) return false;
        const std::string name(line.substr(colon + 2, open - colon - 2));
        const auto chips = ParseAmount(line.substr(open + 2, line.size() - suffix.size() - open - 2));
        if (*number < 1 || *number > maxSeats_)
            Problem("seat " + std::to_string(*number) + " is not a seat of the table");
        // The numbers must rise strictly, which also catches a seat listed twice.
        if (!seats_.empty() && *number <= seats_.back().number) Problem("the seats are not listed in order");
        if (name.empty() || name.front() == ' ' || name.back() == ' ')
            Problem("seat " + std::to_string(*number) + " has no plain name");
        // Later lines identify players by name alone, so two equal names could not be told apart.
        // The search runs before this seat is added, or it would find itself.
        if (Named(name) != nullptr) Problem("two seats are named " + name);
        if (!chips || *chips <= 0) Problem(name + " has no chips to play with");
        Seat seat;
        seat.number = static_cast<int>(*number);
        seat.name = name;
        // Chips that cannot be read count as 0. The seat is still added, so later lines with this
        // name find their player.
        seat.stack = chips.value_or(0);
        seats_.push_back(std::move(seat));
        return true;
    }

    // ---- Blinds ----

    void ReadPostOrHoleCards(std::string_view line) {
        if (line == HOLE_CARDS) {
            section_ = Section::BETTING;
            return;
        }
        std::string_view rest;
        Seat* seat = Speaker(line, ": posts ", rest);
        // `rest` stays empty when no player matches, so this test is harmless before `seat` is
        // checked.
        const bool small = rest.starts_with("small blind ");
        if (seat == nullptr || (!small && !rest.starts_with("big blind "))) {
            return Problem("not a line of the blinds: " + std::string(line));
        }
        // 12 and 10 are the lengths of "small blind " and "big blind ".
        rest.remove_prefix(small ? 12 : 10);
        const bool allIn = TakeAllIn(rest);
        const auto amount = ParseAmount(rest);
        if (!amount || *amount <= 0) return Problem("the blind's amount cannot be read");
        const Cents blind = small ? smallBlind_ : bigBlind_;
        // A blind may be short only when it is all-in: for a blind of 2, "1 and is all-in" passes
        // here, and Pay then checks that it was the last chip.
        if (*amount > blind || (*amount < blind && !allIn)) {
            Problem(seat->name + " posts " + CentsText(*amount) + " for a blind of " + CentsText(blind));
        }
        if (small && (postedSmall_ || postedBig_)) Problem("a second small blind, or one after the big blind");
        if (!small && postedBig_) Problem("a second big blind");
        (small ? postedSmall_ : postedBig_) = true;
        (small ? seat->smallBlind : seat->bigBlind) = true;
        // Blinds are paid like bets, so the highest bet already stands at the blind when the first
        // player acts.
        Pay(*seat, *amount, allIn);
    }

    // ---- Betting rounds ----

    void ReadBetting(std::string_view line) {
        std::string_view rest;
        if (line == SHOW_DOWN) return StartShowdown();
        if (line == SUMMARY) {
            section_ = Section::SUMMARY_POT;
            return;
        }
        if (line.starts_with("*** ")) return ReadStreet(line);
        if (line.starts_with("Dealt to ")) return ReadDealt(line.substr(9));
        if (line.starts_with("Uncalled bet (")) return ReadReturned(line);
        // A pot won without a showdown is collected here, among the lines of the betting.
        if (Seat* seat = Speaker(line, " collected ", rest); seat && rest.ends_with(" from pot")) {
            return ReadCollected(*seat, rest);
        }
        if (Seat* seat = Speaker(line, ": ", rest)) return ReadAction(*seat, rest);
        Problem("not a line of the layout: " + std::string(line));
    }

    void ReadDealt(std::string_view text) {
        std::string_view rest;
        Seat* seat = Speaker(text, " ", rest);
        // A missing player also leaves `cards` empty, so the one test below covers both cases and
        // `seat` can be used after it.
        const auto cards = seat ? ParseCardGroup(rest) : std::nullopt;
        if (!cards) return Problem("a dealt hand names no seated player or no cards");
        // Only actions set `acted_`; the blinds come before the hole cards and do not.
        if (acted_) Problem("cards dealt after the betting began");
        if (!seat->dealt.empty()) Problem(seat->name + " is dealt twice");
        if (cards->size() != HoleCardCount())
            Problem(seat->name + " is dealt " + std::to_string(cards->size()) + " cards");
        seat->dealt = *cards;
    }

    // An action against the rules is reported but still carried out where it can be read, so the
    // following lines are compared with the hand as written.
    void ReadAction(Seat& seat, std::string_view text) {
        acted_ = true;
        if (collected_) Problem(seat.name + " acts after the pot was collected");
        if (seat.folded) Problem(seat.name + " acts after folding");
        if (seat.allIn) Problem(seat.name + " acts after going all-in");
        if (text == "folds") {
            seat.folded = true;
            seat.foldStreet = street_;
            return;
        }
        if (text == "checks") {
            // The comparison uses the seat's own bet in the round, so a big blind may check before
            // the flop when nobody raised.
            if (seat.roundBet < highest_) Problem(seat.name + " checks facing a bet of " + CentsText(highest_));
            return;
        }
        // Removed once here, so the three methods below are given bare amounts.
        const bool allIn = TakeAllIn(text);
        if (text.starts_with("calls ")) return ReadCall(seat, text.substr(6), allIn);
        if (text.starts_with("bets ")) return ReadBet(seat, text.substr(5), allIn);
        if (text.starts_with("raises ")) return ReadRaise(seat, text.substr(7), allIn);
        Problem("not an action of the layout: " + std::string(text));
    }

    void ReadCall(Seat& seat, std::string_view text, bool allIn) {
        const auto amount = ParseAmount(text);
        if (!amount || *amount <= 0) return Problem(seat.name + "'s call cannot be read");
        // With a bet of 10 standing and 4 already in this round, 6 is owed.
        const Cents owed = highest_ - seat.roundBet;
        // A call pays exactly what is owed, or less only with the seat's last chips: owing 6 with
        // 5 behind, "calls 5 and is all-in" passes but a plain "calls 5" does not.
        if (owed <= 0) {
            Problem(seat.name + " calls with nothing to call");
        } else if (*amount > owed) {
            Problem(seat.name + " calls " + CentsText(*amount) + " where " + CentsText(owed) + " was owed");
        } else if (*amount < owed && !(allIn && *amount == seat.stack - seat.put)) {
            Problem(seat.name + " calls " + CentsText(*amount) + " of the " + CentsText(owed) +
                    " owed without going all-in");
        }
        Pay(seat, *amount, allIn);
    }

    void ReadBet(Seat& seat, std::string_view text, bool allIn) {
        const auto amount = ParseAmount(text);
        if (!amount || *amount <= 0) return Problem(seat.name + "'s bet cannot be read");
        // Posted blinds count as a standing bet, so before the flop the first player to put in
        // more than the blind raises rather than bets.
        if (highest_ > 0) Problem(seat.name + " bets while a bet of " + CentsText(highest_) + " stands");
        Pay(seat, *amount, allIn);
    }

    void ReadRaise(Seat& seat, std::string_view text, bool allIn) {
        const std::size_t to = text.find(" to ");
        const auto step = ParseAmount(text.substr(0, to));
        // A line without " to " has no total and is refused as unreadable.
        const auto total = to == std::string_view::npos ? std::nullopt : ParseAmount(text.substr(to + 4));
        if (!step || !total || *step <= 0) return Problem(seat.name + "'s raise cannot be read");
        if (highest_ == 0) Problem(seat.name + " raises with no bet to raise");
        // The step is measured from the highest bet, not from the raiser's own: over a bet of 4,
        // "raises 6 to 10" adds up.
        if (*total != highest_ + *step) {
            Problem(seat.name + " raises " + CentsText(*step) + " to " + CentsText(*total) + " over a bet of " +
                    CentsText(highest_));
        }
        // Only the part not yet in is paid. A seat with 2 in the round that raises to 10 puts in
        // 8.
        Pay(seat, *total - seat.roundBet, allIn);
    }

    // Chips going in: no more than the seat has, and "and is all-in" exactly with the last one.
    void Pay(Seat& seat, Cents amount, bool allIn) {
        const Cents behind = seat.stack - seat.put;
        if (amount > behind) {
            Problem(seat.name + " puts in " + CentsText(amount) + " with only " + CentsText(behind) + " behind");
        }
        // Booked even after a problem, so the sums at the end reflect what the text says was paid.
        seat.put += amount;
        seat.roundBet += amount;
        // A short all-in call leaves the highest bet as it was, and the players behind still owe
        // the full amount.
        highest_ = std::max(highest_, seat.roundBet);
        const Cents left = seat.stack - seat.put;
        if (allIn && left > 0) Problem(seat.name + " is all-in with " + CentsText(left) + " behind");
        if (!allIn && left <= 0) Problem(seat.name + " puts in the last chip without going all-in");
        // Either sign is enough: a seat that says it is all-in or has nothing left must not act
        // again.
        seat.allIn = allIn || left <= 0;
    }

    void ReadStreet(std::string_view line) {
        static const std::string_view names[] = {"", "*** FLOP *** ", "*** TURN *** ", "*** RIVER *** "};
        int street = 0;
        for (int s = 1; s < 4; ++s) {
            if (line.starts_with(names[s])) street = s;
        }
        if (street == 0) return Problem("not a line of the layout: " + std::string(line));
        // Streets must come one by one; a river straight after the flop is reported.
        if (street != street_ + 1)
            Problem(std::string("the ") + StreetName(street) + " follows the " + StreetName(street_));
        if (collected_) Problem("a street is dealt after the pot was collected");
        if (InHand() < 2) Problem("a street is dealt with one player left");
        const std::string_view groups = line.substr(names[street].size());
        std::optional<std::vector<int>> opened;
        if (street == 1) {
            opened = ParseCardGroup(groups);
            if (opened && opened->size() != 3) opened.reset();
        } else {
            // Splits "[Ah Kd 7c] [2s]" between its groups. `split` is the position of the first
            // closing bracket, so the first group takes one character more and the second begins
            // two further on.
            const std::size_t split = groups.find("] [");
            const auto before =
                split == std::string_view::npos ? std::nullopt : ParseCardGroup(groups.substr(0, split + 1));
            const auto added =
                split == std::string_view::npos ? std::nullopt : ParseCardGroup(groups.substr(split + 2));
            if (before && added && added->size() == 1) {
                // The cards repeated on the line must be the board so far, in the same order. This
                // also checks how many there are, since the groups are not counted here.
                if (*before != board_) Problem(std::string("the ") + StreetName(street) + " repeats another board");
                opened = *before;
                opened->push_back(added->front());
            }
        }
        // With unreadable cards the method stops here, leaving the street, the board and the
        // round's bets unchanged.
        if (!opened) return Problem(std::string("the ") + StreetName(street) + "'s cards cannot be read");
        board_ = *opened;
        street_ = street;
        // A new round starts with no bet to face. Each seat's `put` carries on, because it covers
        // the whole hand.
        highest_ = 0;
        for (Seat& seat : seats_) seat.roundBet = 0;
    }

    void ReadReturned(std::string_view line) {
        constexpr std::string_view middle = ") returned to ";
        const std::size_t at = line.find(middle);
        // 14 is the length of "Uncalled bet (", which ReadBetting has already matched.
        const auto amount = at == std::string_view::npos ? std::nullopt : ParseAmount(line.substr(14, at - 14));
        // The name ends the line, so it must match a seat in full.
        Seat* seat = at == std::string_view::npos ? nullptr : Named(line.substr(at + middle.size()));
        if (!amount || seat == nullptr || *amount <= 0) return Problem("a returned bet names no amount or no player");
        // The largest bet of another seat in this round is what was matched, including the bet of
        // a seat that folded later. With 50 bet against 30 and 20, matched is 30 and 20 must go
        // back.
        Cents matched = 0;
        for (const Seat& other : seats_) {
            if (&other != seat) matched = std::max(matched, other.roundBet);
        }
        if (*amount != seat->roundBet - matched) {
            Problem(CentsText(*amount) + " is returned to " + seat->name + ", whose unmatched bet is " +
                    CentsText(std::max<Cents>(0, seat->roundBet - matched)));
        }
        // The chips leave both counts, so the final sum compares only what stayed in the pot.
        seat->put -= *amount;
        seat->roundBet -= *amount;
        highest_ = matched;
    }

    void ReadCollected(Seat& seat, std::string_view text) {
        text.remove_suffix(9);  // " from pot"
        const auto amount = ParseAmount(text);
        if (!amount || *amount <= 0) return Problem(seat.name + "'s collection cannot be read");
        if (seat.folded) Problem(seat.name + " collects after folding");
        collected_ = true;
        // Added up, so a seat paid in several lines is judged by its total.
        seat.collected += *amount;
    }

    // ---- Showdown ----

    void StartShowdown() {
        if (collected_) Problem("the showdown follows the collection of the pot");
        if (InHand() < 2) Problem("a showdown with one player left");
        // Players who are all-in early still see the full board before the hands are shown, so
        // fewer than five cards is a problem.
        if (board_.size() != 5) Problem("a showdown before the river");
        section_ = Section::SHOWDOWN;
    }

    void ReadShowdown(std::string_view line) {
        std::string_view rest;
        if (line == SUMMARY) {
            section_ = Section::SUMMARY_POT;
            return;
        }
        if (Seat* seat = Speaker(line, " collected ", rest); seat && rest.ends_with(" from pot")) {
            return ReadCollected(*seat, rest);
        }
        if (Seat* seat = Speaker(line, ": ", rest); seat != nullptr && rest == "mucks hand") {
            if (collected_) Problem(seat->name + " mucks after the pot was collected");
            if (seat->folded) Problem(seat->name + " mucks after folding");
            if (!seat->shown.empty() || seat->mucked) Problem(seat->name + " goes to the showdown twice");
            seat->mucked = true;
            return;
        }
        Seat* seat = Speaker(line, ": shows ", rest);
        const std::size_t close = rest.find("] (");
        if (seat == nullptr || close == std::string_view::npos || !rest.ends_with(")")) {
            return Problem("not a line of the showdown: " + std::string(line));
        }
        const auto cards = ParseCardGroup(rest.substr(0, close + 1));
        const std::string_view description = rest.substr(close + 3, rest.size() - close - 4);
        if (!cards || description.empty()) return Problem(seat->name + "'s shown hand cannot be read");
        if (collected_) Problem(seat->name + " shows after the pot was collected");
        if (seat->folded) Problem(seat->name + " shows after folding");
        if (!seat->shown.empty() || seat->mucked) Problem(seat->name + " shows twice");
        if (cards->size() != HoleCardCount())
            Problem(seat->name + " shows " + std::to_string(cards->size()) + " cards");
        if (!seat->dealt.empty() && !SameCards(seat->dealt, *cards))
            Problem(seat->name + " shows other cards than dealt");
        seat->shown = *cards;
    }

    // Two hands are equal whatever the order of their cards. The parameters are copies, so sorting
    // them leaves the seat's own lists alone.
    static bool SameCards(std::vector<int> a, std::vector<int> b) {
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        return a == b;
    }

    // ---- Summary ----

    void ReadTotalPot(std::string_view line) {
        constexpr std::string_view prefix = "Total pot ";
        const std::size_t bar = line.find(" | Rake ");
        const auto pot = line.starts_with(prefix) && bar != std::string_view::npos
                             ? ParseAmount(line.substr(prefix.size(), bar - prefix.size()))
                             : std::nullopt;
        // Read only when the pot was, so `bar` is a real position here; 8 is the length of " |
        // Rake ".
        const auto rake = pot ? ParseAmount(line.substr(bar + 8)) : std::nullopt;
        // The final sums rest on these two amounts, so without them the hand is given up instead
        // of being compared with zeros.
        if (!pot || !rake) return Broken("the summary does not begin with the total pot and the rake");
        totalPot_ = *pot;
        rake_ = *rake;
        section_ = Section::SUMMARY_BOARD;
    }

    void ReadSummaryBoard(std::string_view line) {
        const auto cards = ParseCardGroup(line.substr(6));
        if (!cards || *cards != board_) Problem("the summary's board is not the board dealt");
    }

    void ReadSummarySeat(std::string_view line) {
        if (summarised_ >= seats_.size()) return Problem("a line after the summary: " + std::string(line));
        // The summary lists the seats in the order of the seat list. The count goes up before the
        // line is judged, so a wrong line uses up its seat and the following ones stay in step.
        Seat& seat = seats_[summarised_++];
        const std::string prefix = "Seat " + std::to_string(seat.number) + ": " + seat.name;
        if (!line.starts_with(prefix))
            return Problem("the summary does not go on with seat " + std::to_string(seat.number));
        std::string_view rest = line.substr(prefix.size());
        // Takes a mark off the front of the rest when it is there. The three calls below must keep
        // the order of the layout, and one seat may carry more than one mark.
        auto marker = [&rest](std::string_view text) {
            if (!rest.starts_with(text)) return false;
            rest.remove_prefix(text.size());
            return true;
        };
        const bool button = marker(" (button)");
        const bool small = marker(" (small blind)");
        const bool big = marker(" (big blind)");
        if (button != (seat.number == button_) || small != seat.smallBlind || big != seat.bigBlind) {
            Problem(seat.name + "'s button and blind marks in the summary do not match the hand");
        }
        if (!SummaryOutcomeMatches(seat, rest)) {
            Problem(seat.name + "'s summary \"" + std::string(rest) + "\" does not match the hand");
        }
    }

    bool SummaryOutcomeMatches(const Seat& seat, std::string_view rest) const {
        static const char* const folds[] = {" folded before Flop", " folded on the Flop", " folded on the Turn",
                                            " folded on the River"};
        if (seat.folded) {
            std::string expected = folds[std::clamp(seat.foldStreet, 0, 3)];
            if (seat.foldStreet == 0 && seat.put == 0) expected += " (didn't bet)";
            return rest == expected;
        }
        if (seat.mucked && seat.collected == 0) return rest == " mucked";
        if (!seat.shown.empty()) {
            std::string expected = " showed " + CardsText(seat.shown);
            expected += seat.collected > 0 ? " and won (" + CentsText(seat.collected) + ") with " : " and lost with ";
            return rest.starts_with(expected) && rest.size() > expected.size();
        }
        return seat.collected > 0 && rest == " collected (" + CentsText(seat.collected) + ")";
    }

    static std::string CardsText(const std::vector<int>& indices) {
        std::string text = "[";
        for (std::size_t i = 0; i < indices.size(); ++i) {
            if (i > 0) text += ' ';
            text += cards::CardText(cards::Card::FromIndex(indices[i]));
        }
        return text + "]";
    }

    // ---- The deck's commitment, reveal and verdict, after the summary ----

    void ReadDeck(std::string_view line) {
        constexpr std::string_view commitment = "Deck commitment ";
        constexpr std::string_view revealed = "Deck revealed ";
        if (line.starts_with(commitment)) {
            if (deckLines_ > 0) return Problem("the deck's commitment does not come first");
            deckLines_ = 1;
            commitment_ = std::string(line.substr(commitment.size()));
            if (!cards::IsCommitmentText(commitment_)) Problem("the deck's commitment is not 64 hex digits");
            return;
        }
        if (line.starts_with(revealed)) {
            if (deckLines_ > 1) return Problem("the revealed deck comes after the verdict or twice");
            deckLines_ = 2;
            std::string_view rest = line.substr(revealed.size());
            const std::size_t salt = rest.rfind("] salt ");
            const auto cards = salt == std::string_view::npos ? std::nullopt : ParseCardGroup(rest.substr(0, salt + 1));
            const auto saltBytes = salt == std::string_view::npos ? engine::Result<cards::DeckSalt>(engine::Fail(""))
                                                                  : cards::ParseSalt(rest.substr(salt + 7));
            if (!cards || cards->size() != cards::DECK_SIZE ||
                std::set<int>(cards->begin(), cards->end()).size() != cards->size() || !saltBytes.ok()) {
                return Problem("the revealed deck is not 52 different cards and a salt of 64 hex digits");
            }
            revealed_.emplace();
            std::copy(cards->begin(), cards->end(), revealed_->begin());
            salt_ = *saltBytes;
            return;
        }
        if (line == "Deck verified" || line.starts_with("Deck not verified: ") ||
            line.starts_with("Deck not verifiable: ")) {
            if (deckLines_ > 2) return Problem("the deck has a second verdict");
            deckLines_ = 3;
            verified_ = line == "Deck verified";
            return;
        }
        Problem("a line after the summary: " + std::string(line));
    }

    // A deck the history calls verified must hash to its commitment and hold every card the
    // history shows where the dealing order takes it from.
    void CheckDeck() {
        if (deckLines_ == 0) return;
        if (deckLines_ < 3) return Problem("the deck has no verdict");
        if (!verified_) return;
        if (commitment_.empty() || !revealed_) return Problem("the deck is verified without a commitment and a reveal");
        if (cards::DeckCommitment(*revealed_, salt_) != commitment_) {
            return Problem("the deck is verified but does not hash to its commitment");
        }
        const int holeCards = static_cast<int>(HoleCardCount());
        auto placed = [this](int place) { return (*revealed_)[static_cast<std::size_t>(place)]; };
        for (const Seat& seat : seats_) {
            const std::vector<int>& seen = seat.dealt.empty() ? seat.shown : seat.dealt;
            for (std::size_t slot = 0; slot < seen.size() && slot < HoleCardCount(); ++slot) {
                if (seen[slot] != placed(cards::HoleCardPlace(seat.number - 1, static_cast<int>(slot), holeCards))) {
                    Problem("the deck is verified but " + seat.name + "'s cards are not where it puts them");
                    break;
                }
            }
        }
        for (std::size_t position = 0; position < board_.size(); ++position) {
            if (board_[position] != placed(cards::BoardCardPlace(static_cast<int>(position), holeCards))) {
                Problem("the deck is verified but the board is not where it puts it");
                break;
            }
        }
    }

    // ---- The whole hand ----

    void CheckSums() {
        Cents put = 0;
        Cents collected = 0;
        for (const Seat& seat : seats_) {
            put += seat.put;
            collected += seat.collected;
        }
        if (put != totalPot_) {
            Problem("the players put in " + CentsText(put) + " (less what was returned) but the total pot is " +
                    CentsText(totalPot_));
        }
        // No slack is needed: the amounts are whole cents, and the printed collections and rake
        // must add up to the printed pot.
        if (collected + rake_ != totalPot_) {
            Problem(CentsText(collected) + " is collected and " + CentsText(rake_) + " raked from a pot of " +
                    CentsText(totalPot_));
        }
    }

    // A seat wins at most the pots it is in: of every seat's chips, as many as its own. The chips
    // of the seat that put in most that nobody matched are its own, returned or collected.
    void CheckShares() {
        const Seat* top = nullptr;
        Cents second = 0;
        for (const Seat& seat : seats_) {
            Cents pots = 0;
            // With 10, 30 and 30 put in, the first seat can win 10 from each, 30 in all, while
            // either of the others can win 10 + 30 + 30 = 70.
            for (const Seat& other : seats_) pots += std::min(other.put, seat.put);
            if (seat.collected > pots + PAYMENT_SLACK) {
                Problem(seat.name + " collects " + CentsText(seat.collected) + ", more than the " + CentsText(pots) +
                        " of the pots it is in");
            }
            // Finds the two largest amounts in one pass. A seat that ties with the largest goes to
            // the other branch and makes `second` equal to it, so nothing counts as unmatched.
            if (top == nullptr || seat.put > top->put) {
                second = top != nullptr ? top->put : 0;
                top = &seat;
            } else {
                second = std::max(second, seat.put);
            }
        }
        // With 50 against 30, the 20 on top must have been collected by the seat that put it in,
        // give or take the slack. Had it been returned, `put` would already be lower and the
        // difference gone.
        if (top != nullptr && !top->folded && top->collected + PAYMENT_SLACK < top->put - second) {
            Problem(CentsText(top->put - second) + " of " + top->name +
                    "'s chips that nobody matched are neither returned nor collected by it");
        }
    }

    void CheckEnd() {
        const int inHand = InHand();
        bool showdown = false;
        for (const Seat& seat : seats_) showdown = showdown || !seat.shown.empty() || seat.mucked;
        if (!showdown && inHand != 1) {
            Problem("the hand ends with " + std::to_string(inHand) + " players in it and no showdown");
        }
        for (const Seat& seat : seats_) {
            if (showdown && !seat.folded && seat.shown.empty() && !seat.mucked)
                Problem(seat.name + " is in the showdown but shows no hand");
        }
    }

    void CheckCardsDistinct() {
        std::set<int> seen;
        auto add = [&](const std::vector<int>& cards) {
            for (int card : cards) {
                // insert reports false for a card already in the set, which is how a repeat is
                // found.
                if (!seen.insert(card).second) Problem("the card " + CardsText({card}) + " appears twice");
            }
        };
        add(board_);
        // Shown cards are left out for a seat whose dealt cards are known, since they are the same
        // cards and would be reported as repeats.
        for (const Seat& seat : seats_) add(seat.dealt.empty() ? seat.shown : seat.dealt);
    }

    std::string label_;
    std::vector<std::string>& problems_;
    int line_ = 0;
    bool broken_ = false;
    bool hasHeader_ = false;
    Section section_ = Section::HEADER;
    bool omaha_ = false;
    Cents smallBlind_ = 0;
    Cents bigBlind_ = 0;
    int maxSeats_ = 0;
    int button_ = 0;
    std::vector<Seat> seats_;
    bool postedSmall_ = false;
    bool postedBig_ = false;
    int street_ = 0;
    // The highest bet of the current round.
    Cents highest_ = 0;
    std::vector<int> board_;
    bool acted_ = false;
    bool collected_ = false;
    Cents totalPot_ = 0;
    Cents rake_ = 0;
    std::size_t summarised_ = 0;
    // The deck lines read so far: 1 the commitment, 2 the reveal, 3 the verdict.
    int deckLines_ = 0;
    std::string commitment_;
    std::optional<cards::Deck> revealed_;
    cards::DeckSalt salt_{};
    bool verified_ = false;
};

// Where the text is not plain UTF-8 (an invalid or overlong sequence, a surrogate), or -1.
long FirstInvalidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The top bits of the first byte give the length: 0 for one byte, 110 for two, 1110 for
        // three and 11110 for four. A continuation byte in this place gives 0 and is refused.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (length == 0 || i + length > text.size()) return static_cast<long>(i);
        // The shift leaves just the payload bits of the first byte: five, four or three of them
        // for two, three or four bytes. C3 A9 gives 3, and then 3 * 64 + 41 = 233.
        std::uint32_t code = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return static_cast<long>(i);
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code that needs each length. C0 80 decodes to 0, below 0x80, and is refused
        // as overlong.
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return static_cast<long>(i);
        i += length;
    }
    return -1;
}

}  // namespace

// Problems with the encoding or the line ends are noted and the hands are still read, so one call
// reports both kinds.
HandHistoryCheck CheckHandHistories(std::string_view text) {
    HandHistoryCheck check;
    // A leading UTF-8 byte order mark is dropped, since it would keep the first header from
    // matching its prefix.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (const long at = FirstInvalidUtf8(text); at >= 0) {
        check.problems.push_back("the text is not UTF-8 at byte " + std::to_string(at));
    }
    if (text.find('\r') != std::string_view::npos) check.problems.push_back("a line ends in a carriage return");
    if (!text.empty() && text.back() != '\n') check.problems.push_back("the last line has no line end");
    std::optional<HandReader> hand;
    // Does nothing when no hand is open, so several blank lines in a row, or blank lines at either
    // end, add no hand.
    auto finish = [&] {
        if (!hand) return;
        hand->Finish();
        if (hand->HasHeader()) ++check.hands;
        hand.reset();
    };
    int number = 0;
    int index = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // A last line without a line end gives npos, which min turns into the end of the text.
        // `at` then passes the end and the loop stops.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Blank lines count too, so the numbers in the messages match those of a text editor.
        ++number;
        if (line.empty()) {
            finish();
            continue;
        }
        if (!hand) hand.emplace(++index, check.problems);
        hand->Read(line, number);
    }
    // The last hand may have no blank line after it and would otherwise go unfinished and
    // uncounted.
    finish();
    return check;
}

}  // namespace table
