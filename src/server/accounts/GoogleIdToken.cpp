/*
 * Loads RSA public keys from a JWKS document and checks Google id tokens against them. FromFile
 * reads the text and passes it to FromJwks, which builds one OpenSSL key per usable entry and
 * stores it under its key id. VerifyGoogleIdToken then picks the key named in the token's header,
 * checks the signature and only after that reads the claims. The keys are not changed by a check,
 * and the current time is passed in by the caller.
 */
#include "server/accounts/GoogleIdToken.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <fstream>
#include <iterator>
#include <utility>

#include "engine/Json.h"
#include "server/accounts/AccessToken.h"
#include "server/accounts/AuthBodies.h"

namespace server::accounts {

namespace {

using Json = engine::OrderedJson;

// Allowed difference between this machine's clock and the issuer's, applied to both the expiry and
// the issue time.
constexpr std::int64_t CLOCK_LEEWAY_SECONDS = 60;
constexpr int MIN_MODULUS_BITS = 2048;
constexpr std::size_t MAX_JWKS_BYTES = 1 << 20;

struct BnFree {
    void operator()(BIGNUM* n) const { BN_free(n); }
};
using BigNum = std::unique_ptr<BIGNUM, BnFree>;

// Reads the bytes as an unsigned big-endian number, the form JWKS uses for n and e. The result is
// null if OpenSSL cannot allocate it, which FromJwks checks.
BigNum BigNumOf(const std::string& bytes) {
    return BigNum(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr));
}

// A missing member and one of another type both read as empty, so callers need a single test. The
// object must really be a JSON object, which the callers check first.
std::string MemberText(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

// Owns its pkey and frees it; freeing null does nothing, so a Key whose import failed can simply
// be dropped. It is shared through shared_ptr and must not be copied, since two copies would free
// the same pkey.
struct GoogleKeys::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

// Reaches the keys for the verification below.
struct GoogleTokenCheck {
    static const GoogleKeys::Key* Find(const GoogleKeys& keys, const std::string& kid) {
        const auto found = keys.keys_.find(kid);
        return found == keys.keys_.end() ? nullptr : found->second.get();
    }
    static void Add(GoogleKeys& keys, std::string kid, std::shared_ptr<GoogleKeys::Key> key) {
        // Assignment means a later entry with the same key id replaces the earlier one.
        keys.keys_[std::move(kid)] = std::move(key);
    }
};

GoogleKeys::GoogleKeys() = default;
GoogleKeys::~GoogleKeys() = default;
GoogleKeys::GoogleKeys(GoogleKeys&&) noexcept = default;
GoogleKeys& GoogleKeys::operator=(GoogleKeys&&) noexcept = default;
std::size_t GoogleKeys::Size() const { return keys_.size(); }

engine::Result<GoogleKeys> GoogleKeys::FromJwks(std::string_view jwks) {
    const auto document = Json::parse(jwks.begin(), jwks.end(), nullptr, false);
    // The test for "keys" has to come before the indexing, because reading a missing member of a
    // const JSON object with [] is not allowed.
    if (document.is_discarded() || !document.is_object() || !document.contains("keys") || !document["keys"].is_array()) {
        return engine::Fail("the Google keys are not a JWKS document");
    }
    GoogleKeys keys;
    // Entries that cannot be used are skipped, not reported, so one unfamiliar key does not spoil
    // the set. The result may therefore hold no keys at all, which still counts as success; Size
    // tells.
    for (const auto& entry : document["keys"]) {
        if (!entry.is_object()) continue;
        const auto kid = MemberText(entry, "kid");
        const auto alg = MemberText(entry, "alg");
        const auto use = MemberText(entry, "use");
        // "alg" and "use" are optional and count only when present, but a key id is required
        // because tokens are matched to keys by it alone.
        if (kid.empty() || MemberText(entry, "kty") != "RSA" || (!alg.empty() && alg != "RS256") ||
            (!use.empty() && use != "sig")) {
            continue;
        }
        const auto n = Base64UrlDecode(MemberText(entry, "n"));
        const auto e = Base64UrlDecode(MemberText(entry, "e"));
        if (!n || !e || n->empty() || e->empty()) continue;
        auto modulus = BigNumOf(*n);
        auto exponent = BigNumOf(*e);
        // Counts significant bits, not bytes: 256 bytes with the top bit set make 2048 and pass,
        // while 255 bytes make at most 2040 and are skipped.
        if (!modulus || !exponent || BN_num_bits(modulus.get()) < MIN_MODULUS_BITS) continue;

        OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
        OSSL_PARAM* params = nullptr;
        // The builder only refers to the two numbers until OSSL_PARAM_BLD_to_param copies them, so
        // modulus and exponent must stay alive up to that call.
        if (build && OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, modulus.get()) == 1 &&
            OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, exponent.get()) == 1) {
            params = OSSL_PARAM_BLD_to_param(build);
        }
        auto key = std::make_shared<Key>();
        EVP_PKEY_CTX* context = params ? EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr) : nullptr;
        // Each step runs only if the one before it worked, so a failure anywhere leaves the entry
        // out. The new pkey is written straight into the Key, which then owns it.
        if (context && EVP_PKEY_fromdata_init(context) == 1 &&
            EVP_PKEY_fromdata(context, &key->pkey, EVP_PKEY_PUBLIC_KEY, params) == 1 && key->pkey) {
            GoogleTokenCheck::Add(keys, kid, std::move(key));
        }
        // Reached on success and failure alike; the three functions accept null, so steps that did
        // not run need no special case.
        EVP_PKEY_CTX_free(context);
        OSSL_PARAM_free(params);
        OSSL_PARAM_BLD_free(build);
    }
    return keys;
}

