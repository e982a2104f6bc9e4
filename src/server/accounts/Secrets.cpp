#include "server/accounts/Secrets.h"

#include <sodium.h>

#include <vector>

#include "server/accounts/AccessToken.h"

namespace server::accounts {

namespace {

// A function-local static is initialised once, even when several threads arrive together.
void EnsureSodium() {
    static const int ready = sodium_init();
    (void)ready;
}

}  // namespace

std::string RandomUrlSafe(std::size_t bytes) {
    EnsureSodium();
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    const auto text = Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
    // Wipes the raw bytes before the vector frees them; unlike memset, this call is not optimised
    // away.
    sodium_memzero(raw.data(), raw.size());
    return text;
}

std::string NewUserId(std::size_t bytes) {
    // One draw in 64 starts with '_'; drawing again keeps every id equally likely among the rest.
    for (;;) {
        std::string id = RandomUrlSafe(bytes);
        if (id.empty() || id.front() != '_') return id;
    }
}

std::string Sha256Hex(std::string_view text) {
    EnsureSodium();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // sodium_bin2hex also writes a terminating zero, so 32 bytes need 65 characters; pop_back then
    // drops the zero.
    std::string hex(2 * sizeof digest + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), digest, sizeof digest);
    hex.pop_back();
    return hex;
}

bool SameSecret(std::string_view a, std::string_view b) {
    // Lengths are compared first because sodium_memcmp reads the same number of bytes from both.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace server::accounts
