/*
 * Builds a new player's record and converts records to and from their stored JSON. The nested
 * parts write and read themselves, while this code names them and places them in the whole.
 * Reading fills a local record and hands it out only through the reader's final result.
 */
#include "account/User.h"

#include <utility>

#include "account/TimeText.h"
#include "net/JsonFieldReader.h"

namespace account {

User::User(std::chrono::local_seconds createdAt) {
    // Formatted once and copied, so the four times of a new record are the same text.
    const std::string now = FormatTimeText(createdAt);
    firstLoginTime = now;
    lastLoginTime = now;
    DailyBonusDetail.dailyBonusResetTime = now;
    DailyBonusDetail.firsetDailyBonusOfDayTime = now;
}

engine::OrderedJson User::ToJsonValue() const {
    // Members come out in the order they are assigned here, because the ordered JSON type keeps
    // insertion order.
    engine::OrderedJson json = engine::OrderedJson::object();
    json["playerName"] = playerName;
    json["chips"] = chips;
    json["avatarIndex"] = avatarIndex;
    json["firstLoginTime"] = firstLoginTime;
    json["lastLoginTime"] = lastLoginTime;
    json["stats"] = stats.ToJsonValue();
    json["challenges"] = challenges.ToJsonValue();
    json["ReferDetail"] = ReferDetail.ToJsonValue();
    json["DailyBonusDetail"] = DailyBonusDetail.ToJsonValue();
    return json;
}

std::string User::ToJson() const {
    return net::DumpCompact(ToJsonValue());
}

engine::Result<User> User::FromJsonValue(const engine::OrderedJson& json) {
    // Starts from the default constructor, not the one that stamps times, so an absent time is not
    // mistaken for the present moment.
    User user;
    net::JsonFieldReader reader(json, "User");
    reader.Read("playerName", user.playerName);
    reader.Read("chips", user.chips);
    reader.Read("avatarIndex", user.avatarIndex);
    reader.Read("firstLoginTime", user.firstLoginTime);
    reader.Read("lastLoginTime", user.lastLoginTime);
    reader.ReadObject("stats", [&](net::JsonFieldReader& inner) { user.stats.ReadFields(inner); });
    reader.ReadObject("challenges", [&](net::JsonFieldReader& inner) { user.challenges.ReadFields(inner); });
    reader.ReadObject("ReferDetail", [&](net::JsonFieldReader& inner) { user.ReferDetail.ReadFields(inner); });
    reader.ReadObject("DailyBonusDetail",
                      [&](net::JsonFieldReader& inner) { user.DailyBonusDetail.ReadFields(inner); });
    // The reads above return nothing that is checked; a member of the wrong type shows up here, as
    // an error in place of the record.
    return reader.Finish(std::move(user));
}

engine::Result<User> User::FromJson(std::string_view text) {
    auto json = net::ParseJsonObject(text, "User");
    if (!json.ok()) return engine::Fail(json.error());
    return FromJsonValue(*json);
}

}  // namespace account
