/*
 * Locates the content folder and parses one JSON table per call; nothing is cached.
 */
#include "engine/Content.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace engine {

std::filesystem::path ContentDir() {
    // A variable set to empty text counts as unset.
    if (const char* dir = std::getenv("POKER_CONTENT_DIR"); dir != nullptr && *dir != '\0') return dir;
    return POKER_SOURCE_CONTENT_DIR;
}

Result<nlohmann::json> LoadContent(std::string_view fileName) {
    const auto path = ContentDir() / fileName;
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail("content file " + path.string() + " cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    // parse throws on malformed text; catching it here lets callers handle a single kind of error.
    try {
        return nlohmann::json::parse(text.str());
    } catch (const std::exception& e) {
        return Fail("content file " + path.string() + " is not valid JSON: " + e.what());
    }
}

}  // namespace engine
