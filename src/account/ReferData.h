#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Json.h"
#include "net/JsonFieldReader.h"

namespace account {

// The referral data of the user record.
struct ReferData {
    // This player's own code; empty for guests.
    std::string MyReferralCode;
    // Redemptions of this player's code not yet collected.
    std::int32_t ReferredMe = 0;
    // The codes this player has redeemed.
    std::vector<std::string> List_UsedRefCodes;

    engine::OrderedJson ToJsonValue() const;
    void ReadFields(net::JsonFieldReader& reader);

    bool operator==(const ReferData&) const = default;
};

}  // namespace account
