#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "server/accounts/AuthError.h"

namespace server::accounts {

inline constexpr std::size_t MIN_PASSWORD_CHARACTERS = 8;
inline constexpr std::size_t MAX_PASSWORD_BYTES = 1024;
inline constexpr std::size_t MAX_DISPLAY_NAME_BYTES = 64;
inline constexpr std::size_t MAX_EMAIL_BYTES = 254;
inline constexpr std::size_t MAX_TOKEN_BYTES = 4096;

// What the /auth/* routes read from their bodies. The readers check shape only (a JSON object,
// strings where strings belong); what the values must be is checked by the functions below,
// which the service runs whatever its caller.
struct CredentialsBody {
    std::string email;
    std::string password;
    std::string displayName;  // sign-up only
};
// {"email", "password"[, "displayName"]}: an absent member reads as empty.
AuthResult<CredentialsBody> ReadCredentialsBody(std::string_view body);
// {"<member>": "..."}, as {"refreshToken"}, {"idToken"} and {"email"}: an absent member reads
// as empty.
AuthResult<std::string> ReadStringMember(std::string_view body, std::string_view member);

// An application/x-www-form-urlencoded body or query: names to values, percent-decoded, '+'
// read as a space. A name given twice, bad percent escapes and text that is not UTF-8 are
// refused.
AuthResult<std::map<std::string, std::string>> ReadFormFields(std::string_view text);
struct ResetForm {
    std::string token;
    std::string password;
};
// The reset page's form: `token` and `password`.
AuthResult<ResetForm> ReadResetForm(std::string_view body);

// The address as accounts are keyed by: surrounding blanks dropped, ASCII letters in lower
// case. "MISSING_EMAIL" when empty, "INVALID_EMAIL" when it is not an address.
AuthResult<std::string> NormaliseEmail(std::string_view email);
// A password a new account or a reset may set: "MISSING_PASSWORD" when empty,
// "WEAK_PASSWORD" under 8 characters, "BAD_REQUEST" when too long or not UTF-8.
std::optional<AuthError> CheckNewPassword(std::string_view password);
// A password offered at sign-in: "MISSING_PASSWORD" when empty, "BAD_REQUEST" when too long.
std::optional<AuthError> CheckOfferedPassword(std::string_view password);
// 1 to 64 bytes of UTF-8 with no control character.
std::optional<AuthError> CheckDisplayName(std::string_view name);
// A refresh or reset token: 43 characters of unpadded URL-safe base64.
bool LooksLikeToken(std::string_view token);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsUtf8(std::string_view text);
// The characters (code points) of UTF-8 text.
std::size_t CountCharacters(std::string_view utf8);

}  // namespace server::accounts
