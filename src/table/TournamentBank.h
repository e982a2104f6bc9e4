#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "engine/Controller.h"

namespace table {

// Where the money of a tournament table moves: a seat's entry fee, its refund when the
// tournament never began for the seat, and the prize of the seat left alone at the end. Every
// tournament chip of the table goes through these operations and nothing else, so that a table
// whose master runs elsewhere (a house dealer on the server, paying through the record store)
// can stand in its own implementation for the peer-run one below.
//
// The chips at the table itself are tournament chips: the seats' balances never reach the
// player's own chips, only the fee and the prize do.
class TournamentBank : public engine::Controller<TournamentBank> {
public:
    // Where a seat's fee stands, as the device keeps it beside the table to reconnect to: the
    // table screen, and the bank with it, ends with a lost connection or with the app, while the
    // seat may be given back to its player.
    enum class FeeStanding {
        // No fee is owed or held for the seat.
        NONE,
        // Taken, and the tournament had not begun: it goes back unless the seat is played.
        ENTERED,
        // Spent on a tournament that began.
        STARTED,
        // The tournament is over for the seat: its prize was paid.
        PRIZE_PAID,
    };
    struct FeeRecord {
        FeeStanding standing = FeeStanding::NONE;
        float fee = 0;
    };
    // The texts the device stores the standings under ("ENTERED", "STARTED", "PRIZE_PAID"; NONE
    // is empty text). Another text reads as nothing.
    static std::string_view FeeStandingName(FeeStanding standing);
    static std::optional<FeeStanding> FeeStandingFromName(std::string_view name);

    // The seat was given to a player: the entry fee leaves the player's chips.
    virtual void TakeBuyIn(int seatIndex, float buyIn) = 0;
    // The seat was given back to a player who paid its fee at an earlier table screen that ended
    // without settling it (the app ended): `record` is what the device kept. Nothing moves; the
    // bank goes on from that standing as if it had taken the fee itself.
    virtual void ResumeBuyIn(int seatIndex, const FeeRecord& record) = 0;
    // Whether this bank took or resumed a fee: a record on the device is then this bank's own.
    virtual bool HoldsEntry() const = 0;
    // The tournament began (its first hand, or the prize wheel): the fees taken are spent and
    // nothing is refunded from now on.
    virtual void TournamentStarted() = 0;
    // Whether the tournament has begun.
    virtual bool IsStarted() const = 0;
    // The seat's player leaves a tournament that has not begun: its fee goes back.
    virtual void RefundBuyIn(int seatIndex) = 0;
    // The seat is the last one left: its player receives the prize.
    virtual void PayPrize(int seatIndex, float prize) = 0;

    // Told the seat's new standing each time it changes, to keep on the device; unset: nothing
    // is kept.
    std::function<void(const FeeRecord&)> onFeeRecorded;
};

// The peer-run table's bank: each peer pays and is paid for its own seat only, from and into the
// local profile (ProfileLink). The fee is taken once, when the master gives this peer its seat;
// it is refunded once when the table screen ends before the tournament began (the player left,
// or the seat came to nothing); the prize is paid once, when the winner panel shows. A second
// request of any of them changes nothing, so a repeated message or a hand-over of the master role
// can never move the player's chips twice. A seat given back after the app ended resumes the fee
// the device recorded instead of taking another.
class ProfileTournamentBank final : public TournamentBank {
public:
    enum class Phase {
        // No fee taken yet.
        NOT_ENTERED,
        // The fee is taken and the tournament has not begun: it is still refundable.
        ENTERED,
        STARTED,
        REFUNDED,
        PRIZE_PAID,
    };

    void TakeBuyIn(int seatIndex, float buyIn) override;
    void ResumeBuyIn(int seatIndex, const FeeRecord& record) override;
    bool HoldsEntry() const override { return phase_ != Phase::NOT_ENTERED; }
    void TournamentStarted() override;
    bool IsStarted() const override { return started_; }
    void RefundBuyIn(int seatIndex) override;
    void PayPrize(int seatIndex, float prize) override;

    // The table screen ends: a fee of a tournament that never began goes back.
    void OnDestroy() override;

    Phase GetPhase() const { return phase_; }
    // What this bank moved, for tests and the simulator.
    float buyInTaken = 0;
    float refunded = 0;
    float prizePaid = 0;
    int buyInsTaken = 0;
    int buyInsResumed = 0;
    int prizesPaid = 0;

private:
    // Whether the seat is the local player's; another seat's money is its own peer's business.
    bool IsMySeat(int seatIndex) const;
    // Tells onFeeRecorded the standing of the seat's fee.
    void Record() const;

    Phase phase_ = Phase::NOT_ENTERED;
    int seat_ = -1;
    // Whether the tournament began before the fee was taken (a seat given again to a peer that
    // announced itself twice, after the start).
    bool started_ = false;
};

}  // namespace table
