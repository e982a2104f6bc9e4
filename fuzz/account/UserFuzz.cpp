// Feeds arbitrary text to the user record reader. Whatever it accepts must write back to text
// that reads the same record; the chip and time texts inside it must read without harm, and a
// chip text that reads writes back to one that reads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "account/ChipText.h"
#include "account/GameSettings.h"
#include "account/TimeText.h"
#include "account/User.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto user = account::User::FromJson(input);
    if (user.ok()) {
        const std::string text = user->ToJson();
        const auto again = account::User::FromJson(text);
        if (!again.ok() || !(*again == *user) || again->ToJson() != text) std::abort();

        if (const auto chips = account::ParseChipText(user->chips); chips.ok()) {
            if (!account::ParseChipText(account::FormatChipText(*chips)).ok()) std::abort();
        }
        for (const std::string* time : {&user->firstLoginTime, &user->lastLoginTime,
                                        &user->DailyBonusDetail.dailyBonusResetTime,
                                        &user->DailyBonusDetail.firsetDailyBonusOfDayTime}) {
            if (const auto parsed = account::ParseTimeText(*time); parsed.ok()) {
                const auto back = account::ParseTimeText(account::FormatTimeText(*parsed));
                if (!back.ok() || *back != *parsed) std::abort();
            }
        }
        for (const auto& item : user->challenges.challengeItems) {
            (void)account::ParseChipText(item.targetValue);
            (void)account::ParseChipText(item.currentValue);
        }
    } else if (user.error().empty()) {
        std::abort();
    }

    const auto settings = account::GameSettings::FromJson(input);
    if (settings.ok()) {
        const auto again = account::GameSettings::FromJson(settings->ToJson());
        if (!again.ok() || !(*again == *settings)) std::abort();
    }
    (void)account::ParseTimeText(input);
    return 0;
}
