#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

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
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
};

// Runs on one of the server's I/O threads: keep it short (hand long work to another thread).
using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

struct NetworkServerOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 7777;  // 0 picks a free port
    int threads = 2;
    // The WebSocket upgrade path of the room service; HTTP routes share the port.
    std::string roomPath = "/rooms";
    std::size_t maxHttpBodyBytes = 64 * 1024;
    RoomServiceSettings rooms;
};

struct NetworkServerMetrics {
    std::uint64_t httpRequests = 0;
    std::uint64_t webSocketsAccepted = 0;
    std::uint64_t slowPeersDropped = 0;  // their send queue grew past the limit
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

    // Binds, listens and starts the I/O threads. When it returns, connections are accepted.
    engine::Status Start();
    // The bound address, "127.0.0.1:54321".
    std::string Address() const;
    std::uint16_t Port() const;
    // Tells every peer the server is stopping, closes the connections (briefly waiting for
    // them to go), stops the I/O threads and returns when they have ended.
    void Stop();

    RoomServiceMetrics RoomMetrics() const;
    NetworkServerMetrics Metrics() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace server
