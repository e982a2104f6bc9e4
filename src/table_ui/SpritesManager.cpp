/*
 * Supplies picture ids for cards, moves and avatars from lists filled with generated names.
 * Lookups go through one bounds check, and card lookups first resolve the current skin, so a bad
 * index or skin yields an empty id instead of failing. The static id builders skip the lists and
 * check nothing.
 */
#include "table_ui/SpritesManager.h"

#include <typeinfo>

#include "engine/Assert.h"

namespace table_ui {
namespace {

std::string Entry(const std::vector<std::string>& list, int index) {
    // The negative test comes before the cast, which would turn -1 into a huge unsigned value.
    // With 52 entries, 51 is the last valid index and 52 gives the empty id.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return {};
    return list[static_cast<std::size_t>(index)];
}

}  // namespace

CardSkin CardSkin::Classic() {
    CardSkin skin{"classic", SpritesManager::CARD_BACK_ID, {}};
    skin.sprites_frontSide.reserve(SpritesManager::CARD_COUNT);
    // Faces are pushed in index order, so a card's index is also its position in the list.
    for (int i = 0; i < SpritesManager::CARD_COUNT; ++i)
        skin.sprites_frontSide.push_back(SpritesManager::CardFrontId(i));
    return skin;
}

SpritesManager& SpritesManager::Create(engine::Node& parent, std::string name) {
    // Under a screen's node it would keep that whole screen alive across screen changes.
    POKER_ASSERT(parent.Parent() == nullptr, "the holder is created under the app's root");
    auto& node = parent.Create(std::move(name));
    auto& sprites = node.AddBehaviour<SpritesManager>();
    // Adding a second store destroys the new behaviour during AddBehaviour, so the check must come
    // before the reference is used or handed out.
    if (sprites.Destroyed()) return *Of(parent.app());
    return sprites;
}

SpritesManager* SpritesManager::Of(const engine::App& app) {
    // The instance is looked up by this exact type, which is what makes the downcast valid.
    return static_cast<SpritesManager*>(app.FindInstance(typeid(SpritesManager)));
}

std::string SpritesManager::CardFrontId(int index) {
    return "card/" + std::to_string(index);
}
std::string SpritesManager::MoveStatusId(int moveType) {
    return "move/" + std::to_string(moveType);
}
std::string SpritesManager::AvatarId(int index) {
    return "avatar/" + std::to_string(index);
}

std::vector<std::string> SpritesManager::DefaultMoveStatus() {
    std::vector<std::string> ids;
    // Entry i holds "move/i", so a MoveType value can index the list directly.
    for (int i = 0; i < MOVE_STATUS_COUNT; ++i) ids.push_back(MoveStatusId(i));
    return ids;
}

std::vector<std::string> SpritesManager::DefaultAvatars() {
    std::vector<std::string> ids;
    for (int i = 0; i < AVATAR_COUNT; ++i) ids.push_back(AvatarId(i));
    return ids;
}

// The pointer leads into cardSkins, so adding or removing skins can invalidate it; use it at once
// and don't store it.
const CardSkin* SpritesManager::CurrentSkin() const {
    if (currentCardSkinIndex < 0 || static_cast<std::size_t>(currentCardSkinIndex) >= cardSkins.size()) return nullptr;
    return &cardSkins[static_cast<std::size_t>(currentCardSkinIndex)];
}

std::string SpritesManager::GetCardSprite_BackSide() const {
    const CardSkin* skin = CurrentSkin();
    return skin != nullptr ? skin->sprite_backSide : std::string();
}

std::string SpritesManager::GetCardSprite_FrontSide(int index) const {
    const CardSkin* skin = CurrentSkin();
    return skin != nullptr ? Entry(skin->sprites_frontSide, index) : std::string();
}

std::string SpritesManager::GetSprite_MoveStatus(int index) const {
    return Entry(sprites_MoveStatus, index);
}

std::string SpritesManager::GetAvatarSprite(int index) const {
    return Entry(sprites_Avatar, index);
}

std::string SpritesManager::GetCurrentAvatarSprite() const {
    // The callback's result gets the same bounds check as any other index, so an out-of-range
    // avatar gives the empty id.
    return GetAvatarSprite(currentAvatarIndex ? currentAvatarIndex() : 0);
}

}  // namespace table_ui
