/*
 * Runs the checks on what clients send for accounts: e-mail addresses, passwords, display names,
 * JSON and form bodies, tokens, and the HTTP status of an error kind. Most tests walk a table of
 * inputs and compare the kind of refusal, since that string is what StatusOfKind turns into a
 * status. The functions are called directly, with no server and no state between tests. Two result
 * shapes appear: readers give a value or an error, while the Check functions give an error or
 * nothing, so there a false result means the input was accepted.
 */
#include <gtest/gtest.h>

#include "server/accounts/AuthBodies.h"

namespace server::accounts {
namespace {

TEST(AuthBodiesTest, AddressesAreNormalisedOrRefusedByKind) {
    struct Case {
        std::string given;
        std::string kind;  // "" when accepted
        std::string normal;
    };
    // Trimming comes before the emptiness test, so three spaces count as missing and not as
    // invalid. The CR LF row guards mail headers: such an address would otherwise add a Bcc line
    // to the reset mail. The long row is 250 + 12 = 262 bytes, and \xff can't occur in UTF-8.
    const std::vector<Case> cases = {
        {"  Ada.Lovelace@Example.COM ", "", "ada.lovelace@example.com"},
        {"a+tag@sub.example.org", "", "a+tag@sub.example.org"},
        {"", "MISSING_EMAIL", ""},
        {"   ", "MISSING_EMAIL", ""},
        {"plainaddress", "INVALID_EMAIL", ""},
        {"@example.com", "INVALID_EMAIL", ""},
        {"ada@", "INVALID_EMAIL", ""},
        {"ada@localhost", "INVALID_EMAIL", ""},
        {"ada@exa mple.com", "INVALID_EMAIL", ""},
        {"ada@example..com", "INVALID_EMAIL", ""},
        {"ada..b@example.com", "INVALID_EMAIL", ""},
        {"ada@example.com\r\nBcc: x@y.com", "INVALID_EMAIL", ""},
        {"a\"b@example.com", "INVALID_EMAIL", ""},
        {"ada@-example.com", "INVALID_EMAIL", ""},
        {std::string(250, 'a') + "@example.com", "INVALID_EMAIL", ""},
        {"\xff@example.com", "INVALID_EMAIL", ""},
    };
    for (const auto& c : cases) {
        const auto result = NormaliseEmail(c.given);
        if (c.kind.empty()) {
            ASSERT_TRUE(result) << c.given;
            EXPECT_EQ(*result, c.normal);
        } else {
            ASSERT_FALSE(result) << c.given;
            EXPECT_EQ(result.error().kind, c.kind) << c.given;
        }
    }
}

TEST(AuthBodiesTest, NewPasswordsNeedEightCharactersOfUtf8) {
    struct Case {
        std::string password;
        std::string kind;
    };
    // Length counts characters, not bytes: seven two-byte letters make 14 bytes and are still
    // weak, eight make 16 and pass. Broken UTF-8 and 1025 bytes are a BAD_REQUEST, not a weak
    // password.
    const std::vector<Case> cases = {
        {"", "MISSING_PASSWORD"},
        {"1234567", "WEAK_PASSWORD"},
        {"12345678", ""},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "WEAK_PASSWORD"},  // 7 characters, 14 bytes
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", ""},
        {"abcdefg\xff", "BAD_REQUEST"},
        {std::string(1025, 'x'), "BAD_REQUEST"},
    };
    for (const auto& c : cases) {
        const auto refused = CheckNewPassword(c.password);
        // A failure prints the size only, which keeps odd bytes out of the log.
        EXPECT_EQ(refused ? refused->kind : "", c.kind) << c.password.size();
        // Never the password itself in the message.
        if (refused && !c.password.empty()) {
            // The empty password is left out above because find("") matches at position 0 of every
            // string.
            EXPECT_EQ(refused->message.find(c.password), std::string::npos);
        }
    }
    // A password offered at sign-in has no minimum length, so five characters pass; only the empty
    // one is refused here.
    EXPECT_FALSE(CheckOfferedPassword("short"));
    EXPECT_EQ(CheckOfferedPassword("")->kind, "MISSING_PASSWORD");
}

TEST(AuthBodiesTest, DisplayNamesAreOneTo64BytesOfPrintableUtf8) {
    EXPECT_FALSE(CheckDisplayName("Ada"));
    EXPECT_FALSE(CheckDisplayName(std::string(64, 'x')));
    EXPECT_FALSE(CheckDisplayName("J\xc3\xbcrgen"));
    // In order: empty, one byte over the limit, a control character, a two-byte sequence cut
    // short, and a UTF-16 surrogate written as three bytes, which UTF-8 forbids.
    for (const std::string& bad : {std::string(), std::string(65, 'x'), std::string("a\nb"), std::string("\xc3"),
                                  std::string("\xed\xa0\x80")}) {
        EXPECT_TRUE(CheckDisplayName(bad)) << bad;
    }
}

TEST(AuthBodiesTest, JsonBodiesReadStringsAndRefuseOtherShapes) {
    const auto full = ReadCredentialsBody(R"({"email":"a@b.co","password":"pw","displayName":"Ada","extra":1})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->email, "a@b.co");
    EXPECT_EQ(full->password, "pw");
    EXPECT_EQ(full->displayName, "Ada");
    // Absent members read as empty strings, so reading succeeds and a later check can answer with
    // a more exact kind such as MISSING_EMAIL.
    const auto empty = ReadCredentialsBody("{}");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->email.empty());
    for (const char* bad : {"", "[]", "\"x\"", "{", R"({"email":5})", R"({"password":["x"]})", "nul"}) {
        const auto read = ReadCredentialsBody(bad);
        ASSERT_FALSE(read) << bad;
        EXPECT_EQ(read.error().kind, "BAD_REQUEST");
    }
    EXPECT_EQ(*ReadStringMember(R"({"refreshToken":"abc"})", "refreshToken"), "abc");
    EXPECT_FALSE(ReadStringMember(R"({"refreshToken":{}})", "refreshToken"));
}

TEST(AuthBodiesTest, FormsArePercentDecodedAndRefuseAmbiguity) {
    // Splitting at & and = must come before decoding: %26%3D then ends up as "&=" inside the
    // password and starts no new field. A plus sign becomes a space.
    const auto form = ReadResetForm("token=ab%2Dc_d&password=p%C3%A9+ss%26%3D");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->token, "ab-c_d");
    EXPECT_EQ(form->password, "p\xc3\xa9 ss&=");
    // A name given twice, an escape cut short after zero or one digit, digits that aren't
    // hexadecimal, and a byte that isn't UTF-8.
    for (const char* bad : {"token=a&token=b", "password=%", "password=%4", "password=%zz", "password=%ff"}) {
        EXPECT_FALSE(ReadFormFields(bad)) << bad;
    }
    EXPECT_TRUE(ReadFormFields("&&a=&b"));
}

