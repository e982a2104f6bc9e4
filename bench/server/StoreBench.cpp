// Whole-record writes per second through the record store: 400-byte user records, 1, 8 and 64
// writers at once on users of their own, each waiting for its acknowledgement; as threads, and as
// writes kept in flight by one thread. On SQLite (a temporary file) and PostgreSQL
// (POKER_TEST_POSTGRES, a schema of the benchmark's own).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <pqxx/pqxx>

#include "server/storage/RecordStore.h"

namespace {

using server::storage::Json;

// A user record of about 400 bytes as JSON text.
Json UserRecord(int writer, int i) {
    return {{"UserName", "player " + std::to_string(writer) + "-" + std::to_string(i)},
            {"Chips", std::to_string(125000 + i)},
            {"Gems", "40"},
            {"Level", 12},
            {"Xp", 3400 + i},
            {"ReferDetail", {{"MyCode", "K3J9QX"}, {"ReferredMe", 0}}},
            {"Stats", {{"HandsPlayed", 1200 + i}, {"Won", 310}, {"BestHand", "Full House"}, {"BiggestPot", "98000"}}},
            {"Settings", {{"Sound", true}, {"Music", false}, {"Vibrate", true}}},
            {"Avatar", "avatar_07"},
            {"Notes", std::string(96, 'x')}};
}

// The store the running benchmark's threads share, and what it was opened in.
std::unique_ptr<server::storage::RecordStore> store;
std::filesystem::path folder;
std::string schema;

std::string PostgresUri() {
    const char* uri = std::getenv("POKER_TEST_POSTGRES");
    return uri ? uri : "";
}

void OpenSqlite() {
    folder = std::filesystem::temp_directory_path() / ("poker-store-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto opened = server::storage::OpenRecordStore("sqlite:" + (folder / "records.db").string());
    if (opened) store = std::move(*opened);
}

void OpenPostgres() {
    const auto base = PostgresUri();
    schema = "bench" + std::to_string(::getpid());
    {
        pqxx::connection admin(base);
        pqxx::nontransaction work(admin);
        work.exec("DROP SCHEMA IF EXISTS " + work.quote_name(schema) + " CASCADE");
        work.exec("CREATE SCHEMA " + work.quote_name(schema));
    }
    auto opened = server::storage::OpenRecordStore(base + (base.find('?') == std::string::npos ? "?" : "&") +
                                                   "options=-csearch_path%3D" + schema);
    if (opened) store = std::move(*opened);
}

void CloseStore() {
    store.reset();
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        folder.clear();
    }
    if (!schema.empty()) {
        pqxx::connection admin(PostgresUri());
        pqxx::nontransaction work(admin);
        work.exec("DROP SCHEMA IF EXISTS " + work.quote_name(schema) + " CASCADE");
        schema.clear();
    }
}

// Each thread is one writer: it writes its users' whole records in turn (a thousand users
// each, so most writes replace a record) and waits for each write to be acknowledged.
void WholeRecordWrites(benchmark::State& state, void (*open)()) {
    if (state.thread_index() == 0) open();
    const int writer = state.thread_index();
    int i = 0;
    for (auto _ : state) {
        if (!store) {
            state.SkipWithError("the store did not open");
            break;
        }
        auto written = store->WriteNow("users/w" + std::to_string(writer) + "u" + std::to_string(i % 1000),
                                       UserRecord(writer, i));
        if (!written.ok()) {
            state.SkipWithError(written.error().c_str());
            break;
        }
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) CloseStore();
}

// One thread keeping `range(0)` writes in flight, each on a user of its own, as a server's I/O
// threads do: each acknowledgement lets the next write go. The store's own capacity, without a
// thread per writer.
void QueuedWrites(benchmark::State& state, void (*open)()) {
    open();
    const auto inFlight = static_cast<int>(state.range(0));
    std::vector<Json> records;
    for (int w = 0; w < inFlight; ++w) records.push_back(UserRecord(w, w));
    std::mutex mutex;
    std::condition_variable freed;
    int pending = 0;
    bool failed = false;
    long i = 0;
    for (auto _ : state) {
        if (!store) {
            state.SkipWithError("the store did not open");
            break;
        }
        {
            std::unique_lock lock(mutex);
            freed.wait(lock, [&] { return pending < inFlight; });
            ++pending;
        }
        const auto writer = static_cast<int>(i % inFlight);
        store->Write("users/q" + std::to_string(writer) + "u" + std::to_string((i / inFlight) % 1000), records[writer],
                     [&](engine::Result<std::optional<Json>> result) {
                         std::lock_guard lock(mutex);
                         failed = failed || !result.ok();
                         --pending;
                         freed.notify_one();
                     });
        ++i;
    }
    if (store) store->Flush();
    if (failed) state.SkipWithError("a write failed");
    state.SetItemsProcessed(state.iterations());
    CloseStore();
}

void BM_SqliteWholeRecordWrites(benchmark::State& state) { WholeRecordWrites(state, OpenSqlite); }
void BM_SqliteQueuedWrites(benchmark::State& state) { QueuedWrites(state, OpenSqlite); }

void BM_PostgresWholeRecordWrites(benchmark::State& state) {
    if (PostgresUri().empty()) {
        state.SkipWithError("POKER_TEST_POSTGRES is not set: no PostgreSQL to measure");
        for (auto _ : state) {
        }
        return;
    }
    WholeRecordWrites(state, OpenPostgres);
}

void BM_PostgresQueuedWrites(benchmark::State& state) {
    if (PostgresUri().empty()) {
        state.SkipWithError("POKER_TEST_POSTGRES is not set: no PostgreSQL to measure");
        for (auto _ : state) {
        }
        return;
    }
    QueuedWrites(state, OpenPostgres);
}

BENCHMARK(BM_SqliteWholeRecordWrites)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
BENCHMARK(BM_PostgresWholeRecordWrites)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
BENCHMARK(BM_SqliteQueuedWrites)->Arg(1)->Arg(8)->Arg(64)->UseRealTime();
BENCHMARK(BM_PostgresQueuedWrites)->Arg(1)->Arg(8)->Arg(64)->UseRealTime();

}  // namespace
