// The chip bank over every store backend: buy-ins, balances at the table, returns and credits
// on one record, read back from the store after each step, and the recovery of escrows after a
// restart.
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "StoreBackends.h"
#include "server/bank/ChipBank.h"
#include "server/storage/RecordStore.h"

namespace {

using server::bank::BankAnswer;
using server::bank::BankStatus;
using server::bank::ChipBank;
using server::storage::Json;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

Json Record(const std::string& chips) { return {{"playerName", "Ann"}, {"chips", chips}, {"avatarIndex", 3}}; }

class ChipBankTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string why;
        place_ = storage_test::MakePlace(GetParam(), why);
        if (!place_) GTEST_SKIP() << why;
        Open();
    }
    void Open() {
        auto opened = server::storage::OpenRecordStore(place_->Where());
        ASSERT_TRUE(opened.ok()) << opened.error();
        store_ = std::move(*opened);
        bank_ = std::make_unique<ChipBank>(*store_);
    }
    // A restart: the bank and the store closed, the store opened again (the memory store keeps
    // nothing, so it is not restarted).
    void Restart() {
        if (GetParam() == "memory") {
            bank_ = std::make_unique<ChipBank>(*store_);
            return;
        }
        bank_.reset();
        store_->Flush();
        store_.reset();
        Open();
    }

    template <typename Start>
    static BankAnswer Wait(Start start) {
        std::promise<BankAnswer> answer;
        start([&answer](BankAnswer a) { answer.set_value(std::move(a)); });
        return answer.get_future().get();
    }
    Json Document(const std::string& uid) {
        auto read = store_->ReadNow("users/" + uid);
        EXPECT_TRUE(read.ok() && *read) << uid;
        return read.ok() && *read ? **read : Json();
    }
    std::string Chips(const std::string& uid) { return Document(uid).value("chips", std::string("?")); }
    Json Tables(const std::string& uid) { return Document(uid).value("_tables", Json::object()); }

    std::unique_ptr<storage_test::StorePlace> place_;
    std::unique_ptr<server::storage::RecordStore> store_;
    std::unique_ptr<ChipBank> bank_;
};

std::string BackendName(const ::testing::TestParamInfo<std::string>& backend) { return backend.param; }

enum class Op { TAKE, UPDATE, RETURN, CANCEL, CREDIT };

struct Step {
    Op op;
    const char* uid;
    const char* key;  // the table, or the credit's key
    double amount;    // wanted, the balance, or the credit
    double minimum;   // TAKE only
    BankStatus status;
    double answered;
    const char* chipsAfter;
    Json tablesAfter;
};

