#pragma once

#include <memory>
#include <string>

#include "engine/Result.h"
#include "server/storage/RecordStore.h"

namespace server::storage {

// The record store in one SQLite file: a table of documents, each one's JSON text under its key.
// One store thread takes every queued call, reads included, and runs all that are waiting in
// one transaction (group commit); their completions run after the commit. Calls on a closed
// store, or in a transaction that fails, complete with an error.
class SqliteRecordStore final : public RecordStore {
public:
    // Opens the file, creating it and its tables when missing. An error when it cannot be
    // opened or was written by a newer version of the server.
    static engine::Result<std::unique_ptr<SqliteRecordStore>> Open(const std::string& file);
    // Completes every queued call first.
    ~SqliteRecordStore() override;

    void Read(std::string path, NodeDone done) override;
    void Update(std::string path, UpdateFn update, NodeDone done) override;
    void Flush() override;
    std::string Kind() const override { return "sqlite"; }

    // Completes every queued call and closes the file; later calls complete at once, on the
    // caller's thread, with an error.
    void Close();

    struct Impl;

private:
    explicit SqliteRecordStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The version of the tables this build writes, kept in the file.
inline constexpr int SQLITE_SCHEMA_VERSION = 1;

}  // namespace server::storage
