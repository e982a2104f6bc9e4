/*
 * Translates accounts error kinds to the API's texts and back through one shared table, and
 * decides which record paths may be sent.
 */
#include "platform/AccountsClient.h"

#include <array>
#include <utility>

namespace platform {

namespace {

// The size is written out, so a new kind needs both a row and a larger count: an extra row alone
// does not compile, and a count above the rows leaves an entry pairing the enum's first value with
// an empty text.
constexpr std::array<std::pair<AccountsErrorKind, std::string_view>, 22> KIND_NAMES{{
    {AccountsErrorKind::EMAIL_EXISTS, "EMAIL_EXISTS"},
    {AccountsErrorKind::ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL, "ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL"},
    {AccountsErrorKind::INVALID_EMAIL, "INVALID_EMAIL"},
    {AccountsErrorKind::MISSING_EMAIL, "MISSING_EMAIL"},
    {AccountsErrorKind::MISSING_PASSWORD, "MISSING_PASSWORD"},
    {AccountsErrorKind::WEAK_PASSWORD, "WEAK_PASSWORD"},
    {AccountsErrorKind::WRONG_PASSWORD, "WRONG_PASSWORD"},
    {AccountsErrorKind::USER_NOT_FOUND, "USER_NOT_FOUND"},
    {AccountsErrorKind::INVALID_TOKEN, "INVALID_TOKEN"},
    {AccountsErrorKind::INVALID_CREDENTIAL, "INVALID_CREDENTIAL"},
    {AccountsErrorKind::UNAUTHORIZED, "UNAUTHORIZED"},
    {AccountsErrorKind::FORBIDDEN, "FORBIDDEN"},
    {AccountsErrorKind::CONFLICT, "CONFLICT"},
    {AccountsErrorKind::NOT_FOUND, "NOT_FOUND"},
    {AccountsErrorKind::BAD_REQUEST, "BAD_REQUEST"},
    {AccountsErrorKind::TOO_MANY_REQUESTS, "TOO_MANY_REQUESTS"},
    {AccountsErrorKind::UNAVAILABLE, "UNAVAILABLE"},
    {AccountsErrorKind::INTERNAL, "INTERNAL"},
    {AccountsErrorKind::NETWORK, "NETWORK"},
    {AccountsErrorKind::TIMEOUT, "TIMEOUT"},
    {AccountsErrorKind::BAD_ANSWER, "BAD_ANSWER"},
    {AccountsErrorKind::NOT_SIGNED_IN, "NOT_SIGNED_IN"},
}};

}  // namespace

std::string_view AccountsErrorKindName(AccountsErrorKind kind) {
    for (const auto& [k, name] : KIND_NAMES) {
        if (k == kind) return name;
    }
    return "INTERNAL";
}

// Matches the whole text and its case, so "email_exists" falls through to INTERNAL.
AccountsErrorKind ParseAccountsErrorKind(std::string_view text) {
    for (const auto& [k, name] : KIND_NAMES) {
        if (name == text) return k;
    }
    return AccountsErrorKind::INTERNAL;
}

bool IsValidRecordPath(const RecordPath& path) {
    if (path.empty()) return false;
    for (const std::string& segment : path) {
        if (segment.empty()) return false;
        // A dot is refused anywhere in a segment, so "a.b" fails just as ".." does.
        if (segment.find_first_of("/.#$[]") != std::string::npos) return false;
        // The cast keeps bytes of 0x80 and above, as in UTF-8 letters, from comparing as negative
        // numbers where char is signed, which would refuse them.
        for (const char c : segment) {
            // Control characters have no business in a node name and would not survive logs.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
        }
    }
    return true;
}

}  // namespace platform
