#include "server/storage/SqliteRecordStore.h"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/Log.h"
#include "server/storage/CallQueue.h"

namespace server::storage {

namespace {

// Calls run in one transaction at most; more wait for the next, so that a flood of calls
// still commits (and completes) in steps.
constexpr std::size_t MAX_BATCH = 2048;
// How long a statement waits for another process holding the file's write lock.
constexpr int BUSY_TIMEOUT_MS = 5000;
// How often the checkpointer copies the log back, and how long the log may grow (in pages)
// before the store thread does it itself.
constexpr auto CHECKPOINT_EVERY = std::chrono::milliseconds(200);
constexpr int SELF_CHECKPOINT_PAGES = 20000;
// The pages SQLite keeps in memory (negative: KiB).
constexpr int CACHE_KIB = 32768;

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct DatabaseDeleter {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseDeleter>;

std::string Why(sqlite3* db, const std::string& what) { return what + ": " + sqlite3_errmsg(db); }

// A statement reset and cleared of its bindings when the step is done with.
class Use {
public:
    explicit Use(sqlite3_stmt* statement) : statement_(statement) {}
    ~Use() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    void Bind(int index, const std::string& text) {
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    int Step() { return sqlite3_step(statement_); }

private:
    sqlite3_stmt* statement_;
};

// Copies the write-ahead log back into the database file on a connection and a thread of its
// own, so that commits never wait for a checkpoint's writes and syncs. The store thread still
// checkpoints by itself should the log grow far past what this thread keeps it to.
class Checkpointer {
public:
    explicit Checkpointer(Database db) : db_(std::move(db)), thread_([this] { Loop(); }) {}
    ~Checkpointer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

private:
    void Loop() {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, CHECKPOINT_EVERY, [this] { return stop_; })) {
            lock.unlock();
            // PASSIVE: it copies what it can without waiting for, or holding up, the writer.
            const int rc = sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
                engine::Log::Warning("storage", Why(db_.get(), "sqlite: a checkpoint failed"));
            }
            lock.lock();
        }
    }

    Database db_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

struct SqliteRecordStore::Impl {
    Database db;
    Statement begin, commit, rollback, select, upsert, remove;
    std::unique_ptr<Checkpointer> checkpointer;
    std::unique_ptr<detail::CallQueue> queue;

    engine::Status Prepare(Statement& statement, const char* sql) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v3(db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK) {
            return engine::Fail(Why(db.get(), "the record store could not prepare a statement"));
        }
        statement.reset(raw);
        return engine::Ok{};
    }

    engine::Status Exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::string why = message ? message : sqlite3_errmsg(db.get());
            sqlite3_free(message);
            return engine::Fail("the record store could not set up its file: " + why);
        }
        return engine::Ok{};
    }

    void Step(sqlite3_stmt* statement, const char* what) {
        Use use(statement);
        const int rc = use.Step();
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw detail::StoreFailure{Why(db.get(), what)};
    }

    std::optional<std::string> Load(const std::string& key) {
        Use use(select.get());
        use.Bind(1, key);
        const int rc = use.Step();
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) throw detail::StoreFailure{Why(db.get(), "the record store could not read")};
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
        return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 0)));
    }

    void Store(const detail::DocumentEdits::Change& change) {
        sqlite3_stmt* statement = change.text ? upsert.get() : remove.get();
        Use use(statement);
        use.Bind(1, change.key);
        if (change.text) use.Bind(2, *change.text);
        if (use.Step() != SQLITE_DONE) throw detail::StoreFailure{Why(db.get(), "the record store could not write")};
    }

    // The whole batch in one transaction: every call's edit applied to its document in memory,
    // the changed documents written back, one COMMIT. Any failure of the database rolls the
    // batch back and fails every call in it; the next batch starts afresh.
    void RunBatch(std::vector<detail::StoreCall>& calls, std::vector<detail::Outcome>& outcomes) {
        try {
            Step(begin.get(), "the record store could not begin a transaction");
            detail::DocumentEdits edits;
            const auto load = [this](const std::string& key) { return Load(key); };
            for (std::size_t i = 0; i < calls.size(); ++i) {
                if (calls[i].refused || calls[i].kind == detail::StoreCall::Kind::FLUSH) continue;
                outcomes[i] = edits.Apply(calls[i], load);
            }
            for (const auto& change : edits.Changes()) Store(change);
            Step(commit.get(), "the record store could not commit");
        } catch (const detail::StoreFailure& failure) {
            Fail(calls, outcomes, failure.message);
        } catch (const std::exception& e) {
            Fail(calls, outcomes, std::string("the record store failed: ") + e.what());
        }
    }

    // Rolls back whatever the batch began, so that the next batch starts a transaction afresh.
    void Fail(std::vector<detail::StoreCall>& calls, std::vector<detail::Outcome>& outcomes, const std::string& why) {
        if (sqlite3_get_autocommit(db.get()) == 0) {
            Use use(rollback.get());
            use.Step();
        }
        engine::Log::Error("storage", "sqlite: " + why);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (!calls[i].refused) outcomes[i] = engine::Fail(why);
        }
    }
};

