/*
 * Tracks challenge progress in the player's record, decides when a challenge can be claimed, pays
 * it and draws it on the cards. Values are kept as text, so each operation parses them, works on
 * numbers and writes text back; round, win and play-time counts use whole numbers, the other
 * challenges use floating amounts. A claim pays the current reward and raises both target and
 * reward by a quarter for the next time. Cards only read the record and go through the manager to
 * claim, then redraw themselves from the changed values.
 */
#include "rewards/ChallengeManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "account/ChipText.h"
#include "account/PlayerProfile.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "net/STATIC_STRINGS.h"

namespace rewards {

namespace {

constexpr std::string_view LOG = "rewards";

// Strips spaces and tabs only; a line break stays in the text and makes the number parsers refuse
// it.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

int IndexOf(ChallengeType type) { return static_cast<int>(type); }

// Guards the casts to an index: a value outside the enum's range must not reach the item list.
bool IsKnown(ChallengeType type) { return IndexOf(type) >= 0 && IndexOf(type) < account::CHALLENGE_TYPE_COUNT; }

// The record's item for `type`, made present first: a short list is filled up with the defaults
// of the challenges it misses.
account::ChallengeItem* EditableItem(account::Challenges& challenges, ChallengeType type) {
    if (!IsKnown(type)) return nullptr;
    // With two items stored and a type of index 3, defaults 2 and 3 are appended, so the existing
    // items keep their places. The returned pointer holds only until the list next grows or is
    // replaced.
    const account::Challenges defaults;
    auto& items = challenges.challengeItems;
    while (static_cast<int>(items.size()) <= IndexOf(type)) items.push_back(defaults.challengeItems[items.size()]);
    return &items[static_cast<std::size_t>(IndexOf(type))];
}

std::string WholeText(long long value) { return std::to_string(value); }

// A damaged record can hold any count; sums stop at the ends of the range instead of wrapping.
long long SaturatingAdd(long long a, long long b) {
    long long sum = 0;
    // The builtin returns true on overflow. A sum can only overflow in the direction of b's sign,
    // so that sign picks the end of the range.
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
}

}  // namespace

bool IsCountChallenge(ChallengeType type) {
    return type == ChallengeType::c0_Count_Rounds || type == ChallengeType::c1_Count_Wins ||
           type == ChallengeType::c4_Count_PlayTime;
}

// The read-only counterpart of EditableItem: it returns a copy and answers from the defaults for a
// missing item, without adding it to the record.
std::optional<account::ChallengeItem> ChallengeOf(const account::Challenges& challenges, ChallengeType type) {
    if (!IsKnown(type)) return std::nullopt;
    const auto index = static_cast<std::size_t>(IndexOf(type));
    if (index < challenges.challengeItems.size()) return challenges.challengeItems[index];
    return account::Challenges().challengeItems[index];
}

std::string FormatProgressAmount(double amount) {
    // Fixed notation writes 12500000 in full rather than with an exponent. The longest finite
    // double needs under 330 characters in this form, so the buffer is large enough.
    char buffer[400];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::fixed);
    if (written.ec != std::errc{}) return "0";
    return std::string(buffer, written.ptr);
}

