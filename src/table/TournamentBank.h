#pragma once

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
    // The seat was given to a player: the entry fee leaves the player's chips.
    virtual void TakeBuyIn(int seatIndex, float buyIn) = 0;
    // The tournament began (its first hand, or the prize wheel): the fees taken are spent and
    // nothing is refunded from now on.
    virtual void TournamentStarted() = 0;
    // Whether the tournament has begun.
    virtual bool IsStarted() const = 0;
    // The seat's player leaves a tournament that has not begun: its fee goes back.
    virtual void RefundBuyIn(int seatIndex) = 0;
    // The seat is the last one left: its player receives the prize.
    virtual void PayPrize(int seatIndex, float prize) = 0;
};

// The peer-run table's bank: each peer pays and is paid for its own seat only, from and into the
// local profile (ProfileLink). The fee is taken once, when the master gives this peer its seat;
// it is refunded once when the table screen ends before the tournament began (the player left,
// or the seat came to nothing); the prize is paid once, when the winner panel shows. A second
// request of any of them changes nothing, so a repeated message or a hand-over of the master role
// can never move the player's chips twice.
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
    int prizesPaid = 0;

private:
    // Whether the seat is the local player's; another seat's money is its own peer's business.
    bool IsMySeat(int seatIndex) const;

    Phase phase_ = Phase::NOT_ENTERED;
    int seat_ = -1;
    // Whether the tournament began before the fee was taken (a seat given again to a peer that
    // announced itself twice, after the start).
    bool started_ = false;
};

}  // namespace table
