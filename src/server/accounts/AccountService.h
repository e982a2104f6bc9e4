#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/Result.h"
#include "server/accounts/AccessToken.h"
#include "server/accounts/AccountOptions.h"
#include "server/accounts/AuthError.h"
#include "server/storage/RecordStore.h"

namespace server {
class NetworkServer;
}

namespace server::accounts {

// A signed-in player: the answer of every sign-up, sign-in and refresh.
struct Session {
    std::string userId;
    std::string email;
    std::string displayName;
    std::string provider;  // "password" or "google"
    std::string accessToken;
    std::int64_t expiresIn = ACCESS_TOKEN_SECONDS;
    std::string refreshToken;
};

using SessionDone = std::function<void(AuthResult<Session>)>;
using AuthDone = std::function<void(AuthResult<engine::Ok>)>;

// E-mail and password accounts, the persisted sign-in (rotating refresh tokens), password
// reset by mail and Google id-token sign-in, kept in a record store under "_accounts",
// "_emails", "_google", "_refresh" and "_resets". Every call returns at once; its completion
// runs later on a hashing worker or a store thread. `remote` is the caller's address, which
// failed attempts are counted against.
class AccountService {
public:
    AccountService(storage::RecordStore& store, TokenKey key, AccountOptions options);
    AccountService(const AccountService&) = delete;
    AccountService& operator=(const AccountService&) = delete;
    ~AccountService();  // waits for its workers

    // Verifies an "Authorization: Bearer ..." access token: the user id, or an error.
    engine::Result<std::string> Authenticate(std::string_view bearerToken) const;
    // The base of the links in mails when the options gave none: the server's own address,
    // known once it listens. Safe to call while requests run.
    void SetPublicUrl(std::string url);

    void SignUp(std::string email, std::string password, std::string displayName, std::string remote,
                SessionDone done);
    void SignIn(std::string email, std::string password, std::string remote, SessionDone done);
    void SignInWithGoogle(std::string idToken, std::string remote, SessionDone done);
    // Trades a refresh token for a new session; the token is revoked and a new one issued.
    void Refresh(std::string refreshToken, std::string remote, SessionDone done);
    // Revokes the refresh token and every token descended from the same sign-in.
    void SignOut(std::string refreshToken, AuthDone done);
    // Mails a single-use reset link when the address has a password account.
    void RequestPasswordReset(std::string email, std::string remote, AuthDone done);
    // Sets a new password with a reset token, consuming it and revoking the account's sign-ins.
    void ResetPassword(std::string resetToken, std::string newPassword, std::string remote, AuthDone done);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// The /auth/* routes on `network` (call before network.Start()).
void AddAuthRoutes(NetworkServer& network, AccountService& service);

// The access-token key: read from keyFile when given; otherwise the one kept in the store under
// "_server/keys" (member "tokenKey"), made and stored on first start.
engine::Result<TokenKey> LoadTokenKey(storage::RecordStore& store, const std::string& keyFile);

}  // namespace server::accounts
