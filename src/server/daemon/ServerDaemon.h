#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Result.h"
#include "server/net/NetworkServer.h"
#include "server/rooms/TableRoomRules.h"

namespace server {

struct ServerDaemonOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 7777;  // 0 picks a free port
    int threads = 2;
    double peerTimeoutSeconds = 10.0;
    // Connections to the player port from one address and in all; see NetworkServerOptions.
    int maxConnectionsPerAddress = 64;
    int maxConnections = 10000;
    // "/health" and "/metrics" also on this port, outside the player port's limits; off when negative.
    std::string adminHost = "127.0.0.1";
    int adminPort = -1;
    // Who may write which room property: a poker table's rules.
    RoomPropertyRules propertyRules = TablePropertyRules();
    // How many rooms a peer and an address may fail to join by name (or create) before waiting.
    JoinLimits joinLimits;
};

// The poker-server daemon: the room service over WebSocket, with "/health" and "/metrics"
// (Prometheus text) on the same port. Later services add their routes through Network()
// before Start.
class ServerDaemon {
public:
    explicit ServerDaemon(ServerDaemonOptions options);
    ~ServerDaemon();

    NetworkServer& Network() { return *network_; }

    engine::Status Start();
    std::string Address() const { return network_->Address(); }
    std::uint16_t Port() const { return network_->Port(); }
    std::uint16_t AdminPort() const { return network_->AdminPort(); }
    std::string AdminAddress() const { return network_->AdminAddress(); }
    void Stop();

    std::string MetricsText() const;

private:
    ServerDaemonOptions options_;
    std::unique_ptr<NetworkServer> network_;
    std::uint64_t openFileLimit_ = 0;
};

}  // namespace server
