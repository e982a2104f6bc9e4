/*
 * Answers text lines that describe a deal. Each line is cut at '|', its card words become pointers
 * into a deck, HandEvaluator folds the best hand out of them, and that hand is written back as
 * text. RunPokerEval first tries EvaluateWellFormedLine, which appends straight to the output
 * block; when that declines, EvaluateHandLine parses the same line again from the start and words
 * the error. A change to the accepted syntax therefore has to be made in both.
 */
#include "cards/PokerEval.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "cards/Card.h"
#include "cards/HandEvaluator.h"
#include "cards/HandType.h"

namespace cards {
namespace {

// The returned views point into text, so its buffer must outlive them.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        // Blanks at the end of text give a last run of length zero, which is not a word.
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// Counts 1 and 2 would also land in the default, but both callers refuse them first.
CommunityCardsRound StreetOf(std::size_t boardCards) {
    switch (boardCards) {
        case 3: return CommunityCardsRound::FLOP;
        case 4: return CommunityCardsRound::TURN;
        case 5: return CommunityCardsRound::RIVER;
        default: return CommunityCardsRound::NONE;
    }
}

// "<HandType name> <weights, comma separated> <the five cards>", "-" for no weights or cards.
void AppendResult(const Hand& hand, std::string& out) {
    out += HandTypeName(hand.handType);
    out += ' ';
    if (hand.weights.empty()) out += '-';
    for (std::size_t i = 0; i < hand.weights.size(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(hand.weights[i]);
    }
    out += ' ';
    if (hand.list_Cards.empty()) out += '-';
    for (std::size_t i = 0; i < hand.list_Cards.size(); ++i) {
        if (i > 0) out += ' ';
        out += CardText(*hand.list_Cards[i]);
    }
}

// Splits text at spaces and tabs, as Words does, into at most N words; false when there are
// more.
template <std::size_t N>
bool SplitWords(std::string_view text, std::array<std::string_view, N>& words, std::size_t& count) {
    count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        // Only blanks were left. Going on would count an empty word, or refuse a line with exactly
        // N words and a trailing space.
        if (i == start) break;
        // Tested before the write, so words[N] is never touched: N words pass and the next one
        // fails.
        if (count == N) return false;
        words[count++] = text.substr(start, i - start);
    }
    return true;
}

// The common line, a well-formed one, read without allocating and its result appended to out.
// Anything else returns false having appended nothing, and EvaluateHandLine reads it (and
// says what is wrong with it), so both ways give the same output.
bool EvaluateWellFormedLine(std::string_view line, std::array<Card, DECK_SIZE>& deck, std::string& out) {
    // getline removes only the '\n', so a line ending in "\r\n" would otherwise keep '\r' stuck to
    // its last card.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t bar = line.find('|');
    if (bar == std::string_view::npos || line.find('|', bar + 1) != std::string_view::npos) return false;
    // One place for the game and the rest for the larger hole-card count, so a texas line with too
    // many cards can pass the split and is refused by the count check below.
    std::array<std::string_view, 1 + OMAHA_HOLE_CARDS> left{};
    std::array<std::string_view, COMMUNITY_CARD_SLOTS> board{};
    std::size_t leftCount = 0, boardCount = 0;
    if (!SplitWords(line.substr(0, bar), left, leftCount) || !SplitWords(line.substr(bar + 1), board, boardCount)) {
        return false;
    }
    if (leftCount == 0) return false;
    int holeCards = 0;
    if (left[0] == "texas") {
        holeCards = TEXAS_HOLE_CARDS;
    } else if (left[0] == "omaha") {
        holeCards = OMAHA_HOLE_CARDS;
    } else {
        return false;
    }
    // A board longer than its array has already failed in SplitWords. An empty board is valid.
    if (leftCount - 1 != static_cast<std::size_t>(holeCards) || boardCount == 1 || boardCount == 2) return false;

    // One bit for each deck index: the card with index 5 sets bit 5, and a second card with that
    // index finds it set and ends the attempt.
    std::uint64_t used = 0;
    const auto take = [&](std::string_view text) -> Card* {
        const auto index = ParseCardIndex(text);
        if (!index) return nullptr;
        const std::uint64_t bit = std::uint64_t{1} << *index;
        if ((used & bit) != 0) return nullptr;
        used |= bit;
        return &deck[static_cast<std::size_t>(*index)];
    };
    // Slots past holeCards stay null, as the last two do for texas.
    CardsInHand hole{};
    for (std::size_t i = 0; i < static_cast<std::size_t>(holeCards); ++i) {
        hole[i] = take(left[i + 1]);
        if (hole[i] == nullptr) return false;
    }
    CommunityCards community{};
    for (std::size_t i = 0; i < boardCount; ++i) {
        community[i] = take(board[i]);
        if (community[i] == nullptr) return false;
    }
    Hand hand;
    HandEvaluator::FoldBestCandidate(hand, hole, community, StreetOf(boardCount), holeCards);
    // The first write to out. Every refusal comes earlier, so the caller can go on with the same
    // buffer.
    AppendResult(hand, out);
    return true;
}

// Output is written in blocks of about this size.
constexpr std::size_t OUTPUT_BLOCK = 1 << 16;

}  // namespace

// Checks run from the outside in: separators, game, card counts, then the cards, and the first
// failure gives the message. "texas 2d | 9h" therefore reports one hole card given, not the short
// board.
engine::Result<std::string> EvaluateHandLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t bar = line.find('|');
    if (bar == std::string_view::npos) {
        if (Words(line).empty()) return engine::Fail("empty line");
        return engine::Fail("missing '|' between the hole cards and the board");
    }
    if (line.find('|', bar + 1) != std::string_view::npos) return engine::Fail("more than one '|'");
    const auto left = Words(line.substr(0, bar));
    const auto board = Words(line.substr(bar + 1));
    // Also guards left[0] below, which does not exist for a line such as "| 9h 9c Kd".
    if (left.empty()) return engine::Fail("missing game (texas or omaha)");

