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

// A schema of its own in the test database, named after the process and dropped with the place.
// The store finds it through the URI's search_path; its connections carry the schema's name as
// application_name, and log in as `user` when one is given (the schema is then its own).
class PostgresPlace final : public StorePlace {
public:
    explicit PostgresPlace(std::string base, std::string user = {});
    ~PostgresPlace() override;
    std::string Where() const override;
    const std::string& Base() const { return base_; }
    const std::string& Schema() const { return schema_; }

private:
    std::string base_;
    std::string user_;
    std::string schema_;
};

// The test database's URI (POKER_TEST_POSTGRES), empty when none is set.
std::string PostgresUri();

// A new place for `backend` ("memory", "sqlite", "postgres"), removed with the object. Null
// with `why` set when the backend cannot be tested here (PostgreSQL without
// POKER_TEST_POSTGRES).
std::unique_ptr<StorePlace> MakePlace(const std::string& backend, std::string& why);

}  // namespace storage_test
