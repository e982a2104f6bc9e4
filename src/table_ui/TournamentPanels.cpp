#include "table_ui/TournamentPanels.h"

#include <string>

#include "lobby/PlayerSelection.h"
#include "lobby/Spinner_SpinAndWin.h"
#include "table/TournamentBank.h"
#include "table_ui/AutoBlindIncrementer.h"
#include "table_ui/SpinNWinManager.h"
#include "table_ui/UIManager_SNG.h"
#include "table_ui/UIManager_SpinNWin.h"

namespace table_ui {
namespace {

engine::Label& Text(engine::Node& parent, const std::string& name, engine::Vec2 at, engine::Vec2 size, float fontSize,
                    int sortingOrder) {
    auto& label = parent.Create<engine::Label>(name);
    label.anchoredPosition = at;
    label.size = size;
    label.fontSize = fontSize;
    label.bold = true;
    label.sortingOrder = sortingOrder;
    return label;
}

engine::Picture& Panel(engine::Node& parent, const std::string& name, engine::Vec2 at, engine::Vec2 size,
                       int sortingOrder) {
    auto& panel = parent.Create<engine::Picture>(name);
    panel.pictureId = "ui/panel";
    panel.anchoredPosition = at;
    panel.size = size;
    panel.sortingOrder = sortingOrder;
    panel.SetActive(false);
    return panel;
}

}  // namespace

void BuildTournamentPanels(engine::Node& screen, engine::Node& winnerPanel, const lobby::TournamentContent& content) {
    const auto* selection = lobby::PlayerSelection::Instance();
    const lobby::GameMode mode = selection != nullptr ? selection->gameMode : lobby::GameMode::NORMAL;

    auto& root = screen.Create("Tournament");
    root.AddBehaviour<table::ProfileTournamentBank>();

    // The blind countdown, in the band above the table.
    auto& blinds = Panel(root, "AutoBlindIncrementer", {-200, 790}, {320, 120}, 30);
    Text(blinds, "Title", {0, 32}, {300, 36}, 26, 31).text = "NEXT BLINDS IN";
    auto& seconds = Text(blinds, "SecondsRemaining", {-75, -18}, {140, 56}, 40, 31);
    auto& nextBlinds = Text(blinds, "NextBlinds", {75, -18}, {160, 56}, 32, 31);
    auto& incrementer = blinds.AddBehaviour<AutoBlindIncrementer>();
    incrementer.panel_AutoBlindIncrementer = &blinds;
    incrementer.timeIntervalForNextBlind = content.timeIntervalForNextBlind;
    incrementer.text_SecondsRemaining = &seconds;
    incrementer.text_NextBlinds = &nextBlinds;
    seconds.text = std::to_string(content.timeIntervalForNextBlind);
    // Before the first increase the labels show the blinds it brings.
    if (selection != nullptr) {
        nextBlinds.text = AutoBlindIncrementer::NextBlindsText(selection->smallBlind, 2 * selection->smallBlind);
    }

    // The spin-and-win side panel: the prize once the wheel names it, the countdown and the next
    // blinds.
    auto& side = Panel(root, "SpinNWin", {200, 790}, {320, 120}, 30);
    auto& prize = Text(side, "Prize", {0, 32}, {300, 36}, 26, 31);
    prize.text = "SPIN & WIN";
    auto& timer = Text(side, "Timer", {-75, -18}, {140, 56}, 40, 31);
    auto& nextBlind = Text(side, "NextBlind", {75, -18}, {160, 56}, 32, 31);
    timer.text = seconds.text;
    nextBlind.text = nextBlinds.text;
    auto& spinNWinUi = side.AddBehaviour<UIManager_SpinNWin>();
    spinNWinUi.text_Timer = &timer;
    spinNWinUi.text_NextBlind = &nextBlind;
    spinNWinUi.text_Prize = &prize;

    // The wheel, above everything at the table while it runs.
    auto& wheel = root.Create("Spinner");
    wheel.size = {300, 800};
    wheel.anchoredPosition = {0, 150};
    auto& frame = wheel.Create<engine::Picture>("Frame");
    frame.pictureId = "ui/panel";
    frame.size = {300, 820};
    frame.sortingOrder = 59;
    auto& spinner = wheel.AddBehaviour<lobby::Spinner_SpinAndWin>();
    wheel.SetActive(false);
    auto& manager = root.AddBehaviour<SpinNWinManager>();
    manager.content = content;
    spinner.Setup(manager.content);
    manager.spinner_SpinAndWin = &spinner;
    manager.panel_SpinNWin = &side;

    // The waiting dialog and the winner panel's way out.
    auto& waiting = Panel(root, "WaitingForPlayers", {0, 270}, {760, 200}, 40);
    Text(waiting, "Text", {0, 0}, {700, 140}, 44, 41).text = "Waiting for players...";
    auto& menu = winnerPanel.Create<engine::Button>("MainMenu");
    menu.pictureId = "ui/button";
    menu.anchoredPosition = {0, -150};
    menu.size = {360, 100};
    Text(menu, "Text", {0, 0}, {340, 90}, 36, 52).text = "MAIN MENU";
    auto& sng = root.AddBehaviour<UIManager_SNG>();
    sng.panel_Winner = &winnerPanel;
    sng.dialog_waitingForPlayers = &waiting;
    menu.AddListener([&sng] { sng.OnClick_MainMenu(); });

    if (mode != lobby::GameMode::NORMAL) blinds.SetActive(true);
    if (mode == lobby::GameMode::SPINNWIN) side.SetActive(true);
}

}  // namespace table_ui
