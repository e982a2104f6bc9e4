/*
 * Lets card tests name cards by short text and compare results as text or plain numbers. TestDeck
 * owns the cards and hands out pointers into its own array, so it must outlive every hand or board
 * built from it; Texts and Ints turn results back into values that are easy to compare.
 */
#pragma once

#include <array>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cards/Card.h"
#include "cards/HandEvaluator.h"

namespace cards::testing {

// A deck whose cards tests pick by their short text ("Kd", "Th").
class TestDeck {
public:
    TestDeck() : cards_(MakeDeck()) {}

    Card* Get(std::string_view text) {
        const auto index = ParseCardIndex(text);
        // A mistyped card throws here instead of quietly leaving a slot empty.
        if (!index) throw std::invalid_argument("no such card: " + std::string(text));
        return &cards_[static_cast<std::size_t>(*index)];
    }

    std::vector<Card*> List(std::string_view texts) {
        std::vector<Card*> result;
        std::istringstream in{std::string(texts)};
        std::string text;
        while (in >> text) result.push_back(Get(text));
        return result;
    }

    CardsInHand Hole(std::string_view texts) {
        CardsInHand slots{};
        const auto list = List(texts);
        // Slots without a text stay null and surplus texts are dropped: "Kd Th" fills slots 0 and
        // 1 only.
        for (std::size_t i = 0; i < list.size() && i < slots.size(); ++i) slots[i] = list[i];
        return slots;
    }

    CommunityCards Board(std::string_view texts) {
        CommunityCards slots{};
        const auto list = List(texts);
        for (std::size_t i = 0; i < list.size() && i < slots.size(); ++i) slots[i] = list[i];
        return slots;
    }

    std::array<Card, DECK_SIZE>& Cards() { return cards_; }

private:
    std::array<Card, DECK_SIZE> cards_;
};

template <typename List>
std::string Texts(const List& list) {
    std::string text;
    for (const Card* card : list) {
        if (!text.empty()) text += ' ';
        // An empty slot keeps its place in the text, as in "Kd -- Th".
        text += card ? CardText(*card) : "--";
    }
    return text;
}

template <typename List>
std::vector<int> Ints(const List& list) {
    return std::vector<int>(list.begin(), list.end());
}

}  // namespace cards::testing
