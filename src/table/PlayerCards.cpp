// The card side of a seat: moving its hole cards between the deck, the seat and the showdown
// places, and highlighting its winning hand.
#include <cmath>

#include "cards/CardsManager.h"
#include "engine/App.h"
#include "table/Player.h"

namespace table {
namespace {

int CardsPerSeat() {
    auto* cardsManager = cards::CardsManager::Instance();
    return cardsManager ? cardsManager->cardsToBeDistributed : cards::TEXAS_HOLE_CARDS;
}

float WorldRotation(const engine::Node& node) {
    float rotation = 0;
    for (const engine::Node* n = &node; n != nullptr; n = n->Parent()) rotation += n->rotation;
    return rotation;
}

// The target rotation that is the same direction as `to` but at most half a turn from `from`.
float ShortWay(float from, float to) {
    float delta = std::fmod(to - from, 360.0f);
    if (delta > 180) delta -= 360;
    if (delta < -180) delta += 360;
    return from + delta;
}

// Moves a card's picture onto an anchor (position and rotation) over `time` seconds.
void MoveOnto(engine::Picture& picture, const engine::Node& anchor, float time) {
    auto& tweens = picture.app().GetTweens();
    const float parentRotation = picture.Parent() ? WorldRotation(*picture.Parent()) : 0;
    const float target = ShortWay(picture.rotation, WorldRotation(anchor) - parentRotation);
    if (time <= 0) {
        tweens.Kill(picture);
        picture.SetWorldPosition(anchor.WorldPosition());
        picture.rotation = target;
        return;
    }
    tweens.Move(picture, anchor.WorldPosition(), time);
    tweens.Rotate(picture, target, time);
}

}  // namespace

void Player::FetchCard(int slot, float time) {
    if (slot < 0 || slot >= cards::HOLE_CARD_SLOTS) return;
    cards::Card* card = cardsInHand[static_cast<std::size_t>(slot)];
    engine::Node* anchor = HandAnchor(slot);
    if (card == nullptr || card->picture == nullptr || anchor == nullptr) return;
    MoveOnto(*card->picture, *anchor, time);
}

void Player::FetchCards() {
    for (int slot = 0; slot < CardsPerSeat(); ++slot) {
        cards::Card* card = cardsInHand[static_cast<std::size_t>(slot)];
        engine::Node* anchor = HandAnchor(slot);
        if (card == nullptr || card->picture == nullptr || anchor == nullptr) continue;
        card->picture->SetWorldPosition(anchor->WorldPosition());
        MoveOnto(*card->picture, *anchor, 0.5f);
    }
}

void Player::OpenCardsInHand() {
    for (int slot = 0; slot < CardsPerSeat(); ++slot) {
        cards::Card* card = cardsInHand[static_cast<std::size_t>(slot)];
        engine::Node* anchor = ShowAnchor(slot);
        if (card == nullptr || card->picture == nullptr || anchor == nullptr) continue;
        MoveOnto(*card->picture, *anchor, 0.3f);
        ScaleAndOpenCardInHand(slot, anchor->scale);
    }
}

void Player::ScaleAndOpenCardInHand(int index, engine::Vec2 targetScale) {
    if (index < 0 || index >= cards::HOLE_CARD_SLOTS) return;
    cards::Card* card = cardsInHand[static_cast<std::size_t>(index)];
    if (card == nullptr || card->picture == nullptr) return;
    app().GetTweens().Scale(*card->picture, targetScale, 0.3f).OnComplete([card] { card->OpenCard(0.5f); });
}

void Player::ReturnCards() {
    for (int slot = 0; slot < CardsPerSeat(); ++slot) {
        cards::Card* card = cardsInHand[static_cast<std::size_t>(slot)];
        if (card == nullptr || card->picture == nullptr) continue;
        auto& tweens = app().GetTweens();
        tweens.AnchoredMove(*card->picture, {0, 0}, 0.3f);
        tweens.Rotate(*card->picture, ShortWay(card->picture->rotation, 0), 0.3f);
    }
}

void Player::HighlightCards() {
    auto* cardsManager = cards::CardsManager::Instance();
    // Each card grows from where it rests (its showdown or board place), so that a card
    // highlighted twice grows once and the grown cards stay clear of each other.
    auto restingScale = [&](const cards::Card* card) {
        for (int slot = 0; slot < cards::HOLE_CARD_SLOTS; ++slot) {
            if (cardsInHand[static_cast<std::size_t>(slot)] != card) continue;
            if (const engine::Node* anchor = ShowAnchor(slot)) return anchor->scale.y;
        }
        if (cardsManager != nullptr && cardsManager->communityCardsHolder != nullptr) {
            for (std::size_t i = 0; i < cardsManager->communityCards.size(); ++i) {
                const engine::Node* anchor = cardsManager->communityCardsHolder->Child(i);
                if (cardsManager->communityCards[i] == card && anchor != nullptr) return anchor->scale.y;
            }
        }
        return card->picture != nullptr ? card->picture->scale.y : 1.0f;
    };
    for (cards::Card* card : hand.list_Cards) {
        if (card == nullptr) continue;
        card->SetColor(engine::Color::White());
        card->SetOrderInLayer(10);
        card->SetScale(restingScale(card) * HIGHLIGHT_GROWTH);
    }
}

}  // namespace table
