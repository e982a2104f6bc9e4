#pragma once

#include <string>

#include "cards/CardTable.h"
#include "engine/Scene.h"

namespace net {

// The cards layer's view of this table: the seats, the hand flow and the deal record, which goes
// out through the table's message layer. A table screen adds the presentation that goes with
// each dealt card; a table without one (the house dealer's) shows nothing.
class TableCards : public engine::Behaviour, public cards::CardTable {
public:
    bool IsPlayerActive(int seatIndex) const override;
    void SetCardsInHand(int seatIndex, const cards::CardsInHand& cardSlots) override;
    void SetCardInHand(int seatIndex, int slot, cards::Card* card) override;
    const cards::CardsInHand* GetCardsInHand(int seatIndex) const override;
    cards::Hand* GetHand(int seatIndex) override;
    void FetchCard(int seatIndex, int slot, float animationTime) override;
    bool IsMyPlayerActive() const override;
    cards::CommunityCardsRound GetCommunityCardsRound() const override;
    void SetCommunityCardsRound(cards::CommunityCardsRound round) override;
    bool IsCardsDistributed() const override;
    int GetSmallBlindIndex() const override;
    void SendCardInfo(const std::string& cardsDataJson) override;
    void SendDeckCommitment(const std::string& commitment) override;
};

}  // namespace net
