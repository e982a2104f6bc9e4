#include "table_ui/AutoBlindIncrementer.h"

#include <algorithm>

#include "engine/NumberText.h"
#include "net/NetworkManager.h"
#include "table/GameManager.h"
#include "table_ui/UIManager_SpinNWin.h"

namespace table_ui {

std::string AutoBlindIncrementer::NextBlindsText(float smallBlind, float bigBlind) {
    return engine::FormatShortest(2 * smallBlind) + "/" + engine::FormatShortest(2 * bigBlind);
}

void AutoBlindIncrementer::StartIncrementBlindTimer() {
    if (countdown_) return;
    if (panel_AutoBlindIncrementer) panel_AutoBlindIncrementer->SetActive(true);
    UpdateTexts();
    countdown_ = StartRoutine(CountDown_());
}

void AutoBlindIncrementer::UpdateTexts() {
    const auto* game = table::GameManager::Instance();
    if (game == nullptr) return;
    const float smallBlind = game->UpcomingSmallBlind();
    const std::string next = NextBlindsText(smallBlind, 2 * smallBlind);
    if (text_NextBlinds) text_NextBlinds->text = next;
    if (auto* spinNWin = UIManager_SpinNWin::Instance()) spinNWin->SetText_NextBlind(next);
}

void AutoBlindIncrementer::ShowSeconds() {
    const std::string text = std::to_string(secondsRemaining);
    if (text_SecondsRemaining) text_SecondsRemaining->text = text;
    if (auto* spinNWin = UIManager_SpinNWin::Instance()) spinNWin->SetText_Timer(text);
}

engine::Routine AutoBlindIncrementer::CountDown_() {
    secondsRemaining = timeIntervalForNextBlind;
    ShowSeconds();
    // Each second is counted from the start, not from the frame that ended the last wait, so
    // that the frames' rounding does not add up over the minutes of a tournament.
    double due = app().Time();
    while (true) {
        due += 1;
        co_await engine::Wait(std::max(0.0, due - app().Time()));
        --secondsRemaining;
        if (secondsRemaining <= 0) {
            // Only the master's count raises the blinds; each peer's count starts over.
            auto* network = net::NetworkManager::Instance();
            const auto* game = table::GameManager::Instance();
            if (network != nullptr && game != nullptr && network->IsMasterClient()) {
                network->IncrementBlindsOnNetwork(2 * game->UpcomingSmallBlind());
            }
            secondsRemaining = timeIntervalForNextBlind;
        }
        ShowSeconds();
    }
}

}  // namespace table_ui
