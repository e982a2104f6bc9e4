#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/Result.h"
#include "server/storage/RecordStore.h"

namespace server::storage {

// The record store in PostgreSQL: the same table of documents as the SQLite store, kept by a
// small pool of connections. Each connection has a store thread and a share of the documents
// (by key), so that calls on one path stay in order; a thread runs all calls waiting for it in
// one transaction, which locks the rows it reads (SELECT ... FOR UPDATE) so that each
// read-modify-write is atomic across connections and across servers sharing the database.
// A lost connection is made again; while the database cannot be reached calls fail with an
// error saying so.
class PostgresRecordStore final : public RecordStore {
public:
    static constexpr std::size_t DEFAULT_CONNECTIONS = 4;

    // Connects to the "postgres://" or "postgresql://" URI and creates the tables when missing.
    // An error (the URI's password left out) when the database cannot be reached or was set up
    // by a newer version of the server.
    static engine::Result<std::unique_ptr<PostgresRecordStore>> Open(const std::string& uri,
                                                                       std::size_t connections = DEFAULT_CONNECTIONS);
    // Completes every queued call first.
    ~PostgresRecordStore() override;

    void Read(std::string path, NodeDone done) override;
    void Update(std::string path, UpdateFn update, NodeDone done) override;
    void Flush() override;
    std::string Kind() const override { return "postgres"; }

    // Completes every queued call and closes the connections; later calls complete at once, on
    // the caller's thread, with an error.
    void Close();

    struct Impl;

private:
    explicit PostgresRecordStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The version of the tables this build writes, kept in the database.
inline constexpr int POSTGRES_SCHEMA_VERSION = 1;

// A connection URI fit for a log: its password, in the user part or as a parameter, replaced by
// "***".
std::string RedactedUri(const std::string& uri);

}  // namespace server::storage
