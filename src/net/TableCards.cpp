#include "net/TableCards.h"

#include "net/NetworkManager.h"
#include "table/GameManager.h"
#include "table/Player.h"
#include "table/PlayersManager.h"

namespace net {
namespace {
table::PlayersManager* Players() { return table::PlayersManager::Instance(); }
}  // namespace

bool TableCards::IsPlayerActive(int seatIndex) const { return Players()->IsPlayerActive(seatIndex); }

void TableCards::SetCardsInHand(int seatIndex, const cards::CardsInHand& cardSlots) {
    Players()->SetCardsInHand(seatIndex, cardSlots);
}

void TableCards::SetCardInHand(int seatIndex, int slot, cards::Card* card) {
    Players()->SetCardInHand(seatIndex, slot, card);
}

const cards::CardsInHand* TableCards::GetCardsInHand(int seatIndex) const {
    const table::Player* seat = Players()->GetPlayer(seatIndex);
    return seat ? &seat->cardsInHand : nullptr;
}

cards::Hand* TableCards::GetHand(int seatIndex) {
    table::Player* seat = Players()->GetPlayer(seatIndex);
    return seat ? &seat->hand : nullptr;
}

void TableCards::FetchCard(int seatIndex, int slot, float animationTime) {
    Players()->FetchCard(seatIndex, slot, animationTime);
}

bool TableCards::IsMyPlayerActive() const {
    const table::Player* mine = Players()->GetMyPlayer();
    return mine != nullptr && mine->isActive;
}

cards::CommunityCardsRound TableCards::GetCommunityCardsRound() const {
    return table::GameManager::Instance()->communityCardsRound;
}

void TableCards::SetCommunityCardsRound(cards::CommunityCardsRound round) {
    table::GameManager::Instance()->communityCardsRound = round;
}

bool TableCards::IsCardsDistributed() const { return table::GameManager::Instance()->isCardsDistributed; }

int TableCards::GetSmallBlindIndex() const { return table::GameManager::Instance()->smallBlindIndex; }

void TableCards::SendCardInfo(const std::string& cardsDataJson) {
    if (auto* network = NetworkManager::Instance()) network->SetCardInfo(cardsDataJson);
}

void TableCards::SendDeckCommitment(const std::string& commitment) {
    if (auto* network = NetworkManager::Instance()) network->CommitDeck(commitment);
}

}  // namespace net
