#pragma once

#include <filesystem>

namespace app {

// Where the client keeps the player's own files on this device: $XDG_DATA_HOME/poker, else
// ~/.local/share/poker; empty when neither variable is set.
std::filesystem::path PlayerDataFolder();

// The folder of the hand histories inside it (empty when there is no data folder).
std::filesystem::path DefaultHandHistoryFolder();

}  // namespace app