TEST_P(ChipBankTest, OperationsOnOneRecord) {
    ASSERT_TRUE(store_->WriteNow("users/ann", Record("1000")).ok());
    const auto T = [](std::initializer_list<std::pair<const char*, const char*>> escrows) {
        Json tables = Json::object();
        for (const auto& [key, amount] : escrows) tables[key] = amount;
        return tables;
    };
    const Step steps[] = {
        {Op::TAKE, "ann", "t1", 400, 100, BankStatus::OK, 400, "600", T({{"t1", "400"}})},
        // One seat per table: a second buy-in at the same table is refused.
        {Op::TAKE, "ann", "t1", 100, 10, BankStatus::REFUSED, 0, "600", T({{"t1", "400"}})},
        // More wanted than held: everything is taken.
        {Op::TAKE, "ann", "t2", 5000, 100, BankStatus::OK, 600, "0", T({{"t1", "400"}, {"t2", "600"}})},
        {Op::TAKE, "ann", "t3", 100, 50, BankStatus::REFUSED, 0, "0", T({{"t1", "400"}, {"t2", "600"}})},
        {Op::UPDATE, "ann", "t1", 750, 0, BankStatus::OK, 750, "0", T({{"t1", "750"}, {"t2", "600"}})},
        {Op::UPDATE, "ann", "t9", 10, 0, BankStatus::REFUSED, 0, "0", T({{"t1", "750"}, {"t2", "600"}})},
        {Op::RETURN, "ann", "t1", 750, 0, BankStatus::OK, 750, "750", T({{"t2", "600"}})},
        // A second return of the same table pays nothing.
        {Op::RETURN, "ann", "t1", 750, 0, BankStatus::OK, 0, "750", T({{"t2", "600"}})},
        // A seat that lost everything leaves with nothing.
        {Op::RETURN, "ann", "t2", 0, 0, BankStatus::OK, 0, "750", T({})},
        {Op::CREDIT, "ann", "sng-7-1", 500, 0, BankStatus::OK, 500, "1250", T({})},
        {Op::CREDIT, "ann", "sng-7-1", 500, 0, BankStatus::OK, 0, "1250", T({})},
        {Op::CREDIT, "ann", "sng-7-2", 250.5, 0, BankStatus::OK, 250.5, "1500.5", T({})},
        // The minimum buy-in is more than the chips.
        {Op::TAKE, "ann", "t1", 2000, 1600, BankStatus::REFUSED, 0, "1500.5", T({})},
        {Op::TAKE, "ann", "t1", 2000, 1500, BankStatus::OK, 1500.5, "0", T({{"t1", "1500.5"}})},
        {Op::RETURN, "ann", "t1", 1500.5, 0, BankStatus::OK, 1500.5, "1500.5", T({})},
        // A buy-in the seat never had goes back whole, once.
        {Op::TAKE, "ann", "t1", 600, 0, BankStatus::OK, 600, "900.5", T({{"t1", "600"}})},
        {Op::CANCEL, "ann", "t1", 0, 0, BankStatus::OK, 600, "1500.5", T({})},
        {Op::CANCEL, "ann", "t1", 0, 0, BankStatus::OK, 0, "1500.5", T({})},
        {Op::CANCEL, "ann", "t/1", 0, 0, BankStatus::REFUSED, 0, "1500.5", T({})},
        // Amounts that are not chips, and names that cannot be stored.
        {Op::TAKE, "ann", "t1", NaN, 0, BankStatus::REFUSED, 0, "1500.5", T({})},
        {Op::TAKE, "ann", "t1", 100, -1, BankStatus::REFUSED, 0, "1500.5", T({})},
        {Op::TAKE, "ann", "t1", INF, 0, BankStatus::REFUSED, 0, "1500.5", T({})},
        {Op::UPDATE, "ann", "t1", -INF, 0, BankStatus::REFUSED, 0, "1500.5", T({})},
        {Op::RETURN, "ann", "t1", -1, 0, BankStatus::REFUSED, 0, "1500.5", T({})},
        {Op::CREDIT, "ann", "k", NaN, 0, BankStatus::REFUSED, 0, "1500.5", T({})},
        {Op::CREDIT, "ann", "k", -5, 0, BankStatus::REFUSED, 0, "1500.5", T({})},
        {Op::TAKE, "ann", "t/1", 100, 0, BankStatus::REFUSED, 0, "1500.5", T({})},
        {Op::TAKE, "ann", "t.1", 100, 0, BankStatus::REFUSED, 0, "1500.5", T({})},
        {Op::CREDIT, "ann", "", 100, 0, BankStatus::REFUSED, 0, "1500.5", T({})},
        {Op::TAKE, "_ann", "t1", 100, 0, BankStatus::REFUSED, 0, "1500.5", T({})},
        {Op::TAKE, "ann/x", "t1", 100, 0, BankStatus::REFUSED, 0, "1500.5", T({})},
        // No record: nothing to take, nothing created.
        {Op::TAKE, "nobody", "t1", 100, 0, BankStatus::REFUSED, 0, "1500.5", T({})},
        {Op::CREDIT, "nobody", "k", 100, 0, BankStatus::REFUSED, 0, "1500.5", T({})},
    };
    int index = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        const auto answer = Wait([&](server::bank::BankDone done) {
            switch (step.op) {
                case Op::TAKE:
                    return bank_->TakeBuyIn(step.uid, step.key, step.amount, step.minimum, std::move(done));
                case Op::UPDATE:
                    return bank_->UpdateAtTable(step.uid, step.key, step.amount, std::move(done));
                case Op::RETURN:
                    return bank_->Return(step.uid, step.key, step.amount, std::move(done));
                case Op::CANCEL:
                    return bank_->CancelBuyIn(step.uid, step.key, std::move(done));
                case Op::CREDIT:
                    return bank_->Credit(step.uid, step.amount, step.key, std::move(done));
            }
        });
        EXPECT_EQ(answer.status, step.status) << answer.message;
        EXPECT_FLOAT_EQ(static_cast<float>(answer.amount), static_cast<float>(step.answered));
        EXPECT_EQ(Chips("ann"), step.chipsAfter);
        EXPECT_EQ(Tables("ann"), step.tablesAfter);
    }
    EXPECT_FALSE(store_->ReadNow("users/nobody")->has_value());
    // The record's own members are untouched.
    EXPECT_EQ(Document("ann")["playerName"], "Ann");
    EXPECT_EQ(Document("ann")["avatarIndex"], 3);
    const auto metrics = bank_->Metrics();
    EXPECT_EQ(metrics.operations, 14u);
    EXPECT_EQ(metrics.refusals, 19u);
    EXPECT_EQ(metrics.failures, 0u);
}

