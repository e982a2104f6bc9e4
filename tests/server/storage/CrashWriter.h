#pragma once

// What the crash writer (a child process the crash test kills) writes, so the test can tell
// what each acknowledgement stands for.

#include <string>

#include "server/storage/RecordStore.h"

namespace storage_test {

// The record written at "users/k<i>": about 400 bytes, different for every i.
inline server::storage::Json CrashRecord(long i) {
    const auto n = std::to_string(i);
    return {{"UserName", "player " + n},
            {"Chips", std::to_string(1000 + i * 7)},
            {"Level", i % 50},
            {"ReferDetail", {{"MyCode", "C" + n}, {"ReferredMe", i % 3}}},
            {"Stats", {{"HandsPlayed", i}, {"Won", i / 2}, {"BestHand", "Royal Flush"}}},
            {"Padding", std::string(200, static_cast<char>('a' + i % 26))}};
}

inline constexpr const char* CRASH_COUNTER = "users/counter/Count";

}  // namespace storage_test
