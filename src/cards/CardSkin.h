#pragma once

#include <string>

namespace cards {

// Where card pictures come from: a front picture per sprite index and one back. The table's
// sprite holder offers the skins the player can choose; DefaultCardSkin names the pictures
// render/ draws when no other skin is set.
class CardSkin {
public:
    virtual ~CardSkin() = default;
    virtual std::string GetCardSprite_FrontSide(int index) const = 0;
    virtual std::string GetCardSprite_BackSide() const = 0;
};

class DefaultCardSkin final : public CardSkin {
public:
    // "card_front_<index>" and "card_back".
    std::string GetCardSprite_FrontSide(int index) const override;
    std::string GetCardSprite_BackSide() const override;

    static const DefaultCardSkin& Get();
};

}  // namespace cards