    int holeCards = 0;
    if (left[0] == "texas") {
        holeCards = TEXAS_HOLE_CARDS;
    } else if (left[0] == "omaha") {
        holeCards = OMAHA_HOLE_CARDS;
    } else {
        return engine::Fail("unknown game '" + std::string(left[0]) + "' (texas or omaha)");
    }
    const std::size_t holeGiven = left.size() - 1;
    if (holeGiven != static_cast<std::size_t>(holeCards)) {
        return engine::Fail(std::string(left[0]) + " takes " + std::to_string(holeCards) + " hole cards, got " +
                            std::to_string(holeGiven));
    }
    if (board.size() != 0 && board.size() != 3 && board.size() != 4 && board.size() != 5) {
        return engine::Fail("the board takes 0, 3, 4 or 5 cards, got " + std::to_string(board.size()));
    }

    // The pointers in hole, community and hand lead into this local deck, so the hand must become
    // text before the function returns.
    std::array<Card, DECK_SIZE> deck = MakeDeck();
    std::array<bool, DECK_SIZE> used{};
    const auto take = [&](std::string_view text) -> engine::Result<Card*> {
        const auto index = ParseCardIndex(text);
        if (!index) return engine::Fail("unknown card '" + std::string(text) + "'");
        const auto slot = static_cast<std::size_t>(*index);
        if (used[slot]) return engine::Fail("card '" + CardText(deck[slot]) + "' appears twice");
        used[slot] = true;
        return &deck[slot];
    };
    CardsInHand hole{};
    for (std::size_t i = 0; i < holeGiven; ++i) {
        auto card = take(left[i + 1]);
        if (!card) return engine::Fail(card.error());
        hole[i] = *card;
    }
    CommunityCards community{};
    for (std::size_t i = 0; i < board.size(); ++i) {
        auto card = take(board[i]);
        if (!card) return engine::Fail(card.error());
        community[i] = *card;
    }

    Hand hand;
    HandEvaluator::FoldBestCandidate(hand, hole, community, StreetOf(board.size()), holeCards);
    std::string out;
    AppendResult(hand, out);
    return out;
}

// An unreadable line sets the status for good but does not stop the run; later lines are still
// answered.
int RunPokerEval(std::istream& in, std::ostream& out) {
    int status = 0;
    std::array<Card, DECK_SIZE> deck = MakeDeck();
    std::string pending;
    // A block is written once it reaches 65536 characters, so at most 65535 are pending when a
    // line is added. The extra 256 let a usual answer fit without reallocating.
    pending.reserve(OUTPUT_BLOCK + 256);
    const auto write = [&] {
        out.write(pending.data(), static_cast<std::streamsize>(pending.size()));
        pending.clear();
    };
    std::string line;
    while (true) {
        // Everything read so far is answered before waiting for more input, so that a caller
        // that writes a line and waits for its answer is never left waiting.
        if (!pending.empty() && in.rdbuf()->in_avail() <= 0) {
            write();
            // write only hands the text to the stream; a waiting caller needs the flush as well.
            out.flush();
        }
        // A last line without a newline is still answered; the call after it ends the loop.
        if (!std::getline(in, line)) break;
        if (!EvaluateWellFormedLine(line, deck, pending)) {
            // line still has its '\r' here, as the first attempt shortened only its own view.
            auto result = EvaluateHandLine(line);
            if (result) {
                pending += *result;
            } else {
                pending += "error: ";
                pending += result.error();
                status = 1;
            }
        }
        pending += '\n';
        if (pending.size() >= OUTPUT_BLOCK) write();
    }
    // Covers a loop that ended with answers still pending.
    write();
    out.flush();
    return status;
}

}  // namespace cards
