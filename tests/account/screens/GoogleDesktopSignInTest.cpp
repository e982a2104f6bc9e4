// The desktop Google sign-in against a fake authorization server on loopback
// (FakeGoogleServer.h). Google is never contacted.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "FakeGoogleServer.h"
#include "platform/GoogleDesktopSignIn.h"

namespace {

using platform::GoogleSignInResult;
using Status = GoogleSignInResult::Status;
using screentest::FakeAuthorizationServer;
using screentest::FakeBrowser;
using screentest::Redirect;

// Each test gets a fresh server and browser. Members are destroyed in reverse order, so the
// browser waits for its visits while the server is still there to answer them.
class GoogleDesktop : public ::testing::Test {
protected:
    FakeAuthorizationServer server;
    FakeBrowser browser;

    // Points the client at the fake server. With browse false the address is accepted and dropped,
    // so no answer comes back.
    platform::GoogleDesktopSettings Settings(bool browse = true) {
        platform::GoogleDesktopSettings settings;
        settings.authorizationEndpoint = server.Base() + "/auth";
        settings.tokenEndpoint = server.Base() + "/token";
        settings.clientId = "client-1";
        settings.timeoutSeconds = 20;
        if (browse) {
            // Captures the fixture, so the settings and any sign-in made from them must not
            // outlive it.
            settings.openAddress = [this](const std::string& address) { return browser.Open(address); };
        } else {
            settings.openAddress = [](const std::string&) { return engine::Status(engine::Ok{}); };
        }
        return settings;
    }
    // Turns the completion callback into a return value by waiting on a promise that the callback
    // fills.
    static GoogleSignInResult SignIn(platform::GoogleDesktopSignIn& signIn) {
        std::promise<GoogleSignInResult> promise;
        auto future = promise.get_future();
        signIn.SignIn([&promise](GoogleSignInResult result) { promise.set_value(std::move(result)); });
        // A bound on the wait, not a measure: every path ends well within it.
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "no completion";
            // The callback still refers to the local promise, so returning now would leave it
            // dangling. Cancel makes the sign-in complete, and get() waits for that.
            signIn.Cancel();
            return future.get();
        }
        return future.get();
    }
};

TEST_F(GoogleDesktop, TheCodeComesBackToTheLoopbackListenerAndIsTradedWithTheVerifierForTheIdToken) {
    platform::GoogleDesktopSignIn signIn(Settings());
    const GoogleSignInResult result = SignIn(signIn);
    EXPECT_EQ(result.status, Status::SUCCESS) << result.statusName << " " << result.message;
    EXPECT_EQ(result.idToken, "ID.TOKEN.SIGNED");
    const auto query = server.AuthorizationQuery();
    EXPECT_EQ(query.at("response_type"), "code");
    EXPECT_EQ(query.at("client_id"), "client-1");
    EXPECT_EQ(query.at("scope"), "openid email profile");
    EXPECT_EQ(query.at("code_challenge_method"), "S256");
    // A SHA-256 digest has 32 bytes, and its 256 bits at 6 bits a character make 43 characters of
    // base64url without padding.
    EXPECT_EQ(query.at("code_challenge").size(), 43u);
    EXPECT_GE(query.at("state").size(), 16u);
    const std::string redirect = query.at("redirect_uri");
    EXPECT_EQ(redirect.rfind("http://127.0.0.1:", 0), 0u) << redirect;
    EXPECT_EQ(redirect.back(), '/');
    // The code is traded once; a retry would show up here as a second request.
    EXPECT_EQ(server.TokenRequests(), 1);
    ASSERT_EQ(browser.Opened().size(), 1u);
    EXPECT_EQ(browser.Opened()[0].rfind(server.Base() + "/auth?", 0), 0u);
}

// Sends `request` to the listener of the address the browser is sent to, and reads the answer.
std::string Knock(const std::string& page, const std::string& request) {
    // The listener's port is known only from the page address, where it stands percent-encoded
    // inside redirect_uri. The digits follow this prefix and stoi stops at the first character
    // that is no digit, so "%3A51234%2F" gives 51234.
    const auto at = page.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A");
    if (at == std::string::npos) return "no redirect";
    const int port = std::stoi(page.substr(at + std::string("redirect_uri=http%3A%2F%2F127.0.0.1%3A").size()));
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) answer.assign(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Only the status line is compared, so the single read above is enough. A failed connection
    // gives an empty text.
    return answer.substr(0, answer.find("\r\n"));
}

