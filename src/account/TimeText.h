#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "engine/Result.h"

namespace account {

// The text form of the local times kept in the user record and the device's store:
// "MM/dd/yyyy HH:mm:ss", 24-hour, in one fixed culture on every device ("01/31/2024 18:05:09").
// Whole seconds only: a fraction of a second is dropped.
std::string FormatTimeText(std::chrono::local_seconds time);

// Reads a time text. Besides the written form it takes one- or two-digit month, day and hour
// and a 12-hour time with " AM" or " PM" ("1/31/2024 6:05:09 PM"), as records written under
// the common 12-hour device setting carry; spaces around the text are allowed. Anything else,
// or a date that does not exist, is an error, which callers treat as an absent time.
engine::Result<std::chrono::local_seconds> ParseTimeText(std::string_view text);

}  // namespace account
