// One suite over every backend of the record store: the memory store, SQLite in a temporary
// folder and PostgreSQL in a schema of its own; each must keep the same tree the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "StoreBackends.h"
#include "server/storage/PostgresRecordStore.h"
#include "server/storage/RecordStore.h"
#include "server/storage/SqliteRecordStore.h"

namespace {

using server::storage::Json;
using server::storage::RecordStore;
using Outcome = engine::Result<std::optional<Json>>;

class StoreTest : public ::testing::TestWithParam<std::string> {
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
    }
    void Reopen() {
        store_.reset();
        Open();
    }

    std::optional<Json> Read(const std::string& path) {
        auto read = store_->ReadNow(path);
        EXPECT_TRUE(read.ok()) << path << ": " << read.error();
        return read.ok() ? *read : std::nullopt;
    }
    void Write(const std::string& path, Json value) {
        auto written = store_->WriteNow(path, std::move(value));
        EXPECT_TRUE(written.ok()) << path << ": " << written.error();
    }
    Outcome IncrementNow(const std::string& path, std::int64_t by) {
        return Wait([&](server::storage::NodeDone done) { store_->Increment(path, by, std::move(done)); });
    }
    Outcome CreateNow(const std::string& path, Json value) {
        return Wait([&](server::storage::NodeDone done) { store_->Create(path, std::move(value), std::move(done)); });
    }
    static Outcome Wait(const std::function<void(server::storage::NodeDone)>& start) {
        std::mutex mutex;
        std::condition_variable doneCv;
        std::optional<Outcome> outcome;
        start([&](Outcome result) {
            std::lock_guard lock(mutex);
            outcome = std::move(result);
            doneCv.notify_one();
        });
        std::unique_lock lock(mutex);
        doneCv.wait(lock, [&] { return outcome.has_value(); });
        return std::move(*outcome);
    }

    std::unique_ptr<storage_test::StorePlace> place_;
    std::unique_ptr<RecordStore> store_;
};

Json Record(const std::string& name) {
    return Json{{"UserName", name},
                {"Chips", "125000"},
                {"ReferDetail", {{"MyCode", "K3J9QX"}, {"ReferredMe", 0}}},
                {"Stats", {{"HandsPlayed", 42}, {"Won", 7}}}};
}

std::string DeepPath(std::size_t segments) {
    std::string path = "users/deep";
    for (std::size_t i = 2; i < segments; ++i) path += "/n" + std::to_string(i);
    return path;
}

TEST_P(StoreTest, NodesAreWrittenReadAndRemovedAtEveryDepth) {
    // A node read back whole, and its document holding it: at the top, in a record, deep down.
    const std::vector<std::string> paths = {"gamesettings",          "gamesettings/version",
                                            "users/u1",              "users/u1/ReferDetail/ReferredMe",
                                            "ReferralCodes/K3J9QX",  "_tokens/t1/family/a/b",
                                            "users/Zoë ♠/Chips",
                                            DeepPath(2),             DeepPath(15)};
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        const Json value = {{"at", path}, {"n", 7}};
        Write(path, value);
        EXPECT_EQ(Read(path), value);
        Write(path + "/n", 8);
        EXPECT_EQ(Read(path + "/n"), Json(8));
        EXPECT_EQ(Read(path + "/at"), Json(path));
        Write(path, nullptr);
        EXPECT_EQ(Read(path), std::nullopt);
    }
    Write(DeepPath(16), 16);
    EXPECT_EQ(Read(DeepPath(15)), (Json{{"n15", 16}}));
    EXPECT_EQ(Read("users/u1"), std::nullopt);
    EXPECT_EQ(Read("gamesettings"), std::nullopt);
}

TEST_P(StoreTest, ARecordIsEditedNodeByNodeAndEmptiedObjectsGo) {
    Write("users/u1", Record("Ann"));
    Write("users/u2", Record("Bob"));
    Write("users/u1/ReferDetail/ReferredMe", 3);
    Write("users/u1/Stats/Won", nullptr);
    auto expected = Record("Ann");
    expected["ReferDetail"]["ReferredMe"] = 3;
    expected["Stats"].erase("Won");
    EXPECT_EQ(Read("users/u1"), expected);
    EXPECT_EQ(Read("users/u2"), Record("Bob"));

    // Removing the last member of an object removes the object, up to the document.
    Write("users/u1/Stats/HandsPlayed", nullptr);
    EXPECT_EQ(Read("users/u1/Stats"), std::nullopt);
    for (const auto* member : {"UserName", "Chips", "ReferDetail"}) Write(std::string("users/u1/") + member, nullptr);
    EXPECT_EQ(Read("users/u1"), std::nullopt);
    EXPECT_EQ(Read("users/u2"), Record("Bob"));
    EXPECT_EQ(Read("users/nobody/ReferDetail"), std::nullopt);
}

