#include <gtest/gtest.h>

#include <thread>

#include "AccountsFixture.h"
#include "GoogleTestKeys.h"
#include "engine/Log.h"
#include "server/accounts/AuthBodies.h"
#include "server/accounts/Secrets.h"
#include "server/records/RecordRules.h"

namespace server::accounts {
namespace {

using accounts_test::OutboxMails;
using accounts_test::ResetTokenIn;
using accounts_test::ServiceFixture;

// Accepted wherever a valid password is needed, so it must stay longer than the seven characters
// refused as weak. The tests also search stored documents and log lines for it, so it has to be
// text that would not turn up there by chance.
constexpr const char* PASSWORD = "correct horse";

// A user id names its owner's record, so it must never read as one of the server's own names:
// an id starting with '_' would leave its account without a record it may write. One draw in
// 64 did, before ids were drawn again.
TEST(AccountServiceTest, EveryNewUserIdNamesARecordItsOwnerMayWrite) {
    for (int i = 0; i < 5000; ++i) {
        const std::string id = server::accounts::NewUserId(15);
        ASSERT_EQ(id.size(), 20u);
        ASSERT_EQ(server::records::Decide(server::records::RecordOp::CREATE, {"users", id}, id),
                  server::records::Access::ALLOWED)
            << id;
    }
}

TEST(AccountServiceTest, SignUpSignInAndTheAccessTokenNameOneUser) {
    ServiceFixture f;
    const auto up = f.SignUp(" Ada@Example.com", PASSWORD, "Ada");
    ASSERT_TRUE(up) << up.error().message;
    EXPECT_EQ(up->userId.size(), 20u);
    EXPECT_EQ(up->email, "ada@example.com");
    EXPECT_EQ(up->displayName, "Ada");
    EXPECT_EQ(up->provider, "password");
    EXPECT_EQ(up->expiresIn, 3600);
    EXPECT_TRUE(LooksLikeToken(up->refreshToken));

    const auto in = f.SignIn("ada@example.COM", PASSWORD);
    ASSERT_TRUE(in) << in.error().message;
    EXPECT_EQ(in->userId, up->userId);
    EXPECT_EQ(in->displayName, "Ada");
    EXPECT_NE(in->refreshToken, up->refreshToken);

    const auto user = f.service->Authenticate("Bearer " + in->accessToken);
    ASSERT_TRUE(user) << user.error();
    EXPECT_EQ(*user, up->userId);
    // One added character must be enough to make the access token invalid.
    EXPECT_FALSE(f.service->Authenticate("Bearer " + in->accessToken + "x"));
    // Moves the clock by exactly expiresIn. The token was issued at 1,800,000,000, so at
    // 1,800,003,600 it must already be refused: the last second is not included.
    f.clock += 3600;
    EXPECT_FALSE(f.service->Authenticate("Bearer " + in->accessToken));

    // The store holds no token and no password: only hashes.
    const auto login = f.store->ReadNow("_emails/" + Sha256Hex("ada@example.com"));
    // The outer test says that the read worked, the inner one that a document exists under that
    // path.
    ASSERT_TRUE(login && login->has_value());
    const auto text = (*login)->dump();
    EXPECT_EQ(text.find(PASSWORD), std::string::npos);
    // Shows that the password's hash is in this document, so the search above did not pass merely
    // for want of any password data.
    EXPECT_NE(text.find("$argon2id$"), std::string::npos);
    const auto refresh = f.store->ReadNow("_refresh/" + Sha256Hex(in->refreshToken));
    ASSERT_TRUE(refresh && refresh->has_value());
    // The document is found by the token's hash and must not repeat the token itself.
    EXPECT_EQ((*refresh)->dump().find(in->refreshToken), std::string::npos);
    EXPECT_TRUE(f.store->ReadNow("_accounts/" + up->userId)->has_value());
}

TEST(AccountServiceTest, RefusalsCarryTheirKinds) {
    ServiceFixture f;
    ASSERT_TRUE(f.SignUp("ada@example.com", PASSWORD));
    // Holds each call as a function, so nothing runs until the loop reaches its row.
    struct Case {
        const char* what;
        std::function<AuthResult<Session>()> call;
        const char* kind;
    };
    // All rows share one fixture and the default remote address, so their failed sign-ins add up.
    // Ten wrong passwords make the service answer TOO_MANY_REQUESTS, as a later test shows; keep
    // the rows well below that or the expected kinds change.
    const std::vector<Case> cases = {
        {"second sign-up", [&] { return f.SignUp("ADA@example.com", "another password"); }, "EMAIL_EXISTS"},
        {"no address", [&] { return f.SignUp("", PASSWORD); }, "MISSING_EMAIL"},
        {"bad address", [&] { return f.SignUp("ada.example.com", PASSWORD); }, "INVALID_EMAIL"},
        {"no password", [&] { return f.SignUp("bob@example.com", ""); }, "MISSING_PASSWORD"},
        {"short password", [&] { return f.SignUp("bob@example.com", "1234567"); }, "WEAK_PASSWORD"},
        {"no name", [&] { return f.SignUp("bob@example.com", PASSWORD, ""); }, "BAD_REQUEST"},
        {"wrong password", [&] { return f.SignIn("ada@example.com", "incorrect horse"); }, "WRONG_PASSWORD"},
        {"unknown address", [&] { return f.SignIn("eve@example.com", PASSWORD); }, "USER_NOT_FOUND"},
        {"sign-in without password", [&] { return f.SignIn("ada@example.com", ""); }, "MISSING_PASSWORD"},
        {"unknown refresh token", [&] { return f.Refresh(RandomUrlSafe(32)); }, "INVALID_TOKEN"},
        {"malformed refresh token", [&] { return f.Refresh("../../etc"); }, "INVALID_TOKEN"},
        {"Google unset", [&] { return f.Google("a.b.c"); }, "INVALID_CREDENTIAL"},
    };
    for (const auto& c : cases) {
        const auto result = c.call();
        // Stops the test on an unexpected success, since the next line reads error().
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error().kind, c.kind) << c.what;
    }
    // These three calls answer with engine::Ok instead of a Session, so they do not fit the
    // table's function type.
    EXPECT_EQ(f.SignOut(RandomUrlSafe(32)).error().kind, "INVALID_TOKEN");
    EXPECT_EQ(f.AskReset("eve@example.com").error().kind, "USER_NOT_FOUND");
    EXPECT_EQ(f.Reset(RandomUrlSafe(32), "new password").error().kind, "INVALID_TOKEN");
}

// Four threads sign up the same address, first on the memory store and then on SQLite. A service
// that looked for the address and wrote it in two separate steps could let several through.
TEST(AccountServiceTest, OfTwoSignUpsWithOneAddressAtOnceExactlyOneWins) {
    for (const bool sqlite : {false, true}) {
        ServiceFixture f({}, sqlite);
        std::vector<AuthResult<Session>> results;
        // Guards results, which all four threads append to.
        std::mutex mutex;
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            // Takes i by value because the loop goes on changing it while the threads run.
            threads.emplace_back([&, i] {
                auto result = f.SignUp("race@example.com", PASSWORD, "Racer" + std::to_string(i), "10.0.0." + std::to_string(i));
                std::lock_guard lock(mutex);
                results.push_back(std::move(result));
            });
        }
        // After the joins no thread touches results, so the loop below reads it without the lock.
        for (auto& thread : threads) thread.join();
        int won = 0;
        for (const auto& result : results) {
            if (result) {
                ++won;
            } else {
                EXPECT_EQ(result.error().kind, "EMAIL_EXISTS");
            }
        }
        EXPECT_EQ(won, 1) << (sqlite ? "sqlite" : "memory");
    }
}

