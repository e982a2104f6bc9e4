#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "engine/Result.h"
#include "platform/GoogleSignIn.h"

namespace platform {

// Where and as whom the desktop sign-in talks to Google: deployment settings. The defaults are
// Google's own endpoints and a placeholder client id.
struct GoogleDesktopSettings {
    std::string authorizationEndpoint = "https://accounts.google.com/o/oauth2/v2/auth";
    std::string tokenEndpoint = "https://oauth2.googleapis.com/token";
    std::string clientId = "YOUR_WEB_CLIENT_ID.apps.googleusercontent.com";
    // Google gives installed-app clients a "secret" that is not one (it ships with every copy);
    // it is sent when set. PKCE is what protects the code.
    std::string clientSecret;
    // How long the loopback listener waits for the browser to come back.
    double timeoutSeconds = 180;
    // Opens the authorization page in the system browser; empty means OpenInSystemBrowser.
    std::function<engine::Status(const std::string& address)> openAddress;
};

// A PKCE pair (RFC 7636): a random verifier and its S256 challenge.
struct Pkce {
    std::string verifier;
    std::string challenge;
};
Pkce MakePkce();
// BASE64URL(SHA-256(verifier)) without padding.
std::string PkceChallenge(std::string_view verifier);

// Opens an http or https address with xdg-open, started with an argument vector (never
// through a shell), without waiting for it. Anything else is refused: a link handler given a
// file or a custom scheme can start programs.
engine::Status OpenInSystemBrowser(const std::string& address);

// Percent-encoding of a query value (RFC 3986 unreserved characters stay as they are).
std::string PercentEncode(std::string_view text);

// The OAuth 2.0 sign-in for installed apps (RFC 8252) with PKCE: the system browser opens
// Google's authorization page, which sends the browser back to a one-request HTTP listener on
// 127.0.0.1 with the code; the code and the verifier are traded at the token endpoint for the
// id token. Everything runs on one worker thread; its completion comes on that thread.
class GoogleDesktopSignIn final : public GoogleSignIn {
public:
    explicit GoogleDesktopSignIn(GoogleDesktopSettings settings);
    ~GoogleDesktopSignIn() override;
    GoogleDesktopSignIn(const GoogleDesktopSignIn&) = delete;
    GoogleDesktopSignIn& operator=(const GoogleDesktopSignIn&) = delete;

    void SignIn(std::function<void(GoogleSignInResult)> done) override;
    void Cancel() override;

private:
    GoogleSignInResult Run();
    GoogleSignInResult Exchange(const std::string& code, const std::string& verifier, const std::string& redirect);

    GoogleDesktopSettings settings_;
    std::mutex mutex_;
    std::thread worker_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> cancelled_{false};
};

}  // namespace platform
