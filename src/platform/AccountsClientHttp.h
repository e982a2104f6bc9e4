#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/App.h"
#include "platform/AccountsClient.h"

namespace platform {

struct AccountsHttpOptions {
    // Where the API answers: "http://HOST:PORT" (no trailing slash).
    std::string baseUrl;
    // Every request, connection included, gives up after this long (TIMEOUT).
    double timeoutSeconds = 10;
    // The access token is traded for a new one when fewer seconds than this are left of it.
    double refreshMarginSeconds = 60;
    // An answer larger than this is refused (BAD_ANSWER) rather than held in memory.
    std::size_t maxAnswerBytes = 1024 * 1024;
    // When the client is destroyed, the requests still queued are sent for this long at most.
    double drainSeconds = 5;
};

// The accounts and records API over HTTP with libcurl. Requests run one after another, in the
// order they were made, on a worker thread of the client's own, so two saves in a row reach the
// service in order; completions are posted to the main loop. The refresh token (the persisted
// sign-in) is kept in the app's prefs under REFRESH_TOKEN_KEY and is never logged; the access
// token lives only in memory.
//
// Destroy the client before its app: the destructor sends what is still queued (the session's
// last saves) for at most `drainSeconds`, waits for the request under way to end, and drops
// the rest; completions that have not run by then never run.
class AccountsClientHttp final : public AccountsClient {
public:
    static constexpr std::string_view REFRESH_TOKEN_KEY = "ACCOUNTS_REFRESH_TOKEN";

    AccountsClientHttp(engine::App& app, AccountsHttpOptions options);
    ~AccountsClientHttp() override;
    AccountsClientHttp(const AccountsClientHttp&) = delete;
    AccountsClientHttp& operator=(const AccountsClientHttp&) = delete;

    void SignUp(std::string email, std::string password, std::string displayName,
                Completion<AccountUser> done) override;
    void SignIn(std::string email, std::string password, Completion<AccountUser> done) override;
    void SignInWithGoogle(std::string idToken, Completion<AccountUser> done) override;
    void Refresh(Completion<AccountUser> done) override;
    void SignOut(Completion<AccountsDone> done) override;
    void SendPasswordReset(std::string email, Completion<AccountsDone> done) override;
    std::optional<AccountUser> CurrentUser() const override;
    bool HasPersistedSignIn() const override;
    void RoomAccessToken(bool renew, Completion<std::string> done) override;

    void ReadNode(RecordPath path, Completion<engine::OrderedJson> done) override;
    void WriteNode(RecordPath path, engine::OrderedJson value, Completion<engine::OrderedJson> done) override;
    void WriteNodeJson(RecordPath path, std::string jsonText, Completion<engine::OrderedJson> done) override;
    void WriteRecordFrom(RecordPath path, std::string jsonText, std::string chipsBase,
                         Completion<engine::OrderedJson> done) override;
    void CreateNode(RecordPath path, engine::OrderedJson value, Completion<engine::OrderedJson> done) override;
    void IncrementNode(RecordPath path, std::int64_t by, engine::OrderedJson fields,
                       Completion<engine::OrderedJson> done) override;
    void TakeNode(RecordPath path, Completion<std::int64_t> done) override;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// A record path as the API's URL path: "/db/" and the segments, each percent-encoded.
std::string RecordUrlPath(const RecordPath& path);

// Where the accounts API of a server at `host`:`port` answers. Passwords and tokens travel in
// its requests, so it is "https://" unless the server is on this machine's loopback
// ("127.x.x.x", "::1", "localhost"), where "http://" reaches it without leaving the machine.
std::string AccountsBaseUrlFor(const std::string& host, std::uint16_t port);

// Whether `url` may be a base URL: "http://" or "https://" and a host, no path, query or
// credentials.
bool IsAccountsBaseUrl(std::string_view url);

}  // namespace platform
