#include "cards/Card.h"

#include <memory>

#include "cards/CardSkin.h"
#include "engine/App.h"
#include "engine/Scene.h"
#include "engine/Tween.h"

namespace cards {
namespace {

// A letter's position is the rank counted from LOWEST_CARD_NUMBER, or the numeric CardType.
// CardText and ParseCardIndex both depend on this order.
constexpr std::string_view RANK_LETTERS = "23456789TJQKA";
constexpr std::string_view SUIT_LETTERS = "shcd";

}  // namespace

// Suits lie one after another in the index: with thirteen ranks, 38 gives suit 2 and rank offset
// 12, written "Ac". The index is not range-checked.
Card Card::FromIndex(std::int32_t index) {
    Card card;
    card.cardType = static_cast<CardType>(index / RANKS_PER_SUIT);
    card.cardNumber = LOWEST_CARD_NUMBER + index % RANKS_PER_SUIT;
    card.cardIndex = index;
    card.spriteIndex = SpriteIndexOf(card.cardNumber, card.cardType);
    return card;
}

const CardSkin& Card::Skin() const {
    return skin ? *skin : DefaultCardSkin::Get();
}

std::string Card::GetFrontSprite() const {
    return Skin().GetCardSprite_FrontSide(spriteIndex);
}

void Card::OpenCard(float flipTime) {
    if (picture == nullptr || !IsKnown()) {
        isFaceUp = true;
        return;
    }
    engine::Picture* target = picture;
    engine::Tweens& tweens = target->app().GetTweens();
    const float widthBefore = target->scale.x;
    const float half = flipTime / 2;
    tweens
        .Custom(target, half, [target, widthBefore](float t) { target->scale.x = engine::Lerp(widthBefore, 0.0f, t); })
        .SetEase(engine::Ease::LINEAR)
        .OnComplete([this, target, widthBefore, half] {
            target->pictureId = GetFrontSprite();
            isFaceUp = true;
            target->app()
                .GetTweens()
                .Custom(target, half,
                        [target, widthBefore](float t) { target->scale.x = engine::Lerp(0.0f, widthBefore, t); })
                .SetEase(engine::Ease::LINEAR);
        });
}

// Turns the card at once, without the flip animation.
void Card::CloseCard() {
    isFaceUp = false;
    if (picture != nullptr) picture->pictureId = Skin().GetCardSprite_BackSide();
}

void Card::SetOrderInLayer(int orderIndex) {
    if (picture != nullptr) picture->sortingOrder = orderIndex;
}

void Card::SetColor(engine::Color color) {
    if (picture != nullptr) picture->color = color;
}

void Card::SetScale(float scaleFactor) {
    if (picture != nullptr) picture->app().GetTweens().Scale(*picture, scaleFactor, CARD_SCALE_TIME);
}

std::array<Card, DECK_SIZE> MakeDeck() {
    std::array<Card, DECK_SIZE> deck;
    for (int i = 0; i < DECK_SIZE; ++i) deck[i] = Card::FromIndex(i);
    return deck;
}

std::string CardText(const Card& card) {
    std::string text;
    const int rank = card.cardNumber - LOWEST_CARD_NUMBER;
    const int suit = static_cast<int>(card.cardType);
    // A rank or suit outside the tables becomes '?' instead of reading past them.
    text += (rank >= 0 && rank < RANKS_PER_SUIT) ? RANK_LETTERS[rank] : '?';
    text += (suit >= 0 && suit < 4) ? SUIT_LETTERS[suit] : '?';
    return text;
}

// Accepts "10h" as well as "Th": both find rank offset 8 and suit 1. Letters are case-sensitive,
// so "ah" gives nullopt.
std::optional<std::int32_t> ParseCardIndex(std::string_view text) {
    if (text.size() < 2) return std::nullopt;
    const std::string_view rankText = text.substr(0, text.size() - 1);
    const char suitLetter = text.back();

    std::size_t rank = std::string_view::npos;
    if (rankText == "10") {
        rank = RANK_LETTERS.find('T');
    } else if (rankText.size() == 1) {
        rank = RANK_LETTERS.find(rankText[0]);
    }
    const std::size_t suit = SUIT_LETTERS.find(suitLetter);
    if (rank == std::string_view::npos || suit == std::string_view::npos) return std::nullopt;
    return SpriteIndexOf(static_cast<std::int32_t>(rank) + LOWEST_CARD_NUMBER, static_cast<CardType>(suit));
}

}  // namespace cards
