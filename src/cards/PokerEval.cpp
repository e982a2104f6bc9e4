#include "cards/PokerEval.h"

#include <algorithm>
#include <array>
#include <istream>
#include <ostream>
#include <vector>

#include "cards/Card.h"
#include "cards/HandEvaluator.h"
#include "cards/HandType.h"

namespace cards {
namespace {

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

CommunityCardsRound StreetOf(std::size_t boardCards) {
    switch (boardCards) {
        case 3: return CommunityCardsRound::FLOP;
        case 4: return CommunityCardsRound::TURN;
        case 5: return CommunityCardsRound::RIVER;
        default: return CommunityCardsRound::NONE;
    }
}

}  // namespace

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

    std::string out(HandTypeName(hand.handType));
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
    return out;
}

int RunPokerEval(std::istream& in, std::ostream& out) {
    int status = 0;
    std::string line;
    while (std::getline(in, line)) {
        auto result = EvaluateHandLine(line);
        if (result) {
            out << *result << '\n';
        } else {
            out << "error: " << result.error() << '\n';
            status = 1;
        }
    }
    out.flush();
    return status;
}

}  // namespace cards
