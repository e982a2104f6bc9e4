#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Result.h"

namespace server::records {

// What a request does to a node.
enum class RecordOp { READ, WRITE, CREATE, INCREMENT, TAKE };

// The rules' answer for one request, before anything is read from the store.
enum class Access {
    ALLOWED,
    // A friend's redemption of the owner's referral code: allowed once the code is found to
    // belong to the owner and the caller has not redeemed it before.
    REDEEM,
    // The creation of a referral code: allowed when the value is the caller's own id, the code
    // is free and the caller owns no other code.
    CLAIM_CODE,
    // Only a signed-in player could be allowed: there is no valid access token.
    UNAUTHORIZED,
    FORBIDDEN,
};

// Who may do what on which node. `caller` is the access token's subject, or nullopt for a
// guest. The segments are the decoded path ("users", "k3J9", "ReferDetail", "ReferredMe").
//
// - "gamesettings" and below: anyone reads; nobody writes.
// - "users"/<uid> and below: only `uid` reads and writes; the referral counter
//   "users"/<uid>/"ReferDetail"/"ReferredMe" is the server's: its owner reads it and takes it,
//   any other signed-in player redeems a code on it, nobody writes it.
// - "ReferralCodes"/<code>: signed-in players read and create.
// - Everything else, and every segment that starts with '_' (the server's own members): nobody.
Access Decide(RecordOp op, const std::vector<std::string>& segments, const std::optional<std::string>& caller);

// The server's own members: never read, written or replaced by a client.
inline bool IsPrivateName(std::string_view name) { return !name.empty() && name.front() == '_'; }

// Is this the referral counter of "users"/<segments[1]>?
bool IsReferralCounter(const std::vector<std::string>& segments);

// The segments of a request's raw path below "/db/": each is percent-decoded, then the whole
// must be a node's path (see storage::SplitPath). A decoded '/' is refused, not split on.
engine::Result<std::vector<std::string>> DecodeRecordPath(std::string_view rawPath);

// The value of `name` in a query string ("op=create&x=1"), percent-decoded; nullopt when it is
// not there, an error when the query cannot be read.
engine::Result<std::optional<std::string>> QueryValue(std::string_view query, std::string_view name);

// Reads "%41", "+" stays '+' (paths have no form encoding); a bad escape is an error.
engine::Result<std::string> PercentDecode(std::string_view text);

}  // namespace server::records
