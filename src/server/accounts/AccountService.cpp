#include "server/accounts/AccountService.h"

#include <sodium.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <utility>

#include "engine/Log.h"
#include "server/accounts/AttemptLimiter.h"
#include "server/accounts/AuthBodies.h"
#include "server/accounts/GoogleIdToken.h"
#include "server/accounts/Mailer.h"
#include "server/accounts/Secrets.h"
#include "server/accounts/WorkerPool.h"

namespace server::accounts {

namespace {

using Json = storage::Json;
using Node = engine::Result<std::optional<Json>>;

constexpr std::string_view LOG = "accounts";
// Sixty days, counted anew for each refresh token, so a sign-in that is refreshed in time goes on
// without an end date.
constexpr std::int64_t REFRESH_TOKEN_SECONDS = 60 * 24 * 3600;
// The reset mail promises "within an hour" in its text; the two must change together.
constexpr std::int64_t RESET_TOKEN_SECONDS = 3600;
// Beyond this the pool refuses the task and the caller is told the server is busy, instead of
// waiting in an ever longer queue.
constexpr std::size_t MAX_QUEUED_HASHES = 64;  // about 3 s of work for two workers
constexpr std::size_t MAX_QUEUED_MAILS = 256;
constexpr std::size_t USER_ID_BYTES = 15;  // 20 characters of URL-safe base64
// Used for refresh and reset tokens alike; their plain text goes to the user and only a hash of it
// to the store.
constexpr std::size_t TOKEN_BYTES = 32;
constexpr std::int64_t KEYS_CHECK_SECONDS = 60;

std::int64_t SystemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A store's error may name the document, whose key is a token's or an address's hash: long
// runs of hex digits are left out of the log.
std::string WithoutHashes(const std::string& text) {
    // Walks the text in runs of hex digits. A run of 32 or more becomes "...", so a 64-digit
    // SHA-256 disappears, while shorter runs such as the "fa" in "failed" are copied unchanged.
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = 0;
        while (i + run < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + run]))) ++run;
        if (run >= 32) {
            out += "...";
        } else {
            out.append(text, i, run);
        }
        i += run;
        // A run of zero means the character is no hex digit; copying it here is also what moves
        // the loop forward.
        if (run == 0) out += text[i++];
    }
    return out;
}

// The details go to the log only; the caller gets a general answer that does not name a document.
AuthError StoreDown(const std::string& why) {
    engine::Log::Error(LOG, "the record store failed: " + WithoutHashes(why));
    return Refuse("UNAVAILABLE", "the account store cannot be reached");
}

AuthError Busy() { return Refuse("UNAVAILABLE", "the server is busy; try again shortly"); }

// One answer for all the ways a token can fail, so the caller cannot tell an unknown token from a
// used or expired one.
AuthError TokenRefused() { return Refuse("INVALID_TOKEN", "the token is unknown, used, revoked or expired"); }

AuthError WaitFor(std::int64_t seconds) {
    AuthError error = Refuse("TOO_MANY_REQUESTS", "too many attempts; try again later");
    error.retryAfterSeconds = seconds;
    return error;
}

// A missing field, or one of another type, reads as empty text instead of throwing. Callers rely
// on this: a record without a provider simply fails the comparison with "password".
std::string Text(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A missing number reads as 0, so a token record without expiresAt counts as long expired, and a
// login without an epoch counts as epoch 0.
std::int64_t Number(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
}

bool Flag(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

// Expects an address that went through NormaliseEmail; two spellings of one address would
// otherwise hash to two documents and allow two accounts.
std::string EmailPath(const std::string& normalEmail) { return "_emails/" + Sha256Hex(normalEmail); }

// A Google name as a display name: cut to 64 bytes on a character boundary, control characters
// dropped.
std::string DisplayNameFrom(std::string_view name) {
    std::string clean;
    // Drops the bytes below 0x20 and 0x7F. The bytes of a multi-byte UTF-8 character are all 0x80
    // or higher, so none of them is lost here.
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) clean += c;
    }
    // Tested before the cut, because stepping back over continuation bytes finds a character's
    // start only in valid UTF-8.
    if (!IsUtf8(clean)) return "Player";
    if (clean.size() > MAX_DISPLAY_NAME_BYTES) {
        // Cut before the character that would cross the limit.
        std::size_t cut = MAX_DISPLAY_NAME_BYTES;
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
        // With a limit of 64 and a two-byte character at bytes 63 and 64, byte 64 is a
        // continuation byte, so the cut moves back to 63 and the whole character goes.
        clean.resize(cut);
    }
    return clean.empty() ? std::string("Player") : clean;
}

// Trailing line ends and blanks are dropped, since editors and shell commands tend to add a
// newline that is not part of the secret. An unreadable file gives the same empty text as an empty
// one, so callers that must tell them apart open the file themselves.
std::string ReadSecretFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