engine::Result<std::unique_ptr<SqliteRecordStore>> SqliteRecordStore::Open(const std::string& file) {
    auto impl = std::make_unique<Impl>();
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    impl->db.reset(raw);
    if (rc != SQLITE_OK) {
        return engine::Fail("the record store cannot open \"" + file + "\": " +
                            (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, BUSY_TIMEOUT_MS);

    // WAL with synchronous=NORMAL: a commit is in the log before it returns, so a killed process
    // loses nothing acknowledged; only a power cut or an OS crash may undo the last commits
    // (the log is synced at checkpoints, not at every commit).
    {
        sqlite3_stmt* mode = nullptr;
        if (sqlite3_prepare_v2(raw, "PRAGMA journal_mode=WAL", -1, &mode, nullptr) != SQLITE_OK) {
            return engine::Fail(Why(raw, "the record store cannot use \"" + file + "\""));
        }
        Statement owned(mode);
        const bool wal = sqlite3_step(mode) == SQLITE_ROW &&
                         std::string(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0))) == "wal";
        if (!wal) return engine::Fail("the record store cannot keep a write-ahead log beside \"" + file + "\"");
    }
    const auto pragmas = "PRAGMA synchronous=NORMAL;PRAGMA cache_size=-" + std::to_string(CACHE_KIB) +
                         ";PRAGMA wal_autocheckpoint=" + std::to_string(SELF_CHECKPOINT_PAGES) + ";";
    if (auto set = impl->Exec(pragmas.c_str()); !set) return engine::Error{set.error()};
    if (auto set = impl->Exec("CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
                              "CREATE TABLE IF NOT EXISTS documents(key TEXT PRIMARY KEY, value TEXT NOT NULL) "
                              "WITHOUT ROWID;");
        !set) {
        return engine::Error{set.error()};
    }

    // The schema version: written by the first open, refused when a newer server wrote it.
    {
        Statement version;
        if (auto ok = impl->Prepare(version, "INSERT INTO meta(name, value) VALUES('schema_version', ?1) "
                                             "ON CONFLICT(name) DO NOTHING");
            !ok) {
            return engine::Error{ok.error()};
        }
        const auto mine = std::to_string(SQLITE_SCHEMA_VERSION);
        Use use(version.get());
        use.Bind(1, mine);
        if (use.Step() != SQLITE_DONE) return engine::Fail(Why(raw, "the record store cannot write its version"));
    }
    {
        Statement version;
        if (auto ok = impl->Prepare(version, "SELECT value FROM meta WHERE name = 'schema_version'"); !ok) {
            return engine::Error{ok.error()};
        }
        if (sqlite3_step(version.get()) != SQLITE_ROW) {
            return engine::Fail(Why(raw, "the record store cannot read its version"));
        }
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(version.get(), 0));
        const std::string stored = text ? text : "";
        if (stored != std::to_string(SQLITE_SCHEMA_VERSION)) {
            return engine::Fail("\"" + file + "\" holds records of schema version " + stored + "; this server reads " +
                                std::to_string(SQLITE_SCHEMA_VERSION));
        }
    }

    for (auto [statement, sql] : {
             std::pair{&impl->begin, "BEGIN IMMEDIATE"},
             std::pair{&impl->commit, "COMMIT"},
             std::pair{&impl->rollback, "ROLLBACK"},
             std::pair{&impl->select, "SELECT value FROM documents WHERE key = ?1"},
             std::pair{&impl->upsert, "INSERT INTO documents(key, value) VALUES(?1, ?2) "
                                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
             std::pair{&impl->remove, "DELETE FROM documents WHERE key = ?1"},
         }) {
        if (auto ok = impl->Prepare(*statement, sql); !ok) return engine::Error{ok.error()};
    }

    {
        sqlite3* checkpoints = nullptr;
        const int opened = sqlite3_open_v2(file.c_str(), &checkpoints, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        Database owned(checkpoints);
        if (opened != SQLITE_OK) return engine::Fail(Why(checkpoints, "the record store cannot open \"" + file + "\" twice"));
        sqlite3_busy_timeout(checkpoints, BUSY_TIMEOUT_MS);
        impl->checkpointer = std::make_unique<Checkpointer>(std::move(owned));
    }

    auto* self = impl.get();
    impl->queue = std::make_unique<detail::CallQueue>(
        "sqlite", MAX_BATCH,
        [self](std::vector<detail::StoreCall>& calls, std::vector<detail::Outcome>& outcomes) {
            self->RunBatch(calls, outcomes);
        });
    return std::unique_ptr<SqliteRecordStore>(new SqliteRecordStore(std::move(impl)));
}

SqliteRecordStore::SqliteRecordStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SqliteRecordStore::~SqliteRecordStore() { Close(); }

void SqliteRecordStore::Read(std::string path, NodeDone done) {
    impl_->queue->Push(detail::MakeCall(detail::StoreCall::Kind::READ, path, nullptr, std::move(done)));
}

void SqliteRecordStore::Update(std::string path, UpdateFn update, NodeDone done) {
    impl_->queue->Push(detail::MakeCall(detail::StoreCall::Kind::UPDATE, path, std::move(update), std::move(done)));
}

void SqliteRecordStore::Flush() { impl_->queue->Flush(); }

void SqliteRecordStore::Close() {
    // The queue's thread is stopped before the statements and the file close under it; from
    // a completion (on that thread) they are left to the destructor.
    if (!impl_->queue->Close()) return;
    impl_->checkpointer.reset();
    for (auto* statement : {&impl_->begin, &impl_->commit, &impl_->rollback, &impl_->select, &impl_->upsert,
                            &impl_->remove}) {
        statement->reset();
    }
    impl_->db.reset();
}

}  // namespace server::storage