TEST_P(ChipBankTest, ARecordThatDoesNotReadIsAnErrorAndStaysAsItIs) {
    // Every operation reads the record's chips; a buy-in, a balance, a return and a cancelled buy-in
    // read the escrow too.
    const struct {
        Json record;
        bool chipsReadable;  // a credit reads nothing else, so it is paid
    } broken[] = {
        {{{"playerName", "Bob"}, {"chips", 1000}}, false},             // chips as a number
        {{{"playerName", "Bob"}, {"chips", "lots"}}, false},           // chips that are not chip text
        {{{"playerName", 7}, {"chips", "1000"}}, false},               // a member of the wrong type
        {{{"chips", "1000"}, {"_tables", {{"t1", 12}}}}, true},        // an escrow that is not chip text
        {{{"chips", "1000"}, {"_tables", {{"t1", "-5"}}}}, true},      // a negative escrow
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.record.dump());
        ASSERT_TRUE(store_->WriteNow("users/bob", c.record).ok());
        const auto take = Wait([&](auto done) { bank_->TakeBuyIn("bob", "t1", 100, 10, std::move(done)); });
        EXPECT_EQ(take.status, BankStatus::FAILED) << take.message;
        const auto back = Wait([&](auto done) { bank_->Return("bob", "t1", 100, std::move(done)); });
        EXPECT_EQ(back.status, BankStatus::FAILED) << back.message;
        const auto update = Wait([&](auto done) { bank_->UpdateAtTable("bob", "t1", 100, std::move(done)); });
        EXPECT_EQ(update.status, BankStatus::FAILED) << update.message;
        const auto cancel = Wait([&](auto done) { bank_->CancelBuyIn("bob", "t1", std::move(done)); });
        EXPECT_EQ(cancel.status, BankStatus::FAILED) << cancel.message;
        if (!c.chipsReadable) {
            const auto credit = Wait([&](auto done) { bank_->Credit("bob", 100, "k", std::move(done)); });
            EXPECT_EQ(credit.status, BankStatus::FAILED) << credit.message;
        }
        EXPECT_EQ(Document("bob"), c.record);
    }
    EXPECT_GE(bank_->Metrics().failures, 18u);
}

// One player's calls complete in the order they were made, whatever comes right after a buy-in
// (which lists its owner first): a dealer makes the next call for a seat without waiting for the
// last answer.
TEST_P(ChipBankTest, OnePlayersCallsCompleteInCallOrder) {
    ASSERT_TRUE(store_->WriteNow("users/ann", Record("1000")).ok());
    const struct {
        Op op;
        double amount;    // wanted or the balance
        double answered;
    } calls[] = {
        {Op::TAKE, 400, 400},   {Op::RETURN, 450, 450}, {Op::TAKE, 5000, 1050}, {Op::CANCEL, 0, 1050},
        {Op::TAKE, 100, 100},   {Op::UPDATE, 70, 70},   {Op::RETURN, 70, 70},   {Op::TAKE, 20, 20},
        {Op::CANCEL, 0, 20},
    };
    std::vector<std::promise<BankAnswer>> answers(std::size(calls));
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        auto done = [&answers, i](BankAnswer answer) { answers[i].set_value(std::move(answer)); };
        switch (calls[i].op) {
            case Op::TAKE: bank_->TakeBuyIn("ann", "t1", calls[i].amount, 0, done); break;
            case Op::UPDATE: bank_->UpdateAtTable("ann", "t1", calls[i].amount, done); break;
            case Op::RETURN: bank_->Return("ann", "t1", calls[i].amount, done); break;
            case Op::CANCEL: bank_->CancelBuyIn("ann", "t1", done); break;
            case Op::CREDIT: bank_->Credit("ann", calls[i].amount, "k", done); break;
        }
    }
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        const auto answer = answers[i].get_future().get();
        EXPECT_EQ(answer.status, BankStatus::OK) << "call " << i << ": " << answer.message;
        EXPECT_EQ(answer.amount, calls[i].answered) << "call " << i;
    }
    EXPECT_EQ(Chips("ann"), "1020");
    EXPECT_EQ(Tables("ann"), Json::object());
}

