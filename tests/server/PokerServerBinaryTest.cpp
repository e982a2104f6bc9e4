// Runs the real poker-server binary on a free port, as an operator would.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/RoomClient.h"
#include "platform/RoomClientWebSocket.h"
#include "server/daemon/HttpProbe.h"
#include "support/ChildProcess.h"

namespace {

// Seconds on a clock that never goes back, so the deadlines here and the client's timing are
// untouched by a change of the system time.
double SteadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// poker-server as a child process. These runs are about the room service: no record store is
// left in the working folder.
class ServerProcess : public testsupport::ChildProcess {
public:
    // The flags pass through a static function because the base class needs them before this
    // object exists.
    explicit ServerProcess(std::vector<std::string> flags = {"--listen", "127.0.0.1:0"})
        : ChildProcess(POKER_SERVER_BINARY, WithoutRecords(std::move(flags))) {}

private:
    // The default is added only when the caller gave no --db, so a test that wants a store can
    // still name one.
    static std::vector<std::string> WithoutRecords(std::vector<std::string> flags) {
        if (std::find(flags.begin(), flags.end(), "--db") == flags.end()) flags.insert(flags.end(), {"--db", "none"});
        return flags;
    }
};

// The test loops call DispatchReports and then look at these fields to decide whether to go on
// waiting.
struct Reports : platform::RoomClientListener {
    void OnJoinedRoom() override { joined = true; }
    void OnDisconnected(const platform::Disconnection& d) override { disconnections.push_back(d); }
    bool joined = false;
    std::vector<platform::Disconnection> disconnections;
};

TEST(PokerServerBinary, ListensOnAFreePortServesRoomsAndStopsCleanlyOnSigterm) {
    ServerProcess process;
    ASSERT_TRUE(process.Started());
    // The server was asked for port 0, so its first line of output is how the test learns the real
    // port.
    const std::string line = process.NextLine(30.0);
    const std::string prefix = "listening on 127.0.0.1:";
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << "first line: " << line;
    const int port = std::stoi(line.substr(prefix.size()));
    ASSERT_GT(port, 0);

    const auto health = server::HttpProbe("127.0.0.1", static_cast<std::uint16_t>(port), "GET", "/health");
    ASSERT_TRUE(health.ok()) << health.error();
    EXPECT_EQ(health->status, 200);

    platform::RoomClientWebSocket connector;
    platform::RoomClientSettings settings;
    settings.now = SteadyNow;
    platform::RoomClient client(connector.CreateTransport({"127.0.0.1", static_cast<std::uint16_t>(port), "/rooms"}),
                                settings);
    Reports reports;
    client.AddListener(&reports);
    ASSERT_TRUE(client.Connect({"1.0.1", "ann"}).ok());
    const double deadline = SteadyNow() + 10;
    // Connecting and joining finish only while reports are being dispatched, so the loop keeps
    // pumping them and asks for the room once the client is CONNECTED. The deadline turns a lost
    // answer into a failed assertion instead of a hang.
    while (!reports.joined && SteadyNow() < deadline) {
        client.DispatchReports();
        if (client.State() == platform::ClientState::CONNECTED) {
            ASSERT_TRUE(client.CreateRoom("room", {}).ok());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(reports.joined);

    // The client is still in its room here, so this checks both that the process exits with 0 and,
    // below, that an open session is told the server closed rather than just losing its
    // connection.
    EXPECT_EQ(process.Terminate(10.0), 0);
    const double closeDeadline = SteadyNow() + 10;
    while (reports.disconnections.empty() && SteadyNow() < closeDeadline) {
        client.DispatchReports();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(reports.disconnections.empty());
    EXPECT_EQ(reports.disconnections[0].cause, platform::DisconnectCause::SERVER_CLOSED);
}

// The port in a "<what> 127.0.0.1:PORT" line, or 0.
std::uint16_t PortIn(const std::string& line, const std::string& what) {
    const std::string prefix = what + " 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) return 0;
    return static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size())));
}

TEST(PokerServerBinary, RefusesConnectionsOverItsLimitsWhileTheAdminPortAnswers) {
    ServerProcess process({"--listen", "127.0.0.1:0", "--admin-listen", "127.0.0.1:0", "--max-connections-per-address",
                           "1", "--log-level", "warning"});
    ASSERT_TRUE(process.Started());
    // The order of the two reads matters: the room port is announced first and the admin port
    // second, and both lines must appear even at log level "warning".
    const auto port = PortIn(process.NextLine(30.0), "listening on");
    const auto admin = PortIn(process.NextLine(5.0), "admin on");
    ASSERT_NE(port, 0);
    ASSERT_NE(admin, 0);

    // One connection that sends nothing holds this address's only place.
    const int held = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const double deadline = SteadyNow() + 10;
    int status = 0;
    // connect can succeed before the server has accepted the connection, and a refused probe may
    // fail without a readable status. Either leaves a status other than 503, and the loop tries
    // again until the deadline.
    while (status != 503 && SteadyNow() < deadline) {
        const auto refused = server::HttpProbe("127.0.0.1", port, "GET", "/health");
        status = refused.ok() ? refused->status : 0;
    }
    EXPECT_EQ(status, 503);
    // This probe comes from the same address that has just been refused, so a 200 shows that the
    // admin port is not held to the per-address limit.
    const auto health = server::HttpProbe("127.0.0.1", admin, "GET", "/health");
    ASSERT_TRUE(health.ok()) << health.error();
    EXPECT_EQ(health->status, 200);
    close(held);
    EXPECT_EQ(process.Terminate(10.0), 0);
}

TEST(PokerServerBinary, ExitsWithAUsageErrorOnBadLimitsOrAdminAddress) {
    // Some cases are wrong by themselves, such as a port above 65535 or a limit of 0. Others are
    // wrong only against another setting: a request timeout of 2 leaves no room for a header
    // timeout of 5.
    const std::vector<std::vector<std::string>> cases = {
        {"--admin-listen", "nowhere"},
        {"--admin-listen", "127.0.0.1:99999"},
        {"--max-connections", "0"},
        {"--max-connections-per-address", "-1"},
        {"--max-connections-per-address", "many"},
        {"--read-pause-kib", "9000"},  // above the send queue's default limit
        {"--send-queue-limit-kib", "1024"},
        {"--http-request-timeout", "2", "--http-header-timeout", "5"},
        {"--requests-per-second", "-1"},
    };
    for (const auto& flags : cases) {
        auto all = flags;
        // The valid listen address leaves the case's own flags as the reason to refuse. If they
        // were accepted, the server would print its listening line and the empty-line check below
        // would fail.
        all.insert(all.begin(), {"--listen", "127.0.0.1:0"});
        ServerProcess process(all);
        ASSERT_TRUE(process.Started());
        EXPECT_EQ(process.NextLine(10.0), "") << flags[0] << " " << flags[1];
        // A server that started would stop cleanly on the SIGTERM and exit 0.
        EXPECT_GT(process.Terminate(10.0), 0) << flags[0] << " " << flags[1];
    }
}

}  // namespace
