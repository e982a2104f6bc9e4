#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/App.h"
#include "net/HouseBank.h"
#include "server/bank/ChipBank.h"

namespace server::dealer {

// The account a player of a room is signed in with, or none for a guest.
using AccountOfPlayer = std::function<std::optional<std::string>(int actorNumber)>;

// A house table's chips in the record store: a signed-in player's buy-in is taken from their
// record (ChipBank), the balance recorded after every hand and paid back when they leave; a
// guest's buy-in is granted at the table alone. The bank's answers are posted to the dealer's app.
//
// A record holds one escrow per table, so a player who comes back to the table (a new actor of
// the same account) while their earlier seat is still to be paid out (it left during a hand, and
// the hand pays it at its reset) waits: their buy-in is taken right after that payout, which the
// bank completes first.
class RecordHouseBank final : public net::HouseBank {
public:
    // `tableKey` names the table in the players' records while they sit there.
    RecordHouseBank(engine::App& app, bank::ChipBank& bank, std::string tableKey, AccountOfPlayer accountOf);
    ~RecordHouseBank() override;

    void BuyIn(int actor, float wanted, std::function<void(float granted)> done) override;
    void Update(int actor, float balance) override;
    void CashOut(int actor, float balance) override;
    void Spend(int actor) override;
    void Forfeit(int actor) override;
    void PayPrize(int actor, float prize, const std::string& key) override;
    void RefundFee(int actor) override;

private:
    // A signed-in player who bought in, from the buy-in until the cash-out after they have gone.
    struct Buyer {
        std::string account;
        // The buy-in waits for an earlier seat of the same account to be paid out; it is taken
        // then, with what it asked for.
        bool waiting = false;
        float wanted = 0;
        std::function<void(float granted)> done;
        // The table has the chips the bank took: its balances are the record's from now on.
        // Until then the seat holds nothing, and a cash-out gives the escrow back whole.
        bool seated = false;
        // A tournament spent the buy-in: nothing goes back, the account is kept for the prize
        // (or for the fee's refund should the tournament end without a winner).
        bool spent = false;
        // A spent fee's escrow is closed: given up, paid for by the prize, or refunded.
        bool settled = false;
        // Which buy-in of this actor a bank answer belongs to.
        std::uint64_t take = 0;
    };

    void Take(int actor, Buyer& buyer, float wanted, std::function<void(float granted)> done);
    // The bank's answer to a buy-in, on the dealer's loop.
    void Taken(int actor, std::uint64_t take, bool ok, float granted, const std::function<void(float granted)>& done);
    // Whether a seat of `account` holds chips at this table, or is being given them.
    bool Held(const std::string& account) const;
    // The account's first waiting buy-in, once no seat of it holds chips here.
    void TakeTheNextBuyIn(const std::string& account);
    // Closes a spent fee's escrow with nothing paid back, once.
    void SpendEscrow(Buyer& buyer);

    engine::App& app_;
    bank::ChipBank& bank_;
    std::string tableKey_;
    AccountOfPlayer accountOf_;
    // By actor; an actor of a guest is not here.
    std::map<int, Buyer> buyers_;
    std::uint64_t takes_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace server::dealer
