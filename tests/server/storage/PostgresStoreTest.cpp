// What only the PostgreSQL store meets: other servers on the same database, connections that
// the database drops, a database that refuses logins, and URIs holding a password.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <pqxx/pqxx>

#include "StoreBackends.h"
#include "server/storage/PostgresRecordStore.h"

// libpqxx 6.4 leaves the libpq result of a dropped connection unfreed (a standalone program that
// only runs one query on a terminated connection shows it too); nothing of ours is hidden.
extern "C" const char* __lsan_default_suppressions() { return "leak:PQmakeEmptyPGresult\n"; }

namespace {

using server::storage::Json;
using server::storage::PostgresRecordStore;
using Outcome = engine::Result<std::optional<Json>>;

class PostgresStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (storage_test::PostgresUri().empty()) GTEST_SKIP() << "POKER_TEST_POSTGRES is not set (scripts/test sets it)";
    }

    static std::unique_ptr<PostgresRecordStore> Open(const storage_test::PostgresPlace& place) {
        auto opened = PostgresRecordStore::Open(place.Where());
        EXPECT_TRUE(opened.ok()) << opened.error();
        return opened.ok() ? std::move(*opened) : nullptr;
    }

    // Runs SQL of the test's own making as the cluster's superuser.
    static void Admin(const std::string& sql) {
        pqxx::connection admin(storage_test::PostgresUri());
        pqxx::nontransaction work(admin);
        work.exec(sql);
    }
    static void DropConnections(const storage_test::PostgresPlace& place) {
        pqxx::connection admin(storage_test::PostgresUri());
        pqxx::nontransaction work(admin);
        work.exec_params("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = $1",
                         place.Schema());
    }
};

TEST_F(PostgresStoreTest, TwoServersOnOneDatabaseShareEachNodeAtomically) {
    storage_test::PostgresPlace place(storage_test::PostgresUri());
    auto first = Open(place);
    auto second = Open(place);
    ASSERT_TRUE(first && second);

    // Increments of one node, and creations of the same codes, raced from both servers.
    constexpr int THREADS = 4;
    constexpr int EACH = 60;
    constexpr int CODES = 40;
    std::atomic<int> failures{0};
    std::mutex mutex;
    std::vector<std::vector<Json>> owners(CODES);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            auto& store = t % 2 == 0 ? *first : *second;
            for (int i = 0; i < EACH; ++i) {
                store.Increment("users/owner/ReferDetail/ReferredMe", 1, [&](Outcome result) {
                    if (!result.ok()) ++failures;
                });
                if (i < CODES) {
                    store.Create("ReferralCodes/c" + std::to_string(i), "u" + std::to_string(t), [&, i](Outcome result) {
                        if (!result.ok() || !*result) return void(++failures);
                        std::lock_guard lock(mutex);
                        owners[i].push_back(**result);
                    });
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    first->Flush();
    second->Flush();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(*first->ReadNow("users/owner/ReferDetail/ReferredMe"), Json(THREADS * EACH));
    for (int i = 0; i < CODES; ++i) {
        // Every creator was told the one owner that stands.
        const auto stored = *second->ReadNow("ReferralCodes/c" + std::to_string(i));
        ASSERT_TRUE(stored);
        ASSERT_EQ(owners[i].size(), static_cast<std::size_t>(THREADS));
        for (const auto& owner : owners[i]) EXPECT_EQ(owner, *stored) << i;
    }
}

TEST_F(PostgresStoreTest, AConnectionTheDatabaseDropsIsMadeAgain) {
    storage_test::PostgresPlace place(storage_test::PostgresUri());
    auto store = Open(place);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->WriteNow("users/u1/Chips", 1).ok());
    DropConnections(place);
    for (int i = 0; i < 8; ++i) {
        const auto written = store->WriteNow("users/u" + std::to_string(i) + "/Chips", 2);
        EXPECT_TRUE(written.ok()) << written.error();
    }
    EXPECT_EQ(*store->ReadNow("users/u1/Chips"), Json(2));
}

TEST_F(PostgresStoreTest, WhileTheDatabaseRefusesLoginsCallsFailSayingSoThenWorkAgain) {
    const auto role = "r" + std::to_string(::getpid());
    Admin("DROP ROLE IF EXISTS " + role);
    Admin("CREATE ROLE " + role + " LOGIN");
    {
        storage_test::PostgresPlace place(storage_test::PostgresUri(), role);
        auto store = Open(place);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->WriteNow("users/u1/Chips", 1).ok());

        Admin("ALTER ROLE " + role + " NOLOGIN");
        DropConnections(place);
        const auto refused = store->WriteNow("users/u1/Chips", 2);
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().find("cannot be reached"), std::string::npos) << refused.error();
        EXPECT_FALSE(store->ReadNow("users/u1/Chips").ok());

        // Back again: the store connects at its next try, a second or so later.
        Admin("ALTER ROLE " + role + " LOGIN");
        engine::Result<std::optional<Json>> read = engine::Fail("not read");
        for (int tries = 0; tries < 100 && !read.ok(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            read = store->ReadNow("users/u1/Chips");
        }
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(*read, Json(1));
    }
    Admin("DROP ROLE IF EXISTS " + role);
}

TEST_F(PostgresStoreTest, ADatabaseThatCannotBeReachedIsNamedWithoutItsPassword) {
    const auto opened = PostgresRecordStore::Open("postgresql://poker:s3cret-pw@127.0.0.1:1/records?connect_timeout=2");
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().find("s3cret-pw"), std::string::npos) << opened.error();
    EXPECT_NE(opened.error().find("127.0.0.1"), std::string::npos) << opened.error();
}

TEST(RedactedUri, LeavesOutEveryPassword) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"postgresql://poker:pw@db.example:5432/records", "postgresql://poker:***@db.example:5432/records"},
        {"postgres://poker@db/records?password=pw&sslmode=require", "postgres://poker@db/records?password=***&sslmode=require"},
        {"postgresql://db/records?sslmode=require", "postgresql://db/records?sslmode=require"},
        {"postgresql://a:b@c@db/records", "postgresql://a:***@db/records"},
        {"postgresql://pw@pwhost/pw?user=pw", "postgresql://pw@pwhost/pw?user=pw"},
    };
    for (const auto& [uri, redacted] : cases) EXPECT_EQ(server::storage::RedactedUri(uri), redacted) << uri;
}

}  // namespace
