// What the SQLite store meets in its file: a document that is not JSON, a file a newer server
// wrote, a file that is not a database.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <mutex>
#include <vector>

#include "StoreBackends.h"
#include "server/storage/RecordStore.h"

namespace {

using server::storage::Json;

class SqliteStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        place_ = storage_test::MakePlace("sqlite", why);
        ASSERT_TRUE(place_) << why;
        file_ = place_->Where().substr(7);
    }

    // Runs SQL of the test's own making on the file, past the store.
    void Sql(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
    }

    std::unique_ptr<storage_test::StorePlace> place_;
    std::string file_;
};

TEST_F(SqliteStoreTest, ADocumentThatIsNotJsonFailsItsCallsAloneAndIsLeftAsItIs) {
    {
        auto store = server::storage::OpenRecordStore(place_->Where());
        ASSERT_TRUE(store.ok()) << store.error();
        ASSERT_TRUE((*store)->WriteNow("users/good/Chips", "10").ok());
    }
    Sql("INSERT INTO documents(key, value) VALUES('users/bad', '{\"Chips\": \"1');");
    auto opened = server::storage::OpenRecordStore(place_->Where());
    ASSERT_TRUE(opened.ok()) << opened.error();
    auto store = std::move(*opened);

    // Calls on both documents in one batch: only those on the broken one fail.
    std::vector<engine::Result<std::optional<Json>>> outcomes;
    std::mutex mutex;
    const auto keep = [&](engine::Result<std::optional<Json>> outcome) {
        std::lock_guard lock(mutex);
        outcomes.push_back(std::move(outcome));
    };
    store->Read("users/bad/Chips", keep);
    store->Write("users/bad/Chips", "2", keep);
    store->Write("users/bad", Json{{"Chips", "3"}}, keep);
    store->Write("users/good/Chips", "20", keep);
    store->Flush();
    ASSERT_EQ(outcomes.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(outcomes[i].ok()) << i;
    EXPECT_TRUE(outcomes[3].ok());
    EXPECT_EQ(*store->ReadNow("users/good/Chips"), Json("20"));
    store.reset();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* select = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM documents WHERE key = 'users/bad'", -1, &select, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)), "{\"Chips\": \"1");
    sqlite3_finalize(select);
    sqlite3_close(db);
}

TEST_F(SqliteStoreTest, AFileOfANewerSchemaIsRefused) {
    ASSERT_TRUE(server::storage::OpenRecordStore(place_->Where()).ok());
    Sql("UPDATE meta SET value = '99' WHERE name = 'schema_version';");
    const auto opened = server::storage::OpenRecordStore(place_->Where());
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.error().find("schema version 99"), std::string::npos) << opened.error();
}

TEST_F(SqliteStoreTest, AFileThatIsNotADatabaseIsRefused) {
    std::ofstream(file_) << std::string(8192, 'x');
    EXPECT_FALSE(server::storage::OpenRecordStore(place_->Where()).ok());
}

}  // namespace