// Counts the service's calls under way, so that the destructor can wait for the last one. A
// copy of an `Op` travels with every completion a call hands to a worker or the store; the
// call has ended when the last copy is gone.
class OpCounter {
public:
    // Begins on construction and ends on destruction, so it is to be shared through a shared_ptr
    // and not copied itself: a copied Token would end a call that it never began.
    struct Token {
        explicit Token(OpCounter& counter) : counter_(counter) { counter_.Begin(); }
        ~Token() { counter_.End(); }
        OpCounter& counter_;
    };
    // Waits for the calls already begun but does not keep new ones out; the owner must have
    // stopped making calls by then.
    void WaitIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return running_ == 0; });
    }

private:
    void Begin() {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    void End() {
        std::lock_guard lock(mutex_);
        // Notified while the lock is still held, so the waiting destructor cannot go on and free
        // this counter before notify_all has returned.
        if (--running_ == 0) idle_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable idle_;
    int running_ = 0;
};

}  // namespace

// The state behind the service, together with the steps that several calls share. Callbacks reach
// it from worker and store threads, so what changes after construction has to be guarded.
struct AccountService::Impl {
    Impl(storage::RecordStore& theStore, TokenKey theKey, AccountOptions theOptions)
        : store(theStore),
          key(theKey),
          options(std::move(theOptions)),
          failures(this->options.attempts.windowSeconds, this->options.attempts.maxRemembered),
          resets(this->options.attempts.windowSeconds, this->options.attempts.maxRemembered),
          mailer(MailSettings{this->options.mailOutbox, this->options.smtpUrl, this->options.smtpUser,
                              this->options.smtpPasswordFile.empty() ? std::string()
                                                                     : ReadSecretFile(this->options.smtpPasswordFile),
                              this->options.mailFrom}),
          hashPool(std::make_unique<WorkerPool>(this->options.hashThreads, MAX_QUEUED_HASHES)),
          mailPool(std::make_unique<WorkerPool>(1, MAX_QUEUED_MAILS)) {}

    storage::RecordStore& store;
    TokenKey key;
    // Must stay declared above the limiters, the mailer and the pools: members are initialised in
    // order of declaration, and those read their settings from here. The constructor parameter has
    // been moved from by then, hence `this->options` in the initialisers.
    AccountOptions options;
    // Google's keys, read again when their file changes: Google rotates them every few days and
    // whatever fetches them may rewrite the file while the server runs.
    std::mutex keysMutex;
    // Replaced as a whole and never changed in place, so a verification under way keeps the set it
    // was given. It starts as an empty set.
    std::shared_ptr<const GoogleKeys> googleKeys = std::make_shared<GoogleKeys>();
    // Write time of the file the current keys came from; unset until a file has been read
    // successfully.
    std::optional<std::filesystem::file_time_type> keysWritten;
    std::int64_t keysCheckedAt = 0;
    AttemptLimiter failures;  // failed sign-ins
    AttemptLimiter resets;    // reset mails asked for
    Mailer mailer;
    OpCounter ops;
    // Held by pointer so that the destructor can end the pools at a chosen moment, before the
    // members their tasks use.
    std::unique_ptr<WorkerPool> hashPool;
    std::unique_ptr<WorkerPool> mailPool;

    using Op = std::shared_ptr<OpCounter::Token>;
    // One count per call, however many callbacks copy the pointer.
    Op Begin() { return std::make_shared<OpCounter::Token>(ops); }

    std::int64_t Now() const { return options.now ? options.now() : SystemSeconds(); }

    // Guards publicUrl alone, which may be set while a reset mail is being composed on another
    // thread.
    mutable std::mutex publicUrlMutex;
    std::string publicUrl;

    std::string LinkBase() const {
        std::string base;
        {
            std::lock_guard lock(publicUrlMutex);
            base = publicUrl;
        }
        while (!base.empty() && base.back() == '/') base.pop_back();
        return base;
    }

    // The keys as the file holds them, looked at no more than once in KEYS_CHECK_SECONDS.
    std::shared_ptr<const GoogleKeys> CurrentGoogleKeys(bool force = false) {
        // Held across the file read, so that callers arriving together do not each read the file;
        // the others wait and then find the result.
        std::lock_guard lock(keysMutex);
        const auto now = Now();
        if (options.googleKeysFile.empty() || (!force && now - keysCheckedAt < KEYS_CHECK_SECONDS)) return googleKeys;
        // Noted before the attempt, so that a file that cannot be read is also tried, and
        // complained about, only once per interval.
        keysCheckedAt = now;
        std::error_code error;
        const auto written = std::filesystem::last_write_time(options.googleKeysFile, error);
        if (error) {
            engine::Log::Error(LOG, "cannot read the Google keys file " + options.googleKeysFile + ": " + error.message());
            return googleKeys;
        }
        // An unchanged write time means the keys in memory are still those of the file, and
        // parsing is skipped.
        if (keysWritten && *keysWritten == written) return googleKeys;
        auto keys = GoogleKeys::FromFile(options.googleKeysFile);
        if (!keys) {
            engine::Log::Error(LOG, keys.error() + ": the keys read before stay in use");
            return googleKeys;
        }
        // Recorded only after the file parsed. A damaged file is therefore tried again at the next
        // check even if its write time stays the same.
        keysWritten = written;
        googleKeys = std::make_shared<const GoogleKeys>(std::move(*keys));
        engine::Log::Info(LOG, "Google sign-in with " + std::to_string(googleKeys->Size()) + " keys");
        return googleKeys;
    }

