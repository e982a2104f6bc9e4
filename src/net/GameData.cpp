/*
 * Carries the shared state of a poker round to and from JSON. Writing goes from ToJson through
 * ToJsonValue, and reading from FromJson through FromJsonValue, so the text and value forms share
 * one list of fields. That list is written out separately for each direction, so a new field must
 * be added to both under the same key.
 */
#include "net/GameData.h"

#include <utility>

#include "net/JsonFieldReader.h"

namespace net {

// The first six parameters share one type, so arguments passed in the wrong order still compile.
GameData::GameData(std::int32_t communityCardsRound_, std::int32_t smallBlindIndex_, std::int32_t bigBlindIndex_,
                   std::int32_t currentTurnIndex_, std::int32_t cycleOverIndex_, std::int32_t cycleOverIndexStreak_,
                   bool isCardsDistributed_, bool isRoundInProgress_, float potAmount_, std::string cardsData_)
    : communityCardsRound(communityCardsRound_),
      smallBlindIndex(smallBlindIndex_),
      bigBlindIndex(bigBlindIndex_),
      currentTurnIndex(currentTurnIndex_),
      cycleOverIndex(cycleOverIndex_),
      cycleOverIndexStreak(cycleOverIndexStreak_),
      isCardsDistributed(isCardsDistributed_),
      isRoundInProgress(isRoundInProgress_),
      potAmount(potAmount_),
      cardsData(std::move(cardsData_)) {}

engine::OrderedJson GameData::ToJsonValue() const {
    // An ordered object keeps its keys as inserted, so moving one of these lines changes the text
    // that ToJson produces.
    engine::OrderedJson json = engine::OrderedJson::object();
    json["communityCardsRound"] = communityCardsRound;
    json["smallBlindIndex"] = smallBlindIndex;
    json["bigBlindIndex"] = bigBlindIndex;
    json["currentTurnIndex"] = currentTurnIndex;
    json["cycleOverIndex"] = cycleOverIndex;
    json["cycleOverIndexStreak"] = cycleOverIndexStreak;
    json["isCardsDistributed"] = isCardsDistributed;
    json["isRoundInProgress"] = isRoundInProgress;
    json["potAmount"] = potAmount;
    json["cardsData"] = cardsData;
    return json;
}

std::string GameData::ToJson() const {
    return DumpCompact(ToJsonValue());
}

engine::Result<GameData> GameData::FromJsonValue(const engine::OrderedJson& json) {
    GameData data;
    // The single reads are not checked one by one; the outcome for the whole object comes from
    // Finish, which also receives the filled data.
    JsonFieldReader reader(json, "GameData");
    reader.Read("communityCardsRound", data.communityCardsRound);
    reader.Read("smallBlindIndex", data.smallBlindIndex);
    reader.Read("bigBlindIndex", data.bigBlindIndex);
    reader.Read("currentTurnIndex", data.currentTurnIndex);
    reader.Read("cycleOverIndex", data.cycleOverIndex);
    reader.Read("cycleOverIndexStreak", data.cycleOverIndexStreak);
    reader.Read("isCardsDistributed", data.isCardsDistributed);
    reader.Read("isRoundInProgress", data.isRoundInProgress);
    reader.Read("potAmount", data.potAmount);
    reader.Read("cardsData", data.cardsData);
    return reader.Finish(std::move(data));
}

engine::Result<GameData> GameData::FromJson(std::string_view text) {
    auto json = ParseJsonObject(text, "GameData");
    // A failed parse holds no value, so its error is passed on before json is dereferenced.
    if (!json.ok()) return engine::Fail(json.error());
    return FromJsonValue(*json);
}

}  // namespace net
