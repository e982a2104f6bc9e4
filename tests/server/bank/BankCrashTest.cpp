// A bank killed with SIGKILL between players' buy-ins and their returns loses no chip and makes
// none: the crash writer (a child process) seats players and reports each acknowledgement on a
// pipe; the test kills it, reopens the store, runs RecoverAll, and finds every player's chips at
// what they held before sitting plus the last balance the table recorded for them.
#include <gtest/gtest.h>


#include <future>
#include <set>
#include <string>

#include "BankCrash.h"
#include "KilledWriter.h"
#include "StoreBackends.h"
#include "account/ChipText.h"
#include "server/bank/ChipBank.h"
#include "server/storage/RecordStore.h"

namespace {

using server::storage::Json;

// The acknowledgements the writer reported before it died.
struct Acknowledged {
    std::set<int> written, taken, recorded, returned;
    int highest = -1;
    bool ready = false;
};

void Parse(const std::string& line, Acknowledged& acks) {
    if (line == "ready") acks.ready = true;
    if (line.size() < 3 || line[1] != ' ') return;
    const int i = std::stoi(line.substr(2));
    acks.highest = std::max(acks.highest, i);
    switch (line[0]) {
        case 'W': acks.written.insert(i); break;
        case 'T': acks.taken.insert(i); break;
        case 'U': acks.recorded.insert(i); break;
        case 'R': acks.returned.insert(i); break;
        default: break;
    }
}

// Runs the writer on `where` until it has recorded `balances` balances (or a minute has gone),
// kills it, and returns what it acknowledged.
Acknowledged RunAndKill(const std::string& where, std::size_t balances) {
    Acknowledged acks;
    storage_test::RunAndKill(
        BANK_CRASH_WRITER, where, [&acks](const std::string& line) { Parse(line, acks); },
        [&] { return acks.recorded.size() >= balances; });
    return acks;
}

class BankCrashTest : public ::testing::TestWithParam<std::string> {};

TEST_P(BankCrashTest, RecoveryAfterAKillPaysBackTheLastRecordedBalance) {
    std::string why;
    auto place = storage_test::MakePlace(GetParam(), why);
    if (!place) GTEST_SKIP() << why;

    const auto acks = RunAndKill(place->Where(), 300);
    ASSERT_TRUE(acks.ready) << "the writer did not open the store";
    ASSERT_FALSE(acks.recorded.empty());

    auto reopened = server::storage::OpenRecordStore(place->Where());
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    auto& store = **reopened;
    server::bank::ChipBank bank(store);
    std::promise<engine::Result<server::bank::RecoveryReport>> recovered;
    bank.RecoverAll([&](auto report) { recovered.set_value(std::move(report)); });
    const auto report = recovered.get_future().get();
    ASSERT_TRUE(report.ok()) << report.error();
    EXPECT_EQ(report->failedOwners, 0u);
    // Every seat that stays at the table held chips there when the writer died. A seat that was
    // leaving may have been paid out already without the writer living to say so.
    std::size_t staying = 0;
    for (const int i : acks.recorded) staying += bank_test::Leaves(i) ? 0 : 1;
    EXPECT_GE(report->escrows, staying);

    // Players past the highest acknowledgement may have been written too (the writer had many
    // in flight); every record is looked at up to well past them.
    for (int i = 0; i <= acks.highest + 1000; ++i) {
        SCOPED_TRACE("player " + std::to_string(i));
        const auto read = store.ReadNow("users/" + bank_test::Player(i));
        ASSERT_TRUE(read.ok()) << read.error();
        if (acks.written.count(i)) {
            ASSERT_TRUE(read->has_value()) << "an acknowledged record is missing";
        }
        if (!*read) continue;
        const Json& document = **read;
        EXPECT_FALSE(server::bank::HoldsEscrow(document));
        const auto chips = account::ParseChipText(document.value("chips", std::string()));
        ASSERT_TRUE(chips.ok());
        const double afterHand = bank_test::START_CHIPS - bank_test::BUY_IN + bank_test::BalanceAfterHand(i);
        if (acks.recorded.count(i) || acks.returned.count(i)) {
            // The balance was durable: it is what came back, by the return or by the recovery.
            EXPECT_EQ(*chips, afterHand);
        } else if (acks.taken.count(i)) {
            // The buy-in was durable, the balance perhaps: either the buy-in or the balance came back.
            EXPECT_TRUE(*chips == bank_test::START_CHIPS || *chips == afterHand) << *chips;
        } else {
            // No buy-in acknowledged, so no balance was sent: the record holds its chips, or a buy-in
            // that was durable came back whole.
            EXPECT_EQ(*chips, bank_test::START_CHIPS);
        }
    }
    // Recovery is done once: the owners' lists are gone.
    for (int shard = 0; shard < server::bank::OWNER_SHARDS; ++shard) {
        EXPECT_FALSE(store.ReadNow(server::bank::EscrowOwnersPath(shard))->has_value()) << shard;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, BankCrashTest, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& backend) { return backend.param; });

}  // namespace
