#include "server/dealer/RecordHouseBank.h"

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
    accounts_[actor] = *account;
    // The answer comes on a store thread; the dealer's app takes it on its own loop, unless the
    // table has gone meanwhile (its players' chips are then paid back by the cash-out).
    bank_.TakeBuyIn(*account, tableKey_, wanted, 0,
                    [app = &app_, alive = alive_, done = std::move(done)](bank::BankAnswer answer) {
                        if (!answer.ok()) engine::Log::Warning(kLog, "a buy-in was not taken: " + answer.message);
                        const float granted = answer.ok() ? static_cast<float>(answer.amount) : 0.0f;
                        // The posted work and `alive` are both the dealer loop's: it checks
                        // whether the table is still there when it runs.
                        app->Post([alive, done, granted] {
                            if (*alive) done(granted);
                        });
                    });
}

void RecordHouseBank::Update(int actor, float balance) {
    const auto found = accounts_.find(actor);
    if (found == accounts_.end()) return;
    bank_.UpdateAtTable(found->second, tableKey_, balance, [](bank::BankAnswer answer) {
        if (!answer.ok()) engine::Log::Warning(kLog, "a balance at the table was not recorded: " + answer.message);
    });
}

void RecordHouseBank::CashOut(int actor, float balance) {
    const auto found = accounts_.find(actor);
    if (found == accounts_.end()) return;
    bank_.Return(found->second, tableKey_, balance, [](bank::BankAnswer answer) {
        // The escrow stays when the store failed: the next start's recovery pays it back.
        if (!answer.ok()) engine::Log::Warning(kLog, "chips were not paid back yet: " + answer.message);
    });
    accounts_.erase(found);
}

void RecordHouseBank::Spend(int actor) {
    const auto found = accounts_.find(actor);
    if (found == accounts_.end()) return;
    // The fee leaves the escrow and goes nowhere: the table's chips are the tournament's now.
    bank_.Return(found->second, tableKey_, 0, [](bank::BankAnswer answer) {
        if (!answer.ok()) engine::Log::Warning(kLog, "an entry fee was not settled: " + answer.message);
    });
    spent_[actor] = found->second;
    accounts_.erase(found);
}

void RecordHouseBank::PayPrize(int actor, float prize, const std::string& key) {
    auto found = spent_.find(actor);
    std::string account;
    if (found != spent_.end()) {
        account = found->second;
    } else if (const auto held = accounts_.find(actor); held != accounts_.end()) {
        account = held->second;
    } else {
        return;  // a guest wins nothing that outlives the table
    }
    bank_.Credit(account, prize, key, [](bank::BankAnswer answer) {
        if (!answer.ok()) engine::Log::Warning(kLog, "a prize was not paid: " + answer.message);
    });
}

}  // namespace server::dealer