// Builds a chain of three tokens, first to second to third, beside a separate sign-in. Presenting
// the spent first token must end the chain but leave the other sign-in alone.
TEST(AccountServiceTest, RefreshRotatesAndAReusedTokenRevokesItsWholeSignIn) {
    ServiceFixture f;
    const auto first = f.SignUp("ada@example.com", PASSWORD);
    ASSERT_TRUE(first);
    const auto other = f.SignIn("ada@example.com", PASSWORD);  // another device
    ASSERT_TRUE(other);

    const auto second = f.Refresh(first->refreshToken);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(second->userId, first->userId);
    EXPECT_EQ(second->email, "ada@example.com");
    EXPECT_NE(second->refreshToken, first->refreshToken);
    const auto third = f.Refresh(second->refreshToken);
    ASSERT_TRUE(third);

    // The first token again: a copy is in someone else's hands.
    EXPECT_EQ(f.Refresh(first->refreshToken).error().kind, "INVALID_TOKEN");
    // The third token was never used before. It is refused only because the reuse of the first one
    // revoked the family they share, so this check must follow that reuse.
    EXPECT_EQ(f.Refresh(third->refreshToken).error().kind, "INVALID_TOKEN");
    // The other device's sign-in is a family of its own and lives on.
    EXPECT_TRUE(f.Refresh(other->refreshToken));
}

