/*
 * Builds two hidden centre banners and drives them: a timed countdown and the winner's line. The
 * winner's line has no timer here; it stays up until a countdown ends, which hides both. Create
 * must run first, as the other methods use its pointers unchecked.
 */
#include "table_ui/Canvas_Dialog.h"

#include "table_ui/Layout.h"

namespace table_ui {
namespace {

// Returns the label for writing and passes the banner out through `container` for showing and
// hiding.
engine::Label& Container(engine::Node& root, const char* containerName, const char* textName, float y,
                         engine::Node*& container) {
    auto& box = root.Create<engine::Picture>(containerName);
    box.pictureId = "ui/dialog_banner";
    box.anchoredPosition = {0, y};
    box.size = {900, 150};
    box.sortingOrder = 22;
    box.SetActive(false);
    auto& text = box.Create<engine::Label>(textName);
    text.size = {860, 130};
    text.fontSize = 46;
    text.bold = true;
    text.sortingOrder = 23;
    container = &box;
    return text;
}

}  // namespace

Canvas_Dialog& Canvas_Dialog::Create(engine::Node& parent, std::string name) {
    auto& root = parent.Create(std::move(name));
    root.size = LAYOUT_SIZE;
    engine::Node* countdown = nullptr;
    engine::Node* winner = nullptr;
    auto& countdownText = Container(root, "Container_StartRoundCountdown", "text_StartRoundCountdown", 180, countdown);
    auto& winnerText = Container(root, "Container_WinningPlayer", "text_WinningPlayer", 0, winner);

    auto& dialog = root.AddBehaviour<Canvas_Dialog>();
    dialog.Container_StartRoundCountdown = countdown;
    dialog.text_StartRoundCountdown = &countdownText;
    dialog.Container_WinningPlayer = winner;
    dialog.text_WinningPlayer = &winnerText;
    return dialog;
}

void Canvas_Dialog::ShowNextRoundCountDown() {
    // A new call replaces a running countdown, so the old one can't write the same label or hide
    // the banners early.
    if (countdown_) StopRoutine(std::exchange(countdown_, {}));
    Container_StartRoundCountdown->SetActive(true);
    countdown_ = StartRoutine(CountDown());
}

engine::Routine Canvas_Dialog::CountDown() {
    // From 10 the texts end in 9 down to 0; the 0 waits its second too.
    for (int left = COUNTDOWN_FROM - 1; left >= 0; --left) {
        text_StartRoundCountdown->text = std::string(COUNTDOWN_TEXT) + std::to_string(left);
        co_await engine::Wait(1);
    }
    Container_StartRoundCountdown->SetActive(false);
    Container_WinningPlayer->SetActive(false);
    // Clears the handle so that the next call doesn't stop a routine that has ended.
    countdown_ = {};
}

void Canvas_Dialog::ShowWinningPlayer([[maybe_unused]] int playerIndex, std::string text) {
    text_WinningPlayer->text = std::move(text);
    Container_WinningPlayer->SetActive(true);
}

}  // namespace table_ui
