#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cards/Card.h"
#include "cards/CardTable.h"
#include "cards/CardsCombination.h"
#include "cards/CardsData.h"
#include "cards/DeckCommitment.h"
#include "cards/HandEvaluator.h"
#include "engine/Controller.h"
#include "engine/Random.h"
#include "engine/Result.h"

namespace cards {

// The game type numbers of the table choice; only Omaha changes what the cards layer does.
inline constexpr int OMAHAHOLDEM_GAME_TYPE = 1;

// Per card dealt into a seat, when the local player watches from a seat of the hand. Kept as a
// double: waits count in double game seconds, and 0.3f is a little more than 0.3, which would
// make every wait one frame longer.
inline constexpr double DEAL_CARD_TIME = 0.3;
// Community cards open where they lie and turn over in this time.
inline constexpr float COMMUNITY_MOVE_TIME = 0.0f;
inline constexpr float COMMUNITY_FLIP_TIME = 0.5f;
// A hole card known only once it lies face up (a hand shown late) turns over in this time.
inline constexpr float HOLE_CARD_FLIP_TIME = 0.5f;

// The card size the deck's pictures are laid out with, before the deck scale.
inline constexpr engine::Vec2 CARD_PICTURE_SIZE{1000, 1400};

// The table's single card controller: the 52 cards, the master's draw, the deal record, the
// placing and opening of cards, and the evaluation of a seat's best hand.
//
// Everything it needs of the seats and the hand flow it asks of a CardTable, and the game type
// and seat count are given to Setup. Attached to a node (the deck: cards lie at its origin
// between hands), it builds the card pictures and animates; unattached it does the same work
// without pictures, which tools and benchmarks use.
class CardsManager : public engine::Controller<CardsManager> {
public:
    // All 52 cards in card-index order; the vector is never resized, so pointers stay valid.
    std::vector<Card> list_allCards;
    // The cards not dealt in the current hand.
    std::vector<Card*> list_activeCards;
    // The stand-ins for hole cards this peer may not see, one per seat and hole-card slot (seat
    // s, slot i at s * HOLE_CARD_SLOTS + i). They show only their backs; a stand-in's picture is
    // hidden while it is not in a seat. Never resized, so pointers stay valid.
    std::vector<Card> list_hiddenCards;
    // Hole cards per seat: 4 for Omaha, otherwise 2.
    int cardsToBeDistributed = TEXAS_HOLE_CARDS;
    // The current hand's community cards by position; empty between hands.
    CommunityCards communityCards{};
    // Children 0 to 4 give each community position's world position and scale when face up.
    engine::Node* communityCardsHolder = nullptr;
    const std::array<CardsCombination, 4>& combination_TURN_3 = cards::combination_TURN_3;
    const std::array<CardsCombination, 1>& combination_TURN_4 = cards::combination_TURN_4;
    const std::array<CardsCombination, 10>& combination_RIVER_3 = cards::combination_RIVER_3;
    const std::array<CardsCombination, 5>& combination_RIVER_4 = cards::combination_RIVER_4;
    const std::array<CardsCombination, 1>& combination_RIVER_5 = cards::combination_RIVER_5;
    CardsData cardsData;

    CardsManager();

    static int CardsToBeDistributedFor(int gameType) {
        return gameType == OMAHAHOLDEM_GAME_TYPE ? OMAHA_HOLE_CARDS : TEXAS_HOLE_CARDS;
    }

    // Sets the table up: the game type (the number of the table choice's GameType), the seat
    // count, the table, and the generator for the draw. Without a generator the draw uses the
    // cryptographic one, so that no player can predict a deal; tests pass a seeded one.
    void Setup(int gameType, int maxPlayers, CardTable& table, engine::RandomSource* random = nullptr);
    void SetSkin(const CardSkin* skin);
    int MaxPlayers() const { return maxPlayers_; }

    void Awake() override;

    // The card with that card index, or null when there is none.
    Card* FindCard(std::int32_t cardIndex);

