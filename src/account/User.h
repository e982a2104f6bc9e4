#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "account/Challenges.h"
#include "account/DailyBonus.h"
#include "account/ReferData.h"
#include "account/Stats.h"
#include "engine/Json.h"
#include "engine/Result.h"

namespace account {

// The signed-in player's record, stored whole in the cloud for an account and on the device
// for a guest. Its JSON form has these members in this order; numbers that the record keeps as
// text use ChipText.h and TimeText.h.
struct User {
    std::string playerName;
    // The chip balance as chip text.
    std::string chips = "100000";
    std::int32_t avatarIndex = 0;
    // Time texts: the first sign-in (written once) and the last one.
    std::string firstLoginTime;
    std::string lastLoginTime;
    Stats stats;
    Challenges challenges;
    ReferData ReferDetail;
    DailyBonus DailyBonusDetail;

    // A record with every default and no times yet: the starting point of reading one.
    User() = default;
    // A new player's record: every default, and the four times stamped with `createdAt`.
    explicit User(std::chrono::local_seconds createdAt);

    engine::OrderedJson ToJsonValue() const;
    // The compact JSON text that is stored.
    std::string ToJson() const;

    // Reads a stored record. Members are taken by name whatever their order; unknown members
    // are ignored; a missing member, or one holding null, keeps its default, so an empty list
    // that the database dropped reads as empty again and missing challenges read as the five
    // defaults. A missing time stays empty, which callers treat as an absent time.
    //
    // Text that is not a JSON object, or a member of the wrong type, is an error that names the
    // member: the caller must not go on with a default record, or its next save would write over
    // the stored one.
    static engine::Result<User> FromJsonValue(const engine::OrderedJson& json);
    static engine::Result<User> FromJson(std::string_view text);

    bool operator==(const User&) const = default;
};

}  // namespace account
