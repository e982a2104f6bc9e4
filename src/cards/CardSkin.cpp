/*
 * Builds picture names from the index alone, so one stateless instance, created on first use, can
 * serve all callers.
 */
#include "cards/CardSkin.h"

namespace cards {

std::string DefaultCardSkin::GetCardSprite_FrontSide(int index) const {
    return "card_front_" + std::to_string(index);
}

std::string DefaultCardSkin::GetCardSprite_BackSide() const {
    return "card_back";
}

const DefaultCardSkin& DefaultCardSkin::Get() {
    static const DefaultCardSkin skin;
    return skin;
}

}  // namespace cards
