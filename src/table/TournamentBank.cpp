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

std::string_view TournamentBank::FeeStandingName(FeeStanding standing) {
    switch (standing) {
        case FeeStanding::NONE: return "";
        case FeeStanding::ENTERED: return "ENTERED";
        case FeeStanding::STARTED: return "STARTED";
        case FeeStanding::PRIZE_PAID: return "PRIZE_PAID";
    }
    return "";
}

std::optional<TournamentBank::FeeStanding> TournamentBank::FeeStandingFromName(std::string_view name) {
    for (const FeeStanding standing :
         {FeeStanding::NONE, FeeStanding::ENTERED, FeeStanding::STARTED, FeeStanding::PRIZE_PAID}) {
        if (FeeStandingName(standing) == name) return standing;
    }
    return std::nullopt;
}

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
    Record();
    engine::Log::Info(kLog, "buy-in " + std::to_string(buyIn) + " taken for seat " + std::to_string(seatIndex));
}

void ProfileTournamentBank::ResumeBuyIn(int seatIndex, const FeeRecord& record) {
    if (!IsMySeat(seatIndex) || phase_ != Phase::NOT_ENTERED) return;
    if (!std::isfinite(record.fee) || record.fee < 0 || record.standing == FeeStanding::NONE) {
        engine::Log::Warning(kLog, "a recorded buy-in of " + std::to_string(record.fee) + " is not resumed");
        return;
    }
    buyInTaken = record.fee;
    ++buyInsResumed;
    seat_ = seatIndex;
    switch (record.standing) {
        case FeeStanding::ENTERED: phase_ = started_ ? Phase::STARTED : Phase::ENTERED; break;
        case FeeStanding::STARTED: phase_ = Phase::STARTED; break;
        case FeeStanding::PRIZE_PAID: phase_ = Phase::PRIZE_PAID; break;
        case FeeStanding::NONE: break;
    }
    // The fee was spent on a tournament that began before this table screen: it is still begun.
    if (record.standing != FeeStanding::ENTERED) started_ = true;
    Record();
    engine::Log::Info(kLog, "buy-in " + std::to_string(record.fee) + " paid earlier resumed for seat " +
                                std::to_string(seatIndex));
}

void ProfileTournamentBank::TournamentStarted() {
    started_ = true;
    if (phase_ != Phase::ENTERED) return;
    phase_ = Phase::STARTED;
    Record();
}

void ProfileTournamentBank::RefundBuyIn(int seatIndex) {
    if (phase_ != Phase::ENTERED || seatIndex != seat_) return;
    if (auto* profile = ProfileLink::Instance()) profile->UpdateChips(buyInTaken);
    refunded = buyInTaken;
    phase_ = Phase::REFUNDED;
    Record();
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
    Record();
    engine::Log::Info(kLog, "prize " + std::to_string(prize) + " paid to seat " + std::to_string(seatIndex));
}

void ProfileTournamentBank::Record() const {
    if (!onFeeRecorded) return;
    FeeStanding standing = FeeStanding::NONE;
    switch (phase_) {
        case Phase::NOT_ENTERED:
        case Phase::REFUNDED: break;
        case Phase::ENTERED: standing = FeeStanding::ENTERED; break;
        case Phase::STARTED: standing = FeeStanding::STARTED; break;
        case Phase::PRIZE_PAID: standing = FeeStanding::PRIZE_PAID; break;
    }
    onFeeRecorded({standing, standing == FeeStanding::NONE ? 0.0f : buyInTaken});
}

void ProfileTournamentBank::OnDestroy() { RefundBuyIn(seat_); }

}  // namespace table
