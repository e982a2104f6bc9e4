#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/Json.h"

namespace platform {

// Why an accounts or records request failed. The first group are the service's own KINDs (its
// error body's "error" member); the second are failures on this side of the connection.
enum class AccountsErrorKind {
    EMAIL_EXISTS,
    ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL,
    INVALID_EMAIL,
    MISSING_EMAIL,
    MISSING_PASSWORD,
    WEAK_PASSWORD,
    WRONG_PASSWORD,
    USER_NOT_FOUND,
    INVALID_TOKEN,
    INVALID_CREDENTIAL,
    UNAUTHORIZED,
    FORBIDDEN,
    CONFLICT,
    NOT_FOUND,
    BAD_REQUEST,
    TOO_MANY_REQUESTS,
    UNAVAILABLE,
    INTERNAL,
    // The service could not be reached, or the connection broke before an answer.
    NETWORK,
    // No answer within the request's time limit.
    TIMEOUT,
    // An answer that is not what the API says it sends.
    BAD_ANSWER,
    // A request that needs a signed-in account, made without one.
    NOT_SIGNED_IN,
};

// The KIND text of the API ("EMAIL_EXISTS"), and back. An unknown text reads as INTERNAL.
std::string_view AccountsErrorKindName(AccountsErrorKind kind);
AccountsErrorKind ParseAccountsErrorKind(std::string_view text);

struct AccountsError {
    AccountsErrorKind kind = AccountsErrorKind::INTERNAL;
    // For logs and people; never carries a token or a password.
    std::string message;
};

// The outcome of one request: a value, or the error that stopped it.
template <typename T>
class [[nodiscard]] AccountsResult {
public:
    AccountsResult(T value) : state_(std::move(value)) {}
    AccountsResult(AccountsError error) : state_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<T>(state_); }
    const T& value() const& { return std::get<T>(state_); }
    T&& value() && { return std::get<T>(std::move(state_)); }
    const AccountsError& error() const { return std::get<AccountsError>(state_); }
    AccountsErrorKind kind() const { return error().kind; }

private:
    std::variant<T, AccountsError> state_;
};

struct AccountsDone {};

// The signed-in account as the service describes it. The tokens stay inside the client, but for
// the access token it hands the room client (RoomAccessToken).
struct AccountUser {
    std::string userId;
    std::string email;
    std::string displayName;
    // "password" or "google".
    std::string provider;
};

// A record path: its segments, each sent percent-encoded. A segment that is empty or holds
// one of "/", ".", "#", "$", "[", "]" is refused before anything is sent (BAD_REQUEST), so a
// player id or a typed code can never reach another node than the one meant.
using RecordPath = std::vector<std::string>;

// True when every segment may be sent.
bool IsValidRecordPath(const RecordPath& path);

// The client of the accounts and records API. Every call returns at once; its completion runs
// later on the main loop, in the app that was current when the call was made (never inside the
// call itself). Requests that need an access token carry the current session's; the client
// trades the refresh token for a new access token before the old one expires, and retries a
// request refused as UNAUTHORIZED once after a refresh.
class AccountsClient {
public:
    virtual ~AccountsClient() = default;

    template <typename T>
    using Completion = std::function<void(AccountsResult<T>)>;

    // ---- Accounts: each success makes its account the signed-in one ----
    virtual void SignUp(std::string email, std::string password, std::string displayName,
                        Completion<AccountUser> done) = 0;
    virtual void SignIn(std::string email, std::string password, Completion<AccountUser> done) = 0;
    virtual void SignInWithGoogle(std::string idToken, Completion<AccountUser> done) = 0;
    // Resumes the sign-in kept on this device (the stored refresh token); NOT_SIGNED_IN when
    // there is none. A refused token is forgotten.
    virtual void Refresh(Completion<AccountUser> done) = 0;
    // Ends the session here and at the service, and forgets the stored sign-in.
    virtual void SignOut(Completion<AccountsDone> done) = 0;
    virtual void SendPasswordReset(std::string email, Completion<AccountsDone> done) = 0;

    // The account signed in now, if any.
    virtual std::optional<AccountUser> CurrentUser() const = 0;
    // Whether a sign-in is kept on this device for Refresh.
    virtual bool HasPersistedSignIn() const = 0;
    // The access token the room connection signs in with: the session's, refreshed first when it
    // is about to expire, or when `renew` (the room service refused the last one). NOT_SIGNED_IN
    // without a session; a failed refresh answers its error.
    virtual void RoomAccessToken(bool renew, Completion<std::string> done) = 0;

    // ---- Records ----
    // The node's value; null when there is none.
    virtual void ReadNode(RecordPath path, Completion<engine::OrderedJson> done) = 0;
    // Writes a value, or a JSON text (a text that is not JSON fails with BAD_REQUEST and
    // sends nothing). Answers the value stored.
    virtual void WriteNode(RecordPath path, engine::OrderedJson value, Completion<engine::OrderedJson> done) = 0;
    virtual void WriteNodeJson(RecordPath path, std::string jsonText, Completion<engine::OrderedJson> done) = 0;
    // Writes a player's whole record (path "users"/<uid>) whose "chips" were worked out from
    // `chipsBase`, the chips this client last knew the store to hold: the service applies only
    // the change to what it holds now, so chips the server moved meanwhile (a table's payout, a
    // prize) are kept. Answers the record stored. A store with nobody else moving chips has
    // nothing to keep: by default this is WriteNodeJson.
    virtual void WriteRecordFrom(RecordPath path, std::string jsonText, std::string chipsBase,
                                 Completion<engine::OrderedJson> done) {
        (void)chipsBase;
        WriteNodeJson(std::move(path), std::move(jsonText), std::move(done));
    }
    // Writes only where no value is; CONFLICT when one is.
    virtual void CreateNode(RecordPath path, engine::OrderedJson value, Completion<engine::OrderedJson> done) = 0;
    // Adds `by` atomically; `fields` (an object, may be null) go along in the body, such as the
    // referral "code". Answers the node's new value.
    virtual void IncrementNode(RecordPath path, std::int64_t by, engine::OrderedJson fields,
                               Completion<engine::OrderedJson> done) = 0;
    // Empties a counter atomically: answers the whole number that was there; the node is 0 after.
    virtual void TakeNode(RecordPath path, Completion<std::int64_t> done) = 0;
};

}  // namespace platform
