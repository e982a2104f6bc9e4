#include "table_ui/SpinNWinManager.h"

#include <string>

#include "engine/Log.h"
#include "lobby/PlayerSelection.h"
#include "net/NetworkManager.h"
#include "net/STATIC_STRINGS.h"
#include "table/GameManager.h"
#include "table/TableSession.h"
#include "table/TournamentBank.h"
#include "table_ui/UIManager_SNG.h"
#include "table_ui/UIManager_SpinNWin.h"

namespace table_ui {
namespace {

constexpr std::string_view kLog = "tournament";

}  // namespace

void SpinNWinManager::PickForMasterClient() {
    auto* network = net::NetworkManager::Instance();
    if (picked_ || resultKnown_ || spinner_SpinAndWin == nullptr || network == nullptr) return;
    picked_ = true;
    const int target = spinner_SpinAndWin->SetResultItemIndexForMasterClient(app().GetRandom());
    engine::Log::Info(kLog, "the wheel's result is segment " + std::to_string(target));
    network->SetTarget_Spinner_SpinNWin_OnNetwork(target);
}

void SpinNWinManager::SetTarget(int targetIndex) {
    if (targetIndex < 0 || targetIndex >= static_cast<int>(content.segments.size())) {
        engine::Log::Warning(kLog, "a wheel result of segment " + std::to_string(targetIndex) + " is not on the wheel");
        return;
    }
    if (resultKnown_) {
        ++ignoredResults;
        engine::Log::Warning(kLog, "a further wheel result (segment " + std::to_string(targetIndex) + ") is ignored");
        return;
    }
    resultKnown_ = true;
    auto* selection = lobby::PlayerSelection::Instance();
    if (selection != nullptr) {
        // The prize is the buy-in this table took, times the multiplier: set here, once.
        const auto multiplier = static_cast<float>(content.segments[static_cast<std::size_t>(targetIndex)].multiplier);
        selection->selection_SpinNWin.reward = selection->buyInAmount * multiplier;
        if (auto* ui = UIManager_SpinNWin::Instance(); ui != nullptr && ui->text_Prize != nullptr) {
            ui->text_Prize->text = "Prize " + net::STATIC_STRINGS::GetFormattedValue(selection->selection_SpinNWin.reward);
        }
    }
    // The wheel begins the tournament: the buy-ins are spent.
    if (auto* bank = table::TournamentBank::Instance()) bank->TournamentStarted();
    if (auto* sng = UIManager_SNG::Instance()) sng->Hide_Dialog_WaitingForPlayers();
    OpenSpin();
    if (spinner_SpinAndWin) spinner_SpinAndWin->SetResultIndex(targetIndex);
}

void SpinNWinManager::OpenSpin() {
    if (spinner_SpinAndWin == nullptr) return;
    spinner_SpinAndWin->onHidden = [this] { OnWheelHidden(); };
    spinner_SpinAndWin->Open();
}

void SpinNWinManager::Spin() {
    if (spinner_SpinAndWin) spinner_SpinAndWin->Spin();
}

void SpinNWinManager::OnWheelHidden() { Update(0); }

void SpinNWinManager::Update(float) {
    // Only the master's wheel starts the first hand, once.
    if (stopSent_ || spinner_SpinAndWin == nullptr ||
        spinner_SpinAndWin->GetState() != lobby::Spinner_SpinAndWin::State::HIDDEN) {
        return;
    }
    auto* network = net::NetworkManager::Instance();
    const auto* game = table::GameManager::Instance();
    if (network == nullptr || game == nullptr || !network->IsMasterClient() || game->isTableStarted) return;
    stopSent_ = true;
    network->SpinStopped_OnNetwork();
}

void SpinNWinManager::OnClick_MainMenu() {
    if (auto* session = table::TableSession::Instance()) session->LeaveRoom();
}

}  // namespace table_ui
