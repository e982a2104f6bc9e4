#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "engine/App.h"
#include "platform/AccountsClient.h"

namespace platform {

// The accounts and records API kept in memory, with the service's access rules: tests and
// headless runs with no server. Completions are posted to the app that made the call, so they
// run on a later frame exactly as the HTTP client's do. A Google id token is taken as
// "<subject>|<e-mail>|<name>" (nothing is verified).
class AccountsClientMemory final : public AccountsClient {
public:
    // What a test can make fail: the operation ("signup", "signin", "google", "refresh",
    // "signout", "reset", "read", "write", "create", "increment", "take") and its path.
    using FailureRule = std::function<std::optional<AccountsError>(const std::string& op, const RecordPath& path)>;

    AccountsClientMemory();

    void SignUp(std::string email, std::string password, std::string displayName,
                Completion<AccountUser> done) override;
    void SignIn(std::string email, std::string password, Completion<AccountUser> done) override;
    void SignInWithGoogle(std::string idToken, Completion<AccountUser> done) override;
    void Refresh(Completion<AccountUser> done) override;
    void SignOut(Completion<AccountsDone> done) override;
    void SendPasswordReset(std::string email, Completion<AccountsDone> done) override;
    std::optional<AccountUser> CurrentUser() const override { return current_; }
    bool HasPersistedSignIn() const override { return persisted_.has_value(); }
    // A store in memory issues no tokens: the room connection is a guest's.
    void RoomAccessToken(bool renew, Completion<std::string> done) override;

    void ReadNode(RecordPath path, Completion<engine::OrderedJson> done) override;
    void WriteNode(RecordPath path, engine::OrderedJson value, Completion<engine::OrderedJson> done) override;
    void WriteNodeJson(RecordPath path, std::string jsonText, Completion<engine::OrderedJson> done) override;
    void CreateNode(RecordPath path, engine::OrderedJson value, Completion<engine::OrderedJson> done) override;
    void IncrementNode(RecordPath path, std::int64_t by, engine::OrderedJson fields,
                       Completion<engine::OrderedJson> done) override;
    void TakeNode(RecordPath path, Completion<std::int64_t> done) override;

    // The stored tree, for tests to set up and inspect ("gamesettings" starts as version "1.1").
    engine::OrderedJson& Tree() { return tree_; }
    // The node at a path, or null.
    engine::OrderedJson Node(const RecordPath& path) const;
    void SetFailureRule(FailureRule rule) { failure_ = std::move(rule); }
    // Every request made, as "op path", in order.
    const std::vector<std::string>& Requests() const { return requests_; }
    // Forgets the signed-in session as a restart of the app would, keeping the stored sign-in.
    void ForgetSession() { current_.reset(); }

private:
    struct Account {
        std::string password;
        AccountUser user;
    };
    template <typename T>
    void Deliver(Completion<T> done, AccountsResult<T> result);
    std::optional<AccountsError> Check(const std::string& op, const RecordPath& path, bool write);
    std::optional<AccountsError> Injected(const std::string& op, const RecordPath& path);
    AccountUser StartSession(const AccountUser& user);

    engine::OrderedJson tree_;
    std::map<std::string, Account> accounts_;  // by e-mail
    std::set<std::string> redeemed_;            // "<redeemer>|<code>"
    std::optional<AccountUser> current_;
    std::optional<AccountUser> persisted_;
    FailureRule failure_;
    std::vector<std::string> requests_;
    int nextId_ = 1;
};

}  // namespace platform