// Both threads present the same token, so whichever comes second is reusing a spent one. Even the
// token handed to the winner must then be dead.
TEST(AccountServiceTest, ATokenRefreshedTwiceAtOnceLeavesNoLiveSignIn) {
    ServiceFixture f({}, true);
    const auto session = f.SignUp("ada@example.com", PASSWORD);
    ASSERT_TRUE(session);
    // Filled with errors so that both slots exist before the threads start. Each thread assigns
    // only its own slot, so no mutex is needed.
    std::vector<AuthResult<Session>> results(2, AuthResult<Session>(AuthError{}));
    std::thread other([&] { results[0] = f.Refresh(session->refreshToken); });
    results[1] = f.Refresh(session->refreshToken);
    other.join();
    int won = 0;
    for (const auto& result : results) {
        if (!result) continue;
        ++won;
        // The losing request counted as a reuse and revoked the family, including this new token.
        EXPECT_EQ(f.Refresh(result->refreshToken).error().kind, "INVALID_TOKEN");
    }
    // No winner at all is accepted too; two winners would mean that one token was exchanged twice.
    EXPECT_LE(won, 1);
}

TEST(AccountServiceTest, RefreshTokensExpireAfterSixtyDays) {
    ServiceFixture f;
    const auto session = f.SignUp("ada@example.com", PASSWORD);
    ASSERT_TRUE(session);
    // Sixty days are 5,184,000 seconds. The token must be refused at exactly that age, not just
    // after it.
    f.clock += 60 * 24 * 3600;
    EXPECT_EQ(f.Refresh(session->refreshToken).error().kind, "INVALID_TOKEN");
}

TEST(AccountServiceTest, SignOutRevokesTheSignInAndItsDescendants) {
    ServiceFixture f;
    const auto first = f.SignUp("ada@example.com", PASSWORD);
    ASSERT_TRUE(first);
    const auto second = f.Refresh(first->refreshToken);
    ASSERT_TRUE(second);
    // Signs out with the newest token of the chain; the first was already spent by the refresh.
    ASSERT_TRUE(f.SignOut(second->refreshToken));
    EXPECT_EQ(f.Refresh(second->refreshToken).error().kind, "INVALID_TOKEN");
    // A revoked token that the store knows is accepted here, while a random one gives
    // INVALID_TOKEN in the refusals test.
    EXPECT_TRUE(f.SignOut(second->refreshToken));  // twice is no error
}

