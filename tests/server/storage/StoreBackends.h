#pragma once

// Where the storage tests put a store of each backend: a temporary folder for SQLite, a schema of
// its own in the test database for PostgreSQL (POKER_TEST_POSTGRES), so that tests running in
// parallel processes never share one.

#include <memory>
#include <optional>
#include <string>

namespace storage_test {

class StorePlace {
public:
    virtual ~StorePlace() = default;
    // The `where` OpenRecordStore is given.
    virtual std::string Where() const = 0;
};

// A new place for `backend` ("memory", "sqlite", "postgres"), removed with the object. Nullopt
// with `why` set when the backend cannot be tested here (PostgreSQL without
// POKER_TEST_POSTGRES).
std::unique_ptr<StorePlace> MakePlace(const std::string& backend, std::string& why);

}  // namespace storage_test
