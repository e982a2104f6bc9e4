/*
 * Runs the HTTP accounts client against a small scripted server on loopback, covering sign-in,
 * token refresh, record requests and the kinds of failure. The server answers on its own thread
 * and counts what it receives, while the client's completions arrive when the test steps the
 * engine loop. Await joins the two: it starts a request, steps the loop until the completion has
 * run and returns the result. The refresh token lives in the app's prefs, so a second client made
 * in the same test can resume the sign-in. After each fixture test the captured log is searched
 * for tokens.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "engine/Loop.h"
#include "platform/AccountsClientHttp.h"
#include "server/net/NetworkServer.h"

namespace {

using platform::AccountsClientHttp;
using platform::AccountsErrorKind;
using platform::AccountsResult;
using platform::AccountUser;
using Json = engine::OrderedJson;

// A scripted accounts API on loopback: one password account, tokens that count up, and a
// records prefix that answers the path it was asked for when the access token is the current one.
class ScriptedApi {
public:
    // The routes are registered before Start, so the server never listens without them. The
    // handlers capture this and use the members, which server_ may rely on because it is declared
    // last.
    explicit ScriptedApi(int expiresIn = 3600) : expiresIn_(expiresIn), server_(Options()) {
        server_.Route("POST", "/auth/signin", [this](const server::HttpRequest& r) { return SignIn(r); });
        server_.Route("POST", "/auth/refresh", [this](const server::HttpRequest& r) { return Refresh(r); });
        server_.Route("POST", "/auth/signout", [this](const server::HttpRequest&) {
            std::lock_guard lock(mutex_);
            Bump("signout");
            // Ends the session on the service side: Refresh rejects any token while this is empty.
            refresh_.clear();
            return server::HttpResponse(200, "application/json", "{}");
        });
        server_.Route("POST", "/auth/reset", [](const server::HttpRequest&) {
            // A failure status whose body is not the JSON error object the other routes send, so
            // the client has no error kind to read from it.
            return server::HttpResponse(500, "text/plain", "boom");
        });
        server_.RoutePrefixAsync("GET", "/db/", [this](const server::HttpRequest& r, server::HttpReply reply) {
            // Handled before Db, so this request is neither counted nor listed in seen_, and it
            // needs no access token.
            if (r.path == "/db/slow") {
                std::lock_guard lock(mutex_);
                held_.push_back(std::move(reply));  // answered only when the test ends
                return;
            }
            reply(Db(r));
        });
        server_.RoutePrefixAsync("POST", "/db/", [this](const server::HttpRequest& r, server::HttpReply reply) { reply(Db(r)); });
        const auto started = server_.Start();
        // A constructor cannot use the ASSERT macros, since they return from the function.
        // ADD_FAILURE records the problem and lets construction finish.
        if (!started.ok()) ADD_FAILURE() << started.error();
    }
    ~ScriptedApi() {
        std::vector<server::HttpReply> held;
        {
            // The replies are moved out under the lock and called after it is released, so a reply
            // never runs while mutex_ is held. They are answered before Stop, while the server is
            // still up.
            std::lock_guard lock(mutex_);
            held.swap(held_);
        }
        for (auto& reply : held) reply(server::HttpResponse(200, "application/json", "null"));
        server_.Stop();
    }

    // The port is chosen when the server starts, so the address has to be asked of the server
    // instead of being a constant.
    std::string BaseUrl() const { return "http://" + server_.Address(); }
    int Count(const std::string& what) const {
        std::lock_guard lock(mutex_);
        const auto it = counts_.find(what);
        return it == counts_.end() ? 0 : it->second;
    }
    // The service forgets the current access token (as when it expires): the next request is 401.
    void ExpireAccess() {
        std::lock_guard lock(mutex_);
        // Issued tokens begin with SECRET-ACCESS-, so no token held by a client can match this
        // word.
        access_ = "none";
    }
    void RevokeRefresh() {
        std::lock_guard lock(mutex_);
        // Like ExpireAccess, this puts in a word that no issued refresh token equals, so the next
        // refresh is answered with 401.
        refresh_ = "none";
    }
    std::vector<std::string> Seen() const {
        std::lock_guard lock(mutex_);
        // Returns a copy made under the lock, so the test can examine it while the server thread
        // goes on adding requests.
        return seen_;
    }

private:
    static server::NetworkServerOptions Options() {
        server::NetworkServerOptions o;
        o.host = "127.0.0.1";
        // Port 0 lets the system pick a free port, so tests running side by side do not compete
        // for a fixed one.
        o.port = 0;
        o.threads = 1;
        return o;
    }
    static server::HttpResponse Error(int status, const char* kind) {
        return server::HttpResponse(status, "application/json", Json{{"error", kind}, {"message", "scripted"}}.dump());
    }
    // The caller must already hold mutex_. The lock is not recursive, so taking it again here
    // would deadlock.
    void Bump(const std::string& what) { ++counts_[what]; }
    // Also runs with mutex_ held. Both tokens are replaced together, so the previous pair stops
    // working at once. The number shows which session a token came from: sign-in on a fresh server
    // gives 1 and the first refresh gives 2.
    server::HttpResponse Session() {
        ++generation_;
        access_ = "SECRET-ACCESS-" + std::to_string(generation_);
        refresh_ = "SECRET-REFRESH-" + std::to_string(generation_);
        return server::HttpResponse(200, "application/json",
                                    Json{{"userId", "u1"}, {"email", "a@example.com"}, {"displayName", "Alice"},
                                         {"provider", "password"}, {"accessToken", access_}, {"expiresIn", expiresIn_},
                                         {"refreshToken", refresh_}}
                                        .dump());
    }
    server::HttpResponse SignIn(const server::HttpRequest& r) {
        std::lock_guard lock(mutex_);
        Bump("signin");
        // With exceptions turned off, malformed text gives a discarded value. That is not an
        // object, so the check below answers it with 401 instead of throwing in the handler.
        const Json body = Json::parse(r.body, nullptr, false);
        if (!body.is_object() || body.value("password", "") != "password1") return Error(401, "WRONG_PASSWORD");
        return Session();
    }
    server::HttpResponse Refresh(const server::HttpRequest& r) {
        std::lock_guard lock(mutex_);
        Bump("refresh");
        const Json body = Json::parse(r.body, nullptr, false);
        // Only the latest refresh token is accepted. The emptiness check refuses every request
        // once sign-out has cleared the token.
        if (!body.is_object() || body.value("refreshToken", "") != refresh_ || refresh_.empty()) {
            return Error(401, "INVALID_TOKEN");
        }
        return Session();
    }
    server::HttpResponse Db(const server::HttpRequest& r) {
        std::lock_guard lock(mutex_);
        // Counted before the token is checked, so a request refused with 401 counts too. A refused
        // read that is retried therefore adds two.
        Bump("db");
        // Keeps method, path, query and body on one line, with the question mark present only when
        // there is a query. A request without a body ends in a space, which the expected take line
        // includes.
        seen_.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query) + " " + r.body);
        const auto auth = r.headers.find("authorization");
        const bool signedIn = auth != r.headers.end() && auth->second == "Bearer " + access_;
        // Answered before the sign-in check, which makes this the one record here that can be read
        // without a session.
        if (r.path == "/db/gamesettings") return server::HttpResponse(200, "application/json", R"({"GameVersion":"1.1"})");
        if (!signedIn) return Error(401, "UNAUTHORIZED");
        if (r.query == "op=take") return server::HttpResponse(200, "application/json", R"({"taken":3})");
        // 4096 letters and two quotes, well above the 1024 bytes the fixture's client accepts.
        if (r.path == "/db/users/u1/huge") return server::HttpResponse(200, "application/json", "\"" + std::string(4096, 'x') + "\"");
        // Echoes the path as the server received it, so the test can see how the client encoded
        // its segments.
        return server::HttpResponse(200, "application/json", Json{{"path", r.path}}.dump());
    }

    int expiresIn_;
    // Guards the counts, the seen requests, the held replies and the tokens, which the server
    // thread and the test thread share. It is mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::map<std::string, int> counts_;
    std::vector<std::string> seen_;
    std::vector<server::HttpReply> held_;
    std::string access_ = "none";
    std::string refresh_;
    int generation_ = 0;
    // Declared last so that it is built after the state its handlers use and destroyed before it.
    server::NetworkServer server_;
};

class AccountsClientHttpTest : public ::testing::Test {
protected:
    void SetUp() override { engine::Log::AddSink(log_); }
    void TearDown() override {
        // The sink is taken off before its lines are read, so no further lines are added to it
        // during the search. The shared pointer keeps it alive for that.
        engine::Log::RemoveSink(log_);
        // Nothing the client wrote may carry a token.
        for (const auto& line : log_->Lines()) EXPECT_EQ(line.text.find("SECRET-"), std::string::npos) << line.text;
    }

    std::unique_ptr<AccountsClientHttp> Client(const std::string& baseUrl, double timeout = 10) {
        // The refresh margin of 60 seconds and the answer limit of 1024 bytes are what the expiry
        // and oversize tests are built around. The app's prefs are shared by the clients a test
        // makes one after another.
        return std::make_unique<AccountsClientHttp>(app_, platform::AccountsHttpOptions{.baseUrl = baseUrl,
                                                                                      .timeoutSeconds = timeout,
                                                                                      .refreshMarginSeconds = 60,
                                                                                      .maxAnswerBytes = 1024});
    }
    // Frames of the loop until `done`, waiting for the worker in real time (bounded).
    void Pump(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Stepping the loop is what delivers completions on this thread. The short sleep gives the
        // worker time, and the limit turns a completion that never comes into a failure instead of
        // a hang.
        while (!done() && std::chrono::steady_clock::now() < limit) {
            loop_.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // This returns from Pump alone, not from the test, so a caller must handle the condition
        // still being false.
        ASSERT_TRUE(done()) << "no completion";
    }
    template <typename T, typename Call>
    AccountsResult<T> Await(Call call) {
        // Makes the fixture's app the current one while the request is started and the loop is
        // stepped.
        engine::AppScope scope(app_);
        std::optional<AccountsResult<T>> got;
        call([&](AccountsResult<T> r) { got.emplace(std::move(r)); });
        Pump([&] { return got.has_value(); });
        // After a timeout there is no value to move out. An INTERNAL error lets the calling test
        // go on and fail in its own check instead of dereferencing an empty optional.
        if (!got) return platform::AccountsError{AccountsErrorKind::INTERNAL, "no completion"};
        return std::move(*got);
    }
    AccountsResult<AccountUser> SignIn(AccountsClientHttp& client, const std::string& password = "password1") {
        return Await<AccountUser>([&](auto done) { client.SignIn("a@example.com", password, done); });
    }
    AccountsResult<Json> Read(AccountsClientHttp& client, platform::RecordPath path) {
        return Await<Json>([&](auto done) { client.ReadNode(std::move(path), done); });
    }

    std::shared_ptr<engine::CaptureLogSink> log_ = std::make_shared<engine::CaptureLogSink>();
    engine::Loop loop_;
    // A reference into loop_, which must therefore be declared before it.
    engine::App& app_ = loop_.AddApp("peer", {});
};

TEST_F(AccountsClientHttpTest, ASignInAuthorisesRecordRequestsAndKeepsTheRefreshTokenOnTheDevice) {
    ScriptedApi api;
    auto client = Client(api.BaseUrl());
    // Nothing is in the prefs yet. This is the baseline for the same check after the restart
    // below.
    EXPECT_FALSE(client->HasPersistedSignIn());
    auto user = SignIn(*client);
    ASSERT_TRUE(user.ok()) << user.error().message;
    EXPECT_EQ(user.value().userId, "u1");
    EXPECT_EQ(user.value().displayName, "Alice");
    EXPECT_EQ(client->CurrentUser()->email, "a@example.com");
    EXPECT_EQ(app_.GetPrefs().GetString(AccountsClientHttp::REFRESH_TOKEN_KEY), "SECRET-REFRESH-1");

    // Segments are sent percent-encoded.
    auto read = Read(*client, {"users", "u1", "a b%"});
    ASSERT_TRUE(read.ok()) << read.error().message;
    // The space becomes %20 and the percent sign %25. Left alone, the percent sign could be taken
    // for the start of an escape.
    EXPECT_EQ(read.value()["path"], "/db/users/u1/a%20b%25");
    // The record operations' methods, queries and bodies.
    ASSERT_TRUE((Await<Json>([&](auto done) { client->CreateNode({"ReferralCodes", "ABCD1234"}, Json("u1"), done); })).ok());
    ASSERT_TRUE((Await<Json>([&](auto done) {
                    client->IncrementNode({"users", "u2", "ReferDetail", "ReferredMe"}, 1, Json{{"code", "ABCD1234"}}, done);
                })).ok());
    auto taken = Await<std::int64_t>([&](auto done) { client->TakeNode({"users", "u1", "ReferDetail", "ReferredMe"}, done); });
    ASSERT_TRUE(taken.ok());
    EXPECT_EQ(taken.value(), 3);
    const auto seen = api.Seen();
    // One read, one create, one increment and one take. Sign-in goes through its own route and
    // does not appear here.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1], "POST /db/ReferralCodes/ABCD1234?op=create \"u1\"");
    // The amount is added to the caller's object as a member named by, placed after the existing
    // ones.
    EXPECT_EQ(seen[2], "POST /db/users/u2/ReferDetail/ReferredMe?op=increment {\"code\":\"ABCD1234\",\"by\":1}");
    EXPECT_EQ(seen[3], "POST /db/users/u1/ReferDetail/ReferredMe?op=take ");

    // A restart: a new client on the same prefs resumes the sign-in.
    client.reset();
    auto again = Client(api.BaseUrl());
    EXPECT_TRUE(again->HasPersistedSignIn());
    // The prefs hold only enough to resume. The user is unknown until a refresh has brought the
    // account back from the service.
    EXPECT_FALSE(again->CurrentUser().has_value());
    auto resumed = Await<AccountUser>([&](auto done) { again->Refresh(done); });
    ASSERT_TRUE(resumed.ok()) << resumed.error().message;
    EXPECT_EQ(resumed.value().userId, "u1");
    // The service replaces the refresh token on each refresh, so the new one has to be stored.
    // With the old one kept, the next restart would be refused.
    EXPECT_EQ(app_.GetPrefs().GetString(AccountsClientHttp::REFRESH_TOKEN_KEY), "SECRET-REFRESH-2");

    // Signing out forgets it here and at the service.
    ASSERT_TRUE((Await<platform::AccountsDone>([&](auto done) { again->SignOut(done); })).ok());
    // The removal of the key is waited for, so this test does not depend on it being finished by
    // the time the completion runs.
    Pump([&] { return !app_.GetPrefs().HasKey(AccountsClientHttp::REFRESH_TOKEN_KEY); });
    EXPECT_FALSE(again->HasPersistedSignIn());
    EXPECT_EQ(api.Count("signout"), 1);
}

TEST_F(AccountsClientHttpTest, ARefusedAccessTokenIsRefreshedAndTheRequestRetriedOnce) {
    ScriptedApi api;
    auto client = Client(api.BaseUrl());
    ASSERT_TRUE(SignIn(*client).ok());
    api.ExpireAccess();
    auto read = Read(*client, {"users", "u1"});
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(api.Count("refresh"), 1);
    // The first attempt got 401 and the second, with the refreshed token, succeeded. The caller
    // saw only the success.
    EXPECT_EQ(api.Count("db"), 2);

    // When the refresh is refused too, the request fails once (no loop) and the kept sign-in
    // is forgotten.
    api.ExpireAccess();
    // Both tokens are now useless to the client: the read gets 401, and so does the refresh that
    // follows it.
    api.RevokeRefresh();
    auto refused = Read(*client, {"users", "u1"});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.kind(), AccountsErrorKind::UNAUTHORIZED);
    EXPECT_EQ(api.Count("refresh"), 2);
    // One more than before: with no new token there was nothing to retry with, so the read was
    // sent once.
    EXPECT_EQ(api.Count("db"), 3);
    Pump([&] { return !app_.GetPrefs().HasKey(AccountsClientHttp::REFRESH_TOKEN_KEY); });
    EXPECT_FALSE(client->HasPersistedSignIn());
}

TEST_F(AccountsClientHttpTest, AnAccessTokenAboutToExpireIsRefreshedBeforeTheRequest) {
    // A lifetime of 30 seconds is already inside the 60 second refresh margin, so the token counts
    // as about to expire as soon as it is issued.
    ScriptedApi api(/*expiresIn=*/30);
    auto client = Client(api.BaseUrl());
    ASSERT_TRUE(SignIn(*client).ok());
    ASSERT_TRUE(Read(*client, {"users", "u1"}).ok());
    // The refreshed token also lives just 30 seconds, yet there is a single refresh: the client
    // uses the new token instead of refreshing again. The single db request shows that the refresh
    // came first and was not the result of a 401.
    EXPECT_EQ(api.Count("refresh"), 1);
    EXPECT_EQ(api.Count("db"), 1);
}

