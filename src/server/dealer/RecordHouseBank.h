#pragma once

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
class RecordHouseBank final : public net::HouseBank {
public:
    // `tableKey` names the table in the players' records while they sit there.
    RecordHouseBank(engine::App& app, bank::ChipBank& bank, std::string tableKey, AccountOfPlayer accountOf);
    ~RecordHouseBank() override;

    void BuyIn(int actor, float wanted, std::function<void(float granted)> done) override;
    void Update(int actor, float balance) override;
    void CashOut(int actor, float balance) override;
    void Spend(int actor) override;
    void PayPrize(int actor, float prize, const std::string& key) override;

private:
    engine::App& app_;
    bank::ChipBank& bank_;
    std::string tableKey_;
    AccountOfPlayer accountOf_;
    // The account of each player who bought in, kept for the cash-out after they have gone.
    std::map<int, std::string> accounts_;
    // The accounts of players whose entry fee a tournament has spent, for the prize.
    std::map<int, std::string> spent_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace server::dealer
