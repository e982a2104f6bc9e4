/*
 * Pins down how floats become text and how text becomes numbers again, with tables of inputs and
 * exact expected strings. The formatting half covers shortened money, seven-digit general form,
 * shortest round-trip form, fixed decimals and grouped whole numbers. The parsing half lists what
 * is accepted and what must fail for floats, 32-bit integers and booleans. The two halves meet in
 * the shortest form, whose output has to parse back to the same float.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "net/NumberText.h"
#include "net/STATIC_STRINGS.h"

namespace {

// Since value is a float, a literal is rounded to the nearest float before the formatter sees it;
// 123456789, for instance, arrives as 123456792.
struct FormatCase {
    float value;
    const char* text;
};

// From 10,000 up the value is divided by the largest unit that fits, and two decimals appear when
// the remainder exceeds a hundredth of that unit. So 10010 leaves 10 and gives $10K, while 10011
// leaves 11 and gives $10.01K. The unit is picked before rounding, which is why 999999 becomes
// $1000.00K and not $1M.
TEST(GetFormattedValue, FollowsTheShortMoneyTable) {
    const FormatCase cases[] = {
        {0, "$0"},
        {2500, "$2500"},
        {12.5f, "$12.5"},
        {-50, "$-50"},
        {9999, "$9999"},
        {9999.5f, "$9999.5"},
        {0.1f, "$0.1"},
        {10000, "$10K"},
        {10010, "$10K"},  // a remainder of 10 is not above 10
        {10011, "$10.01K"},
        {15000, "$15K"},
        {15500, "$15.50K"},
        {15999, "$16.00K"},
        {10125, "$10.13K"},  // 10.125 is exact: half away from zero
        {999999, "$1000.00K"},
        {1000000, "$1M"},
        {1010000, "$1M"},  // a remainder of 10^4 is not above it
        {1250000, "$1.25M"},
        {1234567, "$1.23M"},
        {1999999, "$2.00M"},
        {2000000000, "$2B"},
        {2500000000.0f, "$2.50B"},
        {999999995904.0f, "$1T"},  // the float nearest to 10^12 counts as a trillion
        {1.5e12f, "$1.50T"},
        {3e15f, "$3000T"},
        {-1e7f, "$-10000000"},  // negatives never shorten
        {-1e10f, "$-1E+10"},
        {-0.0f, "$0"},
        {std::numeric_limits<float>::infinity(), "$Infinity"},
        {std::numeric_limits<float>::quiet_NaN(), "$NaN"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(net::STATIC_STRINGS::GetFormattedValue(c.value), c.text) << c.value;
    }
}

// Plain digits run from 0.0001 up to seven whole digits; outside that range the exponent form
// takes over with at least two exponent digits. For example 16777216 is 1.6777216E+07, which
// rounds to 1.677722E+07. Negative zero loses its sign.
TEST(NumberText, GeneralFormWithSevenDigits) {
    const FormatCase cases[] = {
        {0, "0"},
        {100000, "100000"},
        {9999999, "9999999"},
        {10000000, "1E+07"},
        {12500000, "1.25E+07"},
        {123456789.0f, "1.234568E+08"},
        {16777216, "1.677722E+07"},
        {10000005, "1.000001E+07"},  // exact tie, away from zero
        {12.5f, "12.5"},
        {-50, "-50"},
        {0.1f, "0.1"},
        {0.0001f, "0.0001"},
        {0.00001f, "1E-05"},
        {-0.00012345678f, "-0.0001234568"},
        {1234.5678f, "1234.568"},
        {3.4028235e38f, "3.402823E+38"},
        {1e-45f, "1.401298E-45"},
        {-0.0f, "0"},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(net::FormatGeneral(c.value, 7), c.text) << c.value;
}

// Uses as few digits as still identify the float: neighbours of 123456792 lie 8 apart, so 12345679
// followed by a zero is enough. Exponents start later than in the seven-digit form, at 1E+09.
TEST(NumberText, ShortestFormReadsBackUnchanged) {
    const FormatCase cases[] = {
        {0, "0"},
        {40, "40"},
        {12.5f, "12.5"},
        {0.1f, "0.1"},
        {-50, "-50"},
        {16777216, "16777216"},
        {123456789.0f, "123456790"},
        {1e8f, "100000000"},
        {1e9f, "1E+09"},
        {0.0001f, "0.0001"},
        {0.00001f, "1E-05"},
        {3.4028235e38f, "3.4028235E+38"},
    };
    for (const FormatCase& c : cases) {
        const std::string text = net::FormatShortest(c.value);
        EXPECT_EQ(text, c.text) << c.value;
        auto back = net::ParseFloat(text);
        ASSERT_TRUE(back.ok()) << text;
        EXPECT_EQ(*back, c.value) << text;
    }
}

// Digits come from the exact stored value, so 1e20f prints as 100000002004087734272. Halves round
// away from zero, and a negative that rounds to zero drops its minus sign.
TEST(NumberText, FixedAndGroupedForms) {
    struct FixedCase {
        float value;
        int decimals;
        const char* text;
    };
    const FixedCase fixed[] = {
        {15.999f, 2, "16.00"}, {10.011f, 2, "10.01"}, {2.5f, 0, "3"},  {-2.5f, 0, "-3"},
        {0.004f, 2, "0.00"},   {0.6f, 0, "1"},        {-0.4f, 0, "0"}, {1e20f, 0, "100000002004087734272"},
        {0.125f, 2, "0.13"},   {7, 3, "7.000"},
    };
    for (const FixedCase& c : fixed) EXPECT_EQ(net::FormatFixed(c.value, c.decimals), c.text) << c.value;

    // Rounding comes before grouping: 1234.6 becomes 1235 and then 1,235.
    const FormatCase grouped[] = {{0, "0"},           {999, "999"},        {1000, "1,000"},        {1234.6f, "1,235"},
                                  {12500, "12,500"},  {-12500, "-12,500"}, {1234567, "1,234,567"}, {-0.4f, "0"},
                                  {100000, "100,000"}};
    for (const FormatCase& c : grouped) EXPECT_EQ(net::FormatWholeGrouped(c.value), c.text) << c.value;
}

TEST(NumberText, ParsesTheInvariantFormsOnly) {
    struct ParseCase {
        const char* text;
        float value;
    };
    const ParseCase good[] = {
        {"100000", 100000},
        {"1.25E+07", 12500000},
        {"1.234568E+08", 123456800},
        {"1E+07", 10000000},
        {"-50", -50},
        {"+7", 7},
        {".5", 0.5f},
        {"5.", 5},
        {"3e0", 3},
        {"1e-05", 0.00001f},
        {" 12.5\t", 12.5f},
        {"0", 0},
    };
    for (const ParseCase& c : good) {
        auto parsed = net::ParseFloat(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
        EXPECT_EQ(*parsed, c.value) << c.text;
    }
    // Values too large for a float, such as 1e39, fail instead of turning into infinity. NaN and
    // Infinity are refused too, although the money formatter can write them.
    for (const char* bad :
         {"",    " ",   "1,5", "1,000", "12,5E+06", "NaN", "nan",   "Infinity", "inf",  "0x10",  "1e",
          "1e+", "--1", "+-1", "-",     ".",        "1 2", "1.2.3", "E5",       "1e39", "-1e39", "1e99999999999"}) {
        EXPECT_FALSE(net::ParseFloat(bad).ok()) << bad;
    }

    struct IntCase {
        const char* text;
        std::int32_t value;
    };
    // The lowest value is written as a subtraction because 2147483648 by itself does not fit a
    // 32-bit int. Both limits must parse; one step beyond either is in the failing list below.
    for (const IntCase& c : {IntCase{"0", 0}, IntCase{"-1", -1}, IntCase{" 40 ", 40}, IntCase{"+3", 3},
                             IntCase{"2147483647", 2147483647}, IntCase{"-2147483648", -2147483647 - 1}}) {
        auto parsed = net::ParseInt32(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text;
        EXPECT_EQ(*parsed, c.value);
    }
    for (const char* bad : {"", "1.0", "1e3", "2147483648", "-2147483649", "+-1", "++1", "0x1", "12a"}) {
        EXPECT_FALSE(net::ParseInt32(bad).ok()) << bad;
    }

    struct BoolCase {
        const char* text;
        bool value;
    };
    // Case and surrounding spaces do not matter, but the whole word must match, and digits do not
    // count as booleans.
    for (const BoolCase& c :
         {BoolCase{"True", true}, BoolCase{"false", false}, BoolCase{"TRUE", true}, BoolCase{" False ", false}}) {
        auto parsed = net::ParseBoolean(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text;
        EXPECT_EQ(*parsed, c.value);
    }
    for (const char* bad : {"", "1", "0", "yes", "Truth", "t"}) EXPECT_FALSE(net::ParseBoolean(bad).ok()) << bad;
}

}  // namespace
