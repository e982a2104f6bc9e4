#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Geometry.h"

namespace engine {
class Picture;
}

namespace cards {

class CardSkin;

// The suit of a card. The numbers are part of the card index and of the face-picture index.
enum class CardType : std::int32_t { SPADES = 0, HEARTS = 1, CLUBS = 2, DIAMONDS = 3 };

inline constexpr int DECK_SIZE = 52;
inline constexpr int RANKS_PER_SUIT = 13;
inline constexpr int LOWEST_CARD_NUMBER = 2;
// The ace always counts 14 here; where it plays low (the 2-3-4-5-A straight) the evaluation
// says so explicitly.
inline constexpr int ACE_CARD_NUMBER = 14;
// Any card slot holding this value holds no card.
inline constexpr std::int32_t NO_CARD = -1;

// How a card lies in the deck between hands.
inline constexpr float DECK_CARD_SCALE = 0.07f;
inline constexpr int DECK_SORTING_ORDER = 9;
// Uniform scale changes of a card (SetScale) take this long.
inline constexpr float CARD_SCALE_TIME = 0.3f;

// The face-picture index of a card and, in this deck, its card index as well.
constexpr std::int32_t SpriteIndexOf(std::int32_t cardNumber, CardType cardType) {
    return (cardNumber - LOWEST_CARD_NUMBER) + RANKS_PER_SUIT * static_cast<std::int32_t>(cardType);
}

// One card of the table deck. The deck's 52 cards live as long as the table and are reused for
// every hand, so everything else refers to them by pointer or by card index.
//
// A card may have a picture in the scene; the picture operations below change it (and do
// nothing else for a card without one, as in tools and evaluation-only use).
class Card {
public:
    CardType cardType = CardType::SPADES;
    // The card's identity in deal records, the same on every peer.
    std::int32_t cardIndex = NO_CARD;
    // 2 to 10 as printed, 11 jack, 12 queen, 13 king, 14 ace.
    std::int32_t cardNumber = LOWEST_CARD_NUMBER;
    std::int32_t spriteIndex = 0;

    // The card's picture in the scene (a child of the deck node), or null.
    engine::Picture* picture = nullptr;
    // The card skin the pictures come from; null means the default skin.
    const CardSkin* skin = nullptr;
    // Whether the card lies face up. A flip turns it halfway through. A card whose face this
    // peer does not know (IsKnown) shows its back even then.
    bool isFaceUp = false;

    // Whether this is a card of the deck. A card without an index stands in for a card this
    // peer may not see (another seat's hole card before the showdown): it lies, moves and turns
    // as a card does, but has no face to show and no rank to count.
    bool IsKnown() const { return cardIndex != NO_CARD; }

    // The card that sits at `index` in the deck: suits in CardType order, each from the two
    // to the ace, so that the card index equals the sprite index.
    static Card FromIndex(std::int32_t index);

    // Turns the card face up: its width shrinks to nothing over half the flip time, then the
    // front shows and the width grows back to its value before the flip. A card that is not
    // known lies face up at once and keeps showing its back.
    void OpenCard(float flipTime);
    // Shows the back at once.
    void CloseCard();
    // The picture of the card's front in the current skin.
    std::string GetFrontSprite() const;
    void SetOrderInLayer(int orderIndex);
    void SetColor(engine::Color color);
    // Scales uniformly to `scaleFactor` over CARD_SCALE_TIME.
    void SetScale(float scaleFactor);

private:
    const CardSkin& Skin() const;
};

// The 52 cards in card-index order, without pictures.
std::array<Card, DECK_SIZE> MakeDeck();

// Short text of a card: rank "2"-"9", "T", "J", "Q", "K", "A" followed by the suit letter
// "s", "h", "c" or "d", for example "Td".
std::string CardText(const Card& card);

// Reads the short text of a card ("10" is accepted for the ten as well as "T") and returns its
// card index, or nothing when the text names no card.
std::optional<std::int32_t> ParseCardIndex(std::string_view text);

}  // namespace cards
