/*
 * Issues and checks the text tokens that name a signed-in user, and holds the base64 and key
 * conversions they rest on. Issuing encodes a fixed header and the claims, signs that text and
 * appends the signature. Verifying checks the signature over the received text before it decodes
 * any part of it. Both sides share one signing routine and one header constant, so changing either
 * makes tokens already issued fail.
 */
#include "server/accounts/AccessToken.h"

#include <sodium.h>

#include <cstring>

#include "engine/Json.h"

namespace server::accounts {

namespace {

// The local static runs sodium_init once, even when several threads arrive together.
void EnsureSodium() {
    static const int ready = sodium_init();
    (void)ready;
}

std::string Sign(const TokenKey& key, std::string_view signingInput) {
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    // The 32-byte HMAC-SHA256 result becomes 43 characters of text.
    crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size(),
                           key.bytes.data());
    return Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(mac), sizeof mac));
}

// Verification compares this byte for byte, so a token naming another algorithm, or the same
// fields in another order, is refused.
constexpr std::string_view HEADER = R"({"alg":"HS256","typ":"JWT"})";

}  // namespace

std::string Base64UrlEncode(std::string_view bytes) {
    EnsureSodium();
    const auto variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The length libsodium reports includes a closing NUL, 44 for 32 bytes; the resize below cuts
    // the text back to 43.
    std::string text(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      variant);
    text.resize(std::strlen(text.c_str()));
    return text;
}

engine::Result<std::string> Base64UrlDecode(std::string_view text) {
    EnsureSodium();
    std::string bytes(text.size() * 3 / 4 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given `end`, libsodium stops at the first character outside the alphabet and still reports
    // success. Comparing `end` with the end of the text is what refuses trailing characters.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        end != text.data() + text.size()) {
        return engine::Fail("not unpadded URL-safe base64");
    }
    bytes.resize(length);
    return bytes;
}

TokenKey TokenKey::Generate() {
    EnsureSodium();
    TokenKey key;
    randombytes_buf(key.bytes.data(), key.bytes.size());
    return key;
}

engine::Result<TokenKey> TokenKey::FromText(std::string_view text) {
    auto bytes = Base64UrlDecode(text);
    // The size test also guards the fixed 32-byte copy below.
    if (!bytes || bytes->size() != 32) return engine::Fail("a token key is 32 bytes in unpadded URL-safe base64");
    TokenKey key;
    std::memcpy(key.bytes.data(), bytes->data(), 32);
    return key;
}

std::string TokenKey::ToText() const {
    return Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string IssueAccessToken(const TokenKey& key, std::string_view userId, std::int64_t nowSeconds,
                             std::int64_t lifetimeSeconds) {
    engine::OrderedJson claims;
    claims["sub"] = std::string(userId);
    claims["iat"] = nowSeconds;
    // Issued at 1000 with a lifetime of 3600, a token passes up to 4599 and is refused at 4600.
    claims["exp"] = nowSeconds + lifetimeSeconds;
    const auto signingInput = Base64UrlEncode(HEADER) + "." + Base64UrlEncode(claims.dump());
    return signingInput + "." + Sign(key, signingInput);
}

engine::Result<AccessClaims> VerifyAccessToken(const TokenKey& key, std::string_view token, std::int64_t nowSeconds) {
    if (token.size() > 4096) return engine::Fail("the access token is too long");
    const auto firstDot = token.find('.');
    // A missing first dot is carried over as npos, so one test covers none and one; the test after
    // it also refuses a third dot.
    const auto secondDot = firstDot == std::string_view::npos ? firstDot : token.find('.', firstDot + 1);
    if (secondDot == std::string_view::npos || token.find('.', secondDot + 1) != std::string_view::npos) {
        return engine::Fail("the access token is not a JWT");
    }
    const auto signingInput = token.substr(0, secondDot);
    const auto expected = Sign(key, signingInput);
    const auto given = token.substr(secondDot + 1);
    // Lengths come first because sodium_memcmp reads expected.size() bytes from both sides. It
    // takes the same time wherever the first difference lies.
    if (given.size() != expected.size() || sodium_memcmp(given.data(), expected.data(), expected.size()) != 0) {
        return engine::Fail("the access token's signature does not match");
    }
    const auto header = Base64UrlDecode(token.substr(0, firstDot));
    if (!header || *header != HEADER) return engine::Fail("the access token's header is not this server's");
    const auto payload = Base64UrlDecode(token.substr(firstDot + 1, secondDot - firstDot - 1));
    if (!payload) return engine::Fail("the access token's claims are not base64");
    // With exceptions off, broken JSON gives a discarded value, which is no object and fails the
    // next test. That test must also establish each key before the const object is indexed.
    const auto claims = engine::OrderedJson::parse(*payload, nullptr, false);
    if (!claims.is_object() || !claims.contains("sub") || !claims["sub"].is_string() || !claims.contains("exp") ||
        !claims["exp"].is_number_integer() || !claims.contains("iat") || !claims["iat"].is_number_integer()) {
        return engine::Fail("the access token's claims are incomplete");
    }
    AccessClaims result;
    result.userId = claims["sub"].get<std::string>();
    result.issuedAt = claims["iat"].get<std::int64_t>();
    result.expiresAt = claims["exp"].get<std::int64_t>();
    if (result.userId.empty()) return engine::Fail("the access token names no user");
    if (nowSeconds >= result.expiresAt) return engine::Fail("the access token has expired");
    return result;
}

}  // namespace server::accounts
