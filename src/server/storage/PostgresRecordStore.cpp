#include "server/storage/PostgresRecordStore.h"

#include <chrono>
#include <functional>
#include <map>
#include <set>

#include <pqxx/pqxx>

#include "engine/Log.h"
#include "server/storage/CallQueue.h"

namespace server::storage {

namespace {

constexpr std::size_t MAX_BATCH = 1024;
// A batch that meets another server's new documents, or a deadlock, is run again this often.
constexpr int MAX_ATTEMPTS = 5;
// While the database cannot be reached, a connection is tried again at most this often; calls
// in between fail at once.
constexpr auto RECONNECT_PAUSE = std::chrono::seconds(1);
constexpr const char* CONNECT_TIMEOUT_SECONDS = "10";
// Serialises the creation of the tables by servers starting together.
constexpr const char* SETUP_LOCK = "7384501";

// The rows of a batch's documents, locked in key order so that two transactions wanting the
// same documents queue instead of deadlocking.
constexpr const char* LOCK_SQL =
    "SELECT key, value FROM documents WHERE key IN (SELECT jsonb_array_elements_text($1::jsonb)) "
    "ORDER BY key FOR UPDATE";
constexpr const char* READ_SQL =
    "SELECT key, value FROM documents WHERE key IN (SELECT jsonb_array_elements_text($1::jsonb))";
// Every change of a batch in one statement: [key, text, mode] with mode 0 create, 1 replace,
// 2 remove. A create that meets a row another transaction made first is left out of the count,
// and the batch runs again.
constexpr const char* WRITE_SQL =
    "WITH input AS (SELECT e->>0 AS key, e->>1 AS value, (e->>2)::int AS mode FROM jsonb_array_elements($1::jsonb) e), "
    "replaced AS (UPDATE documents d SET value = i.value FROM input i WHERE i.mode = 1 AND d.key = i.key "
    "RETURNING 1), "
    "created AS (INSERT INTO documents(key, value) SELECT key, value FROM input WHERE mode = 0 "
    "ON CONFLICT (key) DO NOTHING RETURNING 1), "
    "removed AS (DELETE FROM documents d USING input i WHERE i.mode = 2 AND d.key = i.key RETURNING 1) "
    "SELECT (SELECT count(*) FROM replaced), (SELECT count(*) FROM created), (SELECT count(*) FROM removed)";

// Where the passwords of a URI stand ("user:password@" or a "password=" parameter), as
// [start, end) ranges in order.
std::vector<std::pair<std::size_t, std::size_t>> PasswordRanges(const std::string& uri) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    const auto scheme = uri.find("://");
    if (scheme == std::string::npos) return found;
    const auto authorityStart = scheme + 3;
    auto authorityEnd = uri.find_first_of("/?", authorityStart);
    if (authorityEnd == std::string::npos) authorityEnd = uri.size();
    const auto at = uri.rfind('@', authorityEnd - 1);
    if (at != std::string::npos && at >= authorityStart) {
        const auto colon = uri.find(':', authorityStart);
        if (colon < at && at > colon + 1) found.emplace_back(colon + 1, at);
    }
    const auto query = uri.find('?', authorityEnd);
    for (auto p = query; p != std::string::npos && p < uri.size(); p = uri.find('&', p + 1)) {
        if (uri.compare(p + 1, 9, "password=") != 0) continue;
        const auto start = p + 10;
        auto end = uri.find('&', start);
        if (end == std::string::npos) end = uri.size();
        if (end > start) found.emplace_back(start, end);
    }
    return found;
}

std::vector<std::string> Passwords(const std::string& uri) {
    std::vector<std::string> passwords;
    for (const auto& [start, end] : PasswordRanges(uri)) passwords.push_back(uri.substr(start, end - start));
    return passwords;
}

// A message from the client library with any password of `uri` in it replaced.
std::string Scrubbed(std::string message, const std::string& uri) {
    for (const auto& password : Passwords(uri)) {
        for (auto p = message.find(password); p != std::string::npos; p = message.find(password, p + 3)) {
            message.replace(p, password.size(), "***");
        }
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    for (auto& c : message) {
        if (c == '\n') c = ' ';
    }
    return message;
}

// The URI with a connection timeout, unless it sets its own.
std::string WithTimeout(const std::string& uri) {
    if (uri.find("connect_timeout=") != std::string::npos) return uri;
    return uri + (uri.find('?') == std::string::npos ? "?" : "&") + "connect_timeout=" + CONNECT_TIMEOUT_SECONDS;
}

// The batch met documents another transaction created meanwhile: it is run again.
struct Conflict {};

// Whether a failure means the connection is gone (it is then made again).
bool ConnectionLost(const pqxx::sql_error& e) {
    const auto& state = e.sqlstate();
    return state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0;
}

}  // namespace

std::string RedactedUri(const std::string& uri) {
    std::string redacted = uri;
    const auto ranges = PasswordRanges(uri);
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        redacted.replace(range->first, range->second - range->first, "***");
    }
    return redacted;
}

