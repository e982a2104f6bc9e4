/*
 * Pins down the texts in which balances and times are stored. Each test walks a table of cases:
 * the writers must give one exact text, while the readers accept a few more forms and must refuse
 * the rest. Written values are also read back, so the two directions cannot drift apart.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "account/ChipText.h"
#include "account/TimeText.h"

namespace {

using namespace std::chrono;

// Exponents start where seven digits no longer reach, at 10000000, and below 0.0001. Longer values
// are rounded: 1000000.5 has eight digits and becomes 1000001, so a tie goes away from zero and
// not to the even digit.
TEST(ChipText, SevenSignificantDigitsInTheGeneralForm) {
    struct Case {
        float chips;
        const char* text;
    };
    const Case cases[] = {
        {100000, "100000"},
        {9999999, "9999999"},
        {10000000, "1E+07"},  // 9,999,999 + 1
        {12500000, "1.25E+07"},
        {123456789.0f, "1.234568E+08"},
        {0, "0"},
        {12.5f, "12.5"},
        {-50, "-50"},
        {0.0001f, "0.0001"},
        {0.00001f, "1E-05"},
        {500000, "500000"},
        {1000000.5f, "1000001"},
    };
    for (const Case& c : cases) EXPECT_EQ(account::FormatChipText(c.chips), c.text) << c.chips;
}

TEST(ChipText, ReadsEitherFormAndRefusesOthers) {
    struct Case {
        const char* text;
        float chips;
    };
    const Case good[] = {{"100000", 100000}, {"1.25E+07", 12500000}, {"1E+07", 10000000}, {"1.234568E+08", 123456800},
                         {"-50", -50},       {" 12.5 ", 12.5f},      {"1e-05", 0.00001f}};
    for (const Case& c : good) {
        auto parsed = account::ParseChipText(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text;
        EXPECT_EQ(*parsed, c.chips) << c.text;
    }
    // A comma is refused both as decimal point and as thousands separator. 1e39 is a proper number
    // but lies beyond the largest float, about 3.4e38.
    for (const char* bad : {"", "1,25E+07", "100,000", "NaN", "Infinity", "abc", "1e39"}) {
        EXPECT_FALSE(account::ParseChipText(bad).ok()) << bad;
    }
    // A balance written and read again keeps its value up to seven digits.
    for (float chips : {12500000.0f, 99999.5f, -100000.0f, 3.4e38f}) {
        auto back = account::ParseChipText(account::FormatChipText(chips));
        ASSERT_TRUE(back.ok());
        // Allows a few units in the last place, since seven digits do not always give back the
        // same float bits.
        EXPECT_FLOAT_EQ(*back, chips);
    }
}

// Local time carries no zone, so the results do not depend on the machine's settings.
local_seconds At(int y, unsigned m, unsigned d, int h, int min, int s) {
    return local_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} + seconds{s};
}

TEST(TimeText, WritesTheFixedTwentyFourHourForm) {
    struct Case {
        local_seconds time;
        const char* text;
    };
    const Case cases[] = {
        {At(2024, 1, 31, 18, 5, 9), "01/31/2024 18:05:09"},
        {At(2024, 2, 29, 0, 0, 0), "02/29/2024 00:00:00"},
        {At(1999, 12, 31, 23, 59, 59), "12/31/1999 23:59:59"},
        {At(2030, 7, 4, 12, 0, 1), "07/04/2030 12:00:01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(account::FormatTimeText(c.time), c.text);
        auto back = account::ParseTimeText(c.text);
        ASSERT_TRUE(back.ok()) << c.text;
        EXPECT_EQ(*back, c.time) << c.text;
    }
}

// With a marker, 12 AM is hour 0, 12 PM stays 12 and 6 PM becomes 18; without one, the hour is
// read as 0 to 23. Single digits and surrounding white space are accepted, but a two-digit year, a
// three-digit month, year 0, missing seconds and fractions of a second are not.
TEST(TimeText, ReadsTheTwelveHourFormAndRefusesDamagedTexts) {
    struct Case {
        const char* text;
        local_seconds time;
    };
    const Case good[] = {
        {"1/31/2024 6:05:09 PM", At(2024, 1, 31, 18, 5, 9)},   {"1/31/2024 12:00:00 AM", At(2024, 1, 31, 0, 0, 0)},
        {"1/31/2024 12:30:00 PM", At(2024, 1, 31, 12, 30, 0)}, {"01/31/2024 06:05:09 am", At(2024, 1, 31, 6, 5, 9)},
        {"2/3/2024 7:08:09", At(2024, 2, 3, 7, 8, 9)},         {"  01/31/2024 18:05:09\n", At(2024, 1, 31, 18, 5, 9)},
    };
    for (const Case& c : good) {
        auto parsed = account::ParseTimeText(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text;
        EXPECT_EQ(*parsed, c.time) << c.text;
    }
    for (const char* bad : {
             "",
             "31.01.2024 18:05:09",  // another culture's form
             "2024-01-31T18:05:09",  // ISO form
             "31/01/2024 18:05:09",  // day first: month 31
             "02/30/2024 10:00:00",  // no such day
             "02/29/2023 10:00:00",  // not a leap year
             "01/31/2024 24:00:00",
             "01/31/2024 18:60:00",
             "01/31/2024 18:05:60",
             "01/31/2024 13:05:09 PM",  // a 12-hour time has no hour 13
             "01/31/2024 0:05:09 AM",
             "01/31/2024 18:05",
             "01/31/24 18:05:09",
             "01/31/2024 18:05:09 XM",
             "01/31/2024 18:05:09.5",
             "01/31/0000 18:05:09",
             "001/31/2024 18:05:09",
         }) {
        EXPECT_FALSE(account::ParseTimeText(bad).ok()) << bad;
    }
}

}  // namespace
