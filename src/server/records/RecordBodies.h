#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Json.h"
#include "engine/Result.h"

namespace server::records {

using Json = engine::OrderedJson;

// Bodies nest no deeper than this: every walk over a stored value stays shallow.
inline constexpr int MAX_BODY_DEPTH = 32;
// A user record as a client sees it (without the server's members), compact, at most this.
inline constexpr std::size_t MAX_RECORD_BYTES = 64 * 1024;

// A request body as one JSON value; an error when it is not JSON or nests too deep.
engine::Result<Json> ReadJsonBody(std::string_view body);

// Does the value hold a member whose name starts with '_', at any depth?
bool HoldsPrivateName(const Json& value);

// The body of op=increment: {"by": N, ...}, and for a redemption {"by": 1, "code": C}.
struct IncrementBody {
    std::int64_t by = 0;
    std::optional<std::string> code;
};
engine::Result<IncrementBody> ReadIncrementBody(const Json& body);

// The value as a client may see it: without the server's members at any depth. An object
// left empty by their removal is no value at all (nullopt), so a record that holds only what
// the server keeps reads as absent.
std::optional<Json> WithoutPrivate(const std::optional<Json>& value);

// Copies every server member of `before` into `after`, at every depth where both hold an
// object, so a client's write never drops them.
void KeepPrivate(const Json& before, Json& after);

// A user document's "ReferDetail"/"ReferredMe", the server's counter: `after` gets the value
// `before` holds, or loses the member when `before` has none.
void KeepReferralCount(const std::optional<Json>& before, std::optional<Json>& after);

// A user document's "chips" while the player has chips at a table the house deals (the chip
// bank's escrow, "_tables"): the bank moves them then, so `after` keeps the value `before`
// holds, whatever the client wrote. Without an escrow `after` is left as it is.
void KeepChipsAtTable(const std::optional<Json>& before, std::optional<Json>& after);

// A user document written whole from chips its writer last knew the store to hold (`base`, the
// request's "chipsBase"): when the stored chips have moved since (a buy-in, a table's payout, a
// prize), the write's change of the chips is applied to what is stored rather than replacing it,
// so the move is kept, also while chips are at a table. A spend the stored chips cannot cover,
// and a write without chips, leave them as they are. A new document is written as it is.
void RebaseChips(const std::optional<Json>& before, std::optional<Json>& after, float base);

// A user document a client wrote: it reads as a user record, its chips are a number that is
// not negative, and it is at most MAX_RECORD_BYTES without the server's members.
engine::Status CheckUserDocument(const Json& document);

}  // namespace server::records
