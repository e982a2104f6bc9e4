/*
 * Formats floats as text and parses text into numbers and booleans. The formatters turn a float
 * into a Decimal, either with its exact digits or with the shortest ones that read back unchanged,
 * and then round and lay out those decimal digits without further float arithmetic. The parsers
 * trim the text, check what std::from_chars would treat differently, and require the whole text to
 * be used up. Failures come back as errors that quote the input.
 */
#include "engine/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace engine {

namespace {

// A decimal number as sign, significant digits and scale: the value is 0.d1d2d3... x 10^scale.
// Zero has no digits. The digits never end in '0'.
struct Decimal {
    bool negative = false;
    std::string digits;
    int scale = 0;
};

void StripTrailingZeros(Decimal& number) {
    while (!number.digits.empty() && number.digits.back() == '0') number.digits.pop_back();
    // Gives zero a single form, so the layout code never sees a leftover scale without digits.
    if (number.digits.empty()) number.scale = 0;
}

// Reads the text that std::to_chars writes in scientific form ("d.ddde+XX").
Decimal FromScientific(std::string_view text) {
    // For "1.5e+03" the digits become "15" and the exponent 3, so the scale is 4: 0.15 x 10^4 =
    // 1500.
    Decimal number;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        number.negative = true;
        ++i;
    }
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] != '.') number.digits.push_back(text[i]);
    }
    int exponent = 0;
    if (i < text.size()) {
        std::string_view rest = text.substr(i + 1);
        // std::from_chars does not accept a leading plus.
        if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
        std::from_chars(rest.data(), rest.data() + rest.size(), exponent);
    }
    // Leading zeros only appear for the value zero.
    std::size_t first = number.digits.find_first_not_of('0');
    // The negative flag may stay set for -0; Sign ignores it when there are no digits.
    if (first == std::string::npos) {
        number.digits.clear();
        number.scale = 0;
        return number;
    }
    number.digits.erase(0, first);
    // The text has one digit before the point and Decimal has none, hence one more power of ten.
    number.scale = exponent + 1;
    StripTrailingZeros(number);
    return number;
}

