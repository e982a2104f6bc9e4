// The /auth/* routes over a real server on loopback, spoken to with libcurl.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "AccountsFixture.h"
#include "engine/Json.h"
#include "server/net/NetworkServer.h"

namespace server::accounts {
namespace {

using Json = engine::OrderedJson;

// A status of 0 means the transfer itself failed, as no HTTP answer carries it.
struct Answer {
    long status = 0;
    std::string body;
    std::string headers;  // the raw header lines
    // The false turns parse exceptions off, so a body that isn't JSON gives a discarded value
    // here.
    Json json() const { return Json::parse(body, nullptr, false); }
};

// libcurl may deliver one answer in several pieces, hence the append. It treats a return value
// other than size * count as a write error and aborts the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// One request; an empty method is a GET.
Answer Call(std::uint16_t port, const std::string& method, const std::string& target, const std::string& body = "",
            const std::string& contentType = "application/json") {
    Answer answer;
    CURL* curl = curl_easy_init();
    const auto url = "http://127.0.0.1:" + std::to_string(port) + target;
    // libcurl keeps only the pointer to this list, so it is freed after the transfer.
    curl_slist* headers = curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    // Keeps libcurl from using signals for its timeouts, as the server's threads run in this same
    // process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // An empty string switches proxies off, including one named in the environment, so the request
    // goes straight to loopback.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    if (method == "POST") {
        // Setting the fields also makes the request a POST. libcurl doesn't copy them, so body has
        // to live until the transfer is done; the explicit size spares it from looking for a
        // terminating zero.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

// Makes text fit for a form value: "a & b" becomes "a%20%26%20b". The escaped string belongs to
// libcurl and goes back through curl_free, once it has been copied.
std::string FormEscape(const std::string& text) {
    CURL* curl = curl_easy_init();
    char* escaped = curl_easy_escape(curl, text.c_str(), static_cast<int>(text.size()));
    std::string out = escaped;
    curl_free(escaped);
    curl_easy_cleanup(curl);
    return out;
}

// Gives each test its own service and its own running server. Members are destroyed in reverse
// order, so the service, declared first, outlives the server whose routes were set up with it.
class AuthRoutes : public ::testing::Test {
protected:
    void SetUp() override {
        NetworkServerOptions options;
        // Port 0 lets the system choose a free port, so parallel runs don't collide; requests ask
        // Port() for the number after Start.
        options.port = 0;
        options.threads = 2;
        network_ = std::make_unique<NetworkServer>(options);
        AddAuthRoutes(*network_, *accounts_.service);
        const auto started = network_->Start();
        ASSERT_TRUE(started.ok()) << started.error();
    }
    void TearDown() override { network_->Stop(); }

    Answer Post(const std::string& path, const Json& body) { return Call(network_->Port(), "POST", path, body.dump()); }
    static Json Credentials(const std::string& email, const std::string& password) {
        // The markup in the name is deliberate: JSON answers must return it unchanged. Sign-in
        // requests carry the name too and succeed with it there.
        return Json{{"email", email}, {"password", password}, {"displayName", "Ada <b>"}};
    }

    accounts_test::ServiceFixture accounts_;
    std::unique_ptr<NetworkServer> network_;
};

// One account goes through its whole life, and each step relies on the one before: the session
// from sign-up is kept to the end to show what a reset does to it.
TEST_F(AuthRoutes, SignUpSignInResetByMailAndSignInAgain) {
    const auto up = Post("/auth/signup", Credentials("ada@example.com", "correct horse"));
    ASSERT_EQ(up.status, 200) << up.body;
    const auto session = up.json();
    for (const char* member : {"userId", "email", "displayName", "provider", "accessToken", "expiresIn", "refreshToken"}) {
        EXPECT_TRUE(session.contains(member)) << member;
    }
    EXPECT_EQ(session["displayName"], "Ada <b>");
    EXPECT_EQ(session["expiresIn"], 3600);
    EXPECT_NE(up.headers.find("Cache-Control: no-store"), std::string::npos);
    // The answer must not echo the password.
    EXPECT_EQ(up.body.find("correct horse"), std::string::npos);

    EXPECT_EQ(Post("/auth/signin", Credentials("ada@example.com", "correct horse")).status, 200);
    const auto wrong = Post("/auth/signin", Credentials("ada@example.com", "incorrect horse"));
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.json()["error"], "WRONG_PASSWORD");
    EXPECT_TRUE(wrong.json()["message"].is_string());

    ASSERT_EQ(Post("/auth/reset", Json{{"email", "ada@example.com"}}).body, "{}");
    const auto mails = accounts_test::OutboxMails(accounts_.outbox.Path());
    // An assertion, because mails[0] is read next; it also shows that one request writes one mail.
    ASSERT_EQ(mails.size(), 1u);
    const auto token = accounts_test::ResetTokenIn(mails[0]);

    // Opening the link only shows the form, with the token carried along as a field value. It must
    // not use the token up, since the POST below still needs it.
    const auto page = Call(network_->Port(), "GET", "/auth/reset-password?token=" + token);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<form method=\"post\""), std::string::npos);
    EXPECT_NE(page.body.find("value=\"" + token + "\""), std::string::npos);
    EXPECT_NE(page.headers.find("Referrer-Policy: no-referrer"), std::string::npos);
    EXPECT_EQ(page.body.find("http"), std::string::npos);  // nothing from elsewhere

