#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Result.h"

namespace engine {

// Number texts in one fixed culture: "." as the decimal separator, "," for thousands, "-" for
// negatives, "E+07" for exponents. Stored records and room properties carry these texts with no
// culture mark, so every device writes and reads them alike whatever its own settings.
//
// Rounding to fewer digits is half away from zero on the float's exact value (2.125 with two
// decimals is "2.13"). A negative value that rounds to zero is written without its sign.
// Infinities and NaN are written "Infinity", "-Infinity" and "NaN".

// The general form with at most `significantDigits` digits (1 or more): positional while the
// decimal exponent lies from -4 to significantDigits - 1, exponent form otherwise, trailing
// zeros dropped. With 7 digits: 9999999 is "9999999", 12500000 is "1.25E+07", 0.0001 is
// "0.0001" and 0.00001 is "1E-05".
std::string FormatGeneral(float value, int significantDigits);

// The shortest text that reads back as the same float, in the general form; positional up to
// nine integer digits or as many as the shortest text has (40 is "40", 12.5 is "12.5", 1e9 is
// "1E+09").
std::string FormatShortest(float value);

// Fixed point with exactly `decimals` decimals (0 or more): 15.999 with two is "16.00".
std::string FormatFixed(float value, int decimals);

// A whole number with thousands grouping: 1234.6 is "1,235", 0 is "0", -12500 is "-12,500".
std::string FormatWholeGrouped(float value);

// The short money form: "$" followed by the amount, shortened to thousands, millions, billions
// or trillions from 10,000 on ("$15.50K", "$2B"). All arithmetic is in 32-bit floats, so every
// device shows the same text.
std::string FormatShortMoney(float value);

// Reads a decimal number: optional sign, digits with an optional "." fraction, an optional
// exponent ("1.25E+07", "-50", ".5", "3e0"). Spaces, tabs and line breaks around the number are
// allowed; thousands separators, hexadecimal, "NaN" and "Infinity" are not. A value beyond the
// float range is an error, not an infinity.
Result<float> ParseFloat(std::string_view text);

// Reads a decimal integer with an optional sign (spaces around allowed) within the 32-bit range.
Result<std::int32_t> ParseInt32(std::string_view text);

// Reads "True" or "False" in any letter case (spaces around allowed).
Result<bool> ParseBoolean(std::string_view text);

}  // namespace engine