// Every digit of the float's exact binary value. A float's exact decimal expansion has at most
// 112 significant digits, so 120 after the first one are always enough.
Decimal ExactDigits(float value) {
    char buffer[160];
    // Widening to double is exact. Sign, first digit, point, 120 decimals and a two-digit exponent
    // need at most 127 characters, so the buffer always suffices.
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::scientific, 120);
    return FromScientific(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

Decimal ShortestDigits(float value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return FromScientific(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

// Keeps the first `keep` significant digits, rounding half away from zero.
void RoundTo(Decimal& number, int keep) {
    // FormatFixed passes a negative count when the value is below a tenth of the last decimal
    // shown. For 0.0004 at two decimals the scale is -3 and keep is -1, and the result is zero.
    if (keep < 0) {
        number.digits.clear();
        number.scale = 0;
        return;
    }
    if (static_cast<int>(number.digits.size()) <= keep) return;
    // One digit decides, because half rounds away from zero whatever follows. keep may be 0 here:
    // 0.75 at no decimals has digits "75" and scale 0, and the 7 rounds it up to 1.
    const bool up = number.digits[static_cast<std::size_t>(keep)] >= '5';
    number.digits.resize(static_cast<std::size_t>(keep));
    // Rounding up turns trailing nines into zeros, which are dropped, and raises the digit before
    // them. If only nines were kept, the number grows by a place: 99.5 at two digits goes from
    // "99" with scale 2 to "1" with scale 3, which is 100.
    if (up) {
        while (!number.digits.empty() && number.digits.back() == '9') number.digits.pop_back();
        if (number.digits.empty()) {
            number.digits = "1";
            number.scale += 1;
        } else {
            number.digits.back() = static_cast<char>(number.digits.back() + 1);
        }
    }
    // Cutting can leave zeros at the end: "104" kept to two digits is "10", stored as "1".
    StripTrailingZeros(number);
}

std::string NonFinite(float value) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-Infinity" : "Infinity";
}

std::string Sign(const Decimal& number) {
    // Called after rounding, so -0.001 at two decimals prints as "0.00" without a minus.
    return number.negative && !number.digits.empty() ? "-" : "";
}

// The general layout: positional while the scale lies from -3 to `maxDigits`, else exponent form.
std::string LayOutGeneral(const Decimal& number, int maxDigits) {
    std::string text = Sign(number);
    int position = number.scale;
    // With six digits, 1234567 is rounded to "123457" with scale 7 and becomes "1.23457E+06". At
    // the small end, 0.0001 has scale -3 and stays positional, while 0.00001 has scale -4 and
    // becomes "1E-05".
    const bool scientific = !number.digits.empty() && (position > maxDigits || position < -3);
    if (scientific) position = 1;
    std::size_t next = 0;
    if (position > 0) {
        for (int i = 0; i < position; ++i) {
            // Whole places beyond the stored digits are zeros: "15" with scale 4 prints as 1500.
            text.push_back(next < number.digits.size() ? number.digits[next++] : '0');
        }
    } else {
        text.push_back('0');
    }
    if (next < number.digits.size() || position < 0) {
        text.push_back('.');
        // A negative scale counts the zeros between the point and the first digit. After a whole
        // part position is positive and this adds nothing.
        for (; position < 0; ++position) text.push_back('0');
        text.append(number.digits, next);
    }
    if (scientific) {
        const int exponent = number.scale - 1;
        text.push_back('E');
        text.push_back(exponent < 0 ? '-' : '+');
        const std::string magnitude = std::to_string(exponent < 0 ? -exponent : exponent);
        // The exponent has at least two digits, as in E+06.
        if (magnitude.size() < 2) text.push_back('0');
        text += magnitude;
    }
    return text;
}

std::string_view Trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string Quoted(std::string_view text) {
    // Limits the length of error messages when the input is very long; the count is in bytes.
    constexpr std::size_t kShown = 40;
    std::string shown(text.substr(0, kShown));
    if (text.size() > kShown) shown += "...";
    return "\"" + shown + "\"";
}

}  // namespace

std::string FormatGeneral(float value, int significantDigits) {
    if (!std::isfinite(value)) return NonFinite(value);
    if (significantDigits < 1) significantDigits = 1;
    // Rounds from the exact digits, so the value is rounded only once. 0.1f at seven digits keeps
    // "1000000", which strips to "1" and prints as 0.1.
    Decimal number = ExactDigits(value);
    RoundTo(number, significantDigits);
    return LayOutGeneral(number, significantDigits);
}

std::string FormatShortest(float value) {
    if (!std::isfinite(value)) return NonFinite(value);
    // Nine digits always suffice for a float to read back unchanged; the positional range
    // reaches at least that far so that whole numbers such as 16777216 stay plain.
    constexpr int kRoundTripDigits = 9;
    const Decimal number = ShortestDigits(value);
    // The limit is compared with the scale: 16777216 has scale 8 and prints in full, while one
    // billion has scale 10 and prints as "1E+09".
    const int maxDigits = std::max(static_cast<int>(number.digits.size()), kRoundTripDigits);
    return LayOutGeneral(number, maxDigits);
}

std::string FormatFixed(float value, int decimals) {
    if (!std::isfinite(value)) return NonFinite(value);
    if (decimals < 0) decimals = 0;
    Decimal number = ExactDigits(value);
    // The digits to keep are those before the point plus the decimals. 2.5 at no decimals has
    // scale 1, keeps one digit and becomes 3; -2.5 becomes -3.
    RoundTo(number, number.scale + decimals);
    std::string text = Sign(number);
    if (number.scale > 0) {
        // Reads the scale after rounding, so a carry into a new place, as from 99.5 to 100, gets
        // its extra digit.
        for (int i = 0; i < number.scale; ++i) {
            const auto index = static_cast<std::size_t>(i);
            text.push_back(index < number.digits.size() ? number.digits[index] : '0');
        }
    } else {
        text.push_back('0');
    }
    if (decimals > 0) {
        text.push_back('.');
        for (int i = 0; i < decimals; ++i) {
            const int index = number.scale + i;
            // An index below 0 is a zero right after the point, and one past the end is padding.
            // 0.05 at two decimals has scale -1, so indexes -1 and 0 give "05".
            const bool inside = index >= 0 && index < static_cast<int>(number.digits.size());
            text.push_back(inside ? number.digits[static_cast<std::size_t>(index)] : '0');
        }
    }
    return text;
}

std::string FormatWholeGrouped(float value) {
    if (!std::isfinite(value)) return NonFinite(value);
    // Rounds before grouping, because a carry can add a digit that needs a comma: 999.5 becomes
    // "1000" and then "1,000".
    const std::string plain = FormatFixed(value, 0);
    const bool negative = !plain.empty() && plain.front() == '-';
    const std::string_view digits = std::string_view(plain).substr(negative ? 1 : 0);
    std::string text = negative ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the number of digits still to write is a multiple of three,
        // except at the start.
        if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

std::string FormatShortMoney(float value) {
    // A non-finite amount only comes from a fault elsewhere; show it as it is instead of
    // dividing it into a nonsense "InfinityT".
    if (!std::isfinite(value)) return "$" + FormatShortest(value);

    struct Tier {
        float threshold;
        float divisor;
        // A remainder up to this much is shown without decimals.
        float tolerance;
        const char* suffix;
    };
    // 1e12f is the float nearest to 10^12 (999999995904), which therefore counts as a trillion.
    static constexpr Tier kTiers[] = {
        {1e12f, 1e12f, 1e10f, "T"},
        {1e9f, 1e9f, 1e7f, "B"},
        {1e6f, 1e6f, 1e4f, "M"},
        {1e4f, 1e3f, 10.0f, "K"},
    };
    // The tiers must stay in descending order, since the first threshold reached wins.
    for (const Tier& tier : kTiers) {
        if (value >= tier.threshold) {
            const float remainder = std::fmod(value, tier.divisor);
            const float scaled = value / tier.divisor;
            // 12500 leaves a remainder of 500, above the tolerance of 10, and gives "$12.50K";
            // 10005 leaves 5 and gives "$10K".
            const int decimals = remainder <= tier.tolerance ? 0 : 2;
            return "$" + FormatFixed(scaled, decimals) + tier.suffix;
        }
    }
    // Amounts below 10,000, negative ones included, are not shortened: 9999 gives "$9999",
    // although the K tier divides by 1,000.
    return "$" + FormatShortest(value);
}

Result<float> ParseFloat(std::string_view text) {
    std::string_view number = Trim(text);
    // Check the shape first: std::from_chars would also take "inf", "nan" and hexadecimal forms.
    std::size_t i = 0;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
    std::size_t mantissaDigits = 0;
    while (i < number.size() && IsDigit(number[i])) ++i, ++mantissaDigits;
    if (i < number.size() && number[i] == '.') {
        ++i;
        while (i < number.size() && IsDigit(number[i])) ++i, ++mantissaDigits;
    }
    // Digits on either side of the point count, so ".5" and "5." pass while "." and a lone sign
    // fail.
    bool shaped = mantissaDigits > 0;
    if (shaped && i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < number.size() && IsDigit(number[i])) ++i, ++exponentDigits;
        // An exponent mark must be followed by a digit, so "1e" and "1e+" are rejected.
        shaped = exponentDigits > 0;
    }
    // Stopping before the end means there is other text after the number, as in "12abc" or
    // "1,000".
    if (!shaped || i != number.size()) return Fail("not a number: " + Quoted(text));
    // front() is valid because the shape check has proved the text is not empty. The plus goes
    // because std::from_chars does not take one.
    if (number.front() == '+') number.remove_prefix(1);
    float value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) return Fail("number out of range: " + Quoted(text));
    if (error != std::errc{} || end != number.data() + number.size() || !std::isfinite(value)) {
        return Fail("not a number: " + Quoted(text));
    }
    return value;
}

