/*
 * Writes local times in one fixed text form and parses that form, plus its looser 12-hour variant,
 * back. The parser walks the trimmed text with a single position that the small digit and
 * separator readers move forward, then checks ranges and the calendar before it builds a time.
 */
#include "account/TimeText.h"

#include <cstdio>

namespace account {

namespace {

// The result is a view into `text`, so it lives no longer than that text; a text of spaces alone
// gives an empty view.
std::string_view Trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

// Reads `min` to `max` decimal digits at `at`.
bool ReadNumber(std::string_view text, std::size_t& at, std::size_t min, std::size_t max, int& value) {
    std::size_t count = 0;
    value = 0;
    // Stopping at `max` leaves further digits for the next step: "123/" with a maximum of 2 reads
    // 12, and the following Expect('/') then fails on the 3.
    while (at < text.size() && count < max && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at] - '0');
        ++at;
        ++count;
    }
    return count >= min;
}

bool Expect(std::string_view text, std::size_t& at, char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

}  // namespace

std::string FormatTimeText(std::chrono::local_seconds time) {
    using namespace std::chrono;
    // floor rounds towards the past, so a time before 1970 still gets the right day and a time of
    // day that is not negative.
    const local_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{time - day};
    char text[48];
    std::snprintf(text, sizeof text, "%02u/%02u/%04d %02d:%02d:%02d", static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(date.year()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

engine::Result<std::chrono::local_seconds> ParseTimeText(std::string_view original) {
    using namespace std::chrono;
    const std::string_view text = Trim(original);
    // At most 40 characters of the input are quoted, so a damaged record cannot flood the message.
    auto fail = [&] { return engine::Fail("not a time text: \"" + std::string(original.substr(0, 40)) + "\""); };
    std::size_t at = 0;
    int monthNumber = 0, dayNumber = 0, yearNumber = 0, hour = 0, minute = 0, second = 0;
    if (!ReadNumber(text, at, 1, 2, monthNumber) || !Expect(text, at, '/') || !ReadNumber(text, at, 1, 2, dayNumber) ||
        !Expect(text, at, '/') || !ReadNumber(text, at, 4, 4, yearNumber) || !Expect(text, at, ' ') ||
        !ReadNumber(text, at, 1, 2, hour) || !Expect(text, at, ':') || !ReadNumber(text, at, 2, 2, minute) ||
        !Expect(text, at, ':') || !ReadNumber(text, at, 2, 2, second)) {
        return fail();
    }
    const std::string_view rest = text.substr(at);
    if (!rest.empty()) {
        auto isMarker = [&](char letter) {
            return rest.size() == 3 && rest[0] == ' ' && (rest[1] == letter || rest[1] == letter + ('a' - 'A')) &&
                   (rest[2] == 'M' || rest[2] == 'm');
        };
        const bool pm = isMarker('P');
        if (!pm && !isMarker('A')) return fail();
        if (hour < 1 || hour > 12) return fail();
        // The remainder turns 12 into 0 first: 12 AM becomes 0, 12 PM becomes 12 and 6 PM becomes
        // 18.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    if (hour > 23 || minute > 59 || second > 59 || yearNumber < 1) return fail();
    const year_month_day date{year{yearNumber}, month{static_cast<unsigned>(monthNumber)},
                              std::chrono::day{static_cast<unsigned>(dayNumber)}};
    // Month and day were only read as digits so far; this refuses month 13 or 02/30.
    if (!date.ok()) return fail();
    return local_days{date} + hours{hour} + minutes{minute} + seconds{second};
}

}  // namespace account
