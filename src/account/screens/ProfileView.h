#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/Controller.h"
#include "engine/Scene.h"

namespace account::screens {

class AvatarCard;

// The name of a hand type's value in the statistics ("-" for none, then "High card" to
// "Royal flush"), or empty for a value that names no hand.
std::string HandTypeName(int bestWinningHand);

// The profile screen: the player's statistics and the avatar choice.
class ProfileView final : public engine::Controller<ProfileView> {
public:
    static constexpr float OPEN_SECONDS = 0.3f;

    engine::Picture* image_Avatar = nullptr;
    engine::Node* panel_GameStats = nullptr;
    engine::Node* panel_Customization = nullptr;
    std::vector<AvatarCard*> avatarCards;
    std::array<engine::Label*, 5> text_stats{};
    // The main menu's avatar, refreshed when the player equips another.
    std::function<void()> onAvatarChanged;

    void Open();
    void OnClick_GameStats();
    void OnClick_Customization();
    void OnClick_CloseProfileView();
    void SetGameStats();
    void SetAvatar();
    void EquipActiveAvatar();
    // Marks the card of the record's avatar as worn and the others as not, without saving.
    void ShowWornAvatar();

    void OnEnable() override;
};

// One avatar choice of the profile screen. Its second child is the button whose picture says
// whether the avatar is the one worn.
class AvatarCard final : public engine::Behaviour {
public:
    int avatarIndex = 0;

    void OnClick_EquipAvatar();
    void UnEquip();
    bool IsEquipped() const;
    void ShowEquipped(bool equipped);

    void Awake() override;

private:
    engine::Button* Button() const;
};

// Builds the profile screen under `parent` as "ProfileView", closed (at zero scale, inactive).
ProfileView& BuildProfileView(engine::Node& parent);

}  // namespace account::screens