    // Master client only: shuffles a deck and commits to it (CardTable::SendDeckCommitment), then
    // takes the whole deal of the hand from it in the dealing order (DeckCommitment.h) into
    // cardsData and sends it.
    void DistributeCardsOnNetwork();
    // The deck this peer dealt the current hand from, with its salt and commitment, until the
    // next Reset; null when it dealt none.
    const CommittedDeck* DealtDeck() const { return dealtDeck_ ? &*dealtDeck_ : nullptr; }
    // Tests only: changes a deal after it was taken from the committed deck, as a master that
    // cheats would, so that tests can see the peers catch it.
    std::function<void(CardsData&)> test_alterDeal;
    // A uniformly chosen position in list_activeCards, or -1 when it is empty.
    int GetRandomCardIndex();
    // Takes a uniformly chosen card out of list_activeCards; null when none is left.
    Card* GetRandomCard();

    // Applies a received deal record: every seat's hole cards, the deal routine when the
    // table says the cards are dealt, and the community cards. A record that cannot be read
    // is logged and changes nothing.
    //
    // A peer may be sent only what it may see: -1 in a hole-card slot of a seat that plays the
    // hand is a card dealt but not shown to this peer, held by a stand-in that shows its back,
    // and -1 on the board a card not opened yet. The record may come again during the hand with
    // more cards known (a street's cards before it opens, the hands shown before a showdown):
    // within a hand a record adds what it knows to what was known, cards already placed stay
    // where they are and are not dealt again, and a card newly known takes the place of its
    // stand-in (face up if the stand-in was turned over). Applying the same record again changes
    // nothing.
    engine::Status SetCardsInfo(std::string_view playersCardInfo_json);
    void SetCardsInHand(int playerIndex, std::span<const std::int32_t> cardIndices);
    void SetCardInHand(int playerIndex, int cardInHandIndex, std::int32_t cardIndex);
    // Fills communityCards from the record and shows at once what the street has opened and is
    // not open yet.
    void SetCommunityCards();
    // Whether this peer knows every hole card of the seat (a seat without cards has no hand).
    bool IsHandKnown(int playerIndex) const;

    // Starts the deal routine: one card at a time, slot by slot, from the small blind seat.
    void FetchCards();
    // Opens the next street's community cards and advances the street counter.
    void OpenCommunityCards();
    // Opens one community position; a position already opened in this hand is left alone, and
    // a position whose card is not known yet opens when its card comes.
    void MoveCommunityCard(int communityCardIndex, float moveDuration, float flipTime);

    // Returns every card to the deck, face down, and empties the community positions.
    void Reset();

    // Folds every candidate hand of the seat for the current street into the seat's hand. A
    // seat whose hole cards this peer does not all know is not evaluated.
    void SetCardWeight(int playerIndex);
    static void GetCardWeight(Hand& hand, std::span<Card* const> list_selectedCards) {
        HandEvaluator::GetCardWeight(hand, list_selectedCards);
    }

private:
    engine::Routine DealRoutine();
    int DealSeat(int step) const;
    void DealStep(int seatIndex, int slot, double cardTime);
    void RemoveFromActive(Card* card);
    void BuildCardPictures();
    void BuildCardPicture(Card& card, const std::string& name);
    void LayInDeck(Card& card, bool animate);
    Card& HiddenCard(int playerIndex, int slot);
    // `card` takes the place of `before` on the table, which goes back to the deck.
    void TakePlace(Card& card, Card& before);
    void PutAway(Card& card);
    void MergeRecord(const CardsData& record);
    CardTable& Table() const;

    CardTable* table_ = nullptr;
    engine::SecureRandom secureRandom_;
    engine::RandomSource* random_ = &secureRandom_;
    const CardSkin* skin_ = nullptr;
    int maxPlayers_ = MAX_SEATS;
    bool attached_ = false;
    engine::RoutineHandle dealRoutine_;
    // Within one hand (from the first record applied to the Reset): a record was applied, the
    // deal routine has run, and which community positions have been opened.
    bool recordApplied_ = false;
    bool dealStarted_ = false;
    std::array<bool, COMMUNITY_CARD_SLOTS> communityOpened_{};
    std::optional<CommittedDeck> dealtDeck_;
};

}  // namespace cards
