/*
 * Plays Google's part in tests: it makes RSA keys, publishes their public halves as JWKS, and
 * signs id tokens with the private halves. A test builds claims with GoogleClaimsFor, alters them
 * if it wants a bad token, and passes them to Sign; the verifier gets the matching keys through
 * JwksOf. The claims and the verifying side must agree on TEST_CLIENT_ID as the audience. Failures
 * to make a key or start a signature throw, which fails the test at once.
 */
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Json.h"
#include "server/accounts/AccessToken.h"

namespace accounts_test {

// An RSA key pair made for the test, standing in for one of Google's signing keys: it writes
// its public half as a JWKS document and signs id tokens.
class TestSigningKey {
public:
    explicit TestSigningKey(std::string kid) : kid_(std::move(kid)), key_(EVP_RSA_gen(2048)) {
        if (!key_) throw std::runtime_error("cannot make an RSA key");
    }
    ~TestSigningKey() { EVP_PKEY_free(key_); }
    // The object owns key_ as a raw pointer, so a copy would free the same key twice.
    TestSigningKey(const TestSigningKey&) = delete;
    TestSigningKey& operator=(const TestSigningKey&) = delete;

    const std::string& Kid() const { return kid_; }

    engine::OrderedJson Jwk() const {
        engine::OrderedJson jwk;
        jwk["kid"] = kid_;
        jwk["kty"] = "RSA";
        jwk["alg"] = "RS256";
        jwk["use"] = "sig";
        jwk["n"] = Param(OSSL_PKEY_PARAM_RSA_N);
        jwk["e"] = Param(OSSL_PKEY_PARAM_RSA_E);
        return jwk;
    }

    // A JWT of `claims` signed RS256 by this key, its header naming `kid` (this key's by default).
    std::string Sign(const engine::OrderedJson& claims, std::string kid = "") const {
        engine::OrderedJson header;
        header["alg"] = "RS256";
        // Naming a different key id leaves the signature genuine, which lets a test reach the case
        // of an unknown key.
        header["kid"] = kid.empty() ? kid_ : kid;
        header["typ"] = "JWT";
        // The signature covers exactly these bytes, both parts already encoded and joined by the
        // dot, so the same string is reused for the token.
        const auto input = server::accounts::Base64UrlEncode(header.dump()) + "." +
                           server::accounts::Base64UrlEncode(claims.dump());
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        std::size_t length = 0;
        std::vector<unsigned char> signature;
        // With a null buffer, EVP_DigestSign only reports how much room the signature needs; for a
        // 2048-bit key that is 256 bytes. The second call below writes it.
        if (EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key_) != 1 ||
            EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(input.data()),
                           input.size()) != 1) {
            // The context is a raw pointer, so it has to be freed before the exception leaves.
            EVP_MD_CTX_free(context);
            throw std::runtime_error("cannot sign");
        }
        signature.resize(length);
        EVP_DigestSign(context, signature.data(), &length, reinterpret_cast<const unsigned char*>(input.data()),
                       input.size());
        EVP_MD_CTX_free(context);
        return input + "." +
               server::accounts::Base64UrlEncode(std::string(reinterpret_cast<const char*>(signature.data()), length));
    }

private:
    // Gives one public number in the form JWKS wants: big-endian bytes without leading zeros, in
    // base64url. The usual exponent 65537 takes three bytes, 01 00 01, and becomes "AQAB". OpenSSL
    // allocates the number because value starts as null, so it is freed here.
    std::string Param(const char* name) const {
        BIGNUM* value = nullptr;
        EVP_PKEY_get_bn_param(key_, name, &value);
        std::string bytes(static_cast<std::size_t>(BN_num_bytes(value)), '\0');
        BN_bn2bin(value, reinterpret_cast<unsigned char*>(bytes.data()));
        BN_free(value);
        return server::accounts::Base64UrlEncode(bytes);
    }

    std::string kid_;
    EVP_PKEY* key_;
};

// Takes pointers because keys can't be copied. Starting from an explicit array keeps "keys" a list
// even when no key is given.
inline std::string JwksOf(const std::vector<const TestSigningKey*>& keys) {
    engine::OrderedJson jwks;
    jwks["keys"] = engine::OrderedJson::array();
    for (const auto* key : keys) jwks["keys"].push_back(key->Jwk());
    return jwks.dump();
}

inline constexpr const char* TEST_CLIENT_ID = "1234-test.apps.googleusercontent.com";

// The claims of a fresh Google id token for `sub`, valid an hour from `now`.
inline engine::OrderedJson GoogleClaimsFor(const std::string& sub, std::int64_t now) {
    engine::OrderedJson claims;
    claims["iss"] = "https://accounts.google.com";
    claims["aud"] = TEST_CLIENT_ID;
    claims["sub"] = sub;
    claims["email"] = sub + "@gmail.com";
    claims["email_verified"] = true;
    claims["name"] = "Grace Hopper";
    claims["iat"] = now;
    claims["exp"] = now + 3600;
    return claims;
}

}  // namespace accounts_test
