#pragma once

#include <functional>
#include <string>

namespace platform {

// How an interactive Google account sign-in ended.
struct GoogleSignInResult {
    enum class Status { SUCCESS, CANCELLED, FAILED };
    Status status = Status::FAILED;
    // SUCCESS: the Google id token, for the accounts service to verify. Never logged.
    std::string idToken;
    // FAILED: a short name of what failed ("TIMEOUT", "STATE_MISMATCH", "BROWSER", ...) and a
    // sentence for the log.
    std::string statusName;
    std::string message;
};

// Signs a Google account in through Google's own pages and hands back its id token.
class GoogleSignIn {
public:
    virtual ~GoogleSignIn() = default;
    // Starts the sign-in. `done` runs once, on a worker thread: the caller posts its work to
    // the main loop. A second call while one runs fails with "BUSY" inside the call.
    virtual void SignIn(std::function<void(GoogleSignInResult)> done) = 0;
    // Ends a sign-in under way; its completion reports CANCELLED.
    virtual void Cancel() = 0;
};

}  // namespace platform