TEST(AccountServiceTest, ResetByMailSetsTheNewPasswordOnceAndEndsEverySignIn) {
    AccountOptions options;
    // The slash at the end is deliberate: the link expected below has a single slash before
    // "auth", so the service must not simply join the two parts.
    options.publicUrl = "https://poker.example/";
    ServiceFixture f(options);
    const auto session = f.SignUp("ada@example.com", PASSWORD);
    ASSERT_TRUE(session);
    ASSERT_TRUE(f.AskReset("ADA@example.com"));
    const auto mails = OutboxMails(f.outbox.Path());
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].find("To: ada@example.com\r\n"), std::string::npos);
    // The leading line break requires the link to start a line of its own.
    EXPECT_NE(mails[0].find("\r\nhttps://poker.example/auth/reset-password?token="), std::string::npos);
    const auto token = ResetTokenIn(mails[0]);
    ASSERT_TRUE(LooksLikeToken(token)) << mails[0];

    EXPECT_EQ(f.Reset(token, "short").error().kind, "WEAK_PASSWORD");  // refused, and the token stays usable
    ASSERT_TRUE(f.Reset(token, "battery staple"));
    // The password is long enough, so only the spent token can be the reason for this refusal.
    EXPECT_EQ(f.Reset(token, "battery staple 2").error().kind, "INVALID_TOKEN");

    EXPECT_EQ(f.SignIn("ada@example.com", PASSWORD).error().kind, "WRONG_PASSWORD");
    EXPECT_TRUE(f.SignIn("ada@example.com", "battery staple"));
    // This refresh token was issued before the reset and had not been used, so the reset itself
    // must have revoked it.
    EXPECT_EQ(f.Refresh(session->refreshToken).error().kind, "INVALID_TOKEN");
}

// The same steps on SQLite, whose completions arrive on its own thread.
TEST(AccountServiceTest, TheWholeWayOnSqlite) {
    ServiceFixture f({}, true);
    const auto up = f.SignUp("ada@example.com", PASSWORD);
    ASSERT_TRUE(up) << up.error().message;
    EXPECT_EQ(f.SignUp("ada@example.com", PASSWORD).error().kind, "EMAIL_EXISTS");
    EXPECT_EQ(f.SignIn("ada@example.com", "incorrect horse").error().kind, "WRONG_PASSWORD");
    const auto next = f.Refresh(up->refreshToken);
    ASSERT_TRUE(next) << next.error().message;
    // The order matters: this reuse of a spent token is what revokes the next one, checked on the
    // line after.
    EXPECT_FALSE(f.Refresh(up->refreshToken));
    EXPECT_FALSE(f.Refresh(next->refreshToken));
    ASSERT_TRUE(f.AskReset("ada@example.com"));
    // Takes the only mail of this fixture's outbox; at(0) throws, and so fails the test, if none
    // was written.
    ASSERT_TRUE(f.Reset(ResetTokenIn(OutboxMails(f.outbox.Path()).at(0)), "battery staple"));
    const auto in = f.SignIn("ada@example.com", "battery staple");
    ASSERT_TRUE(in);
    EXPECT_EQ(in->userId, up->userId);
    ASSERT_TRUE(f.SignOut(in->refreshToken));
    EXPECT_FALSE(f.Refresh(in->refreshToken));
}

TEST(AccountServiceTest, AResetLinkLastsAnHour) {
    ServiceFixture f;
    ASSERT_TRUE(f.SignUp("ada@example.com", PASSWORD));
    ASSERT_TRUE(f.AskReset("ada@example.com"));
    // The link is tried at exactly 3600 seconds, when it must already have expired.
    f.clock += 3600;
    EXPECT_EQ(f.Reset(ResetTokenIn(OutboxMails(f.outbox.Path()).at(0)), "battery staple").error().kind,
              "INVALID_TOKEN");
    // The refused reset must leave the old password working.
    EXPECT_TRUE(f.SignIn("ada@example.com", PASSWORD));
}

