/*
 * Converts the daily-bonus streak to and from the user record's JSON; both directions must use the
 * same three keys, or values written by one would not be found by the other.
 */
#include "account/DailyBonus.h"

namespace account {

engine::OrderedJson DailyBonus::ToJsonValue() const {
    engine::OrderedJson json = engine::OrderedJson::object();
    json["currentDailyBonusDay"] = currentDailyBonusDay;
    json["dailyBonusResetTime"] = dailyBonusResetTime;
    json["firsetDailyBonusOfDayTime"] = firsetDailyBonusOfDayTime;
    return json;
}

void DailyBonus::ReadFields(net::JsonFieldReader& reader) {
    reader.Read("currentDailyBonusDay", currentDailyBonusDay);
    reader.Read("dailyBonusResetTime", dailyBonusResetTime);
    reader.Read("firsetDailyBonusOfDayTime", firsetDailyBonusOfDayTime);
}

}  // namespace account
