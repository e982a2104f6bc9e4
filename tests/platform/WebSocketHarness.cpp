/*
 * Runs the room service behind a real server on the loopback interface, with clients connecting
 * over WebSocket. The constructor starts the server and notes its port, which NewTransport then
 * hands to each connection. Waits cost real time here, since the clock is the machine's steady
 * clock.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "RoomHarness.h"
#include "platform/RoomClientWebSocket.h"
#include "server/net/NetworkServer.h"

namespace roomtest {
namespace {

class WebSocketHarness final : public RoomHarness {
public:
    explicit WebSocketHarness(server::RoomServiceSettings settings) : server_(Options(settings)) {
        const auto started = server_.Start();
        // Recorded without stopping, since gtest's ASSERT macros cannot be used in a constructor.
        if (!started.ok()) ADD_FAILURE() << started.error();
        address_.host = "127.0.0.1";
        // Read after Start, because the port is chosen only when the server binds.
        address_.port = server_.Port();
    }

    std::unique_ptr<platform::RoomClientTransport> NewTransport() override {
        return connector_.CreateTransport(address_);
    }
    double Now() override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    void Step() override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
    double WaitLimitSeconds() const override { return 20.0; }
    server::RoomServiceMetrics Metrics() override { return server_.RoomMetrics(); }

private:
    // Static because it runs in the initialiser list, before server_ exists.
    static server::NetworkServerOptions Options(server::RoomServiceSettings settings) {
        server::NetworkServerOptions options;
        options.host = "127.0.0.1";
        // Zero asks the system for any free port.
        options.port = 0;
        options.threads = 2;
        options.rooms = settings;
        return options;
    }

    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    // The server outlives the connector, so closing clients can still finish their goodbyes.
    server::NetworkServer server_;
    platform::RoomClientWebSocket connector_;
    platform::RoomClientAddress address_;
};

}  // namespace

std::unique_ptr<RoomHarness> CreateWebSocketHarness(server::RoomServiceSettings settings) {
    return std::make_unique<WebSocketHarness>(settings);
}

}  // namespace roomtest
