/*
 * Converts the published settings node to and from JSON, the text forms going through the value
 * forms so that the key is handled in one place per direction.
 */
#include "account/GameSettings.h"

#include <utility>

#include "net/JsonFieldReader.h"

namespace account {

engine::OrderedJson GameSettings::ToJsonValue() const {
    engine::OrderedJson json = engine::OrderedJson::object();
    json["GameVersion"] = GameVersion;
    return json;
}

std::string GameSettings::ToJson() const {
    return net::DumpCompact(ToJsonValue());
}

engine::Result<GameSettings> GameSettings::FromJsonValue(const engine::OrderedJson& json) {
    GameSettings settings;
    net::JsonFieldReader reader(json, "GameSettings");
    reader.Read("GameVersion", settings.GameVersion);
    return reader.Finish(std::move(settings));
}

engine::Result<GameSettings> GameSettings::FromJson(std::string_view text) {
    auto json = net::ParseJsonObject(text, "GameSettings");
    // Text that does not parse as an object ends here with its error, before the result is
    // dereferenced.
    if (!json.ok()) return engine::Fail(json.error());
    return FromJsonValue(*json);
}

}  // namespace account
