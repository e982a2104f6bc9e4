#pragma once

#include <memory>
#include <string>

#include "platform/RoomClientTransport.h"
#include "server/rooms/RoomService.h"

namespace roomtest {

enum class TransportKind { IN_PROCESS, WEBSOCKET };

std::string TransportKindName(TransportKind kind);

// One room service and a way to reach it: the in-process network on a virtual clock, or a
// WebSocket server started inside the test process on a free loopback port with the real
// clock. The conformance suite runs unchanged against both.
class RoomHarness {
public:
    static std::unique_ptr<RoomHarness> Create(TransportKind kind, server::RoomServiceSettings settings);

    virtual ~RoomHarness() = default;
    virtual std::unique_ptr<platform::RoomClientTransport> NewTransport() = 0;
    // The clock the clients run on.
    virtual double Now() = 0;
    // Lets a little time pass: a virtual step, or a short real sleep.
    virtual void Step() = 0;
    // How long a wait may last (in the harness's time) before the test gives up on it.
    virtual double WaitLimitSeconds() const = 0;
    virtual server::RoomServiceMetrics Metrics() = 0;
};

}  // namespace roomtest
