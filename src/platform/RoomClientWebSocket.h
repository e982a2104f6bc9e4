#pragma once

#include <functional>
#include <memory>

#include "platform/RoomClientAddress.h"
#include "platform/RoomClientTransport.h"

namespace platform {

// The WebSocket transport of the room client: Boost.Beast over Asio on worker threads of its
// own, binary frames, everything received kept in the transport until the main loop polls.
// One connector serves any number of transports (the game uses one; the load tool thousands).
// Transports must be destroyed before their connector.
class RoomClientWebSocket {
public:
    explicit RoomClientWebSocket(int threads = 1);
    RoomClientWebSocket(const RoomClientWebSocket&) = delete;
    RoomClientWebSocket& operator=(const RoomClientWebSocket&) = delete;
    ~RoomClientWebSocket();

    // `onEvent`, when given, runs on a worker thread each time an event for the transport arrives:
    // a program that runs many clients can dispatch just the ones with news instead of all of
    // them every pass. It must be quick and must not call into the transport.
    std::unique_ptr<RoomClientTransport> CreateTransport(RoomClientAddress address,
                                                         std::function<void()> onEvent = {});

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform
