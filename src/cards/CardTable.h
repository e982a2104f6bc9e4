#pragma once

#include <array>
#include <string>
#include <vector>

#include "cards/CardsData.h"
#include "cards/CommunityCardsRound.h"
#include "cards/Hand.h"
#include "cards/HandEvaluator.h"

namespace cards {

// What the cards layer needs of the table it deals to: the seats (their activity, card slots and
// hands, and the move of a dealt card into a seat), the hand's street counter, deal flag and small
// blind seat, the local seat, the sending of the deal record, and the presentation that goes
// with each dealt card. The table implements it over its seats and hand flow; MemoryCardTable
// is a plain one for tools, tests and benchmarks.
class CardTable {
public:
    virtual ~CardTable() = default;

    virtual bool IsPlayerActive(int seatIndex) const = 0;
    // Copies four slots into a seat, empty ones included.
    virtual void SetCardsInHand(int seatIndex, const CardsInHand& cards) = 0;
    virtual void SetCardInHand(int seatIndex, int slot, Card* card) = 0;
    // A seat's slots and best hand, or null for a seat index the table does not have.
    virtual const CardsInHand* GetCardsInHand(int seatIndex) const = 0;
    virtual Hand* GetHand(int seatIndex) = 0;
    // Moves the card in a seat's slot from the deck onto the seat over `animationTime` seconds.
    virtual void FetchCard(int seatIndex, int slot, float animationTime) = 0;

    // Whether the local player has a seat that plays this hand (false before a seat is given).
    virtual bool IsMyPlayerActive() const = 0;
    virtual CommunityCardsRound GetCommunityCardsRound() const = 0;
    virtual void SetCommunityCardsRound(CommunityCardsRound round) = 0;
    virtual bool IsCardsDistributed() const = 0;
    virtual int GetSmallBlindIndex() const = 0;

    // Sends the deal record to every peer, the sender included.
    virtual void SendCardInfo(const std::string& cardsDataJson) = 0;
    // Announces the commitment to the hand's deck to every peer; sent just before the deal.
    virtual void SendDeckCommitment(const std::string& /*commitment*/) {}

    // The dealer's hand animation for one dealt card, the deal sound, and the showing of the
    // local player's hole cards in the control panel once the deal is done.
    virtual void DealCard() {}
    virtual void PlayCardsDistributeSound() {}
    virtual void SetMyPlayerCards() {}
};

// A table held in memory that records what the cards layer asked of it.
class MemoryCardTable : public CardTable {
public:
    struct Seat {
        bool isActive = false;
        CardsInHand cardsInHand{};
        Hand hand;
    };
    struct Fetch {
        int seatIndex = 0;
        int slot = 0;
        float animationTime = 0;
    };

    std::array<Seat, MAX_SEATS> seats{};
    bool myPlayerActive = false;
    CommunityCardsRound communityCardsRound = CommunityCardsRound::NONE;
    bool isCardsDistributed = false;
    int smallBlindIndex = 0;

    std::vector<std::string> sentRecords;
    std::vector<std::string> sentCommitments;
    std::vector<Fetch> fetches;
    int dealerAnimations = 0;
    int dealSounds = 0;
    int myPlayerCardsShown = 0;

    bool IsPlayerActive(int seatIndex) const override { return Valid(seatIndex) && seats[Slot(seatIndex)].isActive; }
    void SetCardsInHand(int seatIndex, const CardsInHand& cards) override {
        if (Valid(seatIndex)) seats[Slot(seatIndex)].cardsInHand = cards;
    }
    void SetCardInHand(int seatIndex, int slot, Card* card) override {
        if (Valid(seatIndex) && slot >= 0 && slot < HOLE_CARD_SLOTS) {
            seats[Slot(seatIndex)].cardsInHand[static_cast<std::size_t>(slot)] = card;
        }
    }
    const CardsInHand* GetCardsInHand(int seatIndex) const override {
        return Valid(seatIndex) ? &seats[Slot(seatIndex)].cardsInHand : nullptr;
    }
    Hand* GetHand(int seatIndex) override { return Valid(seatIndex) ? &seats[Slot(seatIndex)].hand : nullptr; }
    void FetchCard(int seatIndex, int slot, float animationTime) override {
        fetches.push_back({seatIndex, slot, animationTime});
    }
    bool IsMyPlayerActive() const override { return myPlayerActive; }
    CommunityCardsRound GetCommunityCardsRound() const override { return communityCardsRound; }
    void SetCommunityCardsRound(CommunityCardsRound round) override { communityCardsRound = round; }
    bool IsCardsDistributed() const override { return isCardsDistributed; }
    int GetSmallBlindIndex() const override { return smallBlindIndex; }
    void SendCardInfo(const std::string& cardsDataJson) override { sentRecords.push_back(cardsDataJson); }
    void SendDeckCommitment(const std::string& commitment) override { sentCommitments.push_back(commitment); }
    void DealCard() override { ++dealerAnimations; }
    void PlayCardsDistributeSound() override { ++dealSounds; }
    void SetMyPlayerCards() override { ++myPlayerCardsShown; }

private:
    static bool Valid(int seatIndex) { return seatIndex >= 0 && seatIndex < MAX_SEATS; }
    static std::size_t Slot(int seatIndex) { return static_cast<std::size_t>(seatIndex); }
};

}  // namespace cards
