#pragma once

#include <string>
#include <string_view>

#include "engine/Result.h"

namespace account {

// The text form of chip amounts kept in the user record: the general form with at most 7
// significant digits, "." as the decimal separator on every device. Whole numbers up to
// 9,999,999 are plain ("100000"); larger ones take exponent form (12,500,000 is "1.25E+07",
// 123,456,789 is "1.234568E+08"), so amounts above that lose their low digits on every write.
std::string FormatChipText(float chips);

// Reads a chip text in plain or exponent form ("100000", "1.25E+07"); spaces around it are
// allowed. Text in any other form (a comma decimal separator, "NaN", empty) is an error.
engine::Result<float> ParseChipText(std::string_view text);

}  // namespace account
