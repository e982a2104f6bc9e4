/*
 * Makes one HTTP request over a plain blocking socket and reads single values out of a Prometheus
 * page. The request asks the server to close the connection, so the end of the stream marks the
 * end of the reply; only then is the text split into status, headers and body. PrometheusValue
 * works on such a body.
 */
#include "server/daemon/HttpProbe.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace server {
namespace {

// Owns the descriptor and closes it on every return path; copying is deleted because two owners
// would close it twice.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

engine::Result<HttpProbeResponse> HttpProbe(const std::string& host, std::uint16_t port, const std::string& method,
                                            const std::string& path, const std::string& body, double timeoutSeconds) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
        return engine::Fail("cannot resolve " + host);
    }
    Socket socket(::socket(found->ai_family, found->ai_socktype, found->ai_protocol));
    timeval timeout{};
    // The fraction becomes microseconds: 2.5 gives 2 s and 500000 us. The limit applies to each
    // blocking socket call, not to the whole probe, and a timeout of 0 means waiting without
    // limit.
    timeout.tv_sec = static_cast<long>(timeoutSeconds);
    timeout.tv_usec = static_cast<long>((timeoutSeconds - static_cast<double>(timeout.tv_sec)) * 1e6);
    setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const int connected = socket.fd() < 0 ? -1 : connect(socket.fd(), found->ai_addr, found->ai_addrlen);
    // The address list is needed up to connect, so it is freed only here, before either outcome
    // returns.
    freeaddrinfo(found);
    if (connected != 0) return engine::Fail("cannot connect to " + host + ":" + std::to_string(port));

    std::string request = method + " " + path + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) +
                          "\r\nConnection: close\r\n";
    // A POST states its length even when the body is empty, as "Content-Length: 0", so the server
    // does not wait for more.
    if (!body.empty() || method == "POST") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    // send may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
    // turns a closed peer into an error return instead of a SIGPIPE that would end the process.
    for (std::size_t sent = 0; sent < request.size();) {
        const auto n = ::send(socket.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return engine::Fail("sending the request failed");
        sent += static_cast<std::size_t>(n);
    }
    std::string reply;
    char buffer[16 * 1024];
    while (true) {
        const auto n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (n < 0) return engine::Fail("reading the reply failed or timed out");
        if (n == 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    const auto headerEnd = reply.find("\r\n\r\n");
    if (reply.compare(0, 5, "HTTP/") != 0 || headerEnd == std::string::npos) {
        return engine::Fail("not an HTTP reply");
    }
    HttpProbeResponse response;
    // In "HTTP/1.1 200 OK" the first space is at 8, so atoi starts at "200 OK" and stops after
    // 200.
    response.status = std::atoi(reply.c_str() + reply.find(' ') + 1);
    const auto statusEnd = reply.find("\r\n");
    // The extra 2 keeps the CRLF of the last header line. With no headers at all, both positions
    // coincide and the length comes out as 0.
    response.headers = reply.substr(statusEnd + 2, headerEnd + 2 - (statusEnd + 2));
    response.body = reply.substr(headerEnd + 4);
    return response;
}

engine::Result<double> PrometheusValue(const std::string& page, const std::string& name) {
    std::istringstream lines(page);
    std::string line;
    while (std::getline(lines, line)) {
        // The space right after the name makes the match exact: "up" finds "up 1" but not
        // "up_total 3". A sample with labels must be asked for with its labels as part of the
        // name.
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == ' ') {
            return std::strtod(line.c_str() + name.size() + 1, nullptr);
        }
    }
    return engine::Fail("no sample named " + name);
}

}  // namespace server