TEST(AuthBodiesTest, TokensAre43UrlSafeCharacters) {
    EXPECT_TRUE(LooksLikeToken(std::string(43, 'A')));
    EXPECT_TRUE(LooksLikeToken("abcdefghijklmnopqrstuvwxyzABCDEFGHIJK-_0123"));
    EXPECT_FALSE(LooksLikeToken(std::string(42, 'A')));
    // Still 43 characters long, so the alphabet alone must refuse it: neither padding nor the
    // slash of ordinary base64 belongs to it.
    EXPECT_FALSE(LooksLikeToken(std::string(42, 'A') + "="));
    EXPECT_FALSE(LooksLikeToken(std::string(42, 'A') + "/"));
}

TEST(AuthBodiesTest, EveryKindHasItsStatus) {
    // The last row is a kind the table doesn't know, which must fall back to 500.
    const std::vector<std::pair<std::string, int>> table = {
        {"EMAIL_EXISTS", 409},     {"ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL", 409},
        {"INVALID_EMAIL", 400},    {"MISSING_EMAIL", 400},
        {"MISSING_PASSWORD", 400}, {"WEAK_PASSWORD", 400},
        {"WRONG_PASSWORD", 401},   {"USER_NOT_FOUND", 404},
        {"INVALID_TOKEN", 401},    {"INVALID_CREDENTIAL", 401},
        {"UNAUTHORIZED", 401},     {"FORBIDDEN", 403},
        {"CONFLICT", 409},         {"NOT_FOUND", 404},
        {"BAD_REQUEST", 400},      {"TOO_MANY_REQUESTS", 429},
        {"UNAVAILABLE", 503},      {"INTERNAL", 500},
        {"SOMETHING_ELSE", 500},
    };
    for (const auto& [kind, status] : table) EXPECT_EQ(StatusOfKind(kind), status) << kind;
}

}  // namespace
}  // namespace server::accounts
