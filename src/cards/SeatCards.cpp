/*
 * Fills a seat's card slots and replaces its hand when a strictly better candidate arrives.
 */
#include "cards/SeatCards.h"

namespace cards {

void SeatCards::SetCardInHand(int index, Card* card) {
    if (index < 0 || index >= HOLE_CARD_SLOTS) return;
    cardsInHand[static_cast<std::size_t>(index)] = card;
}

void SeatCards::CompareWithCurrentHand(const Hand& handToBeCompared, const HandCards& selectedCards) {
    if (!HandEvaluator::IsBetterHand(handToBeCompared, hand)) return;
    hand = handToBeCompared;
    // Must follow the copy above, which would otherwise overwrite the selected cards.
    hand.list_Cards = selectedCards;
}

void SeatCards::ResetCards() {
    cardsInHand.fill(nullptr);
    hand.Clear();
}

}  // namespace cards
