#pragma once

#include <functional>
#include <string>

namespace net {

// Where a house dealer keeps the chips of the players at its table: a signed-in player's buy-in
// comes from their record when they sit and their balance goes back to it when they leave; a
// guest plays with a balance of the table's alone. Answers come back on the dealer's loop.
class HouseBank {
public:
    virtual ~HouseBank() = default;
    // The player `actor` sits down asking for `wanted` chips: `done` gets what the table may give
    // the seat (0 when the player's record holds none or could not be read).
    virtual void BuyIn(int actor, float wanted, std::function<void(float granted)> done) = 0;
    // The seat's balance after a hand: what a crash of the server pays the player back.
    virtual void Update(int actor, float balance) = 0;
    // The player has left the table with `balance`.
    virtual void CashOut(int actor, float balance) = 0;
    // A tournament began: the buy-in the player brought is the entry fee, spent; nothing goes
    // back when they leave. Until the tournament is over the fee stays at the table, so that a
    // crash of the server gives it back.
    virtual void Spend(int actor) = 0;
    // The player leaves a begun tournament: the fee is given up.
    virtual void Forfeit(int actor) = 0;
    // The tournament's winner is paid `prize`, once per `key` whatever asks again; every fee
    // still at the table is spent for good.
    virtual void PayPrize(int actor, float prize, const std::string& key) = 0;
    // A begun tournament ends without a winner while the player is still at the table (the
    // server stops): the entry fee the player spent goes back, once.
    virtual void RefundFee(int actor) = 0;
};

}  // namespace net
