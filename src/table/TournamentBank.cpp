#include "table/TournamentBank.h"

#include <cmath>
#include <string>

#include "engine/Log.h"
#include "table/TableLinks.h"
#include "table/TableNetwork.h"

namespace table {
namespace {

constexpr std::string_view kLog = "tournament";

}  // namespace

bool ProfileTournamentBank::IsMySeat(int seatIndex) const {
    const auto* network = TableNetwork::Instance();
    return network != nullptr && seatIndex != -1 && network->myAbsoluteIndex == seatIndex;
}

void ProfileTournamentBank::TakeBuyIn(int seatIndex, float buyIn) {
    if (!IsMySeat(seatIndex) || phase_ != Phase::NOT_ENTERED) return;
    if (!std::isfinite(buyIn) || buyIn < 0) {
        engine::Log::Warning(kLog, "a buy-in of " + std::to_string(buyIn) + " is not taken");
        return;
    }
    auto* profile = ProfileLink::Instance();
    if (profile == nullptr) return;
    profile->UpdateChips(-buyIn);
    buyInTaken = buyIn;
    ++buyInsTaken;
    seat_ = seatIndex;
    phase_ = started_ ? Phase::STARTED : Phase::ENTERED;
    engine::Log::Info(kLog, "buy-in " + std::to_string(buyIn) + " taken for seat " + std::to_string(seatIndex));
}

void ProfileTournamentBank::TournamentStarted() {
    started_ = true;
    if (phase_ == Phase::ENTERED) phase_ = Phase::STARTED;
}

void ProfileTournamentBank::RefundBuyIn(int seatIndex) {
    if (phase_ != Phase::ENTERED || seatIndex != seat_) return;
    if (auto* profile = ProfileLink::Instance()) profile->UpdateChips(buyInTaken);
    refunded = buyInTaken;
    phase_ = Phase::REFUNDED;
    engine::Log::Info(kLog, "buy-in " + std::to_string(buyInTaken) + " refunded");
}

void ProfileTournamentBank::PayPrize(int seatIndex, float prize) {
    // Only a player who paid in and played wins: a peer seated after the start never paid.
    if (phase_ != Phase::STARTED || seatIndex != seat_ || !IsMySeat(seatIndex)) return;
    if (!std::isfinite(prize) || prize < 0) {
        engine::Log::Warning(kLog, "a prize of " + std::to_string(prize) + " is not paid");
        return;
    }
    if (auto* profile = ProfileLink::Instance()) profile->UpdateChips(prize);
    prizePaid = prize;
    ++prizesPaid;
    phase_ = Phase::PRIZE_PAID;
    engine::Log::Info(kLog, "prize " + std::to_string(prize) + " paid to seat " + std::to_string(seatIndex));
}

void ProfileTournamentBank::OnDestroy() { RefundBuyIn(seat_); }

}  // namespace table
