#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Result.h"

namespace rewards {

// One possible result of the slot machine.
struct Combination {
    // Weight in percent; the weights of all combinations add up to 100.
    float chances = 0;
    // One entry per reel: the symbol of that reel that comes to rest on the pay line.
    std::vector<std::int32_t> combinationIndex;
    // Base chips paid.
    float payout = 0;
};

// The slot machine's content table (content/rewards.json).
struct RewardsContent {
    // The bonus percentage of each day of the daily-bonus ladder.
    std::vector<std::int32_t> dailyBonus;
    std::int32_t vipBonus = 0;
    // How long every reel spins before it may stop, in seconds.
    float channelDuration = 0;
    // How long a symbol takes from one stop of its reel to the next, in seconds.
    float timeBetweenSlotItems = 0;
    // The symbols of each reel, left to right; a symbol is named by its picture.
    std::vector<std::vector<std::string>> reels;
    std::vector<Combination> allCombiantions;

    // The pay line is the fifth stop of a reel, so no reel can have fewer.
    static constexpr std::size_t MIN_REEL_STOPS = 5;
    static constexpr std::size_t MAX_REEL_STOPS = 64;
    static constexpr std::size_t MAX_LADDER_DAYS = 366;

    // Reads and checks the table: a non-empty ladder of percentages from 0 to 1000, positive
    // times, at least one reel of at least five symbols, and at least one combination, each
    // with a weight from 0 to 100, a symbol of every reel and a payout that is not negative;
    // the weights add up to 100 at most.
    static engine::Result<RewardsContent> Load(std::string_view fileName = "rewards.json");
    static engine::Result<RewardsContent> FromJson(const nlohmann::json& table, std::string_view fileName);
};

}  // namespace rewards
