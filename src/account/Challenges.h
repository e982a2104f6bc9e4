#pragma once

#include <string>
#include <vector>

#include "account/ChallengeType.h"
#include "engine/Json.h"
#include "net/JsonFieldReader.h"

namespace account {

// The progress of one challenge. The counters are decimal texts: whole numbers for the count
// challenges, chip texts for the amount challenges.
struct ChallengeItem {
    // Kept as read even when the number names no challenge, so that a record from a newer
    // version survives a round trip.
    ChallengeType challengeType = ChallengeType::c0_Count_Rounds;
    std::string targetValue;
    std::string currentValue;
    std::string reward;

    ChallengeItem() = default;
    ChallengeItem(ChallengeType type, std::string target, std::string current, std::string rewardChips);

    engine::OrderedJson ToJsonValue() const;
    void ReadFields(net::JsonFieldReader& reader);

    bool operator==(const ChallengeItem&) const = default;
};

// The challenge progress of the user record: entry i belongs to ChallengeType value i.
struct Challenges {
    std::vector<ChallengeItem> challengeItems;

    // The five challenges of a new record.
    Challenges();

    engine::OrderedJson ToJsonValue() const;
    // A stored list replaces the default one as it stands, whatever its length.
    void ReadFields(net::JsonFieldReader& reader);

    bool operator==(const Challenges&) const = default;
};

}  // namespace account