namespace {

struct Shard {
    std::string uri;
    std::unique_ptr<pqxx::connection> connection;
    std::chrono::steady_clock::time_point nextAttempt{};
    std::string lastError;
    std::unique_ptr<detail::CallQueue> queue;  // last: its thread stops before the rest goes

    void Connect() {
        connection = std::make_unique<pqxx::connection>(uri);
        {
            // A statement's plan is made for its keys at every run: a plan kept from while the
            // table was small would scan the whole table once it has grown.
            pqxx::nontransaction session(*connection);
            session.exec("SET plan_cache_mode = force_custom_plan");
        }
        connection->prepare("poker_lock", LOCK_SQL);
        connection->prepare("poker_read", READ_SQL);
        connection->prepare("poker_write", WRITE_SQL);
    }

    // A connection to run the batch on, made again when it was lost; StoreFailure when there
    // is none to be had.
    void EnsureConnected() {
        if (connection && connection->is_open()) return;
        connection.reset();
        const auto now = std::chrono::steady_clock::now();
        if (now < nextAttempt) throw detail::StoreFailure{lastError, true};
        try {
            Connect();
            if (!lastError.empty()) engine::Log::Warning("storage", "postgres: connected again");
            lastError.clear();
        } catch (const std::exception& e) {
            connection.reset();
            nextAttempt = now + RECONNECT_PAUSE;
            auto why = "the record store's database cannot be reached: " + Scrubbed(e.what(), uri);
            // Logged once for as long as it stays so, not for every batch refused meanwhile.
            if (why != lastError) engine::Log::Error("storage", "postgres: " + why);
            lastError = why;
            throw detail::StoreFailure{lastError, true};
        }
    }

    static std::map<std::string, std::string> Rows(const pqxx::result& rows) {
        std::map<std::string, std::string> found;
        for (const auto& row : rows) {
            found.emplace(std::string(row[0].c_str(), row[0].size()), std::string(row[1].c_str(), row[1].size()));
        }
        return found;
    }

    // One attempt at the batch: the outcomes it would give, once committed.
    std::vector<detail::Outcome> RunOnce(std::vector<detail::StoreCall>& calls,
                                         const std::vector<detail::Outcome>& initial, const std::string& keys,
                                         bool writes) {
        std::vector<detail::Outcome> outcomes = initial;
        detail::DocumentEdits edits;
        const auto apply = [&](const std::map<std::string, std::string>& stored) {
            const auto load = [&stored](const std::string& key) -> std::optional<std::string> {
                const auto found = stored.find(key);
                if (found == stored.end()) return std::nullopt;
                return found->second;
            };
            for (std::size_t i = 0; i < calls.size(); ++i) {
                if (calls[i].refused || calls[i].kind == detail::StoreCall::Kind::FLUSH) continue;
                outcomes[i] = edits.Apply(calls[i], load);
            }
        };
        if (!writes) {
            pqxx::nontransaction read(*connection);
            apply(Rows(read.exec_prepared("poker_read", keys)));
            return outcomes;
        }
        pqxx::work work(*connection);
        apply(Rows(work.exec_prepared("poker_lock", keys)));
        Json input = Json::array();
        std::int64_t creates = 0;
        for (const auto& change : edits.Changes()) {
            if (!change.text && !change.existed) continue;  // made and removed within the batch
            const int mode = !change.text ? 2 : change.existed ? 1 : 0;
            if (mode == 0) ++creates;
            input.push_back(Json::array({change.key, change.text ? Json(*change.text) : Json(), mode}));
        }
        if (!input.empty()) {
            const auto counts = work.exec_prepared1("poker_write", input.dump());
            if (counts[1].as<std::int64_t>() != creates) throw Conflict{};
        }
        work.commit();
        return outcomes;
    }

    void RunBatch(std::vector<detail::StoreCall>& calls, std::vector<detail::Outcome>& outcomes) {
        std::set<std::string> keys;
        bool writes = false;
        for (const auto& call : calls) {
            if (call.refused || call.kind == detail::StoreCall::Kind::FLUSH) continue;
            keys.insert(call.key);
            writes = writes || call.kind == detail::StoreCall::Kind::UPDATE;
        }
        Json keyList = Json::array();
        for (const auto& key : keys) keyList.push_back(key);
        const auto keyText = keyList.dump();

        std::string failure = "the record store's database kept refusing the batch";
        bool logged = false;
        for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
            try {
                EnsureConnected();
                outcomes = RunOnce(calls, outcomes, keyText, writes);
                return;
            } catch (const Conflict&) {
                continue;
            } catch (const detail::StoreFailure& e) {
                failure = e.message;
                logged = e.logged;
                break;
            } catch (const pqxx::in_doubt_error& e) {
                // The connection went while committing: the batch may or may not be written.
                connection.reset();
                failure = "the record store lost its database while committing; the write may not have been made: " +
                          Scrubbed(e.what(), uri);
                break;
            } catch (const pqxx::transaction_rollback&) {
                continue;  // a deadlock or a serialisation failure: the database asks for another try
            } catch (const pqxx::broken_connection& e) {
                // Nothing was committed: one more try on a new connection.
                connection.reset();
                failure = "the record store's database cannot be reached: " + Scrubbed(e.what(), uri);
                if (attempt > 0) break;
            } catch (const pqxx::sql_error& e) {
                if (ConnectionLost(e) || !connection->is_open()) {
                    connection.reset();
                    failure = "the record store's database cannot be reached: " + Scrubbed(e.what(), uri);
                    if (attempt > 0) break;
                    continue;
                }
                failure = "the record store's database refused the batch: " + Scrubbed(e.what(), uri);
                break;
            } catch (const std::exception& e) {
                if (connection && !connection->is_open()) connection.reset();
                failure = "the record store failed: " + Scrubbed(e.what(), uri);
                break;
            }
        }
        if (!logged) engine::Log::Error("storage", "postgres: " + failure);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (!calls[i].refused) outcomes[i] = engine::Fail(failure);
        }
    }
};