// Failures count against both the remote address and the account, and the checks below take the
// two apart.
TEST(AccountServiceTest, FailedSignInsFromOneAddressOrOnOneAccountWait) {
    ServiceFixture f;
    ASSERT_TRUE(f.SignUp("ada@example.com", PASSWORD));
    // All ten guesses still get the ordinary answer; the eleventh attempt is the first to be held
    // back.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(f.SignIn("ada@example.com", "guess", "10.9.9.9").error().kind, "WRONG_PASSWORD");
    // The right password too waits now, from that address and from any other.
    const auto blocked = f.SignIn("ada@example.com", PASSWORD, "10.9.9.9");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind, "TOO_MANY_REQUESTS");
    EXPECT_GT(blocked.error().retryAfterSeconds, 0);
    EXPECT_LE(blocked.error().retryAfterSeconds, 600);
    // A new remote address with the same account: only the account's own count can refuse this.
    EXPECT_EQ(f.SignIn("ada@example.com", PASSWORD, "10.1.1.1").error().kind, "TOO_MANY_REQUESTS");
    // The reverse case, another account from the blocked address. It has never signed up, yet the
    // answer is not USER_NOT_FOUND, so the limit comes before that answer.
    EXPECT_EQ(f.SignIn("other@example.com", PASSWORD, "10.9.9.9").error().kind, "TOO_MANY_REQUESTS");
    // The longest wait allowed above is 600 seconds, so both counts must have cleared by now.
    f.clock += 600;
    EXPECT_TRUE(f.SignIn("ada@example.com", PASSWORD, "10.9.9.9"));
    // Successful sign-ins are never counted.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(f.SignIn("ada@example.com", PASSWORD, "10.9.9.9"));
}

TEST(AccountServiceTest, ResetMailsPerAccountAreLimited) {
    ServiceFixture f;
    ASSERT_TRUE(f.SignUp("ada@example.com", PASSWORD));
    // Each request has a different remote address, so the fourth can be refused only by the
    // account's count.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(f.AskReset("ada@example.com", "10.0.0." + std::to_string(i)));
    const auto refused = f.AskReset("ada@example.com", "10.0.0.9");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, "TOO_MANY_REQUESTS");
    // The refused request must not have written a mail.
    EXPECT_EQ(OutboxMails(f.outbox.Path()).size(), 3u);
}

// Captures every line of the log while it lives.
struct LogCapture {
    // Lowers the level to DEBUG so that even the most detailed lines are searched for secrets.
    LogCapture() {
        engine::Log::AddSink(sink);
        engine::Log::SetMinimumLevel(engine::LogLevel::DEBUG);
    }
    // Takes the sink out so later tests do not write into it, and sets the level to WARNING,
    // whatever it was before.
    ~LogCapture() {
        engine::Log::RemoveSink(sink);
        engine::Log::SetMinimumLevel(engine::LogLevel::WARNING);
    }
    // Initialised before the constructor's body runs, although it is declared below it, so AddSink
    // gets a finished sink.
    std::shared_ptr<engine::CaptureLogSink> sink = std::make_shared<engine::CaptureLogSink>();
};

// Walks through successes and refusals while capturing the log, then searches each line for each
// secret used on the way.
TEST(AccountServiceTest, NoSecretReachesTheLog) {
    LogCapture log;
    const auto& capture = log.sink;
    std::vector<std::string> secrets = {PASSWORD, "incorrect horse", "battery staple"};
    std::string userId;
    {
        // The inner scope destroys the fixture before the log is read, so lines written while the
        // service shuts down are searched too.
        ServiceFixture f;
        const auto session = f.SignUp("ada@example.com", PASSWORD);
        ASSERT_TRUE(session);
        userId = session->userId;
        EXPECT_FALSE(f.SignIn("ada@example.com", "incorrect horse"));
        EXPECT_FALSE(f.SignIn("nobody@example.com", "incorrect horse"));
        const auto refreshed = f.Refresh(session->refreshToken);
        ASSERT_TRUE(refreshed);
        EXPECT_FALSE(f.Refresh(session->refreshToken));
        ASSERT_TRUE(f.AskReset("ada@example.com"));
        const auto token = ResetTokenIn(OutboxMails(f.outbox.Path()).at(0));
        ASSERT_TRUE(f.Reset(token, "battery staple"));
        // Token hashes count as secrets as well: they name documents in the store, and a logged
        // path would reveal them.
        secrets.insert(secrets.end(), {session->refreshToken, session->accessToken, refreshed->refreshToken,
                                       refreshed->accessToken, token, Sha256Hex(token),
                                       Sha256Hex(session->refreshToken), "$argon2id$"});
    }
    // These three lines must be present, which proves that the capture worked; with an empty log
    // the search below would pass without checking anything.
    EXPECT_TRUE(capture->Contains("signed up " + userId));
    EXPECT_TRUE(capture->Contains("sign-in refused for " + userId + ": wrong password"));
    EXPECT_TRUE(capture->Contains("sign-in refused for unknown address"));
    for (const auto& line : capture->Lines()) {
        for (const auto& secret : secrets) EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    }
}

