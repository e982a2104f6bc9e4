#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/Scene.h"
#include "lobby/GameSpeed.h"
#include "lobby/LobbyContent.h"
#include "ui/View.h"

namespace lobby {

// What the option panels need of the rest of the app: the profile's chips and the room session.
// The lobby sits below both, so the app hands these in when it builds the home screen.
struct LobbyLinks {
    // The chips the profile holds now.
    std::function<float()> chips;
    // A random match for the current table choice (a room is created when none matches).
    std::function<void()> joinOrCreateRoom;
    // A private room for the current table choice, reached by its room code.
    std::function<void()> createRoom;
    // Joins the room of a code as typed.
    std::function<void(const std::string& roomID)> joinRoom;
};

class Panel_SelectBuyIn;

// The cash table's options: stakes, the three switches, speed and seats. Each time it opens it
// shows the first stake, all switches on, speed "Normal" and 5 seats, whatever was chosen last.
// Play is disabled, with text_NotEnoughBalance shown, while the profile holds less than the
// stake's minimum buy-in: such a player would be sent away before the first hand.
class TableOptions_Holdem final : public ui::View {
public:
    static constexpr float SWITCH_SECONDS = 0.3f;
    static constexpr float LABEL_FADE_SECONDS = 0.15f;

    TableOptions_Holdem(std::vector<float> blinds, LobbyLinks links)
        : smallBlinds(std::move(blinds)), links_(std::move(links)) {}

    std::vector<float> smallBlinds;
    bool isAutoRebuy = true;
    bool isAutoTopOff = true;
    bool isBuyInAtMax = true;
    float selectedBlind = 0;
    GameSpeed selectedGameSpeed = GameSpeed::NORMAL;
    std::int32_t selectedMaxPlayers = 5;

    engine::Slider* slider_Stakes = nullptr;
    engine::Label* text_Title = nullptr;
    engine::Label* text_Stakes = nullptr;
    engine::Label* text_BuyIn = nullptr;
    engine::Node* image_AutoRebuyCheck = nullptr;
    engine::Node* image_AutoTopOffCheck = nullptr;
    engine::Node* image_BuyInAtMaxCheck = nullptr;
    engine::Label* text_GameSpeed = nullptr;
    engine::Node* image_GameSpeedIcon = nullptr;
    std::array<engine::Vec2, 2> gameSpeedIconPositions{};
    engine::Label* text_MaxPlayers = nullptr;
    engine::Node* image_MaxPlayersIcon = nullptr;
    std::array<engine::Vec2, 2> maxPlayersIconPositions{};
    Panel_SelectBuyIn* panel_SelectBuyIn = nullptr;
    engine::Label* text_NotEnoughBalance = nullptr;
    engine::Button* button_Play = nullptr;

    // Shows the panel (again, when it is open) with its reset and opening effect.
    void Open();
    void OnSliderValueChanged(float value);
    void OnClick_AutoRebuy();
    void OnClick_AutoTopOff();
    void OnClick_BuyInAtMax();
    void OnClick_GameSpeed();
    void OnClick_MaxPlayers();
    void OnClick_Play();

    float GetSelectedSmallBlindValue() const;
    float GetMinimumBuyIn() const;
    float GetMaximumBuyIn() const;
    // Whether the profile holds the stake's minimum buy-in; Play is pressable only then.
    bool CanAffordStake() const;
    // The table is asked for: a private room is created, any other by random match.
    void RequestTable() const;

    void OnEnable() override;
    void Update(float deltaTime) override;

private:
    void ResetChoices();
    void ShowSwitch(engine::Node* check, bool on, bool animated);
    void SwapLabel(engine::Label* label, engine::Node* icon, engine::Vec2 iconAt, std::string text);
    void RefreshBalanceCheck();
    LobbyLinks links_;
};

// The cash buy-in: a slider from the stake's minimum buy-in to its maximum, the top lowered to
// the profile's chips. Each time it opens the slider starts at its top.
class Panel_SelectBuyIn final : public ui::View {
public:
    explicit Panel_SelectBuyIn(LobbyLinks links) : links_(std::move(links)) {}

    TableOptions_Holdem* tableOptions = nullptr;
    engine::Slider* slider_BuyIn = nullptr;
    engine::Label* text_playerBalance = nullptr;
    engine::Label* text_buyInValue = nullptr;

    // Opens over the cash panel; not when the chips do not reach the minimum buy-in (the cash
    // panel's Play is disabled then).
    void Open();
    void OnSliderValueChanged_BuyIn(float value);
    void OnClick_ChangeBuyIn(int dir);
    void OnClick_Play();

