#pragma once

#include <string>
#include <string_view>

#include "engine/Json.h"
#include "engine/Result.h"

namespace account {

// The published game settings node of the database.
struct GameSettings {
    // The published game version; "0.0" until the node has been read.
    std::string GameVersion = "0.0";

    engine::OrderedJson ToJsonValue() const;
    std::string ToJson() const;
    static engine::Result<GameSettings> FromJsonValue(const engine::OrderedJson& json);
    static engine::Result<GameSettings> FromJson(std::string_view text);

    bool operator==(const GameSettings&) const = default;
};

}  // namespace account
