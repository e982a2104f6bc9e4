#pragma once

#include <vector>

#include "engine/Controller.h"
#include "engine/Scene.h"

namespace account::screens {

enum class ToggleType { SOUND = 0, VIBRATION = 1, HAND_STENGTH_METER = 2, PUSH_NOTIFICATIONS = 3 };

// One switch of the settings screen. Its state comes from PLAYER_SETTINGS when it is shown and
// goes back there with every press, so a switch always shows what is stored.
class ToggleItem final : public engine::Behaviour {
public:
    static constexpr float MOVE_SECONDS = 0.2f;
    static constexpr float SQUASH_SECONDS = 0.1f;

    ToggleItem(ToggleType type, engine::Node& handle, engine::Node& statusOff, engine::Node& statusOn)
        : toggleType(type), image_toggleHandle(&handle), transform_Status_OFF(&statusOff), transform_Status_ON(&statusOn) {}

    ToggleType toggleType;
    bool isToggle = false;
    engine::Node* image_toggleHandle;
    engine::Node* transform_Status_OFF;
    engine::Node* transform_Status_ON;

    void OnClick_Toggle();
    void OnEnable() override;

private:
    void SetToggle();
};

// The settings screen: the four switches, the hand-rank chart, the logout and the language
// buttons (which change nothing: the game has one language).
class SettingsView final : public engine::Controller<SettingsView> {
public:
    static constexpr float SLIDE_SECONDS = 0.3f;
    static constexpr float CLOSED_X = 500;
    static constexpr float HAND_RANKS_CLOSED_X = 800;

    engine::Node* handRanks = nullptr;
    std::vector<engine::Node*> buttons_language;

    void OpenView();
    void CloseView();
    void OnClick_HandRanks();
    void OnClick_CloseHandRanks();
    void onClick_Logout();
    void OnClick_LanguageSelect();
    void SelectLanguage() {}
};

// Builds the settings screen under `parent` as "SettingsView", closed (inactive, slid out).
SettingsView& BuildSettingsView(engine::Node& parent);

}  // namespace account::screens
