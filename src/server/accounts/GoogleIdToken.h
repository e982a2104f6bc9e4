#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Result.h"

namespace server::accounts {

// Google's RSA signing keys by key id, read from a JWKS document
// ({"keys":[{"kid","kty":"RSA","alg":"RS256","n","e"}]}). Keys of another type or algorithm,
// and RSA moduli under 2048 bits, are left out.
class GoogleKeys {
public:
    GoogleKeys();
    ~GoogleKeys();
    GoogleKeys(GoogleKeys&&) noexcept;
    GoogleKeys& operator=(GoogleKeys&&) noexcept;

    static engine::Result<GoogleKeys> FromJwks(std::string_view jwks);
    static engine::Result<GoogleKeys> FromFile(const std::string& path);
    std::size_t Size() const;

    struct Key;

private:
    friend struct GoogleTokenCheck;
    std::map<std::string, std::shared_ptr<Key>> keys_;
};

struct GoogleClaims {
    std::string subject;      // "sub": the Google account, stable for ever
    std::string email;        // empty when the token carries none
    std::string name;         // empty when the token carries none
};

// Checks a Google id token: an RS256 JWT signed by one of `keys` (by its "kid"), issued by
// "https://accounts.google.com" or "accounts.google.com", for the audience `clientId`, not
// expired at `nowSeconds` (a minute's leeway for clocks), and with "email_verified" true when
// it names an address. The error says which check failed, never the token.
engine::Result<GoogleClaims> VerifyGoogleIdToken(const GoogleKeys& keys, std::string_view idToken,
                                                 std::string_view clientId, std::int64_t nowSeconds);

}  // namespace server::accounts
