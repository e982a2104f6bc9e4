/*
 * Runs the room service and its clients in the test's own process, on a clock that moves only when
 * a step is taken.
 */
#include "RoomHarness.h"

#include "server/rooms/InProcessRoomNetwork.h"

namespace roomtest {
namespace {

class InProcessHarness final : public RoomHarness {
public:
    explicit InProcessHarness(server::RoomServiceSettings settings)
        : network_([this] { return now_; }, settings) {}

    // Every client shares one address, as every WebSocket client of the suite connects from
    // loopback.
    std::unique_ptr<platform::RoomClientTransport> NewTransport() override {
        return network_.CreateTransport("in-process", "127.0.0.1");
    }
    double Now() override { return now_; }
    void Step() override {
        // Time moves first, so the network already reads the new time in this step; 60 s take
        // 12000 steps.
        now_ += 0.005;
        network_.Advance();
    }
    double WaitLimitSeconds() const override { return 60.0; }
    server::RoomServiceMetrics Metrics() override { return network_.Service().Metrics(); }

private:
    // Declared ahead of the network, so the clock callback finds it initialized from the start.
    double now_ = 1000.0;
    server::InProcessRoomNetwork network_;
};

}  // namespace

std::unique_ptr<RoomHarness> CreateInProcessHarness(server::RoomServiceSettings settings) {
    return std::make_unique<InProcessHarness>(settings);
}

std::string TransportKindName(TransportKind kind) {
    return kind == TransportKind::IN_PROCESS ? "InProcess" : "WebSocket";
}

}  // namespace roomtest