// The owners' lists are spread by a hash that every build computes alike: a list written by one
// build is found by the next.
TEST(ChipBankOwners, ShardsAreStableAndNamed) {
    EXPECT_EQ(server::bank::EscrowOwnersPath(0), "_bank/escrows-00");
    EXPECT_EQ(server::bank::EscrowOwnersPath(63), "_bank/escrows-3f");
    EXPECT_EQ(server::bank::OwnerShardOf(""), 2166136261u % 64);
    EXPECT_EQ(server::bank::OwnerShardOf("a"), 0xe40c292cu % 64);
    std::vector<int> seen(server::bank::OWNER_SHARDS);
    for (int i = 0; i < 6400; ++i) ++seen[server::bank::OwnerShardOf("k" + std::to_string(i))];
    for (const int count : seen) EXPECT_GT(count, 50);
}

TEST_P(ChipBankTest, ARestartPaysEveryEscrowBackAtItsLastBalance) {
    ASSERT_TRUE(store_->WriteNow("users/ann", Record("1000")).ok());
    ASSERT_TRUE(store_->WriteNow("users/bob", Record("500")).ok());
    ASSERT_TRUE(store_->WriteNow("users/cy", Record("300")).ok());
    EXPECT_TRUE(Wait([&](auto done) { bank_->TakeBuyIn("ann", "t1", 400, 100, std::move(done)); }).ok());
    EXPECT_TRUE(Wait([&](auto done) { bank_->TakeBuyIn("ann", "t2", 200, 100, std::move(done)); }).ok());
    EXPECT_TRUE(Wait([&](auto done) { bank_->UpdateAtTable("ann", "t2", 350, std::move(done)); }).ok());
    EXPECT_TRUE(Wait([&](auto done) { bank_->TakeBuyIn("bob", "t1", 500, 100, std::move(done)); }).ok());
    EXPECT_TRUE(Wait([&](auto done) { bank_->UpdateAtTable("bob", "t1", 20, std::move(done)); }).ok());
    // Cy sat and left before the crash: nothing of hers is at a table.
    EXPECT_TRUE(Wait([&](auto done) { bank_->TakeBuyIn("cy", "t1", 300, 100, std::move(done)); }).ok());
    EXPECT_TRUE(Wait([&](auto done) { bank_->Return("cy", "t1", 310, std::move(done)); }).ok());

    Restart();
    std::promise<engine::Result<server::bank::RecoveryReport>> recovered;
    bank_->RecoverAll([&](auto report) { recovered.set_value(std::move(report)); });
    const auto report = recovered.get_future().get();
    ASSERT_TRUE(report.ok()) << report.error();
    EXPECT_EQ(report->escrows, 3u);
    EXPECT_DOUBLE_EQ(report->chips, 400 + 350 + 20);
    EXPECT_EQ(report->failedOwners, 0u);
    EXPECT_EQ(bank_->Metrics().recoveredEscrows, 3u);
    EXPECT_EQ(Chips("ann"), "1150");
    EXPECT_EQ(Chips("bob"), "20");
    EXPECT_EQ(Chips("cy"), "310");
    for (const char* uid : {"ann", "bob", "cy"}) EXPECT_FALSE(Document(uid).contains("_tables")) << uid;
    for (int shard = 0; shard < server::bank::OWNER_SHARDS; ++shard) {
        EXPECT_FALSE(store_->ReadNow(server::bank::EscrowOwnersPath(shard))->has_value()) << shard;
    }

    // A late return from before the crash pays nothing more; a second recovery finds nothing.
    const auto late = Wait([&](auto done) { bank_->Return("ann", "t1", 900, std::move(done)); });
    EXPECT_TRUE(late.ok());
    EXPECT_EQ(late.amount, 0);
    EXPECT_EQ(Chips("ann"), "1150");
    std::promise<engine::Result<server::bank::RecoveryReport>> again;
    bank_->RecoverAll([&](auto secondReport) { again.set_value(std::move(secondReport)); });
    const auto second = again.get_future().get();
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second->escrows, 0u);
}

INSTANTIATE_TEST_SUITE_P(Backends, ChipBankTest, ::testing::Values("memory", "sqlite", "postgres"), BackendName);

}  // namespace
