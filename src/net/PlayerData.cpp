/*
 * Turns a seat record into compact JSON text and back. Writing goes from the fields to an ordered
 * object and then to text; reading parses the text into an object and then picks the fields out by
 * key. Each key is spelled once in either direction, so a renamed or added field needs both
 * changed together.
 */
#include "net/PlayerData.h"

#include <utility>

#include "net/JsonFieldReader.h"

namespace net {

engine::OrderedJson PlayerData::ToJsonValue() const {
    // The object keeps insertion order, so moving one of these assignments changes the text that
    // is sent.
    engine::OrderedJson json = engine::OrderedJson::object();
    json["playerIndex"] = playerIndex;
    json["playerName"] = playerName;
    json["playerBalance"] = playerBalance;
    json["avatarIndex"] = avatarIndex;
    json["isOccupied"] = isOccupied;
    json["isActive"] = isActive;
    json["isBot"] = isBot;
    json["betAmountInCurrentHand"] = betAmountInCurrentHand;
    json["isFolded"] = isFolded;
    json["isAllIn"] = isAllIn;
    json["sidePot"] = sidePot;
    json["contributedInHand"] = contributedInHand;
    return json;
}

std::string PlayerData::ToJson() const {
    return DumpCompact(ToJsonValue());
}

engine::Result<PlayerData> PlayerData::FromJsonValue(const engine::OrderedJson& json) {
    PlayerData data;
    JsonFieldReader reader(json, "PlayerData");
    reader.Read("playerIndex", data.playerIndex);
    reader.Read("playerName", data.playerName);
    reader.Read("playerBalance", data.playerBalance);
    reader.Read("avatarIndex", data.avatarIndex);
    reader.Read("isOccupied", data.isOccupied);
    reader.Read("isActive", data.isActive);
    reader.Read("isBot", data.isBot);
    reader.Read("betAmountInCurrentHand", data.betAmountInCurrentHand);
    reader.Read("isFolded", data.isFolded);
    reader.Read("isAllIn", data.isAllIn);
    reader.Read("sidePot", data.sidePot);
    reader.Read("contributedInHand", data.contributedInHand);
    // No read above is checked on its own; callers learn only from this result whether the record
    // was accepted.
    return reader.Finish(std::move(data));
}

engine::Result<PlayerData> PlayerData::FromJson(std::string_view text) {
    auto json = ParseJsonObject(text, "PlayerData");
    if (!json.ok()) return engine::Fail(json.error());
    return FromJsonValue(*json);
}

}  // namespace net
