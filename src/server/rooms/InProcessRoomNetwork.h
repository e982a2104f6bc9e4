#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/RoomClientTransport.h"
#include "server/rooms/RoomService.h"
#include "server/rooms/TableRoomRules.h"

namespace server {

class InProcessRoomTransport;

// How a cut connection ends. SILENT: from now on nothing passes in either direction and
// neither end is told, as when a phone loses its network; each end finds out through its own
// timeout. RESET: both ends learn at once that the connection is gone.
enum class CutMode { SILENT, RESET };

// A room service and the connections to it inside one process, with no sockets and no
// threads, on the caller's clock (real or virtual). Each frame takes the link's one-way latency
// to arrive; frames of one direction of a link always arrive in the order they were sent.
// Nothing happens between calls: Advance() (and every transport's Poll, which calls it) delivers
// what is due by now and runs the service's timeouts.
class InProcessRoomNetwork {
public:
    using Clock = std::function<double()>;

    // With no settings given, the service runs a poker table's rules (TableRoomRules.h).
    explicit InProcessRoomNetwork(Clock now, RoomServiceSettings settings = TableRoomServiceSettings());
    InProcessRoomNetwork(const InProcessRoomNetwork&) = delete;
    InProcessRoomNetwork& operator=(const InProcessRoomNetwork&) = delete;
    ~InProcessRoomNetwork();

    // A transport for one client. It may outlive the network; its connections then fail.
    // Transports given one `address` share its budget of failed joins (RoomService::Connect);
    // with none, each connection has its own.
    std::unique_ptr<InProcessRoomTransport> CreateTransport(std::string description = "in-process",
                                                            std::string address = {});

    // A transport for a house dealer: its connections are the service's ConnectHouse.
    std::unique_ptr<InProcessRoomTransport> CreateHouseTransport(std::string description = "dealer");

    // The one-way latency of every link that has none of its own.
    void SetLatency(double oneWaySeconds);
    void Advance();

    RoomService& Service();

    struct State;

private:
    std::shared_ptr<State> state_;
};

class InProcessRoomTransport final : public platform::RoomClientTransport {
public:
    InProcessRoomTransport(std::shared_ptr<InProcessRoomNetwork::State> state, std::string description,
                           std::string address = {}, bool house = false);
    ~InProcessRoomTransport() override;

    void Open() override;
    void Send(std::string frame) override;
    void Close() override;
    void Poll(std::vector<platform::TransportEvent>& out) override;
    void SetBackgroundKeepAlive(platform::BackgroundKeepAlive keepAlive) override;

    // This link's own one-way latency; none takes the network's.
    void SetLatency(std::optional<double> oneWaySeconds);
    // Cuts the current connection (see CutMode). A later Open connects again.
    void Cut(CutMode mode);

private:
    std::shared_ptr<InProcessRoomNetwork::State> state_;
    std::string description_;
    std::string address_;
    bool house_ = false;
    std::uint64_t link_ = 0;
    std::optional<double> latency_;
    platform::BackgroundKeepAlive keepAlive_;
};

}  // namespace server