// A store whose every call fails, naming the document as a real backend's error may.
struct UnreachableStore final : storage::RecordStore {
    // Calls done before returning, on the caller's thread. The path in the message is the bait: it
    // carries the hash of an address or token, which the service must keep out of its log.
    void Read(std::string path, storage::NodeDone done) override { done(engine::Fail("cannot read \"" + path + "\"")); }
    // The update function is never called, as there is no document to give it.
    void Update(std::string path, storage::UpdateFn, storage::NodeDone done) override {
        done(engine::Fail("cannot write \"" + path + "\""));
    }
    void Flush() override {}
    std::string Kind() const override { return "unreachable"; }
};

TEST(AccountServiceTest, AStoreThatFailsIsUnavailableAndTheLogNamesNoHash) {
    LogCapture log;
    UnreachableStore store;
    AccountOptions options;
    options.hashCost = PasswordHashCost::TEST_ONLY_MINIMUM;
    options.mailOutbox = "/nonexistent";
    // Built by hand because ServiceFixture always brings a working store of its own.
    AccountService service(store, TokenKey::Generate(), options);
    // Has to be well formed, since a malformed token is answered with INVALID_TOKEN and this test
    // needs the store's failure.
    const auto token = RandomUrlSafe(32);
    const auto up = ServiceFixture::Wait<Session>(
        [&](auto done) { service.SignUp("ada@example.com", PASSWORD, "Ada", "10.0.0.1", done); });
    EXPECT_EQ(up.error().kind, "UNAVAILABLE");
    const auto refreshed = ServiceFixture::Wait<Session>([&](auto done) { service.Refresh(token, "10.0.0.1", done); });
    EXPECT_EQ(refreshed.error().kind, "UNAVAILABLE");
    // The failure must still be logged, only without the path.
    EXPECT_TRUE(log.sink->Contains("the record store failed"));
    for (const auto& line : log.sink->Lines()) {
        EXPECT_EQ(line.text.find(Sha256Hex("ada@example.com")), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find(Sha256Hex(token)), std::string::npos) << line.text;
    }
}

TEST(AccountServiceTest, TheTokenKeyIsMadeOnceAndKeptInTheStore) {
    auto store = storage::MakeMemoryRecordStore();
    const auto first = LoadTokenKey(*store, "");
    ASSERT_TRUE(first) << first.error();
    const auto again = LoadTokenKey(*store, "");
    ASSERT_TRUE(again);
    // Equal texts mean that the second call found the key kept by the first instead of generating
    // another.
    EXPECT_EQ(first->ToText(), again->ToText());
    accounts_test::TempFolder folder;
    const auto file = folder.Path() / "token.key";
    const auto fromFile = TokenKey::Generate();
    // The temporary stream closes at the end of the statement, so the key is on disk before it is
    // loaded.
    std::ofstream(file) << fromFile.ToText() << "\n";
    // The file wins over the key already in the store, and the newline after the key does no harm.
    EXPECT_EQ(LoadTokenKey(*store, file.string())->ToText(), fromFile.ToText());
    // Opening the stream again empties the file, so nothing of the valid key remains.
    std::ofstream(file) << "not a key";
    // A broken file, like the missing one below, must be an error and not a silent return to the
    // stored key.
    EXPECT_FALSE(LoadTokenKey(*store, file.string()));
    EXPECT_FALSE(LoadTokenKey(*store, (folder.Path() / "missing").string()));
}

}  // namespace
}  // namespace server::accounts