TEST_P(StoreTest, BadPathsAndCollectionRootsAreRefused) {
    const std::vector<std::string> paths = {"",
                                            "users",
                                            "ReferralCodes",
                                            "_tokens",
                                            "users//u1",
                                            "users/u1/",
                                            "/users/u1",
                                            "users/u.1",
                                            "users/u#1",
                                            "users/$u",
                                            "users/u[1]",
                                            "users/u\x01",
                                            "users/u\x7f",
                                            "users/u\xff",
                                            "users/\xc0\xaf",
                                            "users/\xed\xa0\x80",
                                            "users/" + std::string(129, 'x'),
                                            DeepPath(17)};
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(store_->ReadNow(path).ok());
        EXPECT_FALSE(store_->WriteNow(path, 1).ok());
    }
    // The longest allowed forms are nodes like any other.
    Write("users/" + std::string(128, 'x'), 1);
    EXPECT_EQ(Read("users/" + std::string(128, 'x')), Json(1));
}

TEST_P(StoreTest, AWriteThroughAValueOrOfTextThatIsNotUtf8FailsAndChangesNothing) {
    Write("users/u1/Chips", "100");
    EXPECT_FALSE(store_->WriteNow("users/u1/Chips/more", 1).ok());
    EXPECT_FALSE(store_->WriteNow("users/u1/UserName", std::string("\xff\xfe")).ok());
    EXPECT_EQ(Read("users/u1"), (Json{{"Chips", "100"}}));
}

Json Nested(std::size_t depth) {
    Json value = 1;
    for (std::size_t i = 0; i < depth; ++i) value = (i % 2 ? Json::array({std::move(value)}) : Json{{"n", std::move(value)}});
    return value;
}

TEST_P(StoreTest, AValueNestedTooDeepIsRefused) {
    Write("users/u1/Deep", Nested(server::storage::MAX_VALUE_DEPTH));
    EXPECT_EQ(Read("users/u1/Deep"), Nested(server::storage::MAX_VALUE_DEPTH));
    for (const std::size_t depth : {server::storage::MAX_VALUE_DEPTH + 1, std::size_t{100000}}) {
        EXPECT_FALSE(store_->WriteNow("users/u2/Deep", Nested(depth)).ok()) << depth;
    }
    EXPECT_EQ(Read("users/u2"), std::nullopt);
}

TEST_P(StoreTest, AnUpdateThatThrowsFailsAloneAndTheStoreGoesOn) {
    Write("users/u1/n", 1);
    auto failed = store_->UpdateNow("users/u1/n", [](const std::optional<Json>&) -> std::optional<Json> {
        throw std::runtime_error("no");
    });
    EXPECT_FALSE(failed.ok());
    Write("users/u1/n", 2);
    EXPECT_EQ(Read("users/u1/n"), Json(2));
}

TEST_P(StoreTest, IncrementCountsFromZeroAndRefusesWhatIsNotAWholeNumber) {
    EXPECT_EQ(*IncrementNow("users/u1/ReferDetail/ReferredMe", 1), Json(1));
    EXPECT_EQ(*IncrementNow("users/u1/ReferDetail/ReferredMe", 4), Json(5));
    EXPECT_EQ(*IncrementNow("users/u1/ReferDetail/ReferredMe", -6), Json(-1));

    const std::vector<Json> refused = {"12", 1.5, true, Json::object({{"a", 1}}), Json::array({1}),
                                       std::numeric_limits<std::int64_t>::max(),
                                       std::numeric_limits<std::uint64_t>::max()};
    for (const auto& value : refused) {
        SCOPED_TRACE(value.dump());
        Write("users/u2/n", value);
        EXPECT_FALSE(IncrementNow("users/u2/n", 1).ok());
        EXPECT_EQ(Read("users/u2/n"), value);
    }
}

TEST_P(StoreTest, CreateWritesOnlyWhereThereIsNothing) {
    EXPECT_EQ(*CreateNow("ReferralCodes/K3J9QX", "u1"), Json("u1"));
    EXPECT_EQ(*CreateNow("ReferralCodes/K3J9QX", "u2"), Json("u1"));
    EXPECT_EQ(Read("ReferralCodes/K3J9QX"), Json("u1"));
}

TEST_P(StoreTest, AnAbandonedUpdateWritesNothingAndSeesTheValueThere) {
    const auto abandon = [](const std::optional<Json>&) { return std::optional<Json>(); };
    EXPECT_EQ(*store_->UpdateNow("users/u1/n", abandon), std::nullopt);
    EXPECT_EQ(Read("users/u1"), std::nullopt);
    Write("users/u1/n", 5);
    EXPECT_EQ(*store_->UpdateNow("users/u1/n", abandon), Json(5));
    EXPECT_EQ(Read("users/u1"), (Json{{"n", 5}}));
}