TEST_F(AccountsClientHttpTest, FailuresCarryTheirKind) {
    ScriptedApi api;
    // A short timeout keeps the last check, which waits for an answer that is held back, to about
    // half a second.
    auto client = Client(api.BaseUrl(), 0.5);
    auto wrong = SignIn(*client, "nope");
    ASSERT_FALSE(wrong.ok());
    // The status is 401 here and also for a missing session below. The kinds differ, so the client
    // takes them from the error body and not from the status alone.
    EXPECT_EQ(wrong.kind(), AccountsErrorKind::WRONG_PASSWORD);
    EXPECT_FALSE(client->CurrentUser().has_value());

    // Without a session the service refuses the record.
    EXPECT_EQ(Read(*client, {"users", "u1"}).kind(), AccountsErrorKind::UNAUTHORIZED);
    // Public settings need none.
    EXPECT_EQ(Read(*client, {"gamesettings"}).value()["GameVersion"], "1.1");
    // A status with no error body.
    auto reset = Await<platform::AccountsDone>([&](auto done) { client->SendPasswordReset("a@example.com", done); });
    EXPECT_EQ(reset.kind(), AccountsErrorKind::BAD_ANSWER);
    // A path that could reach another node is refused before anything is sent.
    const int before = api.Count("db");
    EXPECT_EQ(Read(*client, {"users", "u1/../u2"}).kind(), AccountsErrorKind::BAD_REQUEST);
    EXPECT_EQ(Read(*client, {"users", ""}).kind(), AccountsErrorKind::BAD_REQUEST);
    EXPECT_EQ((Await<Json>([&](auto done) { client->WriteNodeJson({"users", "u1"}, "{not json", done); })).kind(),
              AccountsErrorKind::BAD_REQUEST);
    EXPECT_EQ(api.Count("db"), before);
    // An answer larger than the client takes.
    ASSERT_TRUE(SignIn(*client).ok());
    // A session is needed first, because the service would otherwise answer 401 before it got to
    // the large body.
    EXPECT_EQ(Read(*client, {"users", "u1", "huge"}).kind(), AccountsErrorKind::BAD_ANSWER);
    // No answer in time.
    EXPECT_EQ(Read(*client, {"slow"}).kind(), AccountsErrorKind::TIMEOUT);
}

