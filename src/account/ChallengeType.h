#pragma once

#include <cstdint>

namespace account {

// The five long-running challenges; each one's progress is the record's challenge item at the
// index of its value.
enum class ChallengeType : std::int32_t {
    c0_Count_Rounds = 0,
    c1_Count_Wins = 1,
    c2_Amount_Win = 2,
    c3_Amount_Total = 3,
    c4_Count_PlayTime = 4,
};

inline constexpr int CHALLENGE_TYPE_COUNT = 5;

}  // namespace account