    void OnEnable() override;

private:
    void Prepare();
    LobbyLinks links_;
};

// The sit-and-go buy-in levels. Play asks for a table only when the profile holds more chips
// than the buy-in; the chips are taken when the seat is taken at the table, not here.
class TableOptions_SitNGo final : public ui::View {
public:
    static constexpr std::int32_t MAX_PLAYERS = 5;
    static constexpr float FIRST_PRIZE_BUY_INS = 2.5f;
    static constexpr float SECOND_PRIZE_BUY_INS = 1.25f;

    TableOptions_SitNGo(std::vector<SitNGoOption> options, LobbyLinks links)
        : sitNGoOptions(std::move(options)), links_(std::move(links)) {}

    std::vector<SitNGoOption> sitNGoOptions;
    SitNGoOption currentSitNGoOption;
    engine::Slider* slider = nullptr;
    engine::Label* text_BuyInAmount = nullptr;
    engine::Label* text_FirstPlacePrize = nullptr;
    engine::Label* text_SecondPlacePrize = nullptr;

    void Open();
    void SliderValueChanged(float value);
    void OnClick_PlusSliderValue();
    void OnClick_MinusSliderValue();
    void OnClick_Play();

    void OnEnable() override;

private:
    LobbyLinks links_;
};

// The spin-and-win buy-in levels, as the sit-and-go panel; the prize is the buy-in until the
// wheel at the table multiplies it.
class TableOptions_SpinNWin final : public ui::View {
public:
    using SpinNWinOption = lobby::SpinNWinOption;
    static constexpr std::int32_t MAX_PLAYERS = 3;
    static constexpr float LEAST_PRIZE_BUY_INS = 2;
    static constexpr float MOST_PRIZE_BUY_INS = 5;

    TableOptions_SpinNWin(std::vector<SpinNWinOption> options, LobbyLinks links)
        : allSpinNWinOption(std::move(options)), links_(std::move(links)) {}

    std::vector<SpinNWinOption> allSpinNWinOption;
    SpinNWinOption currentSpinNWinOption;
    engine::Slider* slider = nullptr;
    engine::Label* text_BuyInAmount = nullptr;
    engine::Label* text_WinnerGetsBetween = nullptr;

    void Open();
    void SliderValueChanged(float value);
    void OnClick_PlusSliderValue();
    void OnClick_MinusSliderValue();
    void OnClick_Play();

    void OnEnable() override;

private:
    LobbyLinks links_;
};

// The game of a private table: Texas hold'em or Omaha, then the cash panel.
class CreateTable_SelectGameMode final : public ui::View {
public:
    TableOptions_Holdem* tableOptions = nullptr;

    void Open();
    void OnClick_Texas();
    void OnClick_Omaha();

    void OnEnable() override { ActivatePanelEffect(); }
};

// The room-code field. A failed join shows the service's message until the next failure.
class JoinTable_EnterRoomID final : public ui::View {
public:
    explicit JoinTable_EnterRoomID(LobbyLinks links) : links_(std::move(links)) {}

    engine::TextInput* input_roomId = nullptr;
    engine::Label* text_errorMessage = nullptr;

    void Open();
    void OnClick_JoinRoom();
    void JoinTableFailed(const std::string& errorMessage);

    void OnEnable() override { ActivatePanelEffect(); }

private:
    LobbyLinks links_;
};

// Play with friends: create a private table or join one by its code.
class Options_PlayWithFriends final : public ui::View {
public:
    CreateTable_SelectGameMode* createTable_SelectGameMode = nullptr;
    JoinTable_EnterRoomID* joinTable_EnterRoomID = nullptr;

    void Open();
    void OnClick_Option_Create();
    void OnClick_Option_Join();

    void OnEnable() override { ActivatePanelEffect(); }
};

// The option panels of the home screen, built hidden under `home`.
struct LobbyPanels {
    TableOptions_Holdem* holdem = nullptr;
    Panel_SelectBuyIn* selectBuyIn = nullptr;
    TableOptions_SitNGo* sitNGo = nullptr;
    TableOptions_SpinNWin* spinNWin = nullptr;
    Options_PlayWithFriends* playWithFriends = nullptr;
    CreateTable_SelectGameMode* selectGameMode = nullptr;
    JoinTable_EnterRoomID* enterRoomID = nullptr;
};

// Above the home screen's own buttons; the buy-in panel and the friends' sub-panels are drawn
// over the panel that opens them.
inline constexpr int LOBBY_PANEL_ORDER = 100;

// Builds the panels: "TableOptions_Holdem", "Panel_SelectBuyIn", "TableOptions_SitNGo",
// "TableOptions_SpinNWin", "Options_PlayWithFriends", "CreateTable_SelectGameMode" and
// "JoinTable_EnterRoomID", each a full-screen backdrop whose "Content" holds its controls.
LobbyPanels BuildLobbyPanels(engine::Node& home, const LobbyContent& content, const LobbyLinks& links);

}  // namespace lobby
