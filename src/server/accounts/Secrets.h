#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace server::accounts {

// `bytes` fresh random bytes as unpadded URL-safe base64 (32 bytes: 43 characters).
std::string RandomUrlSafe(std::size_t bytes);
// A new account's user id: `bytes` random bytes as RandomUrlSafe, never starting with '_'. The
// id names the account's record ("users"/<id>), and a name that starts with '_' is the server's
// own, which no client may reach.
std::string NewUserId(std::size_t bytes);
// The SHA-256 of `text` as 64 lower-case hex digits: how tokens and addresses are keyed in the
// store, so the store never holds a live token and its keys are valid path segments.
std::string Sha256Hex(std::string_view text);
// Compares two texts in time that depends on their lengths only.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace server::accounts
