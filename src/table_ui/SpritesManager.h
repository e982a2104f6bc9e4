#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Controller.h"
#include "table_ui/CardSkin.h"
#include "table_ui/Layout.h"
#include "table_ui/PictureTemplate.h"

namespace table_ui {

// The picture store of the whole app run: card faces and backs, move icons, avatars and the
// coin that flies to the pot. Pictures are ids that render/ maps to its generated art:
//   card faces "card/<index>" (index = (rank - 2) + 13 * suit, 0 to 51), the back "card/back",
//   move icons "move/<MoveType value>", avatars "avatar/<index>", the coin "chip/coin",
//   the avatar chooser's buttons "avatar_view/equip" and "avatar_view/equipped".
// An index outside a list gives the empty id, which draws nothing.
class SpritesManager : public engine::KeptController<SpritesManager> {
public:
    static constexpr int CARD_COUNT = 52;
    static constexpr int MOVE_STATUS_COUNT = 9;
    static constexpr int AVATAR_COUNT = 12;
    static constexpr const char* CARD_BACK_ID = "card/back";
    static constexpr const char* COIN_ID = "chip/coin";

    // Creates the store as a top-level node under `parent`, which must be the app's root; that
    // node is kept across screens. When the app already has one, the new copy removes
    // itself and the existing store is returned.
    static SpritesManager& Create(engine::Node& parent, std::string name);
    // The app's store, or null before one is created.
    static SpritesManager* Of(const engine::App& app);

    static std::string CardFrontId(int index);
    static std::string MoveStatusId(int moveType);
    static std::string AvatarId(int index);

    std::vector<CardSkin> cardSkins{CardSkin::Classic()};
    int currentCardSkinIndex = 0;
    std::vector<std::string> sprites_MoveStatus = DefaultMoveStatus();
    std::vector<std::string> sprites_Avatar = DefaultAvatars();
    std::string sprite_AvatarView_Equip = "avatar_view/equip";
    std::string sprite_AvatarView_Equipped = "avatar_view/equipped";
    PictureTemplate coinTemplate{COIN_ID, {64, 64}, SORTING_ORDER_FLYING_CHIP};
    // The signed-in user's avatar index; the profile sets this once it exists. Without it the
    // first avatar is shown.
    std::function<int()> currentAvatarIndex;

    std::string GetCardSprite_BackSide() const;
    std::string GetCardSprite_FrontSide(int index) const;
    std::string GetSprite_MoveStatus(int index) const;
    std::string GetAvatarSprite(int index) const;
    std::string GetCurrentAvatarSprite() const;
    int AvatarCount() const { return static_cast<int>(sprites_Avatar.size()); }

private:
    static std::vector<std::string> DefaultMoveStatus();
    static std::vector<std::string> DefaultAvatars();
    const CardSkin* CurrentSkin() const;
};

}  // namespace table_ui
