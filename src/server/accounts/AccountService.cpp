#include "server/accounts/AccountService.h"

#include <utility>

#include "server/net/NetworkServer.h"

namespace server::accounts {

int StatusOfKind(std::string_view kind) {
    (void)kind;
    return 500;
}

struct AccountService::Impl {
    storage::RecordStore& store;
    TokenKey key;
    AccountOptions options;
};

namespace {

AuthError NotReady() { return AuthError{"INTERNAL", "accounts are not served yet", 0}; }

}  // namespace

AccountService::AccountService(storage::RecordStore& store, TokenKey key, AccountOptions options)
    : impl_(std::make_shared<Impl>(Impl{store, key, std::move(options)})) {}

AccountService::~AccountService() = default;

engine::Result<std::string> AccountService::Authenticate(std::string_view bearerToken) const {
    (void)bearerToken;
    return engine::Fail("accounts are not served yet");
}

void AccountService::SignUp(std::string, std::string, std::string, std::string, SessionDone done) { done(NotReady()); }
void AccountService::SignIn(std::string, std::string, std::string, SessionDone done) { done(NotReady()); }
void AccountService::SignInWithGoogle(std::string, std::string, SessionDone done) { done(NotReady()); }
void AccountService::Refresh(std::string, std::string, SessionDone done) { done(NotReady()); }
void AccountService::SignOut(std::string, AuthDone done) { done(NotReady()); }
void AccountService::RequestPasswordReset(std::string, std::string, AuthDone done) { done(NotReady()); }
void AccountService::ResetPassword(std::string, std::string, std::string, AuthDone done) { done(NotReady()); }

void AddAuthRoutes(NetworkServer& network, AccountService& service) {
    (void)network;
    (void)service;
}

engine::Result<TokenKey> LoadTokenKey(storage::RecordStore& store, const std::string& keyFile) {
    (void)store;
    (void)keyFile;
    return TokenKey::Generate();
}

}  // namespace server::accounts