    // Hashes on a worker; `done` gets the hash, or nullopt when the pool is full.
    void Hash(std::string password, std::function<void(std::optional<std::string>)> done) {
        // `done` runs on the worker thread, or on the caller's own thread when the pool refuses
        // the task. It also gets nullopt when the hashing itself fails, for instance for want of
        // memory.
        auto task = [this, password = std::move(password), done]() mutable {
            const bool cheap = options.hashCost == PasswordHashCost::TEST_ONLY_MINIMUM;
            const auto opsLimit = cheap ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
            const auto memLimit = cheap ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
            // The text libsodium writes here carries the salt and the cost limits with the hash.
            // Verify therefore needs no cost setting, and hashes made at either cost can be
            // checked side by side.
            char hash[crypto_pwhash_STRBYTES];
            const bool ok = crypto_pwhash_str(hash, password.data(), password.size(), opsLimit, memLimit) == 0;
            sodium_memzero(password.data(), password.size());
            done(ok ? std::optional<std::string>(hash) : std::nullopt);
        };
        if (!hashPool->Post(task)) done(std::nullopt);
    }

    // Verifies on a worker; `done` gets whether it matched, or nullopt when the pool is full.
    void Verify(std::string hash, std::string password, std::function<void(std::optional<bool>)> done) {
        auto task = [hash = std::move(hash), password = std::move(password), done]() mutable {
            const bool match = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
            sodium_memzero(password.data(), password.size());
            done(match);
        };
        // A refused task never ran, so this is the one call of `done`; nullopt keeps "not checked"
        // apart from "did not match".
        if (!hashPool->Post(task)) done(std::nullopt);
    }

    // The prefix keeps remote addresses ("a:") apart from accounts ("e:") within one limiter.
    std::int64_t AddressWait(const std::string& remote, std::int64_t now) const {
        return failures.WaitLeft("a:" + remote, options.attempts.perAddress, now);
    }

    // A new refresh token in `family` (a new family when empty) for the login document at
    // `loginPath`, and the session that carries it.
    void IssueSession(const Op& op, std::string loginPath, const Json& login, std::string family, SessionDone done) {
        // The session holds the tokens in plain text for the client, while the record holds what a
        // later refresh has to check. `done` gets the session only after the record is stored, so
        // a client is not handed a refresh token the store does not know.
        const auto now = Now();
        Session session;
        session.userId = Text(login, "userId");
        session.email = Text(login, "email");
        session.displayName = Text(login, "displayName");
        session.provider = Text(login, "provider");
        session.accessToken = IssueAccessToken(key, session.userId, now);
        // IssueAccessToken was called with its default lifetime, which is this same constant;
        // passing another lifetime there means changing this too.
        session.expiresIn = ACCESS_TOKEN_SECONDS;
        session.refreshToken = RandomUrlSafe(TOKEN_BYTES);
        Json record;
        record["userId"] = session.userId;
        // The family ties together all refresh tokens that descend from one sign-in. Sign-in
        // passes an empty name and starts a new one; Refresh passes the old name on.
        record["family"] = family.empty() ? RandomUrlSafe(16) : family;
        record["login"] = std::move(loginPath);
        // A copy of the login's epoch at this moment. A password reset raises the login's epoch,
        // and the difference then gives the older token away.
        record["epoch"] = Number(login, "epoch");
        record["issuedAt"] = now;
        record["expiresAt"] = now + REFRESH_TOKEN_SECONDS;
        record["revoked"] = false;
        // Computed before the session is moved into the callback, which would leave the refresh
        // token here without its text.
        auto path = "_refresh/" + Sha256Hex(session.refreshToken);
        store.Create(std::move(path), std::move(record),
                     [op, session = std::move(session), done](Node node) mutable {
                         if (!node) return done(StoreDown(node.error()));
                         done(std::move(session));
                     });
    }

    // Revokes a refresh token's whole family.
    void RevokeFamily(const Op& op, const std::string& family, std::function<void(Node)> done) {
        // The document's mere existence is the mark: Refresh looks only at whether it is there.
        // One write thus cuts off every token of the family without having to find them.
        Json revoked;
        revoked["revoked"] = true;
        revoked["at"] = Now();
        store.Write("_families/" + family, std::move(revoked), [op, done](Node node) { done(std::move(node)); });
    }
};

AccountService::AccountService(storage::RecordStore& store, TokenKey key, AccountOptions options)
    : impl_(std::make_shared<Impl>(store, key, std::move(options))) {
    // Faults in the settings are logged and the service starts all the same; the feature concerned
    // then refuses when it is used.
    auto& o = impl_->options;
    if (!o.googleClientId.empty()) {
        if (o.googleKeysFile.empty()) {
            engine::Log::Warning(LOG, "a Google client id is set but no Google keys file: Google sign-in is refused");
        } else {
            // Forced, because keysCheckedAt starts at 0: with a clock supplied by the options
            // standing at 30, an ordinary check would find 30 < 60 and skip the first read.
            impl_->CurrentGoogleKeys(true);
        }
    }
    if (!o.smtpPasswordFile.empty() && ReadSecretFile(o.smtpPasswordFile).empty()) {
        engine::Log::Error(LOG, "the SMTP password file " + o.smtpPasswordFile + " cannot be read or is empty");
    }
    if (auto mail = impl_->mailer.Check(); !mail) {
        engine::Log::Warning(LOG, "password reset mail cannot be sent: " + mail.error());
    }
    impl_->publicUrl = o.publicUrl;
    if (o.hashCost != PasswordHashCost::INTERACTIVE) {
        engine::Log::Warning(LOG, "passwords are hashed at the minimum cost: for tests only");
    }
}

