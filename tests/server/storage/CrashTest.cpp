// A writer killed with SIGKILL mid-stream loses nothing it had acknowledged: the crash writer
// (a child process) writes records and reports each acknowledgement on a pipe; the test kills
// it, reopens the store and finds every acknowledged write, in documents that all parse.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <map>
#include <set>
#include <string>

#include <pqxx/pqxx>

#include "CrashWriter.h"
#include "KilledWriter.h"
#include "StoreBackends.h"
#include "server/storage/RecordStore.h"

namespace {

using server::storage::Json;

// The acknowledgements the writer reported before it died.
struct Acknowledged {
    std::set<long> records;
    long counter = 0;
    bool ready = false;
};

void Parse(const std::string& line, Acknowledged& acks) {
    if (line == "ready") acks.ready = true;
    if (line.rfind("W ", 0) == 0) acks.records.insert(std::stol(line.substr(2)));
    if (line.rfind("C ", 0) == 0) acks.counter = std::max(acks.counter, std::stol(line.substr(2)));
}

// Runs the writer on `where` until it has acknowledged `records` records (or a minute has
// gone), kills it, and returns what it acknowledged.
Acknowledged RunAndKill(const std::string& where, std::size_t records) {
    Acknowledged acks;
    storage_test::RunAndKill(
        STORAGE_CRASH_WRITER, where, [&acks](const std::string& line) { Parse(line, acks); },
        [&] { return acks.records.size() >= records; });
    return acks;
}

// Every stored document's text, read past the store.
std::map<std::string, std::string> StoredDocuments(const std::string& backend, const std::string& where) {
    std::map<std::string, std::string> documents;
    if (backend == "sqlite") {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(where.substr(7).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* select = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT key, value FROM documents", -1, &select, nullptr), SQLITE_OK);
        while (select && sqlite3_step(select) == SQLITE_ROW) {
            documents.emplace(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                              reinterpret_cast<const char*>(sqlite3_column_text(select, 1)));
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
    } else {
        pqxx::connection connection(where);
        pqxx::nontransaction work(connection);
        for (const auto& row : work.exec("SELECT key, value FROM documents")) {
            documents.emplace(row[0].c_str(), row[1].c_str());
        }
    }
    return documents;
}

class CrashTest : public ::testing::TestWithParam<std::string> {};

TEST_P(CrashTest, AKilledWriterLosesNothingItAcknowledged) {
    std::string why;
    auto place = storage_test::MakePlace(GetParam(), why);
    if (!place) GTEST_SKIP() << why;

    const auto acks = RunAndKill(place->Where(), 3000);
    ASSERT_TRUE(acks.ready) << "the writer did not open the store";
    ASSERT_FALSE(acks.records.empty());

    // Every document left is whole JSON of what the writer writes.
    const auto documents = StoredDocuments(GetParam(), place->Where());
    EXPECT_GE(documents.size(), acks.records.size());
    for (const auto& [key, text] : documents) {
        const auto parsed = Json::parse(text, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << key << ": " << text;
        if (key != "users/counter") {
            ASSERT_EQ(key.rfind("users/k", 0), 0u) << key;
            EXPECT_EQ(parsed, storage_test::CrashRecord(std::stol(key.substr(7)))) << key;
        }
    }

    auto reopened = server::storage::OpenRecordStore(place->Where());
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    auto& store = **reopened;
    for (const long i : acks.records) {
        const auto read = store.ReadNow("users/k" + std::to_string(i));
        ASSERT_TRUE(read.ok() && *read) << "acknowledged record " << i << " is missing";
        ASSERT_EQ(**read, storage_test::CrashRecord(i)) << i;
    }
    const auto counter = store.ReadNow(storage_test::CRASH_COUNTER);
    ASSERT_TRUE(counter.ok() && *counter);
    EXPECT_GE((*counter)->get<long>(), acks.counter);
}

INSTANTIATE_TEST_SUITE_P(Backends, CrashTest, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& backend) { return backend.param; });

}  // namespace
