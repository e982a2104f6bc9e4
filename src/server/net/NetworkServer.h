#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Result.h"
#include "server/rooms/RoomService.h"

namespace server {

struct HttpRequest {
    std::string method;  // "GET", "POST", ...
    std::string path;    // the target without its query
    std::string query;   // after '?', or empty
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string remote;  // the peer's address, for logs
};

struct HttpResponse {
    HttpResponse() = default;
    HttpResponse(int status_, std::string contentType_, std::string body_)
        : status(status_), contentType(std::move(contentType_)), body(std::move(body_)) {}

    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    // More header fields ("Cache-Control", "Retry-After", ...), written as given.
    std::vector<std::pair<std::string, std::string>> headers;
};

// Runs on one of the server's I/O threads: keep it short (hand long work to another thread).
using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;
// Answers an asynchronous route's request; call it once, from any thread. A reply that is
// dropped without being called answers 500.
using HttpReply = std::function<void(HttpResponse)>;
// Starts on an I/O thread and must return quickly; the answer goes through `reply`, later,
// from whichever thread finishes the work (a hashing pool, a store's completion). The request
// stays valid until `reply` is called, not after: copy what the work needs.
using AsyncHttpHandler = std::function<void(const HttpRequest&, HttpReply reply)>;

struct NetworkServerOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 7777;  // 0 picks a free port
    int threads = 2;
    // The WebSocket upgrade path of the room service; HTTP routes share the port.
    std::string roomPath = "/rooms";
    std::size_t maxHttpBodyBytes = 64 * 1024;
    RoomServiceSettings rooms;

    // A peer's unsent frames are counted at what they cost in memory: each frame's bytes plus
    // a fixed overhead for its queue entry and shared buffer. Above `readPauseBytes` nothing
    // more is read from the peer until its queue drains (its own requests cannot grow the
    // queue further); past `sendQueueLimitBytes` it is evicted from its room and closed.
    std::size_t readPauseBytes = 1024 * 1024;
    // What a peer's requests may cost the service: a budget of messages refilled at
    // `requestsPerSecond` up to `requestBurst`. A peer that has spent it is not read from until
    // the budget is back above zero (0 turns the budget off).
    double requestsPerSecond = 500;
    double requestBurst = 2000;
    std::size_t sendQueueLimitBytes = 8 * 1024 * 1024;
    // A connection the service has closed gets this long to take its last frames; then its
    // socket is shut down whether or not the peer reads.
    double closeGraceSeconds = 2.0;
    // An HTTP request's headers must arrive within the first, the whole request and its
    // answer within the second; a keep-alive connection waits for its next request no longer
    // than the header timeout.
    double httpHeaderTimeoutSeconds = 5.0;
    double httpRequestTimeoutSeconds = 15.0;
    // A WebSocket on which no frame arrives for this long is closed: a backstop behind the
    // room service's own peer timeout, so never shorter than twice that.
    double webSocketIdleSeconds = 30.0;
    // Connections to the player port, from one remote address and in all. One past either is
    // answered 503 and closed.
    int maxConnectionsPerAddress = 64;
    int maxConnections = 10000;
    // The kernel's send buffer of each accepted socket, or 0 for the system's default.
    int socketSendBufferBytes = 0;
    // A second port serving the HTTP routes only (no rooms), outside the player port's
    // limits, so that health checks and metric scrapes are answered while the player port is
    // full. Off when `adminPort` is negative; 0 picks a free port.
    std::string adminHost = "127.0.0.1";
    int adminPort = -1;
};

struct NetworkServerMetrics {
    std::uint64_t httpRequests = 0;
    std::uint64_t webSocketsAccepted = 0;
    std::uint64_t slowPeersDropped = 0;  // their send queue grew past the limit
    std::uint64_t connectionsOpen = 0;     // on the player port, HTTP and WebSocket
    std::uint64_t connectionsRefused = 0;  // over the per-address or the total limit
    std::uint64_t closesForced = 0;        // closed connections whose socket was shut down at the deadline
    std::uint64_t queuedBytes = 0;         // unsent frames of every peer, at their true cost
    std::uint64_t peakPeerQueuedBytes = 0; // the most any one peer has had queued
};

// The room service over WebSocket (binary frames, one connection per peer) and HTTP routes
// beside it on one port. The service core runs under one lock; each connection reads and
// writes on its own strand of a small thread pool.
class NetworkServer {
public:
    explicit NetworkServer(NetworkServerOptions options);
    NetworkServer(const NetworkServer&) = delete;
    NetworkServer& operator=(const NetworkServer&) = delete;
    ~NetworkServer();

    // Adds an HTTP route (exact path). Call before Start.
    void Route(std::string method, std::string path, HttpHandler handler);
    // Adds an HTTP route answered asynchronously (exact path). Call before Start.
    void RouteAsync(std::string method, std::string path, AsyncHttpHandler handler);
    // Adds an asynchronous route for every path that starts with `prefix` ("/db/"); an exact
    // route wins over a prefix, and a longer prefix over a shorter one. Call before Start.
    void RoutePrefixAsync(std::string method, std::string prefix, AsyncHttpHandler handler);

    // Binds, listens and starts the I/O threads. When it returns, connections are accepted.
    engine::Status Start();
    // The bound address, "127.0.0.1:54321".
    std::string Address() const;
    std::uint16_t Port() const;
    // The admin port's bound address and port, when it listens (otherwise "" and 0).
    std::string AdminAddress() const;
    std::uint16_t AdminPort() const;
    // Tells every peer the server is stopping, closes the connections (briefly waiting for
    // them to go), stops the I/O threads and returns when they have ended.
    void Stop();

    RoomServiceMetrics RoomMetrics() const;

    // A house dealer's connection inside this process (RoomService::ConnectHouse): what the
    // service sends it reaches `link`; `frame` goes to the service under its lock. Each may be
    // called from any thread once Start has returned, and never from inside `link`'s methods.
    PeerId ConnectHouse(std::shared_ptr<PeerLink> link, std::string description);
    void ReceiveFromHouse(PeerId peer, std::string_view frame);
    void DisconnectHouse(PeerId peer);
    // The service's clock, in seconds.
    double Now() const;
    NetworkServerMetrics Metrics() const;
    // RoomService::AccountOf, under the service's lock: callable from any thread, but not from
    // inside a call the service makes (a PeerLink, HouseDealers::DealerWanted), which holds it.
    std::optional<std::string> AccountOf(std::string_view gameVersion, std::string_view roomName,
                                         int actorNumber) const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace server
