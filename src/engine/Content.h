#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/Result.h"

namespace engine {

// The folder of the content tables: $POKER_CONTENT_DIR when set, otherwise the content/ folder
// of the source tree the program was built from.
std::filesystem::path ContentDir();

// Reads one content table (a JSON file under the content folder). A missing or broken file is an
// error that names the file.
Result<nlohmann::json> LoadContent(std::string_view fileName);

// Reads a member of a content table, with an error naming the file and the member when it is
// missing or of another type.
template <typename T>
Result<T> ContentField(const nlohmann::json& table, std::string_view fileName, std::string_view member) {
    const auto it = table.find(member);
    if (it == table.end()) return Fail(std::string(fileName) + ": missing \"" + std::string(member) + "\"");
    try {
        return it->template get<T>();
    } catch (const std::exception&) {
        return Fail(std::string(fileName) + ": \"" + std::string(member) + "\" has the wrong type");
    }
}

}  // namespace engine
