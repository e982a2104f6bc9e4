#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Controller.h"
#include "engine/Scene.h"
#include "lobby/LobbyContent.h"
#include "lobby/TableOptions.h"

namespace lobby {

// What the home screen needs of the layers above the lobby: the player shown, the views it opens
// and the room session's reconnect offer. An empty hook leaves its button doing nothing.
struct HomeLinks {
    std::function<std::string()> playerName;
    // The picture of the current avatar ("avatar/<index>").
    std::function<std::string()> avatarPicture;
    std::function<void()> openSettings;
    std::function<void()> openSlotMachine;
    std::function<void()> openProfile;
    std::function<void()> openChallenges;
    std::function<void()> quit;
    // Whether a table to go back to is recorded, and going back to it.
    std::function<bool()> reconnectAvailable;
    std::function<void()> reconnect;
};

// The main menu "Home": the player's name, avatar and chips, and the way to every feature.
class HomeView final : public engine::Controller<HomeView> {
public:
    static constexpr float BLINK_SECONDS = 0.5f;

    HomeView(LobbyLinks lobbyLinks, HomeLinks homeLinks)
        : lobbyLinks_(std::move(lobbyLinks)), homeLinks_(std::move(homeLinks)) {}

    engine::Label* text_MainBalance = nullptr;
    TableOptions_Holdem* tableOptions_Holdem = nullptr;
    TableOptions_SitNGo* tableOptions_SitNGo = nullptr;
    TableOptions_SpinNWin* tableOptions_SpinNWin = nullptr;
    Options_PlayWithFriends* options_PlayWithFriends = nullptr;
    engine::Picture* image_Avatar = nullptr;
    engine::Node* image_bonusSpinIcon = nullptr;
    engine::Label* text_nextSpinAvailabale_HomeView = nullptr;
    std::vector<engine::Label*> TxtPlayerName;
    std::vector<engine::Label*> TxtPlayerChips;

    // Refreshers; the view also runs them each frame, so a change made anywhere shows at once.
    void SetText_MainBalance();
    void SetAvatar();
    void SetPlayerName();
    void SetPlayerChips();

    // One of the four game-mode keys ("TEXAS_HOLDEM_NORMAL", "OMAHA_HOLDEM_NORMAL",
    // "TEXAS_HOLDEM_SITNGO", "TEXAS_HOLDEM_SPINNWIN"); any other text does nothing.
    void OnClick_SelectTable(std::string_view gameModeKey);
    void OnClick_PlayWithFriends();
    void OnClick_Settings();
    void OnClick_SlotMachine();
    void OnClick_Profile();
    void OnClick_Open_ChallengesView();
    // Kept from the older menu; nothing to do.
    void OnClick_Play() {}
    void OnClick_PlayConfirm() {}

    // The room-code panel's error text, for the room session's failed joins.
    void JoinTableFailed(const std::string& errorMessage);

    void Start() override;
    void Update(float deltaTime) override;

private:
    void Blink(float targetOpacity);
    LobbyLinks lobbyLinks_;
    HomeLinks homeLinks_;
    JoinTable_EnterRoomID* enterRoomID_ = nullptr;
    friend HomeView& BuildHomeView(engine::Node&, const LobbyContent&, LobbyLinks, HomeLinks);
};

// The play buttons and the reconnect button of the home screen.
class TempHomeUI final : public engine::Controller<TempHomeUI> {
public:
    explicit TempHomeUI(HomeLinks links) : links_(std::move(links)) {}

    engine::Button* button_playTexas = nullptr;
    engine::Button* button_playOmaha = nullptr;
    engine::Button* button_playTexas_sng = nullptr;
    engine::Button* button_playTexas_snw = nullptr;
    engine::Button* button_reconnect = nullptr;

    // The play buttons become pressable.
    void Connected();
    // The reconnect button is pressable while a table to go back to is recorded.
    void CheckForReconnectButton();
    void OnClick_Reconnect();

    void Start() override { Connected(); }
    void Update(float) override { CheckForReconnectButton(); }

private:
    HomeLinks links_;
};

// Builds the home view's own part of "Home" under `home`: the player's header, the menu of table
// kinds ("Menu/button_playTexas", "Menu/button_playOmaha", "Menu/button_playTexas_sng",
// "Menu/button_playTexas_snw", "Menu/button_PlayWithFriends", "Menu/button_reconnect",
// "Menu/QUIT") and the option panels (BuildLobbyPanels).
HomeView& BuildHomeView(engine::Node& home, const LobbyContent& content, LobbyLinks lobbyLinks, HomeLinks homeLinks);

}  // namespace lobby
