/*
 * Obtains a Google id token through the system browser, using the OAuth authorization code flow
 * with PKCE and a listener on the loopback address. SignIn starts a worker thread for Run, which
 * opens the listener, sends the browser to the authorization page and waits for the redirect that
 * carries the code. Exchange then posts the code with the PKCE verifier to the token endpoint and
 * takes the id token from the answer. One atomic flag lets Cancel stop both the wait and the
 * transfer, and another admits one sign-in at a time.
 */
#include "platform/GoogleDesktopSignIn.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Json.h"

// posix_spawnp takes the environment through this pointer, so xdg-open sees the same variables as
// the game, such as those naming the display.
extern char** environ;

namespace platform {
namespace {

using Status = GoogleSignInResult::Status;
using Clock = std::chrono::steady_clock;

// The listener answers at most this many requests (a browser may ask for a favicon first).
constexpr int MAX_REQUESTS = 16;
// Tested before each read of up to 1024 bytes, so a head can reach 8191 + 1024 = 9215 bytes.
constexpr std::size_t MAX_REQUEST_BYTES = 8192;
constexpr std::size_t MAX_TOKEN_ANSWER_BYTES = 64 * 1024;
constexpr long TOKEN_TIMEOUT_SECONDS = 30;
// The wait for the browser is cut into slices of this length, so a cancel or the deadline is
// noticed between them.
constexpr int POLL_MILLISECONDS = 100;

GoogleSignInResult Failed(std::string name, std::string message) {
    return {Status::FAILED, {}, std::move(name), std::move(message)};
}

std::string Base64Url(const unsigned char* bytes, std::size_t size) {
    // The length macro counts the closing NUL that sodium writes, so the text is cut back to its
    // real length: 32 bytes need 44 characters here and leave 43.
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The result uses only URL-safe characters, so Run can put it into an address without encoding. 16
// bytes give 22 characters.
std::string RandomText(std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    randombytes_buf(buffer.data(), buffer.size());
    return Base64Url(buffer.data(), buffer.size());
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes form encoding: '+' becomes a blank and "%2F" becomes 2 * 16 + 15 = 47, a slash. An
// incomplete or non-hex escape such as "%4" or "%zz" is kept as it stands.
std::string PercentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits before decoding, so an encoded '&' or '=' stays inside its value: "code=a%26b&state=x"
// gives code "a&b" and state "x". A pair without '=' is skipped, and the last of several equal
// names wins.
std::map<std::string, std::string> ParseQuery(std::string_view query) {
    std::map<std::string, std::string> values;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos) values[PercentDecode(pair.substr(0, eq))] = PercentDecode(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return values;
}

// Only printable ASCII of a bounded length goes into the log from what the browser sent.
std::string Printable(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, 120)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
    return out;
}

// Owns one descriptor and closes it on whichever path leaves the scope; -1 or another negative
// value means there is none. Copying is barred because two owners would close the same descriptor
// twice.
class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Repeats send because one call may take only part of the reply. MSG_NOSIGNAL turns a connection
// the browser has closed into an error instead of a SIGPIPE, which would end the process by
// default. A failed send is dropped, as the sign-in's result does not depend on the page.
void Answer(int fd, const char* status, const std::string& body) {
    const std::string reply = std::string("HTTP/1.1 ") + status +
                              "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: "
                              "close\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
    std::size_t sent = 0;
    while (sent < reply.size()) {
        const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// Both texts go into the markup unescaped, so pass fixed text and nothing taken from the request.
std::string Page(const char* heading, const char* text) {
    return std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>Poker</title></head><body "
                       "style=\"font-family:sans-serif;text-align:center;margin-top:15%\"><h1>") +
           heading + "</h1><p>" + text + "</p></body></html>";
}

// Reads one request's head (up to the blank line), within the size bound and a few seconds.
std::string ReadRequestHead(int fd) {
    // Limits each receive rather than the whole head, so a connection that is opened and stays
    // silent holds the loop for two seconds.
    timeval wait{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string head;
    std::array<char, 1024> buffer{};
    while (head.size() < MAX_REQUEST_BYTES && head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        // A closed connection, a timeout or an error ends the reading with what has come so far;
        // Run refuses it if the request line is incomplete.
        if (n <= 0) break;
        head.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return head;
}

// libcurl takes a returned count other than the one offered as a write error, which Exchange
// reports as NETWORK.
std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const std::size_t bytes = size * count;
    if (body->size() + bytes > MAX_TOKEN_ANSWER_BYTES) return 0;  // too large: the transfer fails
    body->append(data, bytes);
    return bytes;
}

// A nonzero return makes libcurl abort the transfer.
int StopWhenCancelled(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// Goes through unsigned char because isalnum is undefined for negative values and the shift needs
// 0 to 255 to stay within the table. A colon, 0x3A, becomes "%3A".
std::string PercentEncode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += HEX[u >> 4];
            out += HEX[u & 0x0F];
        }
    }
    return out;
}

// Hashes the verifier's text, not the random bytes behind it, as the S256 method requires.
std::string PkceChallenge(std::string_view verifier) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    return Base64Url(digest.data(), digest.size());
}

// The challenge travels in the browser's address while the verifier stays here until Exchange, so
// the code alone is not enough to get a token.
Pkce MakePkce() {
    // 32 random bytes give the 43-character verifier RFC 7636 recommends.
    Pkce pkce;
    pkce.verifier = RandomText(32);
    pkce.challenge = PkceChallenge(pkce.verifier);
    return pkce;
}

engine::Status OpenInSystemBrowser(const std::string& address) {
    // A prefix test: rfind from position 0 can match only at the start. It keeps file paths and
    // anything xdg-open would read as an option away from it; the scheme must be in lower case.
    if (address.rfind("https://", 0) != 0 && address.rfind("http://", 0) != 0) {
        return engine::Fail("only web addresses are opened");
    }
    for (const char c : address) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // refused as controls.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return engine::Fail("the address holds blanks or controls");
    }
    std::string program = "xdg-open";
    std::string argument = address;
    // The address is one argument of its own and no shell command line is built, so its '&'
    // characters stay plain text.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error instead of setting errno. Success means only that xdg-open
    // was started, not that a page was shown.
    if (const int error = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ); error != 0) {
        return engine::Fail(std::string("xdg-open cannot be started: ") + std::strerror(error));
    }
    // Some browsers keep xdg-open waiting while they run: its exit is collected on a thread of
    // its own, so the caller (the main loop, for the store page) never waits for it.
    std::thread([pid] {
        // The status is not looked at; waiting serves to remove the ended process, which would
        // otherwise stay as a zombie.
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return engine::Ok{};
}

GoogleDesktopSignIn::GoogleDesktopSignIn(GoogleDesktopSettings settings) : settings_(std::move(settings)) {
    if (sodium_init() < 0) settings_.timeoutSeconds = 0;  // no randomness: every sign-in fails at once
    InitCurlOnce();
}

GoogleDesktopSignIn::~GoogleDesktopSignIn() {
    // The worker uses this object's members until Run returns, so it is told to stop and then
    // waited for. Its callback runs before the join completes.
    Cancel();
    std::lock_guard lock(mutex_);
    if (worker_.joinable()) worker_.join();
}

// Only raises the flag and returns at once. Run sees it on its next turn and Exchange through the
// progress callback; the sign-in's callback is still called.
void GoogleDesktopSignIn::Cancel() { cancelled_ = true; }

void GoogleDesktopSignIn::SignIn(std::function<void(GoogleSignInResult)> done) {
    // A refused call gets its answer on the caller's own thread; other results arrive on the
    // worker thread.
    if (busy_.exchange(true)) {
        done(Failed("BUSY", "a Google sign-in is already under way"));
        return;
    }
    std::lock_guard lock(mutex_);
    // An earlier worker that has finished is still joinable, and assigning over a joinable thread
    // ends the program. The flag is cleared only after this, so the earlier run cannot miss its
    // cancel.
    if (worker_.joinable()) worker_.join();
    cancelled_ = false;
    worker_ = std::thread([this, done = std::move(done)] {
        GoogleSignInResult result = Run();
        busy_ = false;
        done(std::move(result));
    });
}

GoogleSignInResult GoogleDesktopSignIn::Run() {
    // Close-on-exec keeps xdg-open and the browser it starts from inheriting the listener.
    Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.fd() < 0) return Failed("LISTENER", std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back for the redirect
    // address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.fd(), 4) != 0 ||
        ::getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return Failed("LISTENER", std::strerror(errno));
    }
    // Exchange must send this same text again, because the token endpoint compares it with the one
    // in the authorization request.
    const std::string redirect = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    const Pkce pkce = MakePkce();
    const std::string state = RandomText(16);
    // An endpoint that already has a query is continued with '&'. The challenge and state need no
    // encoding, being URL-safe Base64.
    const std::string page = settings_.authorizationEndpoint +
                             (settings_.authorizationEndpoint.find('?') == std::string::npos ? "?" : "&") +
                             "response_type=code&client_id=" + PercentEncode(settings_.clientId) +
                             "&redirect_uri=" + PercentEncode(redirect) + "&scope=" + PercentEncode("openid email profile") +
                             "&code_challenge=" + pkce.challenge + "&code_challenge_method=S256&state=" + state;
    const auto open = settings_.openAddress ? settings_.openAddress : OpenInSystemBrowser;
    // The listener is already open by now, so a redirect that comes back quickly waits in its
    // backlog.
    if (auto opened = open(page); !opened.ok()) return Failed("BROWSER", opened.error());

    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(settings_.timeoutSeconds));
    for (int requests = 0; requests < MAX_REQUESTS;) {
        if (cancelled_) return {Status::CANCELLED, {}, {}, {}};
        if (Clock::now() >= deadline) return Failed("TIMEOUT", "the browser did not come back in time");
        pollfd waiting{listener.fd(), POLLIN, 0};
        // A timeout or an interrupted poll goes back to the checks above and does not count as a
        // request.
        if (::poll(&waiting, 1, POLL_MILLISECONDS) <= 0) continue;
        Socket connection(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.fd() < 0) continue;
        ++requests;
        const std::string head = ReadRequestHead(connection.fd());
        // "GET /?code=...&state=... HTTP/1.1"
        const auto lineEnd = head.find("\r\n");
        const std::string line = head.substr(0, lineEnd);
        const auto firstSpace = line.find(' ');
        // For "GET /?code=a&state=b HTTP/1.1" the spaces are at 3 and 20, so the target starts at
        // 4 and is 16 characters long.
        const auto secondSpace = line.find(' ', firstSpace == std::string::npos ? 0 : firstSpace + 1);
        if (line.rfind("GET ", 0) != 0 || secondSpace == std::string::npos) {
            Answer(connection.fd(), "400 Bad Request", Page("Sign-in", "This is not a sign-in answer."));
            continue;
        }
        const std::string target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        const auto question = target.find('?');
        // Other paths, such as a favicon, are turned away without ending the wait.
        if (target.substr(0, question) != "/") {
            Answer(connection.fd(), "404 Not Found", Page("Not found", ""));
            continue;
        }
        auto query = ParseQuery(question == std::string::npos ? std::string_view() : std::string_view(target).substr(question + 1));
        // Tested before error and code, so neither is acted on unless the state matches. Indexing
        // the map gives an empty string for a missing name, so a request without a state fails
        // here too.
        if (query["state"] != state) {
            // Not the answer to the request made here: a forged or stale redirect.
            Answer(connection.fd(), "400 Bad Request", Page("Sign-in refused", "This answer was not for this game."));
            return Failed("STATE_MISMATCH", "the answer's state is not the one sent");
        }
        if (!query["error"].empty()) {
            const std::string error = Printable(query["error"]);
            Answer(connection.fd(), "200 OK", Page("Sign-in cancelled", "You can close this window and return to the game."));
            // This is OAuth's code for a user who declined, which counts as a cancel and not as a
            // failure.
            if (error == "access_denied") return {Status::CANCELLED, {}, {}, {}};
            return Failed("AUTHORIZATION_ERROR", error);
        }
        if (query["code"].empty()) {
            Answer(connection.fd(), "400 Bad Request", Page("Sign-in", "The answer carries no code."));
            return Failed("NO_CODE", "the answer carries no code");
        }
        // Answered before the exchange, so the browser does not wait for a request that may take
        // up to 30 seconds.
        Answer(connection.fd(), "200 OK", Page("Signed in", "You can close this window and return to the game."));
        return Exchange(query["code"], pkce.verifier, redirect);
    }
    return Failed("LISTENER", "too many requests that were not the sign-in's answer");
}

