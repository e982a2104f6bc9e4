#pragma once

#include <cstdint>
#include <string>

#include "engine/Json.h"
#include "net/JsonFieldReader.h"

namespace account {

// The daily-bonus streak of the user record. The times are time texts (TimeText.h).
struct DailyBonus {
    // The position on the daily-bonus ladder.
    std::int32_t currentDailyBonusDay = 0;
    // When the last spin happened.
    std::string dailyBonusResetTime;
    // When the current ladder day began. The member name is the stored records' own.
    std::string firsetDailyBonusOfDayTime;

    engine::OrderedJson ToJsonValue() const;
    void ReadFields(net::JsonFieldReader& reader);

    bool operator==(const DailyBonus&) const = default;
};

}  // namespace account
