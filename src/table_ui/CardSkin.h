#pragma once

#include <string>
#include <vector>

namespace table_ui {

// One look of the 52 cards: the back and the faces indexed by card index.
struct CardSkin {
    std::string name;
    std::string sprite_backSide;
    std::vector<std::string> sprites_frontSide;

    // The one skin the game ships: faces "card/<index>" and the back "card/back".
    static CardSkin Classic();
};

}  // namespace table_ui