GoogleSignInResult GoogleDesktopSignIn::Exchange(const std::string& code, const std::string& verifier,
                                                 const std::string& redirect) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return Failed("TOKEN_ENDPOINT", "no HTTP client");
    std::string form = "grant_type=authorization_code&code=" + PercentEncode(code) +
                       "&client_id=" + PercentEncode(settings_.clientId) + "&redirect_uri=" + PercentEncode(redirect) +
                       "&code_verifier=" + PercentEncode(verifier);
    if (!settings_.clientSecret.empty()) form += "&client_secret=" + PercentEncode(settings_.clientSecret);
    std::string body;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, settings_.tokenEndpoint.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // libcurl keeps this pointer without copying the text, so the form must live until the
    // transfer ends.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, form.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, TOKEN_TIMEOUT_SECONDS);
    // Keeps libcurl from using signals for its timeouts, which is needed when transfers run on a
    // worker thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    // Progress reports are off by default, and without them StopWhenCancelled would not be called.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, StopWhenCancelled);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &cancelled_);
    const CURLcode done = curl_easy_perform(c);
    // Comes before the transfer's own result, since an abort by the callback would otherwise be
    // reported as NETWORK. A cancel that arrives as the transfer ends also wins over a good
    // answer.
    if (cancelled_) return {Status::CANCELLED, {}, {}, {}};
    if (done != CURLE_OK) return Failed("NETWORK", curl_easy_strerror(done));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Parsing without exceptions turns malformed text into a value that is not an object, so an
    // HTML error page still gets the status message below.
    const auto json = engine::OrderedJson::parse(body, nullptr, false);
    if (status != 200) {
        std::string why = "the token endpoint answered " + std::to_string(status);
        if (json.is_object() && json.contains("error") && json["error"].is_string()) {
            // With status 400 and the error "invalid_grant" the message reads "the token endpoint
            // answered 400: invalid_grant".
            why += ": " + Printable(json["error"].get<std::string>());
        }
        return Failed("TOKEN_ENDPOINT", why);
    }
    // The order matters: indexing a const object needs the key to exist, and reading a string from
    // another type throws.
    if (!json.is_object() || !json.contains("id_token") || !json["id_token"].is_string() ||
        json["id_token"].get<std::string>().empty()) {
        return Failed("BAD_ANSWER", "the token endpoint's answer has no id token");
    }
    return {Status::SUCCESS, json["id_token"].get<std::string>(), {}, {}};
}

}  // namespace platform