TEST_F(AccountsClientHttpTest, AServiceThatIsNotThereIsANetworkFailure) {
    int port = 0;
    {
        ScriptedApi gone;  // a port that was just free and is closed again
        // The text after the last colon is the port, since the base URL has no path. It is read
        // while the server still runs, and leaving the block closes the port.
        port = std::stoi(gone.BaseUrl().substr(gone.BaseUrl().rfind(':') + 1));
    }
    auto client = Client("http://127.0.0.1:" + std::to_string(port), 2);
    auto user = SignIn(*client);
    ASSERT_FALSE(user.ok());
    EXPECT_EQ(user.kind(), AccountsErrorKind::NETWORK);
    // The failed sign-in stored no refresh token, so there is nothing to refresh with. The kind is
    // NOT_SIGNED_IN and not NETWORK, although the service is still unreachable.
    EXPECT_EQ((Await<AccountUser>([&](auto done) { client->Refresh(done); })).kind(), AccountsErrorKind::NOT_SIGNED_IN);
}

TEST_F(AccountsClientHttpTest, CompletionsQueuedWhenTheClientGoesAreDropped) {
    ScriptedApi api;
    auto client = Client(api.BaseUrl());
    engine::AppScope scope(app_);
    bool ran = false;
    // Started directly and not through Await, which would step the loop and deliver the completion
    // this test wants left in the queue.
    client->ReadNode({"gamesettings"}, [&](AccountsResult<Json>) { ran = true; });
    // Wait for the answer to be posted, then destroy the client before the loop delivers it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (api.Count("db") == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The count rises while the server is still handling the request, before the client has the
    // answer. The pause gives the answer time to arrive and be queued.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    client.reset();
    // With the client gone, stepping the loop must not run the completion. A second step covers
    // work that the first one may have put off.
    loop_.Step();
    loop_.Step();
    EXPECT_FALSE(ran);
}