// The tables, made once by whichever server gets there first.
void SetUp(pqxx::connection& connection) {
    pqxx::work work(connection);
    work.exec(std::string("SELECT pg_advisory_xact_lock(") + SETUP_LOCK + ")");
    work.exec("CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value TEXT NOT NULL)");
    work.exec("CREATE TABLE IF NOT EXISTS documents(key TEXT COLLATE \"C\" PRIMARY KEY, value TEXT NOT NULL)");
    work.exec_params("INSERT INTO meta(name, value) VALUES('schema_version', $1) ON CONFLICT (name) DO NOTHING",
                     std::to_string(POSTGRES_SCHEMA_VERSION));
    const auto version = work.exec1("SELECT value FROM meta WHERE name = 'schema_version'");
    const std::string stored = version[0].c_str();
    if (stored != std::to_string(POSTGRES_SCHEMA_VERSION)) {
        throw detail::StoreFailure{"the database holds records of schema version " + stored + "; this server reads " +
                                   std::to_string(POSTGRES_SCHEMA_VERSION)};
    }
    work.commit();
}

}  // namespace

struct PostgresRecordStore::Impl {
    std::vector<std::unique_ptr<Shard>> shards;

    Shard& ShardOf(const std::string& key) { return *shards[std::hash<std::string>{}(key) % shards.size()]; }
};

engine::Result<std::unique_ptr<PostgresRecordStore>> PostgresRecordStore::Open(const std::string& uri,
                                                                               std::size_t connections) {
    if (uri.rfind("postgres://", 0) != 0 && uri.rfind("postgresql://", 0) != 0) {
        return engine::Fail("a PostgreSQL record store needs a postgres:// or postgresql:// URI");
    }
    if (connections == 0) connections = 1;
    auto impl = std::make_unique<Impl>();
    const auto redacted = RedactedUri(uri);
    try {
        for (std::size_t i = 0; i < connections; ++i) {
            auto shard = std::make_unique<Shard>();
            shard->uri = WithTimeout(uri);
            shard->Connect();
            if (i == 0) SetUp(*shard->connection);
            impl->shards.push_back(std::move(shard));
        }
    } catch (const detail::StoreFailure& e) {
        return engine::Fail(e.message);
    } catch (const std::exception& e) {
        return engine::Fail("the record store cannot use the database at " + redacted + ": " + Scrubbed(e.what(), uri));
    }
    for (auto& shard : impl->shards) {
        auto* self = shard.get();
        shard->queue = std::make_unique<detail::CallQueue>(
            "postgres", MAX_BATCH,
            [self](std::vector<detail::StoreCall>& calls, std::vector<detail::Outcome>& outcomes) {
                self->RunBatch(calls, outcomes);
            });
    }
    engine::Log::Info("storage", "postgres: " + std::to_string(connections) + " connections to " + redacted);
    return std::unique_ptr<PostgresRecordStore>(new PostgresRecordStore(std::move(impl)));
}

PostgresRecordStore::PostgresRecordStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PostgresRecordStore::~PostgresRecordStore() { Close(); }

void PostgresRecordStore::Read(std::string path, NodeDone done) {
    auto call = detail::MakeCall(detail::StoreCall::Kind::READ, path, nullptr, std::move(done));
    impl_->ShardOf(call.key).queue->Push(std::move(call));
}

void PostgresRecordStore::Update(std::string path, UpdateFn update, NodeDone done) {
    auto call = detail::MakeCall(detail::StoreCall::Kind::UPDATE, path, std::move(update), std::move(done));
    impl_->ShardOf(call.key).queue->Push(std::move(call));
}

void PostgresRecordStore::Flush() {
    for (auto& shard : impl_->shards) shard->queue->Flush();
}

void PostgresRecordStore::Close() {
    for (auto& shard : impl_->shards) {
        // From a completion (on a store thread) the connections are left to the destructor.
        if (shard->queue->Close()) shard->connection.reset();
    }
}

}  // namespace server::storage
