#include "StoreBackends.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include <pqxx/pqxx>

namespace storage_test {

namespace {

class MemoryPlace final : public StorePlace {
public:
    std::string Where() const override { return "memory:"; }
};

class SqlitePlace final : public StorePlace {
public:
    SqlitePlace() {
        static std::atomic<int> next{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("poker-storage-" + std::to_string(::getpid()) + "-" + std::to_string(next++));
        std::filesystem::create_directories(dir_);
    }
    ~SqlitePlace() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string Where() const override { return "sqlite:" + (dir_ / "records.db").string(); }

private:
    std::filesystem::path dir_;
};

}  // namespace

PostgresPlace::PostgresPlace(std::string base, std::string user) : base_(std::move(base)), user_(std::move(user)) {
    static std::atomic<int> next{0};
    schema_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(next++);
    pqxx::connection admin(base_);
    pqxx::nontransaction work(admin);
    work.exec("DROP SCHEMA IF EXISTS " + work.quote_name(schema_) + " CASCADE");
    work.exec("CREATE SCHEMA " + work.quote_name(schema_) +
              (user_.empty() ? std::string() : " AUTHORIZATION " + work.quote_name(user_)));
}

PostgresPlace::~PostgresPlace() {
    try {
        pqxx::connection admin(base_);
        pqxx::nontransaction work(admin);
        work.exec("DROP SCHEMA IF EXISTS " + work.quote_name(schema_) + " CASCADE");
    } catch (const std::exception&) {
        // The cluster is a throwaway one; a schema left behind goes with it.
    }
}

std::string PostgresPlace::Where() const {
    return base_ + (base_.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema_ +
           "&application_name=" + schema_ + (user_.empty() ? std::string() : "&user=" + user_);
}

std::string PostgresUri() {
    const char* uri = std::getenv("POKER_TEST_POSTGRES");
    return uri ? uri : "";
}

std::unique_ptr<StorePlace> MakePlace(const std::string& backend, std::string& why) {
    if (backend == "memory") return std::make_unique<MemoryPlace>();
    if (backend == "sqlite") return std::make_unique<SqlitePlace>();
    if (backend == "postgres") {
        const auto uri = PostgresUri();
        if (uri.empty()) {
            why = "POKER_TEST_POSTGRES is not set (scripts/test sets it): the PostgreSQL store is not tested";
            return nullptr;
        }
        return std::make_unique<PostgresPlace>(uri);
    }
    why = "no backend called " + backend;
    return nullptr;
}

}  // namespace storage_test
