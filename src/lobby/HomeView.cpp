#include "lobby/HomeView.h"

#include <utility>

#include "engine/App.h"
#include "engine/NumberText.h"
#include "lobby/PlayerSelection.h"

namespace lobby {
namespace {

constexpr int HOME_ORDER = 5;
constexpr std::string_view TEXAS_HOLDEM_NORMAL = "TEXAS_HOLDEM_NORMAL";
constexpr std::string_view OMAHA_HOLDEM_NORMAL = "OMAHA_HOLDEM_NORMAL";
constexpr std::string_view TEXAS_HOLDEM_SITNGO = "TEXAS_HOLDEM_SITNGO";
constexpr std::string_view TEXAS_HOLDEM_SPINNWIN = "TEXAS_HOLDEM_SPINNWIN";

void Run(const std::function<void()>& action) {
    if (action) action();
}

engine::Button& MenuButton(engine::Node& parent, const std::string& name, const std::string& text, engine::Vec2 at,
                           engine::Vec2 size, std::function<void()> action, const char* picture = "ui/button") {
    auto& button = parent.Create<engine::Button>(name);
    button.pictureId = picture;
    button.anchoredPosition = at;
    button.size = size;
    button.sortingOrder = HOME_ORDER + 2;
    engine::CreateLabel(button, "Text", text, {0, 0}, {size.x - 30, size.y - 14},
                        {.fontSize = std::min(40.0f, size.y * 0.36f), .bold = true, .sortingOrder = HOME_ORDER + 3});
    button.AddListener(std::move(action));
    return button;
}

}  // namespace

void HomeView::Start() {
    SetText_MainBalance();
    Blink(1);
    SetAvatar();
    SetPlayerName();
    SetPlayerChips();
}

void HomeView::Update(float) {
    SetText_MainBalance();
    SetAvatar();
    SetPlayerName();
    SetPlayerChips();
}

void HomeView::Blink(float targetOpacity) {
    if (image_bonusSpinIcon == nullptr) return;
    app().GetTweens().Fade(*image_bonusSpinIcon, targetOpacity, BLINK_SECONDS).OnComplete([this, targetOpacity] {
        if (!Destroyed()) Blink(targetOpacity > 0.5f ? 0.0f : 1.0f);
    });
}

void HomeView::SetText_MainBalance() {
    const float chips = lobbyLinks_.chips ? lobbyLinks_.chips() : 0.0f;
    if (text_MainBalance != nullptr) text_MainBalance->text = engine::FormatWholeGrouped(chips);
}

void HomeView::SetAvatar() {
    if (image_Avatar != nullptr && homeLinks_.avatarPicture) image_Avatar->pictureId = homeLinks_.avatarPicture();
}

void HomeView::SetPlayerName() {
    const std::string name = homeLinks_.playerName ? homeLinks_.playerName() : std::string();
    for (engine::Label* label : TxtPlayerName) label->text = name;
}

void HomeView::SetPlayerChips() {
    const std::string chips = engine::FormatShortMoney(lobbyLinks_.chips ? lobbyLinks_.chips() : 0.0f);
    for (engine::Label* label : TxtPlayerChips) label->text = chips;
}

void HomeView::OnClick_SelectTable(std::string_view gameModeKey) {
    auto* selection = PlayerSelection::Instance();
    if (selection == nullptr) return;
    selection->isPrivateTable = false;
    if (gameModeKey == TEXAS_HOLDEM_NORMAL || gameModeKey == OMAHA_HOLDEM_NORMAL) {
        selection->SetGameType(gameModeKey == TEXAS_HOLDEM_NORMAL ? GameType::TEXASHOLDEM : GameType::OMAHAHOLDEM);
        selection->SetGameMode(GameMode::NORMAL);
        if (tableOptions_Holdem != nullptr) tableOptions_Holdem->Open();
    } else if (gameModeKey == TEXAS_HOLDEM_SITNGO) {
        selection->SetGameType(GameType::TEXASHOLDEM);
        selection->SetGameMode(GameMode::SITNGO);
        if (tableOptions_SitNGo != nullptr) tableOptions_SitNGo->Open();
    } else if (gameModeKey == TEXAS_HOLDEM_SPINNWIN) {
        selection->SetGameType(GameType::TEXASHOLDEM);
        selection->SetGameMode(GameMode::SPINNWIN);
        if (tableOptions_SpinNWin != nullptr) tableOptions_SpinNWin->Open();
    }
}

void HomeView::OnClick_PlayWithFriends() {
    if (options_PlayWithFriends != nullptr) options_PlayWithFriends->Open();
}

void HomeView::OnClick_Settings() { Run(homeLinks_.openSettings); }

void HomeView::OnClick_SlotMachine() { Run(homeLinks_.openSlotMachine); }

void HomeView::OnClick_Profile() { Run(homeLinks_.openProfile); }

void HomeView::OnClick_Open_ChallengesView() { Run(homeLinks_.openChallenges); }

void HomeView::JoinTableFailed(const std::string& errorMessage) {
    if (enterRoomID_ != nullptr) enterRoomID_->JoinTableFailed(errorMessage);
}

void TempHomeUI::Connected() {
    for (engine::Button* button : {button_playTexas, button_playOmaha, button_playTexas_sng, button_playTexas_snw}) {
        if (button != nullptr) button->interactable = true;
    }
}

void TempHomeUI::CheckForReconnectButton() {
    if (button_reconnect != nullptr) button_reconnect->interactable = links_.reconnectAvailable && links_.reconnectAvailable();
}

void TempHomeUI::OnClick_Reconnect() { Run(links_.reconnect); }

HomeView& BuildHomeView(engine::Node& home, const LobbyContent& content, LobbyLinks lobbyLinks, HomeLinks homeLinks) {
    engine::AppScope scope(home.app());
    // The header: the avatar, the name and the chips.
    auto& header = home.Create<engine::Picture>("Header");
    header.pictureId = "ui/panel";
    header.size = {960, 190};
    header.anchoredPosition = {0, 610};
    header.sortingOrder = HOME_ORDER;
    auto& avatar = header.Create<engine::Picture>("image_Avatar");
    avatar.size = {150, 150};
    avatar.anchoredPosition = {-370, 0};
    avatar.sortingOrder = HOME_ORDER + 1;
    auto& name = engine::CreateLabel(header, "text_PlayerName", "", {-20, 35}, {500, 64},
                                     {.fontSize = 44, .bold = true, .sortingOrder = HOME_ORDER + 1});
    name.align = engine::TextAlign::LEFT;
    auto& chips = engine::CreateLabel(header, "text_PlayerChips", "", {-20, -35}, {500, 60},
                                      {.fontSize = 40, .bold = true, .sortingOrder = HOME_ORDER + 1});
    chips.align = engine::TextAlign::LEFT;
    chips.color = {1.0f, 0.84f, 0.32f, 1};
    auto& coin = header.Create<engine::Picture>("Coin");
    coin.pictureId = "chip/coin";
    coin.size = {56, 56};
    coin.anchoredPosition = {200, 0};
    coin.sortingOrder = HOME_ORDER + 1;
    auto& balance = engine::CreateLabel(header, "text_MainBalance", "", {335, 0}, {200, 60},
                                        {.fontSize = 32, .bold = false, .sortingOrder = HOME_ORDER + 1});
    // The spin icon blinks beside the daily-bonus entry of the reward row above the header.
    auto& spinIcon = home.Create<engine::Picture>("image_bonusSpinIcon");
    spinIcon.pictureId = "effect/sparkle";
    spinIcon.size = {52, 52};
    spinIcon.anchoredPosition = {-180, 800};
    spinIcon.sortingOrder = HOME_ORDER + 20;
    auto& nextSpin = engine::CreateLabel(home, "text_nextSpinAvailabale_HomeView", "", {0, 700}, {600, 40},
                                         {.fontSize = 26, .bold = false, .sortingOrder = HOME_ORDER + 1});

    const LobbyPanels panels = BuildLobbyPanels(home, content, lobbyLinks);
    auto& view = home.AddBehaviour<HomeView>(lobbyLinks, homeLinks);
    view.text_MainBalance = &balance;
    view.image_Avatar = &avatar;
    view.image_bonusSpinIcon = &spinIcon;
    view.text_nextSpinAvailabale_HomeView = &nextSpin;
    view.TxtPlayerName = {&name};
    view.TxtPlayerChips = {&chips};
    view.tableOptions_Holdem = panels.holdem;
    view.tableOptions_SitNGo = panels.sitNGo;
    view.tableOptions_SpinNWin = panels.spinNWin;
    view.options_PlayWithFriends = panels.playWithFriends;
    view.enterRoomID_ = panels.enterRoomID;

    auto& menu = home.Create<engine::Picture>("Menu");
    menu.pictureId = "ui/panel";
    menu.size = {760, 860};
    menu.anchoredPosition = {0, -180};
    menu.sortingOrder = HOME_ORDER;
    HomeView* v = &view;
    auto& ui = menu.AddBehaviour<TempHomeUI>(homeLinks);
    const engine::Vec2 wide{640, 112};
    ui.button_playTexas = &MenuButton(menu, "button_playTexas", "TEXAS HOLD'EM", {0, 330}, wide,
                                      [v] { v->OnClick_SelectTable(TEXAS_HOLDEM_NORMAL); });
    ui.button_playOmaha = &MenuButton(menu, "button_playOmaha", "OMAHA", {0, 200}, wide,
                                      [v] { v->OnClick_SelectTable(OMAHA_HOLDEM_NORMAL); });
    ui.button_playTexas_sng = &MenuButton(menu, "button_playTexas_sng", "SIT & GO", {0, 70}, wide,
                                          [v] { v->OnClick_SelectTable(TEXAS_HOLDEM_SITNGO); });
    ui.button_playTexas_snw = &MenuButton(menu, "button_playTexas_snw", "SPIN & WIN", {0, -60}, wide,
                                          [v] { v->OnClick_SelectTable(TEXAS_HOLDEM_SPINNWIN); });
    MenuButton(menu, "button_PlayWithFriends", "PLAY WITH FRIENDS", {0, -190}, wide, [v] { v->OnClick_PlayWithFriends(); });
    TempHomeUI* u = &ui;
    ui.button_reconnect = &MenuButton(menu, "button_reconnect", "RECONNECT", {-165, -330}, {310, 96},
                                      [u] { u->OnClick_Reconnect(); }, "ui/button_small");
    ui.button_reconnect->interactable = false;
    const HomeLinks links = homeLinks;
    MenuButton(menu, "QUIT", "QUIT", {165, -330}, {310, 96}, [links] { Run(links.quit); }, "ui/button_small");
    return view;
}

}  // namespace lobby
