/*
 * Takes a hand's cards from the draw to their return to the deck. After Setup, the master draws a
 * record and sends it; each peer, the master included, turns the received record into card
 * pointers in the seats and community slots. Dealing, street opening and evaluation then work from
 * those pointers. list_activeCards links the steps: drawing and applying a record both take cards
 * out, and Reset alone refills it, so Reset belongs between two hands.
 */
#include "cards/CardsManager.h"

#include <algorithm>
#include <string>

#include "cards/CardSkin.h"
#include "engine/App.h"
#include "engine/Assert.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Tween.h"

namespace cards {

// Pointers are collected in a second pass, when the vector holds all its cards and no longer
// grows.
CardsManager::CardsManager() {
    list_allCards.reserve(DECK_SIZE);
    for (int i = 0; i < DECK_SIZE; ++i) list_allCards.push_back(Card::FromIndex(i));
    for (Card& card : list_allCards) list_activeCards.push_back(&card);
}

// The seat count is clamped because it bounds loops over the record's nine entries: 12 becomes 9.
// The table and a passed generator are not owned and must outlive their use here.
void CardsManager::Setup(int gameType, int maxPlayers, CardTable& table, engine::RandomSource* random) {
    cardsToBeDistributed = CardsToBeDistributedFor(gameType);
    maxPlayers_ = std::clamp(maxPlayers, 0, MAX_SEATS);
    table_ = &table;
    random_ = random != nullptr ? random : &secureRandom_;
}

// Face-down cards are closed again to bring up the new back. Face-up cards only receive the skin,
// and their picture is left as it is.
void CardsManager::SetSkin(const CardSkin* skin) {
    skin_ = skin;
    for (Card& card : list_allCards) {
        card.skin = skin;
        if (!card.isFaceUp) card.CloseCard();
    }
}

// Being attached also switches FetchCards from dealing at once to dealing through a routine.
void CardsManager::Awake() {
    attached_ = true;
    BuildCardPictures();
}

CardTable& CardsManager::Table() const {
    POKER_ASSERT(table_ != nullptr, "CardsManager is used before Setup");
    return *table_;
}

void CardsManager::BuildCardPictures() {
    for (Card& card : list_allCards) {
        // Lets the build run again without giving a card a second picture.
        if (card.picture != nullptr) continue;
        auto& picture = node().Create<engine::Picture>("Card" + std::to_string(card.cardIndex));
        picture.size = CARD_PICTURE_SIZE;
        card.picture = &picture;
        // Set before LayInDeck, whose CloseCard shows the back.
        card.skin = skin_;
        LayInDeck(card, /*animate=*/false);
    }
}

// Reset animates the scale so that cards shrink back from their table size; newly built pictures
// start at deck scale directly.
void CardsManager::LayInDeck(Card& card, bool animate) {
    card.CloseCard();
    if (card.picture != nullptr) {
        card.picture->anchoredPosition = {0, 0};
        card.picture->rotation = 0;
        if (animate) {
            card.SetScale(DECK_CARD_SCALE);
        } else {
            card.picture->scale = {DECK_CARD_SCALE, DECK_CARD_SCALE};
        }
    }
    card.SetColor(engine::Color::White());
    card.SetOrderInLayer(DECK_SORTING_ORDER);
}

// The list is in card-index order, so the index is also the position. The final comparison rejects
// a card whose public cardIndex no longer matches its place.
Card* CardsManager::FindCard(std::int32_t cardIndex) {
    if (cardIndex < 0 || cardIndex >= static_cast<std::int32_t>(list_allCards.size())) return nullptr;
    Card& card = list_allCards[static_cast<std::size_t>(cardIndex)];
    return card.cardIndex == cardIndex ? &card : nullptr;
}

void CardsManager::RemoveFromActive(Card* card) {
    const auto it = std::find(list_activeCards.begin(), list_activeCards.end(), card);
    if (it != list_activeCards.end()) list_activeCards.erase(it);
}

int CardsManager::GetRandomCardIndex() {
    if (list_activeCards.empty()) return -1;
    return static_cast<int>(random_->Below(static_cast<std::uint32_t>(list_activeCards.size())));
}

// Erasing keeps the order of the remaining cards, so equal starting lists and equal random
// positions give equal deals.
Card* CardsManager::GetRandomCard() {
    const int index = GetRandomCardIndex();
    if (index < 0) return nullptr;
    Card* card = list_activeCards[static_cast<std::size_t>(index)];
    list_activeCards.erase(list_activeCards.begin() + index);
    return card;
}

// Each drawn card leaves list_activeCards, so no card is dealt twice. A full deck always suffices:
// nine Omaha seats take 36 cards and the community five, 41 of 52.
void CardsManager::DistributeCardsOnNetwork() {
    CardTable& table = Table();
    cardsData.Clear();
    // With no card left, the slot stays NO_CARD.
    const auto draw = [this](std::int32_t& slot) {
        if (Card* card = GetRandomCard()) slot = card->cardIndex;
    };
    // Each seat receives all its hole cards before the next seat is served.
    for (int seat = 0; seat < maxPlayers_; ++seat) {
        if (!table.IsPlayerActive(seat)) continue;
        auto& slots = cardsData.playersCardInfo[static_cast<std::size_t>(seat)].cardIndices;
        for (int i = 0; i < cardsToBeDistributed; ++i) draw(slots[static_cast<std::size_t>(i)]);
    }
    // All five are fixed now; later streets only turn them over.
    for (std::int32_t& slot : cardsData.communityCardsIndices) draw(slot);
    table.SendCardInfo(cardsData.ToJson());
}

engine::Status CardsManager::SetCardsInfo(std::string_view playersCardInfo_json) {
    auto parsed = CardsData::FromJson(playersCardInfo_json);
    if (!parsed) {
        engine::Log::Warning("cards", "ignored a deal record that cannot be read: " + parsed.error());
        return engine::Fail(parsed.error());
    }
    // Replaced only after a successful parse, so an unreadable record leaves the current deal
    // intact.
    cardsData = std::move(parsed).value();
    for (int seat = 0; seat < maxPlayers_; ++seat) {
        SetCardsInHand(seat, cardsData.playersCardInfo[static_cast<std::size_t>(seat)].cardIndices);
    }
    // Comes after the seats are filled, since the deal moves the cards found in their slots.
    if (Table().IsCardsDistributed()) FetchCards();
    SetCommunityCards();
    return engine::Ok{};
}

// Starts from empty slots, so whatever the seat held before is overwritten. {3,17,-1,-1} gives the
// five of spades, the six of hearts (17 = 13 * 1 + 4) and two nulls; an index that names no card
// also gives null.
void CardsManager::SetCardsInHand(int playerIndex, std::span<const std::int32_t> cardIndices) {
    CardsInHand slots{};
    const std::size_t count = std::min(cardIndices.size(), slots.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (cardIndices[i] == NO_CARD) continue;
        Card* card = FindCard(cardIndices[i]);
        if (card == nullptr) continue;
        slots[i] = card;
        // A record applied again finds its cards already out of the deck.
        RemoveFromActive(card);
    }
    Table().SetCardsInHand(playerIndex, slots);
}

void CardsManager::SetCardInHand(int playerIndex, int cardInHandIndex, std::int32_t cardIndex) {
    Card* card = cardIndex == NO_CARD ? nullptr : FindCard(cardIndex);
    if (card != nullptr) RemoveFromActive(card);
    Table().SetCardInHand(playerIndex, cardInHandIndex, card);
}

namespace {

// How many community positions are face up on a street.
int OpenPositions(CommunityCardsRound round) {
    switch (round) {
        case CommunityCardsRound::NONE: return 0;
        case CommunityCardsRound::FLOP: return 3;
        case CommunityCardsRound::TURN: return 4;
        case CommunityCardsRound::RIVER: return 5;
    }
    // A round without its own case, which OpenCommunityCards can produce by adding one to the last
    // street, counts as fully open if positive.
    return static_cast<std::int32_t>(round) > 0 ? 5 : 0;
}

}  // namespace

void CardsManager::SetCommunityCards() {
    for (std::size_t position = 0; position < communityCards.size(); ++position) {
        const std::int32_t cardIndex = cardsData.communityCardsIndices[position];
        // An empty record slot leaves the position as it was, whereas an index that names no card
        // sets it to null.
        if (cardIndex == NO_CARD) continue;
        Card* card = FindCard(cardIndex);
        communityCards[position] = card;
        if (card != nullptr) RemoveFromActive(card);
    }
    // Catches up a peer that applies the record in mid-hand: on the turn, positions 0 to 3 open.
    const int open = OpenPositions(Table().GetCommunityCardsRound());
    for (int position = 0; position < open; ++position) {
        MoveCommunityCard(position, COMMUNITY_MOVE_TIME, COMMUNITY_FLIP_TIME);
    }
}

void CardsManager::FetchCards() {
    if (!attached_) {
        // Without a scene there is nothing to wait for: the same steps run at once.
        const bool watching = Table().IsMyPlayerActive();
        const double cardTime = watching ? DEAL_CARD_TIME : 0.0;
        for (int slot = 0; slot < cardsToBeDistributed; ++slot) {
            for (int step = 0; step < maxPlayers_; ++step) DealStep(DealSeat(step), slot, cardTime);
        }
        if (watching) Table().SetMyPlayerCards();
        return;
    }
    // Ends a deal still running, so a record applied twice does not deal the same cards in two
    // routines at once.
    StopRoutine(dealRoutine_);
    dealRoutine_ = StartRoutine(DealRoutine());
}

int CardsManager::DealSeat(int step) const {
    // Seats go round from the small blind, wrapping from the last seat to seat 0.
    const int seats = std::max(maxPlayers_, 1);
    // Adding `seats` between the two remainders brings a negative index into range: with six
    // seats, -1 gives 5. A small blind at 4 is served in the order 4, 5, 0, 1, 2, 3.
    const int first = ((Table().GetSmallBlindIndex() % seats) + seats) % seats;
    return (first + step) % seats;
}

// Checks activity itself because the unattached deal calls it for every seat. A zero time leaves
// out the dealer's hand animation but not the sound.
void CardsManager::DealStep(int seatIndex, int slot, double cardTime) {
    CardTable& table = Table();
    if (!table.IsPlayerActive(seatIndex)) return;
    if (cardTime > 0) table.DealCard();
    table.FetchCard(seatIndex, slot, static_cast<float>(cardTime));
    table.PlayCardsDistributeSound();
}

engine::Routine CardsManager::DealRoutine() {
    CardTable& table = Table();
    // A spectator, or a peer without a seat yet, sees the cards land one per frame.
    const bool watching = table.IsMyPlayerActive();
    const double cardTime = watching ? DEAL_CARD_TIME : 0.0;
    for (int slot = 0; slot < cardsToBeDistributed; ++slot) {
        for (int step = 0; step < maxPlayers_; ++step) {
            const int seat = DealSeat(step);
            // Skipped before the wait, so an inactive seat costs no time. Activity is asked again
            // for each card, so a seat that turns inactive during the deal gets no more.
            if (!table.IsPlayerActive(seat)) continue;
            DealStep(seat, slot, cardTime);
            co_await engine::Wait(cardTime);
        }
    }
    if (watching) table.SetMyPlayerCards();
}

// The counter names the street already showing, so each case opens the next one: NONE opens
// positions 0 to 2, FLOP position 3, TURN position 4.
void CardsManager::OpenCommunityCards() {
    CardTable& table = Table();
    const CommunityCardsRound round = table.GetCommunityCardsRound();
    switch (round) {
        case CommunityCardsRound::NONE:
            for (int position = 0; position < 3; ++position) {
                MoveCommunityCard(position, COMMUNITY_MOVE_TIME, COMMUNITY_FLIP_TIME);
            }
            break;
        case CommunityCardsRound::FLOP: MoveCommunityCard(3, COMMUNITY_MOVE_TIME, COMMUNITY_FLIP_TIME); break;
        case CommunityCardsRound::TURN: MoveCommunityCard(4, COMMUNITY_MOVE_TIME, COMMUNITY_FLIP_TIME); break;
        default: break;
    }
    // The counter advances even when the positions held no cards.
    table.SetCommunityCardsRound(static_cast<CommunityCardsRound>(static_cast<std::int32_t>(round) + 1));
}

void CardsManager::MoveCommunityCard(int communityCardIndex, float moveDuration, float flipTime) {
    if (communityCardIndex < 0 || communityCardIndex >= COMMUNITY_CARD_SLOTS) return;
    Card* card = communityCards[static_cast<std::size_t>(communityCardIndex)];
    if (card == nullptr) return;
    engine::Node* anchor = communityCardsHolder != nullptr
                               ? communityCardsHolder->Child(static_cast<std::size_t>(communityCardIndex))
                               : nullptr;
    // With no picture to move or no place to move it to, the card opens at once and moveDuration
    // plays no part.
    if (card->picture == nullptr || anchor == nullptr) {
        card->OpenCard(flipTime);
        return;
    }
    engine::Tweens& tweens = card->picture->app().GetTweens();
    tweens.Scale(*card->picture, anchor->scale, moveDuration);
    // The flip waits for the move to end. Capturing the raw pointer works because list_allCards is
    // never resized.
    tweens.Move(*card->picture, anchor->WorldPosition(), moveDuration).OnComplete([card, flipTime] {
        card->OpenCard(flipTime);
    });
}

void CardsManager::Reset() {
    // A deal still going on, or a flip still turning, would otherwise move or open a card
    // after it went back to the deck.
    if (attached_) StopRoutine(dealRoutine_);
    dealRoutine_ = {};
    list_activeCards.clear();
    for (Card& card : list_allCards) {
        // Must precede LayInDeck, which starts a new scale tween on the same picture that a later
        // Kill would stop.
        if (card.picture != nullptr) card.picture->app().GetTweens().Kill(*card.picture);
        LayInDeck(card, /*animate=*/true);
        // Rebuilds the list in card-index order, so each hand's draw starts from the same
        // arrangement.
        list_activeCards.push_back(&card);
    }
    communityCards.fill(nullptr);
}

// The seat's Hand is updated in place, from its hole cards and the community cards the current
// round allows.
void CardsManager::SetCardWeight(int playerIndex) {
    CardTable& table = Table();
    Hand* hand = table.GetHand(playerIndex);
    const CardsInHand* slots = table.GetCardsInHand(playerIndex);
    if (hand == nullptr || slots == nullptr) return;
    const CommunityCardsRound round = table.GetCommunityCardsRound();
    const int evaluated = HandEvaluator::FoldBestCandidate(*hand, *slots, communityCards, round, cardsToBeDistributed);
    // The count of evaluated hands serves only this debug output; testing the level first avoids
    // the loop when nothing would be logged.
    if (cardsToBeDistributed != TEXAS_HOLE_CARDS && round >= CommunityCardsRound::RIVER &&
        engine::Log::Enabled(engine::LogLevel::DEBUG)) {
        for (int i = 0; i < evaluated; ++i) engine::Log::Debug("cards", "Hand count : 5");
    }
}

}  // namespace cards