std::optional<double> ParseProgressAmount(const std::string& text) {
    const std::string trimmed = Trimmed(text);
    if (trimmed.empty()) return std::nullopt;
    double value = 0;
    const char* end = trimmed.data() + trimmed.size();
    const auto read = std::from_chars(trimmed.data(), end, value, std::chars_format::general);
    // The whole text must be consumed, so "12abc" is refused rather than read as 12. from_chars
    // also accepts "inf" and "nan", which the last test turns away.
    if (read.ec != std::errc{} || read.ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<long long> ParseWholeNumber(const std::string& text) {
    const std::string trimmed = Trimmed(text);
    long long value = 0;
    const char* end = trimmed.data() + trimmed.size();
    const auto read = std::from_chars(trimmed.data(), end, value);
    // For "1.25E+07" the integer read stops at the point with 1, so the end test fails and the
    // text goes on to the amount parser, which gives 12500000.
    if (!trimmed.empty() && read.ec == std::errc{} && read.ptr == end) return value;
    // A count written in the amount form by an older save ("1.25E+07") still reads.
    auto amount = ParseProgressAmount(trimmed);
    // The limit lies below 2^53, where a double still holds every whole number exactly, and it
    // keeps the cast within range. A fraction is cut toward zero: "2.9" gives 2.
    if (!amount || std::fabs(*amount) > 9e15) return std::nullopt;
    return static_cast<long long>(std::trunc(*amount));
}

// Gives null when no link is registered or when the registered one is of another class, so callers
// must check.
ChallengeManager* ChallengeManager::Instance() { return dynamic_cast<ChallengeManager*>(table::ChallengeLink::Instance()); }

void ChallengeManager::Update_Challenge(ChallengeType type, float amount) {
    auto* profile = account::PLAYER_PROFILE::Instance();
    if (profile == nullptr) return;
    account::ChallengeItem* item = EditableItem(profile->userData.challenges, type);
    if (item == nullptr) return;
    // Must come before any arithmetic: converting NaN to an integer is undefined, and a non-finite
    // sum would be written into the record.
    if (!std::isfinite(amount)) {
        engine::Log::Warning(LOG, "a challenge report that is not a number is ignored");
        return;
    }
    if (IsCountChallenge(type)) {
        const auto current = ParseWholeNumber(item->currentValue);
        // Unreadable progress is left as it stands; counting it as zero would overwrite the stored
        // text.
        if (!current) {
            engine::Log::Error(LOG, "a challenge's progress does not read, so it is not changed: " + item->currentValue);
            return;
        }
        // The clamp keeps the float inside the 32-bit range, outside which the cast is undefined.
        // Fractions are dropped, so a report of 1.9 adds 1.
        const auto step = static_cast<std::int32_t>(std::clamp(amount, -2.1e9f, 2.1e9f));
        item->currentValue = WholeText(SaturatingAdd(*current, step));
    } else {
        const auto current = ParseProgressAmount(item->currentValue);
        if (!current) {
            engine::Log::Error(LOG, "a challenge's progress does not read, so it is not changed: " + item->currentValue);
            return;
        }
        // Added in double because a float loses single units above 16777216: 20000000 plus 1 would
        // stay 20000000.
        item->currentValue = FormatProgressAmount(*current + static_cast<double>(amount));
    }
    profile->UpdateUserData();
}

bool ChallengeManager::IsClaimable(ChallengeType type) const {
    auto* profile = account::PLAYER_PROFILE::Instance();
    if (profile == nullptr) return false;
    const auto item = ChallengeOf(profile->userData.challenges, type);
    if (!item) return false;
    if (IsCountChallenge(type)) {
        const auto current = ParseWholeNumber(item->currentValue);
        const auto target = ParseWholeNumber(item->targetValue);
        // An unreadable current or target value makes the challenge unclaimable. Reaching the
        // target exactly is enough.
        return current && target && *current >= *target;
    }
    const auto current = ParseProgressAmount(item->currentValue);
    const auto target = ParseProgressAmount(item->targetValue);
    return current && target && *current >= *target;
}

bool ChallengeManager::Claim(ChallengeType type) {
    auto* profile = account::PLAYER_PROFILE::Instance();
    // Passing IsClaimable proves that the type is known and the target parses, which is why the
    // item and the parsed target are dereferenced below without checks.
    if (profile == nullptr || !IsClaimable(type)) return false;
    account::ChallengeItem* item = EditableItem(profile->userData.challenges, type);
    const auto reward = account::ParseChipText(item->reward);
    const auto balance = account::ParseChipText(profile->userData.chips);
    // Both texts are checked before anything is written, so a refused claim leaves the target and
    // reward as they were.
    if (!reward.ok() || !balance.ok()) {
        engine::Log::Error(LOG, "a challenge's reward or the balance does not read: the claim is refused");
        return false;
    }
    if (IsCountChallenge(type)) {
        const long long target = *ParseWholeNumber(item->targetValue);
        // The quarter is a whole-number division: a target of 10 becomes 12. Progress is not
        // reset, so what was already done counts toward the raised target.
        item->targetValue = WholeText(SaturatingAdd(target, target / 4));
    } else {
        const float target = static_cast<float>(*ParseProgressAmount(item->targetValue));
        item->targetValue = account::FormatChipText(target + target * 0.25f);
    }
    // The record gets the raised reward while the local value stays at the old one, which is what
    // gets paid: a reward of 1000 pays 1000 and is stored as 1250.
    item->reward = account::FormatChipText(*reward + *reward * 0.25f);
    // The balance's save writes the whole record, the raised target and reward with it.
    profile->UpdateChips(*reward);
    return true;
}

// ---- ChallengeCard ----

std::string ChallengeInfoText(ChallengeType type, const account::ChallengeItem& item) {
    // An unreadable target is shown as 0. This is for display only; claiming works from the parsed
    // values and refuses them.
    const auto whole = [&] { return WholeText(ParseWholeNumber(item.targetValue).value_or(0)); };
    const auto amount = [&] {
        return net::STATIC_STRINGS::GetFormattedValue(static_cast<float>(ParseProgressAmount(item.targetValue).value_or(0)));
    };
    switch (type) {
        case ChallengeType::c0_Count_Rounds: return "Play " + whole() + " rounds!";
        case ChallengeType::c1_Count_Wins: return "Win " + whole() + " rounds!";
        case ChallengeType::c2_Amount_Win: return "Win " + amount() + " chips!";
        case ChallengeType::c3_Amount_Total: return "Play " + amount() + " chips!";
        case ChallengeType::c4_Count_PlayTime: return "Play " + whole() + " minutes!";
    }
    // Reached only by a value that matches none of the enumerators.
    return {};
}

void ChallengeCard::UpdateChallengeInfo() {
    auto* profile = account::PLAYER_PROFILE::Instance();
    if (profile == nullptr || text_challengeInfo == nullptr) return;
    const auto item = ChallengeOf(profile->userData.challenges, challengeType);
    if (item) text_challengeInfo->text = ChallengeInfoText(challengeType, *item);
}

void ChallengeCard::UpdateChallengeData() {
    auto* profile = account::PLAYER_PROFILE::Instance();
    if (profile == nullptr) return;
    const auto item = ChallengeOf(profile->userData.challenges, challengeType);
    if (!item) return;
    UpdateChallengeInfo();
    const auto money = [](const std::string& text) {
        return net::STATIC_STRINGS::GetFormattedValue(static_cast<float>(ParseProgressAmount(text).value_or(0)));
    };
    if (text_challengeReward != nullptr) text_challengeReward->text = money(item->reward);
    if (text_challengeStatus != nullptr) {
        if (IsCountChallenge(challengeType)) {
            text_challengeStatus->text = WholeText(ParseWholeNumber(item->currentValue).value_or(0)) + "/" +
                                         WholeText(ParseWholeNumber(item->targetValue).value_or(0));
        } else {
            text_challengeStatus->text = money(item->currentValue) + "/" + money(item->targetValue);
        }
    }
    auto* manager = ChallengeManager::Instance();
    // The button follows the same test that Claim starts with, and stays hidden without a manager.
    // Claim can still refuse when the reward or balance does not parse.
    if (button_ClaimReward != nullptr) button_ClaimReward->SetActive(manager != nullptr && manager->IsClaimable(challengeType));
}

void ChallengeCard::OnClick_Claim() {
    auto* manager = ChallengeManager::Instance();
    if (manager == nullptr || !manager->Claim(challengeType)) return;
    if (ps_chipsFlying != nullptr) ps_chipsFlying->Play();
    // Claim has raised the target and reward, so the card's texts and its button are out of date
    // until this redraw.
    UpdateChallengeData();
    if (onChipsChanged) onChipsChanged();
}

// ---- ChallengesView ----

void ChallengesView::Open() {
    if (node().ActiveSelf()) {
        // An already active view is refreshed in place. The cards are used unchecked, so the list
        // must hold no null entries.
        for (ChallengeCard* card : cards) card->UpdateChallengeData();
        ActivatePanelEffect();
        return;
    }
    node().SetActive(true);
}

}  // namespace rewards
