#pragma once

#include <array>
#include <functional>
#include <string>

#include "engine/Controller.h"
#include "table/TableTypes.h"

namespace table_ui {

class PlayerControls_Passive;

// What the controls call a move that puts in all the seat's chips.
inline constexpr const char* ALL_IN_TEXT = "ALL-IN";

// The raise panel's quick amounts beside the slider, in the order they are laid out.
enum class QuickAmount { MIN, HALF_POT, POT, ALL_IN };

// The raise panel: a slider from the least raise to everything the turn seat has beyond the
// call, quick amounts, and a confirm button. Raises are always sent as BET; the slider at its
// maximum sends ALLIN, and the panel then reads ALL-IN.
class Panel_Raise : public engine::Behaviour {
public:
    engine::Label* text_raiseAmount = nullptr;
    engine::Label* text_Confirm = nullptr;
    engine::Slider* slider_raise = nullptr;
    float raiseAmount = 0;

    void Awake() override;
    void SetPanel();
    void OnSliderChange_Raise(float value);
    void OnClick_CONFIRM();
    void OnClick_QuickAmount(QuickAmount quick);
    void SetText_RaiseAmount();
    // Whether CONFIRM now puts in everything the seat has.
    bool IsAllIn() const;
    // The slider value a quick amount stands for: the least raise, half the pot, the pot (the
    // collected pot and every bet on the table) or everything, within the slider's range.
    float QuickValue(QuickAmount quick) const;
};

// One pre-selection button of the passive bar.
class Button_AutoAction : public engine::Behaviour {
public:
    explicit Button_AutoAction(table::AutoMoveType type) : moveType(type) {}

    bool isTrue = false;
    engine::Picture* image_True = nullptr;
    table::AutoMoveType moveType;
    engine::Button* button = nullptr;

    void Awake() override;
    void OnClick_AutoAction();
    void SetAction(bool value);
};

// The passive bar: while another seat acts, the player may arm one action that is carried out
// as soon as the turn comes.
class PlayerControls_Passive : public engine::Behaviour {
public:
    std::array<Button_AutoAction*, 4> button_AutoActions{};
    table::AutoMoveType autoMoveType = table::AutoMoveType::NONE;
    float callAmountMarked = 0;

    void Awake() override;
    void CheckPassiveControls();
    void DeselectAllAutoAction();
    void ResetPassiveControls();
    Button_AutoAction* ButtonFor(table::AutoMoveType type) const;
};

// The local player's control panel at the bottom of the table: the active bar on the player's
// own turn, the passive bar while others act, the raise panel and the player's hole cards.
class Panel_PlayerControls : public engine::Controller<Panel_PlayerControls> {
public:
    static constexpr float BAR_SHOWN_Y = 81;
    static constexpr float BAR_HIDDEN_Y = -81;
    // The raise panel opens left of the local seat, clear of its name and stack and of the hole
    // cards on the right, and hides off the left edge of the 1080-unit-wide layout.
    static constexpr float RAISE_PANEL_SHOWN_X = -330;
    static constexpr float RAISE_PANEL_HIDDEN_X = -900;

    // Builds the whole panel under `parent` (anchored to the bottom of the screen).
    static Panel_PlayerControls& Create(engine::Node& parent);

    engine::Node* playerControls_Active = nullptr;
    PlayerControls_Passive* playerControls_Passive = nullptr;
    engine::Button* button_FOLD = nullptr;
    engine::Button* button_CHECK = nullptr;
    engine::Button* button_CALL = nullptr;
    engine::Button* button_ALLIN = nullptr;
    engine::Button* button_OpenPanel_RAISE = nullptr;
    engine::Button* button_HidePanel_RAISE = nullptr;
    Panel_Raise* panel_Raise = nullptr;
    std::array<engine::Picture*, 4> image_myCards{};

    void Awake() override;

    void ShowPlayerControls_Active();
    void HidePlayerControls_Active();
    void ShowPlayerControls_Passive();
    void HidePlayerControls_Passive();
    void SetControls();
    void OnClick_Move_FOLD();
    void OnClick_Move_CHECK();
    void OnClick_Move_CALL();
    void OnClick_Move_ALLIN();
    void OnClick_OpenRaisePanel();
    void OnClick_HideRaisePanel();
    void SetMyPlayerCards();
    void ReturnCards();

    // Whether a bar is up (or on its way up), as a player sees it.
    bool IsActiveBarShown() const { return activeShown_; }
    bool IsPassiveBarShown() const { return passiveShown_; }

private:
    bool activeShown_ = false;
    bool passiveShown_ = false;
};

// The table screen's small controller: the dealer tip, the share button of private tables and
// the hand-ranking chart.
class UIManager : public engine::Controller<UIManager> {
public:
    static constexpr float TIP_AMOUNT = 50;

    Panel_PlayerControls* playerControls = nullptr;
    engine::Node* shareView = nullptr;
    engine::Button* button_Share = nullptr;
    // The hand-ranking chart, a table popup (TablePopup) that closes with its effect.
    engine::Node* Handranks = nullptr;
    // Chips tipped by the local player at this table, for tests and the simulator.
    float tipped = 0;

    void Start() override;
    void OnClick_TipDealer();
    void OnClick_Share();
    void OnClick_Open_HandRanks();
    void OnClick_Close_HandRanks();
};

}  // namespace table_ui
