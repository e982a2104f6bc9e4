#include "account/Challenges.h"

#include <utility>

namespace account {

ChallengeItem::ChallengeItem(ChallengeType type, std::string target, std::string current, std::string rewardChips)
    : challengeType(type),
      targetValue(std::move(target)),
      currentValue(std::move(current)),
      reward(std::move(rewardChips)) {}

engine::OrderedJson ChallengeItem::ToJsonValue() const {
    engine::OrderedJson json = engine::OrderedJson::object();
    json["challengeType"] = static_cast<std::int32_t>(challengeType);
    json["targetValue"] = targetValue;
    json["currentValue"] = currentValue;
    json["reward"] = reward;
    return json;
}

void ChallengeItem::ReadFields(net::JsonFieldReader& reader) {
    reader.ReadEnum("challengeType", challengeType);
    reader.Read("targetValue", targetValue);
    reader.Read("currentValue", currentValue);
    reader.Read("reward", reward);
}

Challenges::Challenges()
    : challengeItems{
          ChallengeItem(ChallengeType::c0_Count_Rounds, "100", "0", "500000"),
          ChallengeItem(ChallengeType::c1_Count_Wins, "50", "0", "500000"),
          ChallengeItem(ChallengeType::c2_Amount_Win, "1000000", "0", "500000"),
          ChallengeItem(ChallengeType::c3_Amount_Total, "10000000", "0", "500000"),
          ChallengeItem(ChallengeType::c4_Count_PlayTime, "20", "0", "500000"),
      } {}

engine::OrderedJson Challenges::ToJsonValue() const {
    engine::OrderedJson items = engine::OrderedJson::array();
    for (const ChallengeItem& item : challengeItems) items.push_back(item.ToJsonValue());
    engine::OrderedJson json = engine::OrderedJson::object();
    json["challengeItems"] = std::move(items);
    return json;
}

void Challenges::ReadFields(net::JsonFieldReader& reader) {
    reader.ReadObjectList("challengeItems", challengeItems,
                          [](net::JsonFieldReader& inner, ChallengeItem& item) { item.ReadFields(inner); });
}

}  // namespace account
