#include "app/PlayerFolder.h"

#include <cstdlib>

namespace app {
namespace {

std::filesystem::path FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

std::filesystem::path PlayerDataFolder() {
    // The XDG base directories ask for an absolute path; a relative one is ignored.
    if (const auto data = FromEnvironment("XDG_DATA_HOME"); data.is_absolute()) return data / "poker";
    if (const auto home = FromEnvironment("HOME"); !home.empty()) return home / ".local" / "share" / "poker";
    return {};
}

std::filesystem::path DefaultHandHistoryFolder() {
    const std::filesystem::path data = PlayerDataFolder();
    return data.empty() ? data : data / "hand_histories";
}

}  // namespace app
