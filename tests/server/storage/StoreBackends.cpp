#include "StoreBackends.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>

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

std::unique_ptr<StorePlace> MakePlace(const std::string& backend, std::string& why) {
    if (backend == "memory") return std::make_unique<MemoryPlace>();
    if (backend == "sqlite") return std::make_unique<SqlitePlace>();
    why = "no backend called " + backend;
    return nullptr;
}

}  // namespace storage_test
