#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Result.h"

namespace server::accounts {

// The server's key for access tokens: 32 secret bytes that every node of one deployment shares
// (from a key file, or generated once and kept in the record store).
struct TokenKey {
    std::array<unsigned char, 32> bytes{};
    // 32 fresh random bytes.
    static TokenKey Generate();
    // From, and to, 43 characters of unpadded URL-safe base64.
    static engine::Result<TokenKey> FromText(std::string_view text);
    std::string ToText() const;
};

inline constexpr std::int64_t ACCESS_TOKEN_SECONDS = 3600;

struct AccessClaims {
    std::string userId;
    std::int64_t issuedAt = 0;   // seconds since the epoch
    std::int64_t expiresAt = 0;  // seconds since the epoch
};

// A short-lived access token: a JWT signed HS256 with `key`, its subject the user id. Any node
// holding the key verifies it without asking the store.
std::string IssueAccessToken(const TokenKey& key, std::string_view userId, std::int64_t nowSeconds,
                             std::int64_t lifetimeSeconds = ACCESS_TOKEN_SECONDS);
// The claims of a token this key signed that has not expired at `nowSeconds`; otherwise an error
// that says why (never the token itself).
engine::Result<AccessClaims> VerifyAccessToken(const TokenKey& key, std::string_view token, std::int64_t nowSeconds);

// Unpadded URL-safe base64, the encoding of JWT parts.
std::string Base64UrlEncode(std::string_view bytes);
engine::Result<std::string> Base64UrlDecode(std::string_view text);

}  // namespace server::accounts
