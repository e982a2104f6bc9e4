#pragma once

#include <string>

#include "engine/Controller.h"
#include "table/TableTypes.h"

namespace table {

class Player;

// What the table shows and plays on the screen: its sounds, the seats' move labels and avatars,
// the local player's controls, the message strip and the showdown's winning hand and glow. The
// table screen implements it; a table without a screen gets this class's defaults, which show
// nothing, so the table never asks whether a screen is there.
class TableView : public engine::Controller<TableView> {
public:
    // The table screen's view for the app whose work runs now, or one that shows nothing.
    static TableView& Current();

    virtual void PlaySound(SoundType /*soundType*/) {}

    // A seat's move label: the icon of its last move and its bet in the betting round.
    virtual void ShowPlayerStatusLabel(const Player& /*seat*/, MoveType /*moveType*/, float /*amountInCurrentRound*/) {}
    // The label closes and sends the seat's bet of the round to the main pot.
    virtual void CollectToMainPotAnimationEffect(const Player& /*seat*/, float /*duration*/, float /*betAmount*/) {}
    // The label is switched on once somebody takes the seat.
    virtual void ActivatePlayerStatusLabel(const Player& /*seat*/) {}
    // The picture id of an avatar, and how many avatars there are to choose from.
    virtual std::string GetAvatarSprite(int avatarIndex) const { return "avatar/" + std::to_string(avatarIndex); }
    virtual int AvatarCount() const { return 1; }

    // The local player's controls: the active bar on the player's own turn, the passive bar while
    // others act, and the action armed on the passive bar.
    virtual void ShowPlayerControls_Active() {}
    virtual void HidePlayerControls_Active() {}
    virtual void ShowPlayerControls_Passive() {}
    virtual void HidePlayerControls_Passive() {}
    virtual void SetControls() {}
    virtual void CheckPassiveControls() {}
    virtual void ResetPassiveControls() {}
    virtual AutoMoveType GetAutoMoveType() const { return AutoMoveType::NONE; }
    // The local player's hole cards leave the control panel.
    virtual void ReturnCards() {}

    // The message strip: shown with `message` and raised again `hideAfterSeconds` later.
    virtual void ShowMessageDialog(const std::string& /*message*/, float /*hideAfterSeconds*/) {}
    virtual void HideMessageDialog() {}

    // The showdown: the name of the winning hand, and the glow behind the winning seat.
    virtual void ShowWinningHand(const std::string& /*handName*/) {}
    virtual void HideWinningHand() {}
    virtual void PlayWinningEffect(const Player& /*winner*/) {}
    virtual void StopWinningEffect() {}
};

}  // namespace table