Result<std::int32_t> ParseInt32(std::string_view text) {
    std::string_view number = Trim(text);
    const bool plus = !number.empty() && number.front() == '+';
    if (plus) number.remove_prefix(1);
    // std::from_chars takes a minus but no plus; a plus followed by any sign is no integer.
    if (number.empty() || (plus && (number.front() == '-' || number.front() == '+'))) {
        return Fail("not an integer: " + Quoted(text));
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) return Fail("integer out of range: " + Quoted(text));
    // std::from_chars stops at the first character that does not fit, so "12.5" would pass as 12
    // without the check on end.
    if (error != std::errc{} || end != number.data() + number.size()) {
        return Fail("not an integer: " + Quoted(text));
    }
    return value;
}

Result<bool> ParseBoolean(std::string_view text) {
    const std::string_view word = Trim(text);
    // Folds only A to Z in the first argument, independent of locale; the second must already be
    // lower case.
    auto equalsIgnoringCase = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const char lower = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
            if (lower != b[i]) return false;
        }
        return true;
    };
    if (equalsIgnoringCase(word, "true")) return true;
    if (equalsIgnoringCase(word, "false")) return false;
    // Other spellings, such as "1", "yes" or empty text, are errors and not false.
    return Fail("not a boolean: " + Quoted(text));
}

}  // namespace engine
