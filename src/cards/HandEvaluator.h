#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "cards/Card.h"
#include "cards/CommunityCardsRound.h"
#include "cards/Hand.h"

namespace cards {

inline constexpr int HOLE_CARD_SLOTS = 4;
inline constexpr int COMMUNITY_CARD_SLOTS = 5;
inline constexpr int TEXAS_HOLE_CARDS = 2;
inline constexpr int OMAHA_HOLE_CARDS = 4;

// A seat's hole-card slots and the table's community positions; null is an empty slot.
using CardsInHand = std::array<Card*, HOLE_CARD_SLOTS>;
using CommunityCards = std::array<Card*, COMMUNITY_CARD_SLOTS>;

// One candidate five-card hand: the cards it takes, in the order they are collected. Slots 0 to
// 3 are the hole-card slots h0 to h3, slots 4 to 8 the community positions c0 to c4.
struct CandidateHand {
    std::array<std::uint8_t, HAND_SIZE> slots{};
};

inline constexpr std::uint8_t COMMUNITY_SLOT_BASE = HOLE_CARD_SLOTS;

// Finds a seat's best five-card hand. The rules are deliberately literal: every peer evaluates
// every hand itself, so the candidates, their order, the classification and the tie rule below
// must give the same hand, the same weights and the same five cards everywhere.
class HandEvaluator {
public:
    // The candidate hands of a street in evaluation order. Two hole cards select Texas
    // Hold'em (two, one or no hole cards with the community cards), any other count Omaha
    // (exactly two hole cards with exactly three community cards). NONE has no candidates.
    static std::span<const CandidateHand> CandidateHands(int cardsToBeDistributed, CommunityCardsRound street);

    // Classifies five cards given in ascending rank order and writes the type and weights into
    // `hand`. A list of two cards, or of any size other than five, is left unclassified.
    static void GetCardWeight(Hand& hand, std::span<Card* const> list_selectedCards);

    // Whether `candidate` is better than `current`: a greater type, or the same type and the
    // greater weight at the first position where the weights differ. Equal hands are not
    // better, so the first hand found among equal ones stays.
    static bool IsBetterHand(const Hand& candidate, const Hand& current);

    // A seat's CompareWithCurrentHand: the candidate, with `selectedCards` as its five cards,
    // replaces `current` only when it is better.
    static void CompareWithCurrentHand(Hand& current, const Hand& handToBeCompared, const HandCards& selectedCards);

    // Offers every candidate of the street to `hand` in evaluation order and keeps the best,
    // exactly as classifying each candidate (stable sort by rank, then GetCardWeight) and
    // folding it in with IsBetterHand would; `hand` is not cleared first, so the best hand of
    // the earlier streets competes too. Candidates that need an empty slot are skipped.
    // Returns the number of candidates evaluated. Precomputed tables keep this free of
    // allocation and of sorting. On the river the best hand is looked up whole (HandRankTables:
    // the seven ranks in Texas Hold'em, each hole pair with the board in Omaha) and the five
    // cards of the first candidate that makes it are then found by rank; on the flop and the
    // turn the work that depends on the community cards alone is kept per thread for the next
    // seat on the same board.
    static int FoldBestCandidate(Hand& hand, const CardsInHand& cardsInHand, const CommunityCards& communityCards,
                                 CommunityCardsRound street, int cardsToBeDistributed);

    // The direct form of FoldBestCandidate, for checking it: every candidate is collected,
    // sorted, classified and offered in turn.
    static int FoldEachCandidate(Hand& hand, const CardsInHand& cardsInHand, const CommunityCards& communityCards,
                                 CommunityCardsRound street, int cardsToBeDistributed);

    // Sorts cards by rank, ascending; cards of equal rank keep their order.
    static void StableSortByRank(std::span<Card*> cards);
};

}  // namespace cards
