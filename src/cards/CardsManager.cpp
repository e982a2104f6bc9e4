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

CardsManager::CardsManager() {
    list_allCards.reserve(DECK_SIZE);
    for (int i = 0; i < DECK_SIZE; ++i) list_allCards.push_back(Card::FromIndex(i));
    for (Card& card : list_allCards) list_activeCards.push_back(&card);
    list_hiddenCards.resize(static_cast<std::size_t>(MAX_SEATS * HOLE_CARD_SLOTS));
}

// The seat count is clamped because it bounds loops over the record's nine entries: 12 becomes 9.
// The table and a passed generator are not owned and must outlive their use here.
void CardsManager::Setup(int gameType, int maxPlayers, CardTable& table, engine::RandomSource* random) {
    cardsToBeDistributed = CardsToBeDistributedFor(gameType);
    maxPlayers_ = std::clamp(maxPlayers, 0, MAX_SEATS);
    table_ = &table;
    random_ = random != nullptr ? random : &secureRandom_;
}

void CardsManager::SetSkin(const CardSkin* skin) {
    skin_ = skin;
    for (std::vector<Card>* cards : {&list_allCards, &list_hiddenCards}) {
        for (Card& card : *cards) {
            card.skin = skin;
            if (!card.isFaceUp || !card.IsKnown()) card.CloseCard();
        }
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
    for (Card& card : list_allCards) BuildCardPicture(card, "Card" + std::to_string(card.cardIndex));
    for (std::size_t i = 0; i < list_hiddenCards.size(); ++i) {
        Card& card = list_hiddenCards[i];
        BuildCardPicture(card, "HiddenCard" + std::to_string(i));
        if (card.picture != nullptr) card.picture->SetActive(false);
    }
}

void CardsManager::BuildCardPicture(Card& card, const std::string& name) {
    if (card.picture != nullptr) return;
    auto& picture = node().Create<engine::Picture>(name);
    picture.size = CARD_PICTURE_SIZE;
    card.picture = &picture;
    card.skin = skin_;
    LayInDeck(card, /*animate=*/false);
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

Card& CardsManager::HiddenCard(int playerIndex, int slot) {
    POKER_ASSERT(playerIndex >= 0 && playerIndex < MAX_SEATS && slot >= 0 && slot < HOLE_CARD_SLOTS,
                 "a stand-in for a seat or slot the table does not have");
    return list_hiddenCards[static_cast<std::size_t>(playerIndex * HOLE_CARD_SLOTS + slot)];
}

void CardsManager::PutAway(Card& card) {
    if (card.picture != nullptr) card.picture->app().GetTweens().Kill(*card.picture);
    LayInDeck(card, /*animate=*/false);
    // A stand-in out of a seat is nothing on the table.
    if (!card.IsKnown() && card.picture != nullptr) card.picture->SetActive(false);
}

void CardsManager::TakePlace(Card& card, Card& before) {
    if (card.picture != nullptr && before.picture != nullptr) {
        engine::Tweens& tweens = before.picture->app().GetTweens();
        // What `before` was doing is finished first (a move onto its anchor, the scale before a
        // showdown's turn), so that the card comes in where `before` was going.
        tweens.Kill(*before.picture, /*complete=*/true);
        tweens.Kill(*before.picture);
        tweens.Kill(*card.picture);
        card.picture->SetActive(true);
        card.picture->anchoredPosition = before.picture->anchoredPosition;
        card.picture->rotation = before.picture->rotation;
        card.picture->scale = before.picture->scale;
        card.picture->sortingOrder = before.picture->sortingOrder;
        card.picture->color = before.picture->color;
    }
    const bool faceUp = before.isFaceUp;
    card.CloseCard();
    PutAway(before);
    if (faceUp) card.OpenCard(HOLE_CARD_FLIP_TIME);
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

void CardsManager::DistributeCardsOnNetwork() {
    CardTable& table = Table();
    // The deck is fixed, and announced, before any card of the hand leaves it.
    dealtDeck_ = ShuffleAndCommit(*random_);
    table.SendDeckCommitment(dealtDeck_->commitment);
    cardsData = DealFromDeck(dealtDeck_->deck, cardsToBeDistributed, maxPlayers_,
                             [&table](int seat) { return table.IsPlayerActive(seat); });
    if (test_alterDeal) test_alterDeal(cardsData);
    // The dealt cards leave the draw, as they would if the record had come from another peer.
    for (const PlayersCardInfo& seat : cardsData.playersCardInfo) {
        for (const std::int32_t cardIndex : seat.cardIndices) {
            if (Card* card = cardIndex == NO_CARD ? nullptr : FindCard(cardIndex)) RemoveFromActive(card);
        }
    }
    for (const std::int32_t cardIndex : cardsData.communityCardsIndices) {
        if (Card* card = cardIndex == NO_CARD ? nullptr : FindCard(cardIndex)) RemoveFromActive(card);
    }
    table.SendCardInfo(cardsData.ToJson());
}

engine::Status CardsManager::SetCardsInfo(std::string_view playersCardInfo_json) {
    auto parsed = CardsData::FromJson(playersCardInfo_json);
    if (!parsed) {
        engine::Log::Warning("cards", "ignored a deal record that cannot be read: " + parsed.error());
        return engine::Fail(parsed.error());
    }
    if (recordApplied_) {
        MergeRecord(*parsed);
    } else {
        cardsData = std::move(parsed).value();
    }
    recordApplied_ = true;
    for (int seat = 0; seat < maxPlayers_; ++seat) {
        SetCardsInHand(seat, cardsData.playersCardInfo[static_cast<std::size_t>(seat)].cardIndices);
    }
    // The cards go out once a hand; a record that comes again only adds what it tells.
    if (Table().IsCardsDistributed() && !dealStarted_) {
        dealStarted_ = true;
        FetchCards();
    }
    SetCommunityCards();
    return engine::Ok{};
}

void CardsManager::MergeRecord(const CardsData& record) {
    bool changed = false;
    const auto merge = [&changed](std::int32_t& known, std::int32_t told) {
        if (told == NO_CARD || told == known) return;
        changed = changed || known != NO_CARD;
        known = told;
    };
    for (std::size_t seat = 0; seat < cardsData.playersCardInfo.size(); ++seat) {
        auto& known = cardsData.playersCardInfo[seat].cardIndices;
        const auto& told = record.playersCardInfo[seat].cardIndices;
        for (std::size_t slot = 0; slot < known.size(); ++slot) merge(known[slot], told[slot]);
    }
    for (std::size_t position = 0; position < cardsData.communityCardsIndices.size(); ++position) {
        merge(cardsData.communityCardsIndices[position], record.communityCardsIndices[position]);
    }
    // The master's latest word stands, but a deal does not change in the middle of a hand.
    if (changed) engine::Log::Warning("cards", "a deal record changed cards already dealt in this hand");
}

void CardsManager::SetCardsInHand(int playerIndex, std::span<const std::int32_t> cardIndices) {
    CardTable& table = Table();
    const CardsInHand* current = table.GetCardsInHand(playerIndex);
    const CardsInHand before = current != nullptr ? *current : CardsInHand{};
    // A seat of the hand with no card in a slot it is dealt was dealt one this peer may not see.
    const bool dealtIn = playerIndex >= 0 && playerIndex < MAX_SEATS && table.IsPlayerActive(playerIndex);
    CardsInHand slots{};
    const std::size_t count = std::min(cardIndices.size(), slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const std::int32_t cardIndex = i < count ? cardIndices[i] : NO_CARD;
        if (cardIndex != NO_CARD) {
            slots[i] = FindCard(cardIndex);
            // A record applied again finds its cards already out of the deck.
            if (slots[i] != nullptr) RemoveFromActive(slots[i]);
        } else if (dealtIn && static_cast<int>(i) < cardsToBeDistributed) {
            slots[i] = &HiddenCard(playerIndex, static_cast<int>(i));
        }
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
        Card* was = before[i];
        Card* now = slots[i];
        if (was == now) continue;
        if (was != nullptr && now != nullptr) {
            TakePlace(*now, *was);
        } else if (was != nullptr && !was->IsKnown()) {
            PutAway(*was);
        } else if (now != nullptr && !now->IsKnown()) {
            // A stand-in comes out of the deck with the cards it stands among.
            LayInDeck(*now, /*animate=*/false);
            if (now->picture != nullptr) now->picture->SetActive(true);
        }
    }
    table.SetCardsInHand(playerIndex, slots);
}

bool CardsManager::IsHandKnown(int playerIndex) const {
    const CardsInHand* slots = Table().GetCardsInHand(playerIndex);
    if (slots == nullptr) return false;
    for (int i = 0; i < cardsToBeDistributed && i < HOLE_CARD_SLOTS; ++i) {
        const Card* card = (*slots)[static_cast<std::size_t>(i)];
        if (card == nullptr || !card->IsKnown()) return false;
    }
    return true;
}

void CardsManager::SetCardInHand(int playerIndex, int cardInHandIndex, std::int32_t cardIndex) {
    Card* card = cardIndex == NO_CARD ? nullptr : FindCard(cardIndex);
    if (card != nullptr) RemoveFromActive(card);
    // A card put where a stand-in lay takes its place, and a stand-in taken out leaves the table.
    const CardsInHand* current = Table().GetCardsInHand(playerIndex);
    Card* was = current != nullptr && cardInHandIndex >= 0 && cardInHandIndex < HOLE_CARD_SLOTS
                    ? (*current)[static_cast<std::size_t>(cardInHandIndex)]
                    : nullptr;
    if (was != nullptr && was != card && !was->IsKnown()) {
        if (card != nullptr) {
            TakePlace(*card, *was);
        } else {
            PutAway(*was);
        }
    }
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
        if (cardIndex == NO_CARD) continue;
        Card* card = FindCard(cardIndex);
        Card*& slot = communityCards[position];
        if (card == slot) continue;
        if (slot != nullptr) PutAway(*slot);
        communityOpened_[position] = false;
        slot = card;
        if (card != nullptr) RemoveFromActive(card);
    }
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
    // A position turns over once: a record that comes again, or a street opened by its call and
    // by the record that tells its cards, does not turn it again.
    bool& opened = communityOpened_[static_cast<std::size_t>(communityCardIndex)];
    if (opened) return;
    opened = true;
    engine::Node* anchor = communityCardsHolder != nullptr
                               ? communityCardsHolder->Child(static_cast<std::size_t>(communityCardIndex))
                               : nullptr;
    if (card->picture == nullptr || anchor == nullptr) {
        card->OpenCard(flipTime);
        return;
    }
    engine::Tweens& tweens = card->picture->app().GetTweens();
    tweens.Scale(*card->picture, anchor->scale, moveDuration);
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
        if (card.picture != nullptr) card.picture->app().GetTweens().Kill(*card.picture);
        LayInDeck(card, /*animate=*/true);
        list_activeCards.push_back(&card);
    }
    for (Card& card : list_hiddenCards) PutAway(card);
    communityCards.fill(nullptr);
    communityOpened_.fill(false);
    recordApplied_ = false;
    dealStarted_ = false;
    dealtDeck_.reset();
}

void CardsManager::SetCardWeight(int playerIndex) {
    CardTable& table = Table();
    Hand* hand = table.GetHand(playerIndex);
    const CardsInHand* slots = table.GetCardsInHand(playerIndex);
    if (hand == nullptr || slots == nullptr || !IsHandKnown(playerIndex)) return;
    const CommunityCardsRound round = table.GetCommunityCardsRound();
    const int evaluated = HandEvaluator::FoldBestCandidate(*hand, *slots, communityCards, round, cardsToBeDistributed);
    if (cardsToBeDistributed != TEXAS_HOLE_CARDS && round >= CommunityCardsRound::RIVER &&
        engine::Log::Enabled(engine::LogLevel::DEBUG)) {
        for (int i = 0; i < evaluated; ++i) engine::Log::Debug("cards", "Hand count : 5");
    }
}

}  // namespace cards
