/*
 * Turns the rewards JSON into a RewardsContent, or into an error text. Load reads the file and
 * hands the parsed table to FromJson, which checks one member after another and returns at the
 * first failure, so a caller gets a fully checked table or none. The reels are read before the
 * combinations because a combination's symbols are checked against them. The slot machine builds
 * on these checks, for example on the ladder not being empty.
 */
#include "rewards/RewardsContent.h"

#include <cmath>
#include <string>

#include "engine/Content.h"

namespace rewards {

namespace {

// Both ends count: 0 gives no percentage part, 1000 one of ten times the base payout.
bool IsPercentage(std::int32_t value) { return value >= 0 && value <= 1000; }

}  // namespace

engine::Result<RewardsContent> RewardsContent::Load(std::string_view fileName) {
    auto table = engine::LoadContent(fileName);
    if (!table.ok()) return engine::Fail(table.error());
    return FromJson(*table, fileName);
}

engine::Result<RewardsContent> RewardsContent::FromJson(const nlohmann::json& table, std::string_view fileName) {
    const std::string file(fileName);
    if (!table.is_object()) return engine::Fail(file + ": is not an object");
    RewardsContent content;

    auto ladder = engine::ContentField<std::vector<std::int32_t>>(table, fileName, "dailyBonus");
    if (!ladder.ok()) return engine::Fail(ladder.error());
    if (ladder->empty()) return engine::Fail(file + ": \"dailyBonus\" is empty");
    if (ladder->size() > MAX_LADDER_DAYS) return engine::Fail(file + ": \"dailyBonus\" has more than 366 days");
    for (std::size_t d = 0; d < ladder->size(); ++d) {
        if (!IsPercentage((*ladder)[d])) {
            return engine::Fail(file + ": \"dailyBonus\" day " + std::to_string(d) + " is not a percentage from 0 to 1000");
        }
    }
    content.dailyBonus = std::move(ladder).value();

    auto vip = engine::ContentField<std::int32_t>(table, fileName, "vipBonus");
    if (!vip.ok()) return engine::Fail(vip.error());
    if (!IsPercentage(*vip)) return engine::Fail(file + ": \"vipBonus\" is not a percentage from 0 to 1000");
    content.vipBonus = *vip;

    // Both times go through one check; the pointer in the pair says which field receives the
    // value.
    for (auto [member, target] : {std::pair{"channelDuration", &content.channelDuration},
                                  std::pair{"timeBetweenSlotItems", &content.timeBetweenSlotItems}}) {
        auto seconds = engine::ContentField<float>(table, fileName, member);
        if (!seconds.ok()) return engine::Fail(seconds.error());
        // The isfinite test is needed besides the limits: a NaN compares false with both and would
        // pass them. 0 itself is refused, 60 is allowed.
        if (!std::isfinite(*seconds) || *seconds <= 0 || *seconds > 60) {
            return engine::Fail(file + ": \"" + member + "\" is not a time from 0 to 60 seconds");
        }
        *target = *seconds;
    }

    auto reels = engine::ContentField<std::vector<std::vector<std::string>>>(table, fileName, "reels");
    if (!reels.ok()) return engine::Fail(reels.error());
    if (reels->empty()) return engine::Fail(file + ": \"reels\" is empty");
    for (std::size_t r = 0; r < reels->size(); ++r) {
        const std::size_t stops = (*reels)[r].size();
        if (stops < MIN_REEL_STOPS) {
            return engine::Fail(file + ": \"reels\" reel " + std::to_string(r) + " has fewer than five stops");
        }
        if (stops > MAX_REEL_STOPS) {
            return engine::Fail(file + ": \"reels\" reel " + std::to_string(r) + " has more than 64 stops");
        }
    }
    content.reels = std::move(reels).value();

    const auto list = table.find("combinations");
    if (list == table.end()) return engine::Fail(file + ": missing \"combinations\"");
    if (!list->is_array()) return engine::Fail(file + ": \"combinations\" has the wrong type");
    if (list->empty()) return engine::Fail(file + ": \"combinations\" is empty");
    double weights = 0;
    for (std::size_t c = 0; c < list->size(); ++c) {
        const std::string where = "combinations[" + std::to_string(c) + "]";
        const auto& entry = (*list)[c];
        if (!entry.is_object()) return engine::Fail(file + ": \"" + where + "\" is not an object");
        Combination combination;
        auto chances = engine::ContentField<float>(entry, fileName, "chances");
        auto symbols = engine::ContentField<std::vector<std::int32_t>>(entry, fileName, "combinationIndex");
        auto payout = engine::ContentField<float>(entry, fileName, "payout");
        // All three fields are read before an error is reported; the first failed one, in the
        // order chances, combinationIndex, payout, is returned with its place added, such as
        // "combinations[2]".
        for (const std::string* error : {chances.ok() ? nullptr : &chances.error(), symbols.ok() ? nullptr : &symbols.error(),
                                         payout.ok() ? nullptr : &payout.error()}) {
            if (error != nullptr) return engine::Fail(*error + " in \"" + where + "\"");
        }
        if (!std::isfinite(*chances) || *chances < 0 || *chances > 100) {
            return engine::Fail(file + ": \"" + where + ".chances\" is not a weight from 0 to 100");
        }
        if (!std::isfinite(*payout) || *payout < 0 || *payout > 1e12f) {
            return engine::Fail(file + ": \"" + where + ".payout\" is not an amount of chips");
        }
        // The sizes must match before the loop below runs, since it uses r as an index into
        // content.reels.
        if (symbols->size() != content.reels.size()) {
            return engine::Fail(file + ": \"" + where + ".combinationIndex\" does not name one symbol per reel");
        }
        for (std::size_t r = 0; r < symbols->size(); ++r) {
            const std::int32_t symbol = (*symbols)[r];
            // A symbol is a position in its own reel's list: for a reel of five, 0 to 4 pass and 5
            // fails.
            if (symbol < 0 || static_cast<std::size_t>(symbol) >= content.reels[r].size()) {
                return engine::Fail(file + ": \"" + where + ".combinationIndex\" names no symbol of reel " + std::to_string(r));
            }
        }
        weights += *chances;
        combination.chances = *chances;
        combination.combinationIndex = std::move(symbols).value();
        combination.payout = *payout;
        content.allCombiantions.push_back(std::move(combination));
    }
    // A weight such as 33.3 has no exact float form, so the sum gets a small margin. A sum below
    // 100 passes; DrawCombination then falls back on its previous index for a draw that the
    // weights do not reach.
    if (weights > 100.0001) return engine::Fail(file + ": \"combinations\" weights add up to more than 100");
    return content;
}

}  // namespace rewards