TEST(AccountsBaseUrlTest, PasswordsLeaveTheMachineOnlyOverHttps) {
    // Loopback hosts, by address or by name, get plain http because the traffic stays on the
    // machine. Other hosts get https, including private network addresses. IPv6 addresses are put
    // in brackets so that their colons are not confused with the one before the port.
    EXPECT_EQ(platform::AccountsBaseUrlFor("127.0.0.1", 7777), "http://127.0.0.1:7777");
    EXPECT_EQ(platform::AccountsBaseUrlFor("localhost", 80), "http://localhost:80");
    EXPECT_EQ(platform::AccountsBaseUrlFor("::1", 7777), "http://[::1]:7777");
    EXPECT_EQ(platform::AccountsBaseUrlFor("poker.example.com", 443), "https://poker.example.com:443");
    EXPECT_EQ(platform::AccountsBaseUrlFor("192.168.1.5", 7777), "https://192.168.1.5:7777");
    EXPECT_EQ(platform::AccountsBaseUrlFor("2001:db8::1", 7777), "https://[2001:db8::1]:7777");
    // Looking only at the first digits would take this for a loopback address and choose http. It
    // is a host name that may resolve anywhere, so it gets https.
    EXPECT_EQ(platform::AccountsBaseUrlFor("127.example.com", 7777), "https://127.example.com:7777") << "a name, not loopback";
    // This check looks at the form of the URL: an http or https scheme followed by a host and an
    // optional port. The refused ones have another scheme or none, no host, a path, a user part, a
    // space or a query.
    for (const char* good : {"http://192.168.1.5:7777", "https://poker.example.com"}) EXPECT_TRUE(platform::IsAccountsBaseUrl(good)) << good;
    for (const char* bad : {"ftp://x", "https://", "http://a/b", "http://user@host", "http://a b", "192.168.1.5:7777", "http://a?x=1"}) {
        EXPECT_FALSE(platform::IsAccountsBaseUrl(bad)) << bad;
    }
}

}  // namespace
