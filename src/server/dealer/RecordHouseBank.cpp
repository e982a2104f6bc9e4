#include "server/dealer/RecordHouseBank.h"

#include <algorithm>

#include "engine/Log.h"

namespace server::dealer {
namespace {
constexpr std::string_view kLog = "dealer";
}  // namespace

RecordHouseBank::RecordHouseBank(engine::App& app, bank::ChipBank& bank, std::string tableKey,
                                 AccountOfPlayer accountOf)
    : app_(app), bank_(bank), tableKey_(std::move(tableKey)), accountOf_(std::move(accountOf)) {}

RecordHouseBank::~RecordHouseBank() { *alive_ = false; }

void RecordHouseBank::BuyIn(int actor, float wanted, std::function<void(float granted)> done) {
    const std::optional<std::string> account = accountOf_ ? accountOf_(actor) : std::nullopt;
    if (!account) {
        // A guest plays with the table's chips alone.
        done(wanted);
        return;
    }
    if (buyers_.contains(actor)) {
        engine::Log::Warning(kLog, "player " + std::to_string(actor) + " asked for a second buy-in at the table");
        done(0);
        return;
    }
    const bool held = Held(*account);
    Buyer& buyer = buyers_[actor];
    buyer.account = *account;
    if (held) {
        // The record's escrow here is still the earlier seat's: taken now, this buy-in would be
        // refused. Its payout comes with the reset of the hand it left, or with the table's end.
        engine::Log::Info(kLog, "the buy-in of player " + std::to_string(actor) +
                                    " waits for their earlier seat to be paid out");
        buyer.waiting = true;
        buyer.wanted = wanted;
        buyer.done = std::move(done);
        return;
    }
    Take(actor, buyer, wanted, std::move(done));
}

void RecordHouseBank::Take(int actor, Buyer& buyer, float wanted, std::function<void(float granted)> done) {
    buyer.waiting = false;
    buyer.take = ++takes_;
    // The answer comes on a store thread; the dealer's app takes it on its own loop, unless the
    // table has gone meanwhile (its players' chips are then paid back by the cash-out).
    bank_.TakeBuyIn(buyer.account, tableKey_, wanted, 0,
                    [this, app = &app_, alive = alive_, actor, take = buyer.take,
                     done = std::move(done)](bank::BankAnswer answer) {
                        if (!answer.ok()) engine::Log::Warning(kLog, "a buy-in was not taken: " + answer.message);
                        const float granted = answer.ok() ? static_cast<float>(answer.amount) : 0.0f;
                        // The posted work and `alive` are both the dealer loop's: it checks
                        // whether the table is still there when it runs.
                        app->Post([this, alive, actor, take, ok = answer.ok(), granted, done] {
                            if (*alive) Taken(actor, take, ok, granted, done);
                        });
                    });
}

void RecordHouseBank::Taken(int actor, std::uint64_t take, bool ok, float granted,
                            const std::function<void(float granted)>& done) {
    const auto found = buyers_.find(actor);
    // The player left before the chips reached the seat: the cash-out gave them back.
    if (found == buyers_.end() || found->second.take != take) return;
    if (!ok) {
        // Nothing was taken: the player holds nothing here.
        const std::string account = found->second.account;
        buyers_.erase(found);
        TakeTheNextBuyIn(account);
    } else {
        found->second.seated = true;
    }
    done(granted);
}

bool RecordHouseBank::Held(const std::string& account) const {
    return std::any_of(buyers_.begin(), buyers_.end(), [&account](const auto& entry) {
        const Buyer& buyer = entry.second;
        return buyer.account == account && !buyer.waiting && !buyer.spent;
    });
}

void RecordHouseBank::TakeTheNextBuyIn(const std::string& account) {
    if (Held(account)) return;
    // The bank completes one player's calls in call order: taken now, the buy-in follows the
    // payout just asked for.
    for (auto& [actor, buyer] : buyers_) {
        if (buyer.account != account || !buyer.waiting) continue;
        Take(actor, buyer, buyer.wanted, std::move(buyer.done));
        return;
    }
}

void RecordHouseBank::Update(int actor, float balance) {
    const auto found = buyers_.find(actor);
    // Until the seat has its chips its balance is not the escrow's.
    if (found == buyers_.end() || !found->second.seated || found->second.spent) return;
    bank_.UpdateAtTable(found->second.account, tableKey_, balance, [](bank::BankAnswer answer) {
        if (!answer.ok()) engine::Log::Warning(kLog, "a balance at the table was not recorded: " + answer.message);
    });
}

void RecordHouseBank::CashOut(int actor, float balance) {
    const auto found = buyers_.find(actor);
    if (found == buyers_.end() || found->second.spent) return;
    const Buyer buyer = std::move(found->second);
    buyers_.erase(found);
    if (buyer.seated) {
        bank_.Return(buyer.account, tableKey_, balance, [](bank::BankAnswer answer) {
            // The escrow stays when the store failed: the next start's recovery pays it back.
            if (!answer.ok()) engine::Log::Warning(kLog, "chips were not paid back yet: " + answer.message);
        });
    } else if (!buyer.waiting) {
        // The bank's answer is still on its way and the seat never had the chips: what was taken
        // goes back whole.
        bank_.CancelBuyIn(buyer.account, tableKey_, [](bank::BankAnswer answer) {
            if (!answer.ok()) engine::Log::Warning(kLog, "a buy-in was not given back yet: " + answer.message);
        });
    }
    // A waiting buy-in took nothing.
    TakeTheNextBuyIn(buyer.account);
}

void RecordHouseBank::Spend(int actor) {
    const auto found = buyers_.find(actor);
    if (found == buyers_.end() || found->second.spent) return;
    // The fee stays in the escrow while the tournament runs: a crash gives it back.
    found->second.spent = true;
    TakeTheNextBuyIn(found->second.account);
}

void RecordHouseBank::Forfeit(int actor) {
    const auto found = buyers_.find(actor);
    if (found != buyers_.end() && found->second.spent) SpendEscrow(found->second);
}

void RecordHouseBank::SpendEscrow(Buyer& buyer) {
    // A buy-in still waiting took nothing; its fee is given up all the same.
    if (buyer.settled) return;
    buyer.settled = true;
    if (buyer.waiting) return;
    // The fee leaves the escrow and goes nowhere: the table's chips were the tournament's.
    bank_.Return(buyer.account, tableKey_, 0, [](bank::BankAnswer answer) {
        if (!answer.ok()) engine::Log::Warning(kLog, "an entry fee was not settled: " + answer.message);
    });
}

void RecordHouseBank::PayPrize(int actor, float prize, const std::string& key) {
    // The tournament is over: the fees are spent for good, the winner's too.
    for (auto& [each, buyer] : buyers_) {
        if (buyer.spent) SpendEscrow(buyer);
    }
    const auto found = buyers_.find(actor);
    if (found == buyers_.end()) return;  // a guest wins nothing that outlives the table
    bank_.Credit(found->second.account, prize, key, [](bank::BankAnswer answer) {
        if (!answer.ok()) engine::Log::Warning(kLog, "a prize was not paid: " + answer.message);
    });
}

void RecordHouseBank::RefundFee(int actor) {
    const auto found = buyers_.find(actor);
    if (found == buyers_.end() || !found->second.spent || found->second.settled || found->second.waiting) return;
    Buyer& buyer = found->second;
    buyer.settled = true;
    // The escrow holds the fee as it was taken (no hand of a tournament records a balance): it
    // goes back whole, also when the bank's answer to the buy-in is still on its way.
    bank_.CancelBuyIn(buyer.account, tableKey_, [](bank::BankAnswer answer) {
        // The escrow stays when the store failed: the next start's recovery pays it back.
        if (!answer.ok()) engine::Log::Warning(kLog, "an entry fee was not refunded yet: " + answer.message);
    });
}

}  // namespace server::dealer
