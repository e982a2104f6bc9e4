#pragma once

#include <functional>
#include <ostream>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Result.h"
#include "server/accounts/AccountOptions.h"
#include "server/net/NetworkServer.h"
#include "server/rooms/TableRoomRules.h"

namespace server::storage {
class RecordStore;
}
namespace server::accounts {
class AccountService;
}
namespace server::records {
class RecordApi;
}
namespace server::bank {
class ChipBank;
}

namespace server {

class NetworkServer;

// Writes one Prometheus sample with its help and type lines.
void WriteMetricSample(std::ostream& out, const char* name, const char* type, const char* help, double value);

// The house dealers that run beside the daemon (server/dealer makes them): asked for a dealer by
// the room service for every room created, started once the server listens, stopped before it.
class HouseDealerRunner : public HouseDealers {
public:
    // `bank` keeps the chips of signed-in players (none: every table's chips are its own).
    virtual engine::Status Start(NetworkServer& network, bank::ChipBank* bank) = 0;
    virtual void Stop() = 0;
    // Prometheus samples of the dealers' work.
    virtual std::string MetricsText() const = 0;
};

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
    // What one connection may cost and how long it may dawdle; NetworkServerOptions says what
    // each one does.
    std::size_t readPauseBytes = NetworkServerOptions{}.readPauseBytes;
    std::size_t sendQueueLimitBytes = NetworkServerOptions{}.sendQueueLimitBytes;
    double requestsPerSecond = NetworkServerOptions{}.requestsPerSecond;
    double requestBurst = NetworkServerOptions{}.requestBurst;
    double closeGraceSeconds = NetworkServerOptions{}.closeGraceSeconds;
    double httpHeaderTimeoutSeconds = NetworkServerOptions{}.httpHeaderTimeoutSeconds;
    double httpRequestTimeoutSeconds = NetworkServerOptions{}.httpRequestTimeoutSeconds;
    double webSocketIdleSeconds = NetworkServerOptions{}.webSocketIdleSeconds;

    // The record store (storage::OpenRecordStore's forms: "sqlite:FILE", "postgres://...",
    // "memory:"). Empty: no accounts and no records, only the room service.
    std::string db;
    // The access-token key's file; empty: the key kept in the store (made on the first start).
    std::string tokenKeyFile;
    accounts::AccountOptions accounts;
    // Makes the house dealers that deal every room; none: the rooms' players deal (the master
    // is one of them).
    std::function<std::unique_ptr<HouseDealerRunner>()> houseDealers;
};

// The poker-server daemon: the room service over WebSocket, with "/health" and "/metrics"
// (Prometheus text) on the same port, and with a record store the accounts ("/auth/...") and
// the records ("/db/...") over HTTP. Later services add their routes through Network() before
// Start.
class ServerDaemon {
public:
    explicit ServerDaemon(ServerDaemonOptions options);
    ServerDaemon(const ServerDaemon&) = delete;
    ServerDaemon& operator=(const ServerDaemon&) = delete;
    ~ServerDaemon();

    NetworkServer& Network() { return *network_; }

    engine::Status Start();
    std::string Address() const { return network_->Address(); }
    std::uint16_t Port() const { return network_->Port(); }
    std::uint16_t AdminPort() const { return network_->AdminPort(); }
    std::string AdminAddress() const { return network_->AdminAddress(); }
    void Stop();

    std::string MetricsText() const;

    // The open record store, after Start when `db` names one (otherwise null).
    storage::RecordStore* Store() const { return store_.get(); }
    // The signed-in players' chips at the tables the server deals, over that store (null
    // without one). Start has paid back every escrow a crash left before it returns.
    bank::ChipBank* Bank() const { return bank_.get(); }

private:
    engine::Status OpenRecords();

    ServerDaemonOptions options_;
    std::unique_ptr<HouseDealerRunner> dealers_;
    std::unique_ptr<NetworkServer> network_;
    std::uint64_t openFileLimit_ = 0;
    std::unique_ptr<storage::RecordStore> store_;
    std::unique_ptr<accounts::AccountService> accounts_;
    // What the room service verifies Hello tokens with: set once the accounts are open.
    const accounts::AccountService* accountsForRooms_ = nullptr;
    std::shared_ptr<records::RecordApi> records_;
    std::unique_ptr<bank::ChipBank> bank_;
};

}  // namespace server