TEST_P(StoreTest, ConcurrentIncrementsOfOneNodeEachSeeTheirOwnValue) {
    constexpr int THREADS = 8;
    constexpr int EACH = 150;
    std::mutex mutex;
    std::vector<std::int64_t> seen;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < EACH; ++i) {
                store_->Increment("users/shared/Count", 1, [&](Outcome result) {
                    if (!result.ok() || !*result) return void(++failures);
                    std::lock_guard lock(mutex);
                    seen.push_back((*result)->get<std::int64_t>());
                });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    store_->Flush();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Read("users/shared/Count"), Json(THREADS * EACH));
    // Every increment saw a value of its own: none was lost between a read and its write.
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(THREADS * EACH));
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], static_cast<std::int64_t>(i + 1));
}

TEST_P(StoreTest, WritesFromManyThreadsToDifferentUsersAreAllKept) {
    constexpr int THREADS = 8;
    constexpr int EACH = 60;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < EACH; ++i) {
                const auto name = "t" + std::to_string(t) + "u" + std::to_string(i);
                store_->Write("users/" + name, Record(name), [&](Outcome result) {
                    if (!result.ok()) ++failures;
                });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    store_->Flush();
    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < THREADS; ++t) {
        for (int i = 0; i < EACH; ++i) {
            const auto name = "t" + std::to_string(t) + "u" + std::to_string(i);
            ASSERT_EQ(Read("users/" + name), Record(name)) << name;
        }
    }
}

TEST_P(StoreTest, CallsOnOnePathCompleteInTheOrderTheyWereMade) {
    // Writes and reads of one node, made without waiting: each completes in turn, and each read
    // sees the write made just before it.
    constexpr int CALLS = 300;
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::pair<int, Json>> reads;
    for (int i = 0; i < CALLS; ++i) {
        store_->Write("users/u1/Chips", i, [&, i](Outcome result) {
            EXPECT_TRUE(result.ok());
            std::lock_guard lock(mutex);
            order.push_back(i);
        });
        if (i % 3 == 0) {
            store_->Read("users/u1/Chips", [&, i](Outcome result) {
                std::lock_guard lock(mutex);
                order.push_back(-i - 1);
                reads.emplace_back(i, result.ok() && *result ? **result : Json());
            });
        }
    }
    store_->Flush();
    std::lock_guard lock(mutex);
    std::vector<int> expected;
    for (int i = 0; i < CALLS; ++i) {
        expected.push_back(i);
        if (i % 3 == 0) expected.push_back(-i - 1);
    }
    EXPECT_EQ(order, expected);
    for (const auto& [i, value] : reads) EXPECT_EQ(value, Json(i));
}

std::string BackendName(const ::testing::TestParamInfo<std::string>& backend) { return backend.param; }

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values("memory", "sqlite", "postgres"),
                         BackendName);

// The backends that keep what they acknowledge.
class KeptStoreTest : public StoreTest {};

TEST_P(KeptStoreTest, AReopenedStoreHoldsEveryAcknowledgedWrite) {
    constexpr int WRITES = 400;
    std::atomic<int> acknowledged{0};
    for (int i = 0; i < WRITES; ++i) {
        store_->Write("users/u" + std::to_string(i), Record(std::to_string(i)), [&](Outcome result) {
            if (result.ok()) ++acknowledged;
        });
    }
    store_->Write("gamesettings/version", "1.1", nullptr);
    // Destruction completes what is queued.
    Reopen();
    EXPECT_EQ(acknowledged.load(), WRITES);
    for (int i = 0; i < WRITES; ++i) ASSERT_EQ(Read("users/u" + std::to_string(i)), Record(std::to_string(i))) << i;
    EXPECT_EQ(Read("gamesettings"), (Json{{"version", "1.1"}}));
}

TEST_P(KeptStoreTest, ACallOnAClosedStoreCompletesWithAnError) {
    if (auto* sqlite = dynamic_cast<server::storage::SqliteRecordStore*>(store_.get())) {
        sqlite->Close();
    } else if (auto* postgres = dynamic_cast<server::storage::PostgresRecordStore*>(store_.get())) {
        postgres->Close();
    } else {
        FAIL() << "no way to close a " << store_->Kind() << " store";
    }
    const auto read = store_->ReadNow("users/u1");
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().find("closed"), std::string::npos) << read.error();
    EXPECT_FALSE(store_->WriteNow("users/u1", 1).ok());
    store_->Flush();
}

INSTANTIATE_TEST_SUITE_P(Backends, KeptStoreTest, ::testing::Values("sqlite", "postgres"),
                         BackendName);

TEST(OpenRecordStore, RefusesWhatItCannotOpen) {
    for (const auto* where : {"", "sqlite:", "redis://127.0.0.1/0", "sqlite:/nonexistent-folder/x/records.db"}) {
        EXPECT_FALSE(server::storage::OpenRecordStore(where).ok()) << where;
    }
}

}  // namespace
