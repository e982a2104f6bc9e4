/*
 * Loads the lobby table and turns it into checked content: Load fetches the JSON and passes it to
 * FromJson, which stops at the first broken rule and returns an error naming the file and field.
 */
#include "lobby/LobbyContent.h"

#include <cmath>
#include <string>

#include "engine/Content.h"

namespace lobby {

engine::Result<LobbyContent> LobbyContent::Load(std::string_view fileName) {
    auto table = engine::LoadContent(fileName);
    if (!table.ok()) return engine::Fail(table.error());
    return FromJson(*table, fileName);
}

engine::Result<LobbyContent> LobbyContent::FromJson(const nlohmann::json& table, std::string_view fileName) {
    auto blinds = engine::ContentField<std::vector<float>>(table, fileName, "smallBlinds");
    if (!blinds.ok()) return engine::Fail(blinds.error());
    const std::string where = std::string(fileName) + ": \"smallBlinds\" ";
    if (blinds->empty()) return engine::Fail(where + "is empty");
    if (blinds->size() > MAX_BLINDS) return engine::Fail(where + "has more than 100 entries");
    for (std::size_t i = 0; i < blinds->size(); ++i) {
        const float blind = (*blinds)[i];
        // The finite test is needed as well, since NaN compares false with 0 and would pass the
        // second test alone.
        if (!std::isfinite(blind) || blind <= 0) {
            return engine::Fail(where + "entry " + std::to_string(i) + " is not a positive amount");
        }
        // Equal neighbours fail too: 5, 10, 10 is refused at entry 2, counting from 0.
        if (i > 0 && blind <= (*blinds)[i - 1]) {
            return engine::Fail(where + "entry " + std::to_string(i) + " is not above the one before it");
        }
    }
    LobbyContent content;
    content.smallBlinds = std::move(blinds).value();
    return content;
}

}  // namespace lobby
