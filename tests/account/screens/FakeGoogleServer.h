/*
 * Plays both far ends of a browser sign-in over real sockets, so that a client meets actual HTTP
 * traffic. The server's thread starts in the constructor and answers one connection at a time. It
 * keeps the query of the latest authorization request, and a later token request is judged against
 * that copy. The browser object fetches the page on a thread of its own and follows the redirect,
 * which carries the code to the client's listener. Both destructors join their threads before the
 * members go away.
 */
#pragma once

// A fake authorization server on loopback and the browser's part, for the desktop Google
// sign-in: the authorization endpoint sends the browser straight back with a code, and the
// token endpoint trades that code for an id token only with the right PKCE verifier.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/GoogleDesktopSignIn.h"

namespace screentest {

// Undoes form encoding: "a%2Fb+c" becomes "a/b c". A percent sign with fewer than two characters
// behind it is kept as it stands.
inline std::string Decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            // Skips the two hex digits; the loop's own step then passes the percent sign.
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// Splits before it decodes, so an encoded & or = inside a value is not taken for a separator. A
// pair without = is dropped, and a repeated name keeps its last value.
inline std::map<std::string, std::string> Form(std::string_view text) {
    std::map<std::string, std::string> values;
    while (!text.empty()) {
        const auto amp = text.find('&');
        // For the last pair amp is npos, and substr then takes all that is left.
        const auto pair = text.substr(0, amp);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos) values[Decode(pair.substr(0, eq))] = Decode(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
    return values;
}

// What the fake authorization endpoint does with the browser.
enum class Redirect { CODE, WRONG_STATE, DENIED };

// A fake authorization server on 127.0.0.1: a thread answering at most 16 requests, stopped by
// the destructor.
class FakeAuthorizationServer {
public:
    // Set this and the fields below before a sign-in starts: the server's thread reads them
    // without the lock while it answers.
    Redirect redirect = Redirect::CODE;
    bool refuseTokens = false;
    std::string idToken = "ID.TOKEN.SIGNED";
    std::string clientId = "client-1";

    FakeAuthorizationServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in address is still 0, so bind lets the system pick a free one and getsockname
        // reads back which it was. length must hold the size of the buffer on entry.
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 8);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, when the socket listens and port_ is known.
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeAuthorizationServer() {
        // The flag comes before the join, or the thread would go on serving. An idle thread sees
        // it within one 50 ms poll, and the socket is closed only after the thread has ended.
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::map<std::string, std::string> AuthorizationQuery() {
        std::lock_guard lock(mutex_);
        return authorization_;
    }
    int TokenRequests() const { return tokenRequests_; }

private:
    void Serve() {
        // Only an accepted connection counts towards the 16; an empty poll just leads to another
        // look at stop_.
        for (int served = 0; served < 16 && !stop_;) {
            pollfd waiting{fd_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const int connection = ::accept(fd_, nullptr, nullptr);
            if (connection < 0) continue;
            ++served;
            Handle(connection, Read(connection));
            ::close(connection);
        }
    }
    // One recv may bring only part of a request, so this gathers bytes until the blank line and
    // the announced body are there. If the peer closes or an error occurs, it returns what has
    // arrived so far.
    static std::string Read(int fd) {
        std::string request;
        char buffer[4096];
        while (true) {
            const auto headEnd = request.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                const auto at = request.find("Content-Length: ");
                // 16 is the length of "Content-Length: ", so the number starts right behind it.
                // Without that header, as in a plain GET, the body counts as empty. With headEnd
                // 100 and length 50 the request is complete at 154 bytes.
                const std::size_t length = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
                if (request.size() >= headEnd + 4 + length) return request;
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return request;
            request.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Each line in headers must bring its own line break, because Content-Length is appended
    // straight after it.
    static void Reply(int fd, const std::string& status, const std::string& headers, const std::string& body) {
        const std::string text = "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + body;
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    }
    void Handle(int fd, const std::string& request) {
        const auto lineEnd = request.find("\r\n");
        const std::string line = request.substr(0, lineEnd);
        if (line.rfind("GET /auth?", 0) == 0) {
            // Skips the four characters of "GET " and stops at the next space, so "GET /auth?a=1
            // HTTP/1.1" gives "/auth?a=1".
            const std::string target = line.substr(4, line.find(' ', 4) - 4);
            auto query = Form(std::string_view(target).substr(target.find('?') + 1));
            {
                std::lock_guard lock(mutex_);
                authorization_ = query;
            }
            std::string back = query["redirect_uri"] + "?";
            switch (redirect) {
                // %2F is an encoded slash, so the client must decode the code to 4/0Ab-CODE before
                // it encodes it again for the token request. Encoding it twice would send %252F
                // and fail the comparison there.
                case Redirect::CODE: back += "code=4%2F0Ab-CODE&state=" + query["state"]; break;
                case Redirect::WRONG_STATE: back += "code=4%2F0Ab-CODE&state=forged"; break;
                case Redirect::DENIED: back += "error=access_denied&state=" + query["state"]; break;
            }
            Reply(fd, "302 Found", "Location: " + back + "\r\n", "");
            return;
        }
        if (line.rfind("POST /token", 0) == 0) {
            // Counted before any check, so refused requests are included.
            ++tokenRequests_;
            auto form = Form(std::string_view(request).substr(request.find("\r\n\r\n") + 4));
            const auto authorization = AuthorizationQuery();
            // The authorization request carried only the challenge. Hashing the posted verifier
            // and getting that same challenge shows that whoever began the sign-in is also the one
            // trading the code.
            const bool good = !refuseTokens && form["grant_type"] == "authorization_code" && form["code"] == "4/0Ab-CODE" &&
                              form["client_id"] == clientId &&
                              form["redirect_uri"] == authorization.at("redirect_uri") &&
                              platform::PkceChallenge(form["code_verifier"]) == authorization.at("code_challenge");
            if (good) {
                Reply(fd, "200 OK", "Content-Type: application/json\r\n",
                      R"({"id_token":")" + idToken + R"(","expires_in":3599})");
            } else {
                Reply(fd, "400 Bad Request", "Content-Type: application/json\r\n", R"({"error":"invalid_grant"})");
            }
            return;
        }
        Reply(fd, "404 Not Found", "", "");
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> tokenRequests_{0};
    std::mutex mutex_;
    std::map<std::string, std::string> authorization_;
    std::thread thread_;
};

// Reports every byte as taken, since curl aborts a transfer when the callback returns less.
// Without a callback the page would be printed to standard output.
inline std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The system browser's part: follows the authorization page's redirect back to the listener.
class FakeBrowser {
public:
    ~FakeBrowser() {
        // Destroying a thread that can still be joined ends the program, so each visit is waited
        // for; the 20-second limit on a transfer bounds that wait.
        for (auto& visit : visits_) visit.join();
    }
    engine::Status Open(const std::string& address) {
        std::lock_guard lock(mutex_);
        opened_.push_back(address);
        // The address is copied into the thread, which can outlive the caller's string. Open
        // returns at once, so its success says only that a visit has begun.
        visits_.emplace_back([address] {
            CURL* curl = curl_easy_init();
            curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
            // Without this the visit would stop at the 302 answer and the code would not reach the
            // client's listener.
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
            curl_easy_perform(curl);
            curl_easy_cleanup(curl);
        });
        return engine::Ok{};
    }
    std::vector<std::string> Opened() {
        std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<std::thread> visits_;
};

}  // namespace screentest
