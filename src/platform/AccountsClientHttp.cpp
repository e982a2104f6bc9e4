#include "platform/AccountsClientHttp.h"

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/Log.h"

namespace platform {

namespace {

constexpr std::string_view LOG = "accounts";
using Json = engine::OrderedJson;
using Clock = std::chrono::steady_clock;

AccountsError Err(AccountsErrorKind kind, std::string message) { return AccountsError{kind, std::move(message)}; }

// The status stays 0 when transportError is set, so the error has to be looked at first.
struct Answer {
    long status = 0;
    std::string body;
    std::optional<AccountsError> transportError;
};

struct WriteTarget {
    std::string* body;
    std::size_t limit;
    bool overflow = false;
};

// curl may call this many times for one answer. The limit is checked before appending: with a
// limit of 10 and 8 bytes held, a piece of 3 is refused whole, while a piece of 2 still fits.
std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* target = static_cast<WriteTarget*>(user);
    const std::size_t bytes = size * count;
    if (target->body->size() + bytes > target->limit) {
        target->overflow = true;
        return 0;  // makes curl stop with a write error
    }
    target->body->append(data, bytes);
    return bytes;
}

// The error an answer that is not a success carries: the API's KIND when the body says one,
// otherwise what the status means.
AccountsError ErrorOf(const Answer& answer) {
    if (answer.transportError) return *answer.transportError;
    // Parsing without exceptions gives a discarded value for a body that is not JSON; it is no
    // object, so the status decides below.
    const Json body = Json::parse(answer.body, nullptr, false);
    if (body.is_object() && body.contains("error") && body["error"].is_string()) {
        std::string message = body.contains("message") && body["message"].is_string()
                                  ? body["message"].get<std::string>() : std::string();
        return Err(ParseAccountsErrorKind(body["error"].get<std::string>()), std::move(message));
    }
    const std::string status = "HTTP " + std::to_string(answer.status);
    if (answer.status == 401) return Err(AccountsErrorKind::UNAUTHORIZED, status);
    if (answer.status == 403) return Err(AccountsErrorKind::FORBIDDEN, status);
    if (answer.status == 404) return Err(AccountsErrorKind::NOT_FOUND, status);
    if (answer.status == 429) return Err(AccountsErrorKind::TOO_MANY_REQUESTS, status);
    if (answer.status == 502 || answer.status == 503 || answer.status == 504) {
        return Err(AccountsErrorKind::UNAVAILABLE, status);
    }
    // Whatever else is not 2xx ends here when it has no error body, such as a plain 500 or a
    // redirect, which Perform does not follow.
    return Err(AccountsErrorKind::BAD_ANSWER, status + " without an error body");
}

bool Succeeded(const Answer& answer) { return !answer.transportError && answer.status >= 200 && answer.status < 300; }

// An empty body is not JSON, so even a 2xx answer without one becomes BAD_ANSWER. The JSON value
// null is a proper result.
AccountsResult<Json> JsonOf(const Answer& answer) {
    if (!Succeeded(answer)) return ErrorOf(answer);
    Json value = Json::parse(answer.body, nullptr, false);
    if (value.is_discarded()) return Err(AccountsErrorKind::BAD_ANSWER, "the answer is not JSON");
    return value;
}

// A missing member and one of another type both read as empty; InstallSession relies on this to
// spot a session that lacks something.
std::string StringMember(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// curl's global setup must happen once per process and before the worker creates its handle,
// however many clients are made.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// Encodes byte by byte, so "a b" becomes "/db/a%20b" and a two-byte UTF-8 letter becomes two
// escapes. It does not check the path; RecordRequest does that first.
std::string RecordUrlPath(const RecordPath& path) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string url = "/db";
    for (const std::string& segment : path) {
        url += '/';
        for (const char c : segment) {
            const auto byte = static_cast<unsigned char>(c);
            const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                    (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '~';
            if (unreserved) {
                url += c;
            } else {
                url += '%';
                url += HEX[byte >> 4];
                url += HEX[byte & 0x0F];
            }
        }
    }
    return url;
}

std::string AccountsBaseUrlFor(const std::string& host, std::uint16_t port) {
    // Only digits and dots count as an IPv4 address, so a host name that merely begins with "127."
    // is treated as remote and gets https.
    const bool ipv4 = !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
    const bool loopback = host == "localhost" || host == "::1" || host == "[::1]" || (ipv4 && host.rfind("127.", 0) == 0);
    // An IPv6 host needs brackets to keep its colons apart from the port's. Finding a colon first
    // also means front() is not called on an empty host.
    const bool v6 = host.find(':') != std::string::npos && host.front() != '[';
    return std::string(loopback ? "http://" : "https://") + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool IsAccountsBaseUrl(std::string_view url) {
    std::string_view rest;
    if (url.rfind("http://", 0) == 0) {
        rest = url.substr(7);
    } else if (url.rfind("https://", 0) == 0) {
        rest = url.substr(8);
    } else {
        return false;
    }
    if (rest.empty()) return false;
    for (const char c : rest) {
        const auto byte = static_cast<unsigned char>(c);
        // A slash is refused even at the end, because request paths bring their own leading one.
        // The range test drops spaces, control characters and bytes outside ASCII.
        if (byte <= 0x20 || byte >= 0x7f || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\') return false;
    }
    return true;
}

// The queue and the session have separate locks. Neither is held during an HTTP exchange or while
// taking the other, so callers on the main loop do not wait for the network.
struct AccountsClientHttp::Impl {
    using Job = std::function<void(CURL*)>;

    Impl(engine::App& owner, AccountsHttpOptions opts) : app(&owner), options(std::move(opts)) {}

    engine::App* app;
    AccountsHttpOptions options;
    // Posted work checks this before it runs: after the client is gone it does nothing.
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    // Guards jobs, stopping and drainUntil.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    Clock::time_point drainUntil{};
    std::thread worker;

    // The session, shared by the worker (which changes it) and CurrentUser.
    mutable std::mutex sessionMutex;
    // Empty until a request installs a session, even when a refresh token was loaded at
    // construction: the device then has a kept sign-in but no current user.
    std::optional<AccountUser> user;
    std::string accessToken;
    std::string refreshToken;
    // On the steady clock, so changing the device's time does not move the expiry.
    Clock::time_point accessExpiry{};

    void Start() {
        worker = std::thread([this] { Run(); });
    }

    // Blocks until the worker has ended. The drain time only decides whether another job may
    // start; one already running finishes under its own timeouts, and a records request can take
    // up to four exchanges with its refreshes and retry.
    void Stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            drainUntil = Clock::now() + std::chrono::milliseconds(static_cast<long long>(options.drainSeconds * 1000));
        }
        wake.notify_all();
        if (worker.joinable()) worker.join();
    }

    // Jobs run in the order they are queued, so a read queued after a write is sent once that
    // write has been answered.
    void Enqueue(Job job) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

    void Run() {
        // One handle serves all jobs, which lets curl reuse open connections. It may be null;
        // Perform then answers each request with an error.
        CURL* curl = curl_easy_init();
        while (true) {
            Job job;
            {
                std::unique_lock lock(mutex);
                // The condition is tested again after each wake-up, so an empty queue past this
                // point can only mean stopping.
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                // Stopping, the requests still queued (a session's last saves) go out while the
                // drain time lasts; the rest are dropped.
                if (jobs.empty() || (stopping && Clock::now() >= drainUntil)) break;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // Runs without the queue's lock, so new requests can be queued during a slow exchange.
            job(curl);
        }
        if (curl != nullptr) curl_easy_cleanup(curl);
    }

    // Hands a result to a completion on the main loop, in the app that made the call.
    template <typename T>
    void Deliver(engine::App* target, Completion<T> done, AccountsResult<T> result) {
        // An empty completion is allowed: the request still ran, and only its result is dropped.
        if (!done) return;
        target->Post([weak = std::weak_ptr<int>(alive), done = std::move(done), result = std::move(result)]() mutable {
            if (weak.expired()) return;
            done(std::move(result));
        });
    }

    // The refresh token goes to the app's prefs on the main loop (prefs are not thread-safe).
    void PersistRefreshToken(std::string token) {
        app->Post([weak = std::weak_ptr<int>(alive), target = app, token = std::move(token)] {
            if (weak.expired()) return;
            // An empty token stands for no kept sign-in, so the key is removed instead of storing
            // an empty text.
            if (token.empty()) {
                target->GetPrefs().DeleteKey(REFRESH_TOKEN_KEY);
            } else {
                target->GetPrefs().SetString(REFRESH_TOKEN_KEY, token);
            }
        });
    }

    Answer Perform(CURL* curl, const char* method, const std::string& urlPath, const std::optional<std::string>& body,
                   bool authorized) {
        Answer answer;
        if (curl == nullptr) {
            answer.transportError = Err(AccountsErrorKind::NETWORK, "the HTTP client could not start");
            return answer;
        }
        // Clears the previous job's method, body and header pointers, which are no longer valid,
        // but keeps the open connections.
        curl_easy_reset(curl);
        const std::string url = options.baseUrl + urlPath;
        // curl takes whole milliseconds: 2.5 seconds become 2500. A value of 0 would put no limit
        // on the transfer.
        const auto timeoutMs = static_cast<long>(options.timeoutSeconds * 1000);
        WriteTarget target{&answer.body, options.maxAnswerBytes};
        char errorText[CURL_ERROR_SIZE] = {};
        curl_slist* headers = nullptr;
        headers = curl_slist_append(headers, "Accept: application/json");
        if (body) headers = curl_slist_append(headers, "Content-Type: application/json");
        if (authorized) {
            // The token is copied out so that the session lock is released before the exchange
            // starts.
            std::string bearer;
            {
                std::lock_guard lock(sessionMutex);
                bearer = accessToken;
            }
            // curl copies the header text, so the temporary string may go at once. Without a token
            // the request is sent bare and the service decides.
            if (!bearer.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + bearer).c_str());
        }
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // This changes only the verb; whether a body is sent depends on the POSTFIELDS options
        // below. A PUT is thus curl's POST under another name.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // Keeps curl from using signals for its timeouts, which do not go with requests made on a
        // worker thread.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        if (body) {
            // curl keeps this pointer without copying the bytes, so the caller's body must live
            // until curl_easy_perform returns.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        } else if (std::string_view(method) == "POST") {
            // A POST without a body, as TakeNode makes, needs an explicit empty one so that curl
            // sends a content length of 0.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        }
        const CURLcode code = curl_easy_perform(curl);
        // The list has to outlive the exchange, since curl holds only a pointer to it.
        curl_slist_free_all(headers);
        // Tested before the curl code: stopping an oversized answer also gives a write error,
        // which would otherwise be reported as NETWORK.
        if (target.overflow) {
            answer.transportError = Err(AccountsErrorKind::BAD_ANSWER, "the answer is larger than the client takes");
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
            answer.transportError = Err(AccountsErrorKind::TIMEOUT, "no answer from " + options.baseUrl + " in time");
        } else if (code != CURLE_OK) {
            answer.transportError = Err(AccountsErrorKind::NETWORK,
                                        options.baseUrl + ": " + (errorText[0] != '\0' ? errorText : curl_easy_strerror(code)));
        } else {
            // Any HTTP status arrives here, 404 and 500 included; telling success from failure is
            // left to Succeeded and ErrorOf.
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
        }
        return answer;
    }

    // Reads a session answer and makes it the signed-in one.
    AccountsResult<AccountUser> InstallSession(const Answer& answer) {
        // Everything is checked before the session is touched, so a failed or incomplete answer
        // leaves the earlier sign-in as it was.
        auto value = JsonOf(answer);
        if (!value.ok()) return value.error();
        const Json& session = value.value();
        if (!session.is_object()) return Err(AccountsErrorKind::BAD_ANSWER, "the session is not an object");
        AccountUser signedIn{StringMember(session, "userId"), StringMember(session, "email"),
                             StringMember(session, "displayName"), StringMember(session, "provider")};
        std::string access = StringMember(session, "accessToken");
        std::string refresh = StringMember(session, "refreshToken");
        const auto expires = session.find("expiresIn");
        // Email, display name and provider may be empty; the user id, both tokens and a numeric
        // lifetime are required.
        if (signedIn.userId.empty() || access.empty() || refresh.empty() || expires == session.end() ||
            !expires->is_number()) {
            return Err(AccountsErrorKind::BAD_ANSWER, "the session lacks a member");
        }
        const double seconds = expires->get<double>();
        {
            // User, tokens and expiry change under one lock, so a reader does not see one
            // account's user with another's token. An expiresIn of 900 puts the expiry 900000 ms
            // from now.
            std::lock_guard lock(sessionMutex);
            user = signedIn;
            accessToken = std::move(access);
            refreshToken = refresh;
            accessExpiry = Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
        }
        PersistRefreshToken(std::move(refresh));
        return signedIn;
    }

    // The expiry may stay: without a refresh token Authorized does not look at it.
    void ForgetSession() {
        {
            std::lock_guard lock(sessionMutex);
            user.reset();
            accessToken.clear();
            refreshToken.clear();
        }
        PersistRefreshToken({});
    }

    // Runs only on the worker, so two refreshes cannot present the same token at once. Failures
    // other than INVALID_TOKEN, such as a lost connection, keep the token for a later attempt.
    AccountsResult<AccountUser> DoRefresh(CURL* curl) {
        std::string token;
        {
            std::lock_guard lock(sessionMutex);
            token = refreshToken;
        }
        if (token.empty()) return Err(AccountsErrorKind::NOT_SIGNED_IN, "no sign-in is kept on this device");
        // Sent without the access token, which may already have expired; the refresh token in the
        // body is the proof.
        const Answer answer = Perform(curl, "POST", "/auth/refresh", Json{{"refreshToken", token}}.dump(), false);
        auto result = InstallSession(answer);
        if (!result.ok() && result.kind() == AccountsErrorKind::INVALID_TOKEN) {
            // Refused for good (expired, revoked, or used elsewhere): the device signs in again.
            engine::Log::Warning(LOG, "the kept sign-in was refused; signing in is needed again");
            ForgetSession();
        }
        return result;
    }

    // A records request with the session's access token: refreshed first when it is about to
    // expire, and retried once after a refresh when the service answers 401.
    Answer Authorized(CURL* curl, const char* method, const std::string& urlPath, const std::optional<std::string>& body) {
        bool canRefresh = false;
        bool due = false;
        {
            std::lock_guard lock(sessionMutex);
            canRefresh = !refreshToken.empty();
            // With a margin of 60 seconds, a token that has 50 left is due and one that has 70 is
            // not. A missing access token is due as well, which is how a kept sign-in gets its
            // first one.
            due = canRefresh && (accessToken.empty() ||
                                 Clock::now() + std::chrono::milliseconds(static_cast<long long>(
                                                    options.refreshMarginSeconds * 1000)) >= accessExpiry);
        }
        // A failed refresh does not stop the request: the old access token may still have time
        // left, and otherwise the service's answer becomes the error.
        if (due) (void)DoRefresh(curl);
        Answer answer = Perform(curl, method, urlPath, body, true);
        // If the refresh above has just forgotten the session, DoRefresh returns without an
        // exchange and the 401 stands. The retry's answer is final, so this cannot loop.
        if (!answer.transportError && answer.status == 401 && canRefresh) {
            if (DoRefresh(curl).ok()) answer = Perform(curl, method, urlPath, body, true);
        }
        return answer;
    }

    template <typename T, typename Work>
    void Submit(Completion<T> done, Work work) {
        // Read here, on the caller's thread, because the worker runs later and outside the
        // caller's app. The owning app stands in when none is current.
        engine::App* target = engine::App::CurrentOrNull();
        if (target == nullptr) target = app;
        // Holding a plain this is enough, since the destructor joins the worker before Impl is
        // destroyed.
        Enqueue([this, target, done = std::move(done), work = std::move(work)](CURL* curl) mutable {
            AccountsResult<T> result = work(curl);
            if (!result.ok()) {
                engine::Log::Warning(LOG, std::string(AccountsErrorKindName(result.kind())) + ": " + result.error().message);
            }
            Deliver(target, std::move(done), std::move(result));
        });
    }

    // The route is kept as a pointer until the job runs, so it must be a string literal or live as
    // long; the same goes for the method in RecordRequest.
    void SessionRequest(const char* route, Json body, Completion<AccountUser> done) {
        Submit<AccountUser>(std::move(done), [this, route, body = std::move(body)](CURL* curl) {
            return InstallSession(Perform(curl, "POST", route, body.dump(), false));
        });
    }

    void RecordRequest(const char* method, RecordPath path, std::string query, std::optional<std::string> body,
                       Completion<Json> done) {
        if (!IsValidRecordPath(path)) {
            // The refusal also goes through the queue, so the completion runs later on the main
            // loop and not inside the call.
            Submit<Json>(std::move(done), [](CURL*) -> AccountsResult<Json> {
                return Err(AccountsErrorKind::BAD_REQUEST, "a record path segment that cannot be sent");
            });
            return;
        }
        // The query is added after the encoding, which would otherwise escape its "?" and "=".
        std::string url = RecordUrlPath(path) + query;
        Submit<Json>(std::move(done), [this, method, url = std::move(url), body = std::move(body)](CURL* curl) {
            return JsonOf(Authorized(curl, method, url, body));
        });
    }
};

AccountsClientHttp::AccountsClientHttp(engine::App& app, AccountsHttpOptions options)
    : impl_(std::make_shared<Impl>(app, std::move(options))) {
    InitCurlOnce();
    // No lock is needed because the worker does not exist yet; the token must be in place before
    // Start.
    impl_->refreshToken = app.GetPrefs().GetString(REFRESH_TOKEN_KEY);
    impl_->Start();
}

AccountsClientHttp::~AccountsClientHttp() { impl_->Stop(); }

void AccountsClientHttp::SignUp(std::string email, std::string password, std::string displayName,
                                Completion<AccountUser> done) {
    impl_->SessionRequest("/auth/signup", Json{{"email", email}, {"password", password}, {"displayName", displayName}},
                          std::move(done));
}

void AccountsClientHttp::SignIn(std::string email, std::string password, Completion<AccountUser> done) {
    impl_->SessionRequest("/auth/signin", Json{{"email", email}, {"password", password}}, std::move(done));
}

void AccountsClientHttp::SignInWithGoogle(std::string idToken, Completion<AccountUser> done) {
    impl_->SessionRequest("/auth/google", Json{{"idToken", idToken}}, std::move(done));
}

void AccountsClientHttp::Refresh(Completion<AccountUser> done) {
    // Queued like any request, so it takes its turn with the refreshes that records requests make
    // themselves.
    impl_->Submit<AccountUser>(std::move(done), [impl = impl_.get()](CURL* curl) { return impl->DoRefresh(curl); });
}

void AccountsClientHttp::SignOut(Completion<AccountsDone> done) {
    // Requests queued before the sign-out still go with the session. The token is copied first
    // because forgetting the session clears it, and the service needs it to end its side.
    impl_->Submit<AccountsDone>(std::move(done), [impl = impl_.get()](CURL* curl) -> AccountsResult<AccountsDone> {
        std::string token;
        {
            std::lock_guard lock(impl->sessionMutex);
            token = impl->refreshToken;
        }
        // Signed out here whatever the service answers; the service's side revokes the token.
        impl->ForgetSession();
        // With nothing to revoke, signing out succeeds without contacting the service.
        if (token.empty()) return AccountsDone{};
        const Answer answer = impl->Perform(curl, "POST", "/auth/signout", Json{{"refreshToken", token}}.dump(), false);
        // The caller learns of this error although the device is already signed out.
        if (!Succeeded(answer)) return ErrorOf(answer);
        return AccountsDone{};
    });
}

void AccountsClientHttp::SendPasswordReset(std::string email, Completion<AccountsDone> done) {
    impl_->Submit<AccountsDone>(std::move(done), [impl = impl_.get(), email = std::move(email)](CURL* curl) -> AccountsResult<AccountsDone> {
        const Answer answer = impl->Perform(curl, "POST", "/auth/reset", Json{{"email", email}}.dump(), false);
        // Any 2xx status is enough and the body is not read, unlike the requests that go through
        // JsonOf.
        if (!Succeeded(answer)) return ErrorOf(answer);
        return AccountsDone{};
    });
}

std::optional<AccountUser> AccountsClientHttp::CurrentUser() const {
    std::lock_guard lock(impl_->sessionMutex);
    return impl_->user;
}

// Answers from the copy in memory, which is filled from the prefs at construction and changes with
// the session.
bool AccountsClientHttp::HasPersistedSignIn() const {
    std::lock_guard lock(impl_->sessionMutex);
    return !impl_->refreshToken.empty();
}

void AccountsClientHttp::RoomAccessToken(bool renew, Completion<std::string> done) {
    impl_->Submit<std::string>(std::move(done), [impl = impl_.get(), renew](CURL* curl) -> AccountsResult<std::string> {
        bool due = false;
        {
            std::lock_guard lock(impl->sessionMutex);
            if (impl->refreshToken.empty() && impl->accessToken.empty()) {
                return Err(AccountsErrorKind::NOT_SIGNED_IN, "no account is signed in");
            }
            due = renew || impl->accessToken.empty() ||
                  Clock::now() + std::chrono::milliseconds(static_cast<long long>(
                                     impl->options.refreshMarginSeconds * 1000)) >= impl->accessExpiry;
        }
        if (due) {
            auto refreshed = impl->DoRefresh(curl);
            if (!refreshed.ok()) return refreshed.error();
        }
        std::lock_guard lock(impl->sessionMutex);
        if (impl->accessToken.empty()) return Err(AccountsErrorKind::NOT_SIGNED_IN, "no account is signed in");
        return impl->accessToken;
    });
}

void AccountsClientHttp::ReadNode(RecordPath path, Completion<Json> done) {
    impl_->RecordRequest("GET", std::move(path), "", std::nullopt, std::move(done));
}

void AccountsClientHttp::WriteNode(RecordPath path, Json value, Completion<Json> done) {
    impl_->RecordRequest("PUT", std::move(path), "", value.dump(), std::move(done));
}

void AccountsClientHttp::WriteNodeJson(RecordPath path, std::string jsonText, Completion<Json> done) {
    WriteRecordFrom(std::move(path), std::move(jsonText), {}, std::move(done));
}

void AccountsClientHttp::WriteRecordFrom(RecordPath path, std::string jsonText, std::string chipsBase,
                                         Completion<Json> done) {
    const Json value = Json::parse(jsonText, nullptr, false);
    if (value.is_discarded()) {
        impl_->Submit<Json>(std::move(done), [](CURL*) -> AccountsResult<Json> {
            return Err(AccountsErrorKind::BAD_REQUEST, "the text to write is not JSON");
        });
        return;
    }
    // Chip text is digits, '.', 'E', '+' and '-': of these only '+' needs escaping in a query.
    std::string query;
    if (!chipsBase.empty()) {
        query = "?chipsBase=";
        for (const char c : chipsBase) {
            if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-') {
                query += c;
            } else {
                static constexpr char HEX[] = "0123456789ABCDEF";
                query += '%';
                query += HEX[static_cast<unsigned char>(c) >> 4];
                query += HEX[static_cast<unsigned char>(c) & 0x0F];
            }
        }
    }
    impl_->RecordRequest("PUT", std::move(path), std::move(query), std::move(jsonText), std::move(done));
}

void AccountsClientHttp::CreateNode(RecordPath path, Json value, Completion<Json> done) {
    impl_->RecordRequest("POST", std::move(path), "?op=create", value.dump(), std::move(done));
}

void AccountsClientHttp::IncrementNode(RecordPath path, std::int64_t by, Json fields, Completion<Json> done) {
    // Fields that are not an object, null included, count as none. The amount is set last and
    // replaces a "by" among them: 5 with {"code":"AB"} sends {"code":"AB","by":5}.
    Json body = fields.is_object() ? std::move(fields) : Json::object();
    body["by"] = by;
    impl_->RecordRequest("POST", std::move(path), "?op=increment", body.dump(), std::move(done));
}

void AccountsClientHttp::TakeNode(RecordPath path, Completion<std::int64_t> done) {
    impl_->RecordRequest("POST", std::move(path), "?op=take", std::nullopt,
                         [done = std::move(done)](AccountsResult<Json> result) {
                             // Tested here because Deliver sees this wrapper, which is not empty
                             // even when the caller's completion is.
                             if (!done) return;
                             if (!result.ok()) return done(result.error());
                             const Json& value = result.value();
                             // The answer {"taken":12} gives 12, while 12.0 is refused because it
                             // parses as a float. Presence is tested first, as reading a missing
                             // key of a const object is not allowed.
                             if (!value.is_object() || !value.contains("taken") || !value["taken"].is_number_integer()) {
                                 return done(Err(AccountsErrorKind::BAD_ANSWER, "the answer has no whole \"taken\""));
                             }
                             done(value["taken"].get<std::int64_t>());
                         });
}

}  // namespace platform