    // The ampersand in the new password would end the field if it weren't escaped. The token needs
    // no escaping, as it is made of URL-safe characters.
    const auto set = Call(network_->Port(), "POST", "/auth/reset-password",
                          "token=" + token + "&password=" + FormEscape("battery staple & more"),
                          "application/x-www-form-urlencoded");
    EXPECT_EQ(set.status, 200) << set.body;
    // A token works once: the same one with another password is refused, and the sign-ins below
    // show that the first new password stands.
    const auto replay = Call(network_->Port(), "POST", "/auth/reset-password",
                             "token=" + token + "&password=another+password", "application/x-www-form-urlencoded");
    EXPECT_EQ(replay.status, 401);

    EXPECT_EQ(Post("/auth/signin", Credentials("ada@example.com", "correct horse")).json()["error"], "WRONG_PASSWORD");
    EXPECT_EQ(Post("/auth/signin", Credentials("ada@example.com", "battery staple & more")).status, 200);
    // The reset also ends sessions opened before it, so the refresh token from sign-up is dead
    // although it was never used or signed out.
    EXPECT_EQ(Post("/auth/refresh", Json{{"refreshToken", session["refreshToken"]}}).json()["error"], "INVALID_TOKEN");
}

// Follows the chain of tokens: the one from sign-up buys a new session for the same user, and
// signing out with the new one makes that token useless for a further refresh.
TEST_F(AuthRoutes, RefreshAndSignOutTradeTheRefreshToken) {
    const auto session = Post("/auth/signup", Credentials("bob@example.com", "correct horse")).json();
    const auto next = Post("/auth/refresh", Json{{"refreshToken", session["refreshToken"]}});
    ASSERT_EQ(next.status, 200) << next.body;
    EXPECT_EQ(next.json()["userId"], session["userId"]);
    EXPECT_EQ(Post("/auth/signout", Json{{"refreshToken", next.json()["refreshToken"]}}).body, "{}");
    EXPECT_EQ(Post("/auth/refresh", Json{{"refreshToken", next.json()["refreshToken"]}}).status, 401);
}

TEST_F(AuthRoutes, BadBodiesAndPagesAnswerClearly) {
    struct Case {
        std::string path;
        std::string body;
        long status;
        std::string kind;
    };
    // The rows differ in how far a request gets. A sign-up without a display name is a bad
    // request, while one without an address has its own kind. A one-character password at sign-in
    // still reaches the account lookup and gives 404, not WEAK_PASSWORD. A refresh body without a
    // token counts as a bad token, 401, not as a bad body.
    const std::vector<Case> cases = {
        {"/auth/signup", "not json", 400, "BAD_REQUEST"},
        {"/auth/signup", R"({"email":"a@b.co","password":"12345678"})", 400, "BAD_REQUEST"},
        {"/auth/signup", R"({"password":"12345678","displayName":"x"})", 400, "MISSING_EMAIL"},
        {"/auth/signin", R"({"email":["a"]})", 400, "BAD_REQUEST"},
        {"/auth/signin", R"({"email":"nobody@example.com","password":"x"})", 404, "USER_NOT_FOUND"},
        {"/auth/google", R"({"idToken":"a.b.c"})", 401, "INVALID_CREDENTIAL"},
        {"/auth/refresh", R"({})", 401, "INVALID_TOKEN"},
        {"/auth/reset", R"({"email":"bad"})", 400, "INVALID_EMAIL"},
    };
    for (const auto& c : cases) {
        const auto answer = Call(network_->Port(), "POST", c.path, c.body);
        EXPECT_EQ(answer.status, c.status) << c.path << " " << c.body;
        EXPECT_EQ(answer.json()["error"], c.kind) << c.path << " " << c.body;
    }
    // The token decodes to <script>. The page must refuse it and must not write it back as markup.
    const auto forged = Call(network_->Port(), "GET", "/auth/reset-password?token=%3Cscript%3E");
    EXPECT_EQ(forged.status, 400);
    EXPECT_EQ(forged.body.find("<script>"), std::string::npos);
    // %zz is no valid escape, so the form is refused before there is a token to look up.
    const auto junk = Call(network_->Port(), "POST", "/auth/reset-password", "token=%zz", "application/x-www-form-urlencoded");
    EXPECT_EQ(junk.status, 400);
}

// After ten wrong guesses even the right password gets 429, so an answer no longer tells whether a
// guess was correct. The Retry-After header says how long to wait.
TEST_F(AuthRoutes, GuessingPasswordsIsToldToWait) {
    ASSERT_EQ(Post("/auth/signup", Credentials("carol@example.com", "correct horse")).status, 200);
    for (int i = 0; i < 10; ++i) Post("/auth/signin", Credentials("carol@example.com", "guess " + std::to_string(i)));
    const auto refused = Post("/auth/signin", Credentials("carol@example.com", "correct horse"));
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.json()["error"], "TOO_MANY_REQUESTS");
    EXPECT_NE(refused.headers.find("Retry-After: "), std::string::npos);
}

}  // namespace
}  // namespace server::accounts
