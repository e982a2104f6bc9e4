#pragma once

#include <string>

#include "table/TableView.h"

namespace table_ui {

class PlayerStatusLabel;
class WinningEffect;
class WinningHandDisplay;

// The table's view of the table screen: it passes each call on to the screen part that shows it
// (the audio sources, the seat's move label, the sprite store, the control panel, the message
// strip, the showdown's display and effect). The parts are looked up when a call comes, as the
// table did before, so a part the screen lacks simply shows nothing.
class TableScreenView final : public table::TableView {
public:
    // Set by the screen's builder.
    WinningEffect* winningEffect = nullptr;
    WinningHandDisplay* winningHandDisplay = nullptr;

    void PlaySound(table::SoundType soundType) override;

    void ShowPlayerStatusLabel(const table::Player& seat, table::MoveType moveType, float amountInCurrentRound) override;
    void CollectToMainPotAnimationEffect(const table::Player& seat, float duration, float betAmount) override;
    void ActivatePlayerStatusLabel(const table::Player& seat) override;
    std::string GetAvatarSprite(int avatarIndex) const override;
    int AvatarCount() const override;

    void ShowPlayerControls_Active() override;
    void HidePlayerControls_Active() override;
    void ShowPlayerControls_Passive() override;
    void HidePlayerControls_Passive() override;
    void SetControls() override;
    void CheckPassiveControls() override;
    void ResetPassiveControls() override;
    table::AutoMoveType GetAutoMoveType() const override;
    void ReturnCards() override;

    void ShowMessageDialog(const std::string& message, float hideAfterSeconds) override;
    void HideMessageDialog() override;

    void ShowWinningHand(const std::string& handName) override;
    void HideWinningHand() override;
    void PlayWinningEffect(const table::Player& winner) override;
    void StopWinningEffect() override;

private:
    static PlayerStatusLabel* LabelOf(const table::Player& seat);
};

}  // namespace table_ui