engine::Result<GoogleKeys> GoogleKeys::FromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return engine::Fail("cannot read the Google keys file " + path);
    std::string text;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (text.size() > MAX_JWKS_BYTES) return engine::Fail("the Google keys file " + path + " is too large");
    auto keys = FromJwks(text);
    // Adds the path to the parser's message, since FromJwks does not know where its text came
    // from.
    if (!keys) return engine::Fail(keys.error() + " (" + path + ")");
    return keys;
}

// The order of the checks matters: shape, algorithm and key, then signature, then claims. Nothing
// from the payload is parsed until the signature has matched.
engine::Result<GoogleClaims> VerifyGoogleIdToken(const GoogleKeys& keys, std::string_view idToken,
                                                 std::string_view clientId, std::int64_t nowSeconds) {
    if (clientId.empty()) return engine::Fail("Google sign-in is not configured");
    if (idToken.empty() || idToken.size() > MAX_TOKEN_BYTES) return engine::Fail("the id token is empty or too long");
    const auto firstDot = idToken.find('.');
    // Exactly two dots are required. In "aaa.bbb.ccc" they stand at 3 and 7, so the payload is 3
    // characters from position 4.
    const auto secondDot = firstDot == std::string_view::npos ? firstDot : idToken.find('.', firstDot + 1);
    if (secondDot == std::string_view::npos || idToken.find('.', secondDot + 1) != std::string_view::npos) {
        return engine::Fail("the id token is not a JWT");
    }
    const auto headerText = Base64UrlDecode(idToken.substr(0, firstDot));
    const auto payloadText = Base64UrlDecode(idToken.substr(firstDot + 1, secondDot - firstDot - 1));
    const auto signature = Base64UrlDecode(idToken.substr(secondDot + 1));
    if (!headerText || !payloadText || !signature) return engine::Fail("the id token is not base64");
    const auto header = Json::parse(*headerText, nullptr, false);
    // The header's algorithm is compared with the one accepted value and does not choose how to
    // verify, so a token cannot ask for a weaker method. Text that failed to parse is not an
    // object and is refused here too.
    if (!header.is_object() || MemberText(header, "alg") != "RS256") return engine::Fail("the id token is not RS256");
    const auto* key = GoogleTokenCheck::Find(keys, MemberText(header, "kid"));
    if (!key) return engine::Fail("the id token's key is not one of Google's");

    // The signature covers the encoded text as sent, header and payload with the dot between them,
    // not the decoded JSON. For "aaa.bbb.ccc" that is "aaa.bbb".
    const auto signingInput = idToken.substr(0, secondDot);
    EVP_MD_CTX* digest = EVP_MD_CTX_new();
    const bool signed_ =
        digest && EVP_DigestVerifyInit(digest, nullptr, EVP_sha256(), nullptr, key->pkey) == 1 &&
        EVP_DigestVerify(digest, reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                         reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size()) == 1;
    EVP_MD_CTX_free(digest);
    if (!signed_) return engine::Fail("the id token's signature does not match");

    const auto claims = Json::parse(*payloadText, nullptr, false);
    if (!claims.is_object()) return engine::Fail("the id token's claims are not an object");
    const auto issuer = MemberText(claims, "iss");
    if (issuer != "https://accounts.google.com" && issuer != "accounts.google.com") {
        return engine::Fail("the id token was not issued by Google");
    }
    // The audience may be one string or a list, and in a list a single match is enough. Without
    // this check, a token Google issued for another application would be accepted.
    bool forUs = false;
    if (const auto aud = claims.find("aud"); aud != claims.end()) {
        if (aud->is_string()) {
            forUs = aud->get<std::string>() == clientId;
        } else if (aud->is_array()) {
            for (const auto& one : *aud) forUs = forUs || (one.is_string() && one.get<std::string>() == clientId);
        }
    }
    if (!forUs) return engine::Fail("the id token is for another audience");
    const auto exp = claims.find("exp");
    if (exp == claims.end() || !exp->is_number()) return engine::Fail("the id token has no expiry");
    // With a clock of 1000, an expiry of 940 is refused (940 + 60 <= 1000) and 941 still passes.
    // Comparing as double accepts whole and fractional numbers alike.
    if (exp->get<double>() + static_cast<double>(CLOCK_LEEWAY_SECONDS) <= static_cast<double>(nowSeconds)) {
        return engine::Fail("the id token has expired");
    }
    // The issue time is optional. With a clock of 1000, 1060 passes and 1061 is refused.
    if (const auto iat = claims.find("iat"); iat != claims.end() && iat->is_number() &&
                                              iat->get<double>() > static_cast<double>(nowSeconds + CLOCK_LEEWAY_SECONDS)) {
        return engine::Fail("the id token was issued in the future");
    }
    GoogleClaims result;
    result.subject = MemberText(claims, "sub");
    if (result.subject.empty() || result.subject.size() > 128) return engine::Fail("the id token names no account");
    for (const char c : result.subject) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return engine::Fail("the id token's account is not a plain identifier");
    }
    result.email = MemberText(claims, "email");
    // A token without an address passes with an empty email, so callers must not count on one. An
    // address that is present has to be marked as verified.
    if (!result.email.empty()) {
        const auto verified = claims.find("email_verified");
        // Older tokens carry the flag as the text "true".
        const bool isVerified = verified != claims.end() && ((verified->is_boolean() && verified->get<bool>()) ||
                                                             (verified->is_string() && verified->get<std::string>() == "true"));
        if (!isVerified) return engine::Fail("the id token's address is not verified");
    }
    // A missing name reads as empty and does not fail the token.
    result.name = MemberText(claims, "name");
    return result;
}

}  // namespace server::accounts