AccountService::~AccountService() {
    // Comes first, because callbacks use the raw Impl pointer and may still post to the pools.
    // Only when the last call has ended can the pools be taken down.
    impl_->ops.WaitIdle();
    impl_->hashPool.reset();
    impl_->mailPool.reset();
}

void AccountService::SetPublicUrl(std::string url) {
    std::lock_guard lock(impl_->publicUrlMutex);
    impl_->publicUrl = std::move(url);
}

// Accepts the token alone or behind "Bearer ", with spaces around it. Only signature and expiry
// are checked and the store is not asked, so an access token issued before a sign-out or a
// password reset stays valid until it expires.
engine::Result<std::string> AccountService::Authenticate(std::string_view bearerToken) const {
    constexpr std::string_view BEARER = "bearer ";
    // Strictly longer, so that something is left after the prefix is removed; a bare "Bearer " is
    // trimmed and then fails as a token.
    if (bearerToken.size() > BEARER.size()) {
        std::string prefix(bearerToken.substr(0, BEARER.size()));
        // Lowers ASCII letters only, independently of the locale, so "Bearer", "BEARER" and
        // "bearer" all match.
        for (auto& c : prefix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (prefix == BEARER) bearerToken.remove_prefix(BEARER.size());
    }
    while (!bearerToken.empty() && bearerToken.front() == ' ') bearerToken.remove_prefix(1);
    while (!bearerToken.empty() && bearerToken.back() == ' ') bearerToken.remove_suffix(1);
    if (bearerToken.empty()) return engine::Fail("no access token was given");
    auto claims = VerifyAccessToken(impl_->key, bearerToken, impl_->Now());
    if (!claims) return engine::Fail(claims.error());
    return std::move(claims->userId);
}

void AccountService::SignUp(std::string email, std::string password, std::string displayName, std::string remote,
                            SessionDone done) {
    auto* impl = impl_.get();
    auto op = impl->Begin();
    auto normal = NormaliseEmail(email);
    if (!normal) return done(normal.error());
    if (auto refused = CheckNewPassword(password)) return done(*refused);
    if (auto refused = CheckDisplayName(displayName)) return done(*refused);
    if (const auto wait = impl->AddressWait(remote, impl->Now()); wait > 0) return done(WaitFor(wait));

    const auto path = EmailPath(*normal);
    impl->store.Read(path, [impl, op, path, email = *normal, password = std::move(password),
                            displayName = std::move(displayName), remote, done](Node found) mutable {
        if (!found) return done(StoreDown(found.error()));
        if (found->has_value()) {
            // Asking whether an address has an account counts as a failure, as a wrong password does.
            impl->failures.Count("a:" + remote, impl->Now());
            return done(Refuse("EMAIL_EXISTS", "an account with that address exists"));
        }
        impl->Hash(std::move(password), [impl, op, path, email, displayName, remote, done](std::optional<std::string> hash) {
            if (!hash) return done(Busy());
            Json login;
            login["userId"] = NewUserId(USER_ID_BYTES);
            login["email"] = email;
            login["displayName"] = displayName;
            login["provider"] = "password";
            login["passwordHash"] = *hash;
            login["epoch"] = 0;
            login["createdAt"] = impl->Now();
            const auto userId = login["userId"].get<std::string>();
            // Create-once: of two sign-ups with one address, only one finds its own user id here.
            impl->store.Create(path, login, [impl, op, path, userId, done](Node made) {
                if (!made) return done(StoreDown(made.error()));
                if (!made->has_value() || Text(**made, "userId") != userId) {
                    return done(Refuse("EMAIL_EXISTS", "an account with that address exists"));
                }
                const Json stored = **made;
                Json account;
                account["login"] = path;
                account["provider"] = "password";
                account["createdAt"] = impl->Now();
                impl->store.Create("_accounts/" + userId, std::move(account),
                                   [impl, op, path, stored, userId, done](Node written) {
                                       if (!written) return done(StoreDown(written.error()));
                                       engine::Log::Info(LOG, "signed up " + userId);
                                       impl->IssueSession(op, path, stored, "", done);
                                   });
            });
        });
    });
}

void AccountService::SignIn(std::string email, std::string password, std::string remote, SessionDone done) {
    auto* impl = impl_.get();
    auto op = impl->Begin();
    auto normal = NormaliseEmail(email);
    if (!normal) return done(normal.error());
    if (auto refused = CheckOfferedPassword(password)) return done(*refused);
    const auto path = EmailPath(*normal);
    // Failures are counted for the account as well as for the remote address, so guesses spread
    // over many addresses still add up against one account.
    const auto accountKey = "e:" + path;
    const auto addressKey = "a:" + remote;
    const auto now = impl->Now();
    // The longer of the two waits, since trying again before both have passed would be refused
    // again.
    const auto wait = std::max(impl->AddressWait(remote, now),
                               impl->failures.WaitLeft(accountKey, impl->options.attempts.perAccount, now));
    if (wait > 0) {
        engine::Log::Info(LOG, "sign-in refused for " + remote + ": too many failed attempts");
        return done(WaitFor(wait));
    }

    impl->store.Read(path, [impl, op, path, password = std::move(password), accountKey, addressKey,
                            done](Node found) mutable {
        if (!found) return done(StoreDown(found.error()));
        if (!found->has_value() || !(*found)->is_object()) {
            // Counts against the remote address only; there is no account here to hold a count.
            impl->failures.Count(addressKey, impl->Now());
            engine::Log::Info(LOG, "sign-in refused for unknown address: no account");
            return done(Refuse("USER_NOT_FOUND", "no account has that address"));
        }
        const Json login = **found;
        const auto userId = Text(login, "userId");
        // An address claimed by a Google account has a document at this path too, but without a
        // password hash. It must be turned away before Verify is given an empty one.
        if (Text(login, "provider") != "password") {
            engine::Log::Info(LOG, "sign-in refused for " + userId + ": the account signs in with Google");
            return done(Refuse("ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL", "that account signs in with Google"));
        }
        // Counted before the check and forgiven after a match, so that many guesses at once
        // cannot all slip in before the first is counted.
        impl->failures.Count(addressKey, impl->Now());
        impl->failures.Count(accountKey, impl->Now());
        impl->Verify(Text(login, "passwordHash"), std::move(password),
                     [impl, op, path, login, userId, accountKey, addressKey, done](std::optional<bool> match) {
                         // Nullopt means the pool was full and the password was not checked, which
                         // must not be reported as a wrong one.
                         if (!match) return done(Busy());
                         if (!*match) {
                             engine::Log::Info(LOG, "sign-in refused for " + userId + ": wrong password");
                             return done(Refuse("WRONG_PASSWORD", "the password does not match"));
                         }
                         impl->failures.Forgive(addressKey);
                         impl->failures.Forgive(accountKey);
                         engine::Log::Info(LOG, "signed in " + userId);
                         // The empty family starts a new one, so signing out on one device leaves
                         // the sign-ins on others alone.
                         impl->IssueSession(op, path, login, "", done);
                     });
    });
}

void AccountService::SignInWithGoogle(std::string idToken, std::string remote, SessionDone done) {
    auto* impl = impl_.get();
    auto op = impl->Begin();
    const auto now = impl->Now();
    if (const auto wait = impl->AddressWait(remote, now); wait > 0) return done(WaitFor(wait));
    auto claims = VerifyGoogleIdToken(*impl->CurrentGoogleKeys(), idToken, impl->options.googleClientId, now);
    if (!claims) {
        impl->failures.Count("a:" + remote, now);
        engine::Log::Info(LOG, "Google sign-in refused for " + remote + ": " + claims.error());
        return done(Refuse("INVALID_CREDENTIAL", "the Google sign-in was refused"));
    }
    const auto googlePath = "_google/" + claims->subject;
    auto normal = claims->email.empty() ? AuthResult<std::string>(std::string()) : NormaliseEmail(claims->email);
    const std::string email = normal ? *normal : std::string();

    // Makes the account of a Google user seen for the first time, unless its address signs in
    // by password.
    auto make = [impl, op, googlePath, email, name = DisplayNameFrom(claims->name), done]() {
        Json login;
        login["userId"] = NewUserId(USER_ID_BYTES);
        login["email"] = email;
        login["displayName"] = name;
        login["provider"] = "google";
        login["epoch"] = 0;
        login["createdAt"] = impl->Now();
        const auto userId = login["userId"].get<std::string>();
        impl->store.Create(googlePath, login, [impl, op, googlePath, email, userId, done](Node made) {
            if (!made) return done(StoreDown(made.error()));
            if (!made->has_value()) return done(StoreDown("a new Google account was not kept"));
            const Json stored = **made;
            if (Text(stored, "userId") != userId) {
                // Another first sign-in of the same user won the race: it is that account.
                return impl->IssueSession(op, googlePath, stored, "", done);
            }
            Json account;
            account["login"] = googlePath;
            account["provider"] = "google";
            account["createdAt"] = impl->Now();
            impl->store.Create("_accounts/" + userId, std::move(account), [impl, op, googlePath, email, stored, userId,
                                                                           done](Node written) {
                if (!written) return done(StoreDown(written.error()));
                engine::Log::Info(LOG, "signed up " + userId + " with Google");
                if (email.empty()) return impl->IssueSession(op, googlePath, stored, "", done);
                // The address is claimed too, so that a password sign-up cannot take it.
                Json claim;
                claim["userId"] = userId;
                claim["email"] = email;
                claim["provider"] = "google";
                claim["login"] = googlePath;
                impl->store.Create(EmailPath(email), std::move(claim), [impl, op, googlePath, stored, done](Node) {
                    impl->IssueSession(op, googlePath, stored, "", done);
                });
            });
        });
    };

    impl->store.Read(googlePath, [impl, op, googlePath, email, make = std::move(make), done](Node found) mutable {
        if (!found) return done(StoreDown(found.error()));
        if (found->has_value() && (*found)->is_object()) {
            engine::Log::Info(LOG, "signed in " + Text(**found, "userId") + " with Google");
            return impl->IssueSession(op, googlePath, **found, "", done);
        }
        if (email.empty()) return make();
        impl->store.Read(EmailPath(email), [make = std::move(make), done](Node byEmail) {
            if (!byEmail) return done(StoreDown(byEmail.error()));
            if (byEmail->has_value() && Text(**byEmail, "provider") == "password") {
                engine::Log::Info(LOG, "Google sign-in refused for " + Text(**byEmail, "userId") +
                                           ": the account signs in by password");
                return done(Refuse("ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL", "that address signs in by password"));
            }
            make();
        });
    });
}

void AccountService::Refresh(std::string refreshToken, std::string remote, SessionDone done) {
    (void)remote;
    auto* impl = impl_.get();
    auto op = impl->Begin();
    // Text that cannot be a token is refused without a trip to the store.
    if (!LooksLikeToken(refreshToken)) return done(TokenRefused());
    const auto path = "_refresh/" + Sha256Hex(refreshToken);
    impl->store.Read(path, [impl, op, path, done](Node found) {
        if (!found) return done(StoreDown(found.error()));
        if (!found->has_value() || !(*found)->is_object()) return done(TokenRefused());
        const Json token = **found;
        const auto userId = Text(token, "userId");
        const auto family = Text(token, "family");
        // A token expires at expiresAt itself: with expiresAt equal to now it is refused.
        if (family.empty() || Number(token, "expiresAt") <= impl->Now()) return done(TokenRefused());
        // Must be tested before "revoked", because SignOut sets both. A token that comes back
        // after an ordinary sign-out is just refused, without the warning and the revocation meant
        // for a copied one.
        if (Flag(token, "signedOut")) return done(TokenRefused());
        if (Flag(token, "revoked")) {
            // A rotated token is back: someone holds a copy. Nothing of that sign-in stays valid.
            engine::Log::Warning(LOG, "a used refresh token of " + userId + " came back: its sign-in is revoked");
            // The caller is refused whether or not the revocation could be written.
            return impl->RevokeFamily(op, family, [done](Node) { done(TokenRefused()); });
        }
        impl->store.Read("_families/" + family, [impl, op, path, token, userId, family, done](Node familyNode) {
            if (!familyNode) return done(StoreDown(familyNode.error()));
            // The family is asked separately because a revocation does not touch the newest
            // token's own record, which still looks unused.
            if (familyNode->has_value()) return done(TokenRefused());
            // Rotation: only the call whose mark is on the token after the update may go on.
            const auto mark = RandomUrlSafe(12);
            const auto now = impl->Now();
            auto rotate = [mark, now](const std::optional<Json>& current) -> std::optional<Json> {
                // Returning nullopt leaves the record as it is. The "revoked" test is repeated
                // here because another call may have rotated the token since it was read above.
                if (!current || !current->is_object() || Flag(*current, "revoked")) return std::nullopt;
                Json next = *current;
                next["revoked"] = true;
                next["rotatedAt"] = now;
                next["rotation"] = mark;
                return next;
            };
            impl->store.Update(path, rotate, [impl, op, token, userId, family, mark, done](Node rotated) {
                if (!rotated) return done(StoreDown(rotated.error()));
                // If calls A and B present the same token together, A's mark a is stored and B's
                // update leaves it alone. B then finds a instead of its own mark b and revokes the
                // family, which also ends the refresh token A is about to receive.
                if (!rotated->has_value() || Text(**rotated, "rotation") != mark) {
                    engine::Log::Warning(LOG, "a refresh token of " + userId + " was used twice at once: its sign-in is revoked");
                    return impl->RevokeFamily(op, family, [done](Node) { done(TokenRefused()); });
                }
                const auto loginPath = Text(token, "login");
                // Read afresh and not taken from the token, so that the new session carries the
                // current name and address and a reset since then shows up.
                impl->store.Read(loginPath, [impl, op, token, loginPath, userId, family, done](Node login) {
                    if (!login) return done(StoreDown(login.error()));
                    // A token issued at epoch 0 no longer matches once a reset has raised the
                    // login to 1. The user id is compared as well, in case the path now holds
                    // another account's login.
                    if (!login->has_value() || !(*login)->is_object() || Text(**login, "userId") != userId ||
                        Number(**login, "epoch") != Number(token, "epoch")) {
                        // The password was reset since this sign-in.
                        return done(TokenRefused());
                    }
                    // Passing the family on keeps the chain together: if any earlier token of it
                    // turns up again, the one issued here falls with it.
                    impl->IssueSession(op, loginPath, **login, family, done);
                });
            });
        });
    });
}

// Expiry and earlier use are not checked, so an old token of a sign-in can still end that sign-in.
void AccountService::SignOut(std::string refreshToken, AuthDone done) {
    auto* impl = impl_.get();
    auto op = impl->Begin();
    if (!LooksLikeToken(refreshToken)) return done(TokenRefused());
    const auto path = "_refresh/" + Sha256Hex(refreshToken);
    impl->store.Read(path, [impl, op, path, done](Node found) {
        if (!found) return done(StoreDown(found.error()));
        if (!found->has_value() || !(*found)->is_object()) return done(TokenRefused());
        const auto userId = Text(**found, "userId");
        const auto family = Text(**found, "family");
        if (family.empty()) return done(TokenRefused());
        // The family goes first because it is what counts: once that document exists, no token of
        // the sign-in can be refreshed, even if the next step fails.
        impl->RevokeFamily(op, family, [impl, op, path, userId, done](Node revoked) {
            if (!revoked) return done(StoreDown(revoked.error()));
            auto revoke = [](const std::optional<Json>& current) -> std::optional<Json> {
                if (!current || !current->is_object()) return std::nullopt;
                Json next = *current;
                next["revoked"] = true;
                // Tells Refresh that this token was given up on purpose and not rotated, which
                // spares the warning about a copied token.
                next["signedOut"] = true;
                return next;
            };
            // The result is ignored, since the family document has already ended the sign-in.
            impl->store.Update(path, revoke, [op, userId, done](Node) {
                engine::Log::Info(LOG, "signed out " + userId);
                done(engine::Ok{});
            });
        });
    });
}

void AccountService::RequestPasswordReset(std::string email, std::string remote, AuthDone done) {
    auto* impl = impl_.get();
    auto op = impl->Begin();
    auto normal = NormaliseEmail(email);
    if (!normal) return done(normal.error());
    const auto path = EmailPath(*normal);
    const auto now = impl->Now();
    const auto& limits = impl->options.attempts;
    // Resets have a limiter of their own, so asking for mails uses up none of the failed sign-ins
    // allowed, and the other way round.
    const auto wait = std::max(impl->resets.WaitLeft("a:" + remote, limits.resetsPerAddress, now),
                               impl->resets.WaitLeft("e:" + path, limits.resetsPerAccount, now));
    if (wait > 0) {
        engine::Log::Info(LOG, "password reset refused for " + remote + ": too many asked for");
        return done(WaitFor(wait));
    }
    // Counted before the lookup, so requests for addresses without an account use up the allowance
    // as well.
    impl->resets.Count("a:" + remote, now);
    impl->resets.Count("e:" + path, now);

    impl->store.Read(path, [impl, op, path, email = *normal, done](Node found) {
        if (!found) return done(StoreDown(found.error()));
        if (!found->has_value() || !(*found)->is_object()) {
            engine::Log::Info(LOG, "password reset refused for unknown address: no account");
            return done(Refuse("USER_NOT_FOUND", "no account has that address"));
        }
        const auto userId = Text(**found, "userId");
        // A Google login has no password to reset, and the claim document at this path is not one
        // that could take a new hash.
        if (Text(**found, "provider") != "password") {
            engine::Log::Info(LOG, "password reset refused for " + userId + ": the account signs in with Google");
            return done(Refuse("ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL", "that account signs in with Google"));
        }
        const auto token = RandomUrlSafe(TOKEN_BYTES);
        Json reset;
        reset["userId"] = userId;
        reset["login"] = path;
        reset["expiresAt"] = impl->Now() + RESET_TOKEN_SECONDS;
        reset["used"] = false;
        // The record is stored under the token's hash before the mail goes out, so the link works
        // as soon as it arrives. The plain token exists only in the mail.
        impl->store.Create("_resets/" + Sha256Hex(token), std::move(reset), [impl, op, email, userId, token, done](Node made) {
            if (!made) return done(StoreDown(made.error()));
            Mail mail;
            mail.to = email;
            mail.subject = "Reset your password";
            mail.body = "Someone asked to reset the password of your account.\n\n"
                        "To choose a new password, open this link within an hour:\n\n" +
                        impl->LinkBase() + "/auth/reset-password?token=" + token +
                        "\n\nIf it was not you, ignore this mail: your password stays as it is.\n";
            // Sending may be slow, so it runs on the mail pool's single worker. `done` waits for
            // the outcome, and success means that the mailer accepted the mail.
            auto send = [impl, op, mail = std::move(mail), userId, done]() {
                auto sent = impl->mailer.Send(mail, impl->Now());
                if (!sent) {
                    engine::Log::Error(LOG, "the reset mail of " + userId + " was not sent: " + sent.error());
                    return done(Refuse("UNAVAILABLE", "the reset mail could not be sent; try again later"));
                }
                engine::Log::Info(LOG, "sent a password reset mail to " + userId);
                done(engine::Ok{});
            };
            // A full queue is reported as busy. The reset record stays behind unused and loses its
            // force when it expires.
            if (!impl->mailPool->Post(send)) done(Busy());
        });
    });
}

void AccountService::ResetPassword(std::string resetToken, std::string newPassword, std::string remote, AuthDone done) {
    (void)remote;
    auto* impl = impl_.get();
    auto op = impl->Begin();
    if (!LooksLikeToken(resetToken)) return done(TokenRefused());
    if (auto refused = CheckNewPassword(newPassword)) return done(*refused);
    const auto path = "_resets/" + Sha256Hex(resetToken);
    // Used twice: on the first read, to spare the cost of hashing for a dead token, and again
    // inside the update, where the answer is binding.
    auto usable = [impl](const Json& reset) {
        return reset.is_object() && !Flag(reset, "used") && Number(reset, "expiresAt") > impl->Now();
    };
    impl->store.Read(path, [impl, op, path, usable, password = std::move(newPassword), done](Node found) mutable {
        if (!found) return done(StoreDown(found.error()));
        if (!found->has_value() || !usable(**found)) return done(TokenRefused());
        // Hashed before the token is consumed, so a full pool leaves the link usable for another
        // try.
        impl->Hash(std::move(password), [impl, op, path, usable, done](std::optional<std::string> hash) {
            if (!hash) return done(Busy());
            const auto mark = RandomUrlSafe(12);
            auto consume = [usable, mark](const std::optional<Json>& current) -> std::optional<Json> {
                // The token may have been used or have expired while the hash was being made, so
                // it is judged again on the current record.
                if (!current || !usable(*current)) return std::nullopt;
                Json next = *current;
                next["used"] = true;
                next["consumption"] = mark;
                return next;
            };
            impl->store.Update(path, consume, [impl, op, hash = *hash, mark, done](Node consumed) {
                if (!consumed) return done(StoreDown(consumed.error()));
                // Of two calls with one link, the second finds "used" set, changes nothing and
                // sees the other's mark, so just one of them gets to set a password.
                if (!consumed->has_value() || Text(**consumed, "consumption") != mark) return done(TokenRefused());
                const auto userId = Text(**consumed, "userId");
                // The new hash and a new epoch in one update: every refresh token issued before
                // carries the old epoch and is refused from now on.
                auto reset = [hash, userId](const std::optional<Json>& current) -> std::optional<Json> {
                    // Writes only to the login of the user the token was issued for; a missing or
                    // different one is left alone.
                    if (!current || !current->is_object() || Text(*current, "userId") != userId) return std::nullopt;
                    Json next = *current;
                    next["passwordHash"] = hash;
                    next["epoch"] = Number(*current, "epoch") + 1;
                    return next;
                };
                impl->store.Update(Text(**consumed, "login"), reset, [op, hash, userId, done](Node changed) {
                    if (!changed) return done(StoreDown(changed.error()));
                    // Each hash has its own random salt, so finding exactly this text proves that
                    // this update took effect, even if an earlier password was the same.
                    if (!changed->has_value() || Text(**changed, "passwordHash") != hash) {
                        engine::Log::Error(LOG, "the password of " + userId + " was not reset: its account is gone");
                        return done(TokenRefused());
                    }
                    engine::Log::Info(LOG, "reset the password of " + userId);
                    done(engine::Ok{});
                });
            });
        });
    });
}

// Decides which key signs access tokens: a key file, when named, wins and the store is not
// touched. Errors are returned and not papered over with a new key, which would refuse every
// access token still in use.
engine::Result<TokenKey> LoadTokenKey(storage::RecordStore& store, const std::string& keyFile) {
    if (!keyFile.empty()) {
        std::ifstream in(keyFile, std::ios::binary);
        if (!in) return engine::Fail("cannot read the token key file " + keyFile);
        // ReadSecretFile drops a final newline, which the strict base64 decoding would otherwise
        // refuse.
        auto key = TokenKey::FromText(ReadSecretFile(keyFile));
        if (!key) return engine::Fail("the token key file " + keyFile + " does not hold a key: " + key.error());
        std::error_code error;
        const auto permissions = std::filesystem::status(keyFile, error).permissions();
        using std::filesystem::perms;
        // Any permission bit for the group or others brings a warning, but the key is still used.
        if (!error && (permissions & (perms::group_all | perms::others_all)) != perms::none) {
            engine::Log::Warning(LOG, "the token key file " + keyFile + " may be read by other users: make it 0600");
        }
        return key;
    }
    // Made before knowing whether it is needed; when the store already has a key, this one is
    // dropped.
    const auto fresh = TokenKey::Generate().ToText();
    // Deciding inside the update settles the case of several nodes starting at once: the first key
    // stored stays, and every node goes on with the one in the result, not with its own.
    auto stored = store.UpdateNow("_server/keys/tokenKey", [fresh](const std::optional<Json>& current) -> std::optional<Json> {
        if (current) return std::nullopt;  // kept from an earlier start
        return Json(fresh);
    });
    if (!stored) return engine::Fail("cannot keep the token key in the store: " + stored.error());
    // Checked before the text is taken out, since reading another JSON type as a string would
    // throw.
    if (!stored->has_value() || !(*stored)->is_string()) return engine::Fail("the stored token key is not text");
    auto key = TokenKey::FromText((*stored)->get<std::string>());
    if (!key) return engine::Fail("the stored token key is damaged: " + key.error());
    return key;
}

}  // namespace server::accounts