TEST_F(GoogleDesktop, RequestsThatAreNotTheBrowsersAnswerAreTurnedAwayAndTheSignInGoesOn) {
    auto settings = Settings();
    std::vector<std::string> answers;
    std::thread knocker;
    // Another program on this machine knocks first, while the listener waits.
    settings.openAddress = [this, &answers, &knocker](const std::string& page) {
        // Each knock waits for its answer, so the knocks run on their own thread and the callback
        // can return at once, as it does with the fake browser.
        knocker = std::thread([this, &answers, page] {
            for (const char* junk : {"GARBAGE\r\n\r\n", "GET /favicon.ico HTTP/1.1\r\n\r\n",
                                     "POST /?code=x HTTP/1.1\r\n\r\n", "GET\r\n\r\n", "\r\n\r\n"}) {
                answers.push_back(Knock(page, junk));
            }
            // The real visit starts after the last knock has ended, so the listener has to outlast
            // all five before it sees the code.
            browser.Open(page).ok();
        });
        return engine::Status(engine::Ok{});
    };
    platform::GoogleDesktopSignIn signIn(settings);
    const GoogleSignInResult result = SignIn(signIn);
    // The thread writes answers without a lock, so it must be joined before they are read.
    knocker.join();
    EXPECT_EQ(result.status, Status::SUCCESS) << result.statusName << " " << result.message;
    // A well-formed GET for another path is not found. A POST is a bad request even with a code on
    // the right path, and so are lines that are no complete request.
    EXPECT_EQ(answers, (std::vector<std::string>{"HTTP/1.1 400 Bad Request", "HTTP/1.1 404 Not Found",
                                                 "HTTP/1.1 400 Bad Request", "HTTP/1.1 400 Bad Request",
                                                 "HTTP/1.1 400 Bad Request"}));
}

TEST_F(GoogleDesktop, AnswersThatAreNotTheOneAskedForEndTheSignInWithoutATokenRequest) {
    struct Case {
        Redirect redirect;
        bool refuseTokens;
        Status status;
        const char* statusName;
        int tokenRequests;
    };
    // A wrong state and a denial end the sign-in before the code is traded, so they cost no token
    // request, while a refused trade has already made one. A denial counts as cancelled and
    // carries no status name.
    const Case cases[] = {
        {Redirect::WRONG_STATE, false, Status::FAILED, "STATE_MISMATCH", 0},
        {Redirect::DENIED, false, Status::CANCELLED, "", 0},
        {Redirect::CODE, true, Status::FAILED, "TOKEN_ENDPOINT", 1},
    };
    // The server's counter runs on through all three cases, so each case is judged by its growth
    // since the one before.
    int before = 0;
    for (const Case& c : cases) {
        server.redirect = c.redirect;
        server.refuseTokens = c.refuseTokens;
        platform::GoogleDesktopSignIn signIn(Settings());
        const GoogleSignInResult result = SignIn(signIn);
        EXPECT_EQ(result.status, c.status) << c.statusName << " got " << result.statusName << " " << result.message;
        EXPECT_EQ(result.statusName, c.statusName);
        EXPECT_TRUE(result.idToken.empty());
        EXPECT_EQ(server.TokenRequests() - before, c.tokenRequests) << c.statusName;
        before = server.TokenRequests();
    }
}

TEST_F(GoogleDesktop, ABrowserThatNeverComesBackTimesOutAndACancelEndsTheWait) {
    auto settings = Settings(false);
    // The browser is silent here, so only the time limit can end this sign-in.
    settings.timeoutSeconds = 0.3;
    platform::GoogleDesktopSignIn timing(settings);
    EXPECT_EQ(SignIn(timing).statusName, "TIMEOUT");

    // Far longer than the test should take, so the end seen below comes from Cancel and not from
    // the time limit.
    settings.timeoutSeconds = 60;
    platform::GoogleDesktopSignIn cancelled(settings);
    std::promise<GoogleSignInResult> promise;
    // Started directly and not through the SignIn helper, which would block until the completion
    // and leave no moment for a second call.
    cancelled.SignIn([&promise](GoogleSignInResult result) { promise.set_value(std::move(result)); });
    // A second sign-in while one waits is refused at once.
    std::optional<GoogleSignInResult> second;
    cancelled.SignIn([&second](GoogleSignInResult result) { second = std::move(result); });
    // Read without any waiting: the refusal must have called back before SignIn returned.
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->statusName, "BUSY");
    cancelled.Cancel();
    // The first sign-in still completes with its own result, so the refused one did not displace
    // it.
    EXPECT_EQ(promise.get_future().get().status, Status::CANCELLED);
}

TEST_F(GoogleDesktop, ThePkceChallengeIsTheS256OfTheVerifier) {
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(platform::PkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const platform::Pkce a = platform::MakePkce(), b = platform::MakePkce();
    EXPECT_EQ(a.verifier.size(), 43u);
    // Two calls must not share a verifier, since each sign-in has to prove itself with its own.
    EXPECT_NE(a.verifier, b.verifier);
    EXPECT_EQ(a.challenge, platform::PkceChallenge(a.verifier));
}

TEST_F(GoogleDesktop, OnlyWebAddressesAreHandedToTheSystemBrowser) {
    // Covers other schemes, a local path, an empty text, and web addresses holding a space or a
    // line break, which could split into further words on a command line. Each is refused, so
    // running this test opens no browser.
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "",
                                "https://example.com/a b", "https://example.com/\n--help"}) {
        EXPECT_FALSE(platform::OpenInSystemBrowser(address).ok()) << address;
    }
}

}  // namespace
