// The daemon started inside the test process on a free loopback port.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/RoomClient.h"
#include "platform/RoomClientWebSocket.h"
#include "server/daemon/HttpProbe.h"
#include "server/daemon/ServerDaemon.h"

namespace {

// A monotonic clock, so a change of the system time can neither cut a wait short nor stretch it.
// The clients take their time from it too.
double SteadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Keeps what the client reports so that a test can wait on it. The flags are never cleared and the
// disconnections pile up in order, so a second one is found at index 1.
struct Reports : platform::RoomClientListener {
    void OnConnected() override { connected = true; }
    void OnJoinedRoom() override { joined = true; }
    void OnDisconnected(const platform::Disconnection& d) override { disconnections.push_back(d); }
    bool connected = false;
    bool joined = false;
    std::vector<platform::Disconnection> disconnections;
};

// Dispatches until `done` holds, for at most ten seconds of real time.
template <typename Done>
bool DispatchUntil(platform::RoomClient& client, Done done) {
    const double deadline = SteadyNow() + 10;
    while (!done()) {
        if (SteadyNow() > deadline) return false;
        // The conditions waited for mostly depend on listener calls, which are delivered here on
        // the test's own thread; without this step the flags would not change. The short sleep
        // leaves the daemon time to answer.
        client.DispatchReports();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Each test gets a fixture and a daemon of its own, so counters start afresh and stopping the
// daemon in one test does not touch another.
class Daemon : public ::testing::Test {
protected:
    void SetUp() override {
        server::ServerDaemonOptions options;
        // Port 0 lets the system pick a free port, so the real number is known only from Port()
        // after Start(). If an assertion here fails, GoogleTest skips the test's body.
        options.port = 0;
        daemon_ = std::make_unique<server::ServerDaemon>(options);
        const auto started = daemon_->Start();
        ASSERT_TRUE(started.ok()) << started.error();
        ASSERT_NE(daemon_->Port(), 0);
    }

    // The transport comes from the caller's connector. The tests declare the connector before the
    // client, so the client is destroyed first.
    std::unique_ptr<platform::RoomClient> NewClient(platform::RoomClientWebSocket& connector) {
        platform::RoomClientSettings settings;
        settings.now = SteadyNow;
        return std::make_unique<platform::RoomClient>(
            connector.CreateTransport({"127.0.0.1", daemon_->Port(), "/rooms"}), settings);
    }

    std::unique_ptr<server::ServerDaemon> daemon_;
};

// A query string does not change the route, and a known path with the wrong method gives 405 where
// an unknown path gives 404. The 65 KiB body is refused for its size first: the same POST to
// /health with no body gets 405, with this one 413.
TEST_F(Daemon, ServesHealthMetricsAndRefusesOtherRequests) {
    const struct {
        const char* method;
        const char* path;
        std::string body;
        int status;
    } cases[] = {
        {"GET", "/health", "", 200},
        {"GET", "/health?verbose=1", "", 200},
        {"GET", "/metrics", "", 200},
        {"GET", "/nowhere", "", 404},
        {"POST", "/health", "", 405},
        {"GET", "/rooms", "", 404},  // the room path without a WebSocket upgrade
        {"POST", "/health", std::string(65 * 1024, 'x'), 413},
    };
    for (const auto& c : cases) {
        const auto response = server::HttpProbe("127.0.0.1", daemon_->Port(), c.method, c.path, c.body);
        ASSERT_TRUE(response.ok()) << c.method << " " << c.path << ": " << response.error();
        EXPECT_EQ(response->status, c.status) << c.method << " " << c.path;
    }
    EXPECT_EQ(server::HttpProbe("127.0.0.1", daemon_->Port(), "GET", "/health")->body, "ok\n");
}

TEST_F(Daemon, MetricsFollowTheRoomService) {
    platform::RoomClientWebSocket connector;
    auto client = NewClient(connector);
    Reports reports;
    client->AddListener(&reports);
    ASSERT_TRUE(client->Connect({"1.0.1", "ann"}).ok());
    ASSERT_TRUE(DispatchUntil(*client, [&] { return reports.connected; }));
    platform::RoomOptions table;
    table.customProperties = {{"GAME_TYPE", std::string("TEXASHOLDEM")}};
    // Listing the property here is what makes it visible in the lobby, and so what makes the later
    // write to it a refused one.
    table.lobbyProperties = {"GAME_TYPE"};
    ASSERT_TRUE(client->CreateRoom("room", table).ok());
    ASSERT_TRUE(DispatchUntil(*client, [&] { return reports.joined; }));
    ASSERT_TRUE(client->Call(platform::CallTarget::ALL_VIA_SERVER, "RPC_X", {}).ok());
    // The daemon runs the table's rules: a lobby-visible property is set at creation only.
    ASSERT_TRUE(client->SetRoomProperties({{"GAME_TYPE", std::string("OMAHAHOLDEM")}}).ok());
    // Both requests were accepted by the client, which says only that they could be sent. The
    // daemon's refusal of the second shows up in its metrics.
    client->Flush();
    // Reads the counters straight from the daemon in this process. Waiting for both to settle
    // first means the page fetched below already includes them.
    ASSERT_TRUE(DispatchUntil(*client, [&] {
        const auto metrics = daemon_->Network().RoomMetrics();
        return metrics.callsRelayed == 1 && metrics.propertyWritesRefused == 1;
    }));

    const auto page = server::HttpProbe("127.0.0.1", daemon_->Port(), "GET", "/metrics");
    ASSERT_TRUE(page.ok()) << page.error();
    const struct {
        const char* name;
        double atLeast;
    } samples[] = {
        {"process_cpu_seconds_total", 0.0},   {"process_resident_memory_bytes", 1e6},
        {"poker_rooms_connections", 1.0},     {"poker_rooms_rooms", 1.0},
        {"poker_rooms_calls_relayed_total", 1.0}, {"poker_rooms_frames_refused_total", 0.0},
        {"poker_rooms_property_writes_refused_total", 1.0},
    };
    // A floor of 0 asks only that the sample is on the page and can be read, as for the processor
    // time; the others must have reached the value given.
    for (const auto& sample : samples) {
        const auto value = server::PrometheusValue(page->body, sample.name);
        ASSERT_TRUE(value.ok()) << sample.name;
        EXPECT_GE(*value, sample.atLeast) << sample.name;
    }
    // The floor above would also let two rooms pass; exactly one was created.
    EXPECT_EQ(*server::PrometheusValue(page->body, "poker_rooms_rooms"), 1.0);
}

TEST_F(Daemon, StoppingTellsConnectedPeersWhy) {
    platform::RoomClientWebSocket connector;
    auto client = NewClient(connector);
    Reports reports;
    client->AddListener(&reports);
    ASSERT_TRUE(client->Connect({"1.0.1", "ann"}).ok());
    ASSERT_TRUE(DispatchUntil(*client, [&] { return reports.connected; }));
    // The client is still connected, so the closing reason has to reach it before the connection
    // goes.
    daemon_->Stop();
    ASSERT_TRUE(DispatchUntil(*client, [&] { return !reports.disconnections.empty(); }));
    EXPECT_EQ(reports.disconnections[0].cause, platform::DisconnectCause::SERVER_CLOSED);
    EXPECT_EQ(reports.disconnections[0].message, "The server is shutting down.");

    // With nothing listening any more, a new connection fails plainly.
    ASSERT_TRUE(client->Connect({"1.0.1", "ann"}).ok());
    // Connect() itself succeeds even with nobody listening, because the failure arrives later as a
    // report. It is the second disconnection this listener has seen, hence the count of two.
    ASSERT_TRUE(DispatchUntil(*client, [&] { return reports.disconnections.size() == 2; }));
    EXPECT_EQ(reports.disconnections[1].cause, platform::DisconnectCause::CONNECT_FAILED);
}

TEST(DaemonStart, ReportsAnAddressItCannotListenOn) {
    server::ServerDaemonOptions options;
    options.port = 0;
    server::ServerDaemon first(options);
    ASSERT_TRUE(first.Start().ok());
    // The first daemon has to be running before its port is known, and it stays alive to the end
    // of the test, so the second is sure to find the port taken.
    options.port = first.Port();
    server::ServerDaemon second(options);
    // SO_REUSEADDR does not let two listeners share a port on Linux.
    const auto started = second.Start();
    EXPECT_FALSE(started.ok());
    // The error text is read only when there is one, so a start that wrongly succeeds is reported
    // by the check above.
    if (!started.ok()) {
        EXPECT_NE(started.error().find("cannot listen on 127.0.0.1:"), std::string::npos) << started.error();
    }
}

}  // namespace
