#include "sim/HumanPlayer.h"

#include <string>
#include <vector>

#include "table_ui/Panel_PlayerControls.h"

namespace sim {
namespace {

const std::string kActive = "GameScene/PlayerControls/Active/";
const std::string kPassive = "GameScene/PlayerControls/Passive/";

}  // namespace

void HumanPlayer::Step(double now) {
    Peer& peer = *peer_;
    if (const auto* network = peer.Network()) tipped_ = network->tipsCharged;
    if (!peer.client->InRoom() || peer.Seat() == -1 || peer.Game() == nullptr) return;
    // The winner of a tournament goes back to the main menu from its prize panel.
    if (peer.Shown("GameScene/WinnerPanel")) {
        peer.Press("GameScene/WinnerPanel/MainMenu");
        return;
    }
    const bool myTurn = peer.MyTurn();
    if (!myTurn) {
        decideAt_ = -1;
        away_ = false;
        // Now and then arm an action on the passive bar for when the turn comes.
        auto* controls = peer.Controls();
        if (controls && controls->IsPassiveBarShown() && controls->playerControls_Passive &&
            controls->playerControls_Passive->autoMoveType == table::AutoMoveType::NONE && random_.Below(400) == 0) {
            static const char* autos[] = {"Auto_FOLD", "Auto_CHECK_OR_FOLD", "Auto_CALL", "Auto_CALL_ANY"};
            peer.Press(kPassive + autos[random_.Below(4)]);
        }
        // And now and then tip the dealer while playing a hand.
        const table::Player* mine = peer.MySeat();
        if (mine && mine->isActive && peer.Game()->isRoundInProgress && mine->balance >= 1000 &&
            random_.Below(20000) == 0) {
            peer.Press("GameScene/TipDealer");
        }
        return;
    }
    if (decideAt_ < 0) {
        decideAt_ = now + random_.Range(0.3f, 4.0f);
        away_ = random_.Below(40) == 0;
    }
    if (away_ || now < decideAt_) return;
    decideAt_ = -1;
    Act();
}

void HumanPlayer::Act() {
    Peer& peer = *peer_;
    struct Option {
        const char* button;
        int weight;
    };
    const Option options[] = {{"FOLD", 14}, {"CHECK", 40}, {"CALL", 34}, {"RAISE", 10}, {"ALLIN", 2}};
    std::vector<const Option*> shown;
    int total = 0;
    for (const Option& option : options) {
        if (peer.Shown(kActive + option.button)) {
            shown.push_back(&option);
            total += option.weight;
        }
    }
    if (shown.empty()) return;
    // With FOLD, CALL and RAISE shown the total is 58; a pick of 20 passes FOLD (14), leaving 6,
    // which is below 34 and gives CALL.
    int pick = static_cast<int>(random_.Below(static_cast<std::uint32_t>(total)));
    const Option* chosen = shown.back();
    for (const Option* option : shown) {
        if (pick < option->weight) {
            chosen = option;
            break;
        }
        pick -= option->weight;
    }
    if (std::string(chosen->button) != "RAISE") {
        peer.Press(kActive + chosen->button);
        return;
    }
    // A raise takes three steps: open the panel, set an amount within the slider's limits,
    // confirm.
    if (!peer.Press(kActive + "RAISE")) return;
    auto* slider = peer.app->FindAs<engine::Slider>("GameScene/PlayerControls/RaisePanel/Slider");
    if (slider == nullptr) return;
    slider->SetValue(random_.Range(slider->minValue, slider->maxValue));
    peer.Press("GameScene/PlayerControls/RaisePanel/CONFIRM");
}

}  // namespace sim
