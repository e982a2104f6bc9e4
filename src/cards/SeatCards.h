#pragma once

#include "cards/Hand.h"
#include "cards/HandEvaluator.h"

namespace cards {

// The card state of one seat: its four hole-card slots and its best hand in the current deal.
// The table's seat type builds on this, so the cards layer can place cards into seats and
// evaluate them without knowing the rest of the seat.
class SeatCards {
public:
    // Empty slots are null.
    CardsInHand cardsInHand{};
    Hand hand;

    // Copies all four slots, empty ones included.
    void SetCardsInHand(const CardsInHand& cards) { cardsInHand = cards; }
    // Sets one slot; an index outside the four slots changes nothing.
    void SetCardInHand(int index, Card* card);
    const CardsInHand& GetCardsInHand() const { return cardsInHand; }
    Hand& GetHand() { return hand; }
    const Hand& GetHand() const { return hand; }

    // Keeps the better of the current hand and the candidate; the current hand stays when they
    // are equal, so the first hand found among equal ones is the one shown.
    void CompareWithCurrentHand(const Hand& handToBeCompared, const HandCards& selectedCards);

    // The card part of the seat reset between hands: empty slots and an unevaluated hand.
    void ResetCards();
};

}  // namespace cards
