/*
 * Reads the system clock in whole seconds. Local time is that same instant plus the device zone's
 * UTC offset at that moment, for example 7200 seconds at UTC+2.
 */
#include "engine/Calendar.h"

#include <ctime>

namespace engine {

std::chrono::sys_seconds SystemCalendar::NowUtc() const {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

std::chrono::local_seconds SystemCalendar::NowLocal() const {
    const auto utc = NowUtc();
    const std::time_t t = std::chrono::system_clock::to_time_t(utc);
    std::tm local{};
    localtime_r(&t, &local);
    return std::chrono::local_seconds{utc.time_since_epoch() + std::chrono::seconds{local.tm_gmtoff}};
}

}  // namespace engine
