/*
 * Tests Google sign-in at two levels, with keys made on the spot in place of Google's. The first
 * tests hand signed tokens to VerifyGoogleIdToken with a fixed time and a key set parsed from
 * JWKS. The later ones go through the account service, which reads its keys from a file in a
 * temporary folder and takes the time from the fixture's clock. Both levels share one lazily made
 * set of key pairs, so tests must not change it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "AccountsFixture.h"
#include "GoogleTestKeys.h"
#include "server/accounts/GoogleIdToken.h"

namespace server::accounts {
namespace {

using accounts_test::GoogleClaimsFor;
using accounts_test::TEST_CLIENT_ID;
using accounts_test::TestSigningKey;

constexpr std::int64_t NOW = 1'800'000'000;

// Two signing keys, as Google publishes during a rotation; a third key Google never published.
struct Keys {
    TestSigningKey current{"key-current"};
    TestSigningKey next{"key-next"};
    // Carries the same key id as current, so a token it signs passes the lookup by id and has to
    // fail on the signature.
    TestSigningKey stranger{"key-current"};
    // Must stay below the keys: members are initialised in order of declaration, and this one
    // reads current and next. The stranger is left out on purpose.
    GoogleKeys published = GoogleKeys::FromJwks(accounts_test::JwksOf({&current, &next})).value();
};

Keys& SharedKeys() {
    static Keys keys;  // RSA key generation is slow: one set for the whole suite
    return keys;
}

TEST(GoogleIdTokenTest, AcceptsGoogleTokensForUsAndRefusesEveryOtherKind) {
    auto& keys = SharedKeys();
    ASSERT_EQ(keys.published.Size(), 2u);
    const auto good = GoogleClaimsFor("1100220033", NOW);
    // Signed with the second published key, so the key has to be chosen by the id in the header
    // and not by its place in the list.
    const auto accepted = VerifyGoogleIdToken(keys.published, keys.next.Sign(good), TEST_CLIENT_ID, NOW);
    ASSERT_TRUE(accepted) << accepted.error();
    EXPECT_EQ(accepted->subject, "1100220033");
    EXPECT_EQ(accepted->email, "1100220033@gmail.com");
    EXPECT_EQ(accepted->name, "Grace Hopper");
    auto plainIssuer = good;
    plainIssuer["iss"] = "accounts.google.com";
    EXPECT_TRUE(VerifyGoogleIdToken(keys.published, keys.current.Sign(plainIssuer), TEST_CLIENT_ID, NOW));

    // Makes a token that differs from the good one in a single claim, with null meaning that the
    // claim is removed. It is properly signed by a published key, so a refusal can only come from
    // that claim.
    const auto with = [&](const char* name, engine::OrderedJson value) {
        auto claims = good;
        if (value.is_null()) {
            claims.erase(name);
        } else {
            claims[name] = std::move(value);
        }
        return keys.current.Sign(claims);
    };
    auto tampered = keys.current.Sign(good);
    // The dot ends the header, so + 5 lands on the fifth character of the claims part. The
    // signature no longer covers what the token says.
    tampered[tampered.find('.') + 5] ^= 1;  // one bit of the claims
    struct Case {
        const char* what;
        std::string token;
    };
    // Expiry has some slack: 61 seconds late is refused here, while 30 seconds late is accepted
    // further down. The unknown key id goes with a genuine signature, and the none row names a
    // published key but has an empty signature, so each of the two fails for one reason only.
    const std::vector<Case> refused = {
        {"wrong audience", with("aud", "someone-else.apps.googleusercontent.com")},
        {"no audience", with("aud", nullptr)},
        {"wrong issuer", with("iss", "https://evil.example.com")},
        {"expired", with("exp", NOW - 61)},
        {"no expiry", with("exp", nullptr)},
        {"issued in the future", with("iat", NOW + 3600)},
        {"unverified address", with("email_verified", false)},
        {"no account", with("sub", nullptr)},
        {"strange account", with("sub", "../x")},
        {"signed by a stranger", keys.stranger.Sign(good)},
        {"unknown key id", keys.current.Sign(good, "key-gone")},
        {"tampered", tampered},
        {"not a JWT", "abc"},
        {"empty", ""},
        {"none algorithm", Base64UrlEncode(R"({"alg":"none","kid":"key-current"})") + "." +
                               Base64UrlEncode(good.dump()) + "."},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(VerifyGoogleIdToken(keys.published, c.token, TEST_CLIENT_ID, NOW)) << c.what;
    }
    // A clock a little behind is tolerated.
    EXPECT_TRUE(VerifyGoogleIdToken(keys.published, with("exp", NOW - 30), TEST_CLIENT_ID, NOW));
    // With no client id configured, even a good token is refused.
    EXPECT_FALSE(VerifyGoogleIdToken(keys.published, keys.current.Sign(good), "", NOW));
}

TEST(GoogleIdTokenTest, KeysThatAreNotRs256RsaAreLeftOut) {
    auto& keys = SharedKeys();
    auto weak = keys.current.Jwk();
    weak["kid"] = "short";
    weak["n"] = Base64UrlEncode(std::string(128, '\x7f'));  // 1024 bits
    auto other = keys.current.Jwk();
    // Keeps the RSA numbers and changes the declared type, so the kty member alone must rule it
    // out.
    other["kid"] = "ec";
    other["kty"] = "EC";
    engine::OrderedJson jwks;
    // An unusable entry is skipped and doesn't spoil the document: of these four, only the last
    // counts. A document without a list of keys, or one that isn't JSON, fails as a whole.
    jwks["keys"] = {weak, other, "junk", keys.next.Jwk()};
    const auto read = GoogleKeys::FromJwks(jwks.dump());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Size(), 1u);
    EXPECT_FALSE(GoogleKeys::FromJwks("{\"keys\":3}"));
    EXPECT_FALSE(GoogleKeys::FromJwks("not json"));
}

// An account service set up for Google sign-in. The key file must exist before the base class is
// constructed, so the folder comes from the caller and the options from a static function. Tests
// declare the folder first so that it outlives the fixture.
struct GoogleFixture : accounts_test::ServiceFixture {
    static AccountOptions WithKeys(const accounts_test::TempFolder& folder) {
        const auto file = folder.Path() / "google-keys.json";
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // the service is made.
        std::ofstream(file) << accounts_test::JwksOf({&SharedKeys().current});
        AccountOptions options;
        options.googleClientId = TEST_CLIENT_ID;
        options.googleKeysFile = file.string();
        return options;
    }
    explicit GoogleFixture(const accounts_test::TempFolder& folder) : ServiceFixture(WithKeys(folder)) {}
};

TEST(GoogleSignInTest, TheFirstSignInMakesTheAccountAndLaterOnesFindIt) {
    accounts_test::TempFolder folder;
    GoogleFixture f(folder);
    const auto token = SharedKeys().current.Sign(GoogleClaimsFor("42", f.clock));
    const auto first = f.Google(token);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(first->provider, "google");
    EXPECT_EQ(first->displayName, "Grace Hopper");
    EXPECT_EQ(first->email, "42@gmail.com");
    // A new token for the same subject must lead to the same account: the subject identifies the
    // user, not the token.
    const auto again = f.Google(SharedKeys().current.Sign(GoogleClaimsFor("42", f.clock)));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->userId, first->userId);
    EXPECT_EQ(*f.service->Authenticate(again->accessToken), first->userId);
    EXPECT_TRUE(f.Refresh(again->refreshToken));

    // The address is the Google account's: no password account takes it, none signs in with it.
    EXPECT_EQ(f.SignUp("42@gmail.com", "a password!").error().kind, "EMAIL_EXISTS");
    EXPECT_EQ(f.SignIn("42@gmail.com", "a password!").error().kind, "ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL");
    EXPECT_EQ(f.AskReset("42@gmail.com").error().kind, "ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL");

    // Issued 7200 seconds ago with an hour of validity, so it ran out 3600 seconds ago, far beyond
    // the slack.
    auto expired = GoogleClaimsFor("42", f.clock - 7200);
    EXPECT_EQ(f.Google(SharedKeys().current.Sign(expired)).error().kind, "INVALID_CREDENTIAL");
}

TEST(GoogleSignInTest, TheDisplayNameIsTheTokensNameCutToSize) {
    accounts_test::TempFolder folder;
    GoogleFixture f(folder);
    struct Case {
        std::string name;
        std::string displayName;
    };
    const auto accents = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "\xc3\xa9";  // two bytes each
        return text;
    };
    // The first row has 31 + 20 * 2 = 71 bytes. A cut at 64 would split the 17th accent, so it
    // falls back to 31 + 16 * 2 = 63. Control characters are dropped, and a name with nothing left
    // becomes "Player".
    const std::vector<Case> cases = {
        {std::string(31, 'b') + accents(20), std::string(31, 'b') + accents(16)},  // 71 bytes cut to 63
        {"Tab\there", "Tabhere"},
        {"", "Player"},
        {"\n\t", "Player"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new subject for each row, so each row makes a fresh account and can't find one with
        // the name of an earlier row.
        auto claims = GoogleClaimsFor("name" + std::to_string(n++), f.clock);
        claims["name"] = c.name;
        claims.erase("email");
        const auto session = f.Google(SharedKeys().current.Sign(claims));
        ASSERT_TRUE(session) << session.error().message;
        EXPECT_EQ(session->displayName, c.displayName);
    }
}

// A verified Google address isn't enough to enter an account that was made with a password. The
// Google sign-in is refused, and the owner's password works as before.
TEST(GoogleSignInTest, AnAddressThatSignsInByPasswordIsNotTakenOver) {
    accounts_test::TempFolder folder;
    GoogleFixture f(folder);
    const auto mine = f.SignUp("7@gmail.com", "my own password");
    ASSERT_TRUE(mine);
    const auto google = f.Google(SharedKeys().current.Sign(GoogleClaimsFor("7", f.clock)));
    ASSERT_FALSE(google);
    EXPECT_EQ(google.error().kind, "ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL");
    EXPECT_TRUE(f.SignIn("7@gmail.com", "my own password"));
}

TEST(GoogleSignInTest, KeysAreReadAgainWhenTheirFileChanges) {
    accounts_test::TempFolder folder;
    GoogleFixture f(folder);
    const auto file = std::filesystem::path(f.options.googleKeysFile);
    ASSERT_TRUE(f.Google(SharedKeys().current.Sign(GoogleClaimsFor("9", f.clock))));
    // Google moves on to its next key and the file is rewritten.
    std::ofstream(file, std::ios::trunc) << accounts_test::JwksOf({&SharedKeys().next});
    // Two writes in quick succession can get the same timestamp, so it is pushed forward to make
    // the change visible.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    // The service runs on this clock, and the tokens below are dated by it, so they stay fresh
    // after the jump.
    f.clock += 60;
    EXPECT_TRUE(f.Google(SharedKeys().next.Sign(GoogleClaimsFor("9", f.clock))));
    // The new file replaces the old set and doesn't add to it: a key that is no longer listed
    // stops working.
    EXPECT_FALSE(f.Google(SharedKeys().current.Sign(GoogleClaimsFor("9", f.clock))));
    // A damaged file leaves the keys read before in use.
    std::ofstream(file, std::ios::trunc) << "{";
    // Ten seconds and not five, so that this stamp differs from the previous one even if both
    // writes fell on the same tick.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(10));
    f.clock += 60;
    EXPECT_TRUE(f.Google(SharedKeys().next.Sign(GoogleClaimsFor("9", f.clock))));
}

}  // namespace
}  // namespace server::accounts
