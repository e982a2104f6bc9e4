// Hostile clients against the real transport on loopback: connections that flood small
// requests and never read, that fall silent with answers waiting, that trickle their headers,
// that sit in a busy room without reading, and one host that opens too many connections. The
// server's limits are set small so that tens of connections and a few hundred kilobytes show
// each bound; every wait is a liveness bound on a deadline, not a measure of speed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/RoomClient.h"
#include "platform/RoomClientWebSocket.h"
#include "server/daemon/HttpProbe.h"
#include "server/daemon/ServerDaemon.h"
#include "server/net/NetworkServer.h"
#include "wire/Codec.h"
#include "wire/Limits.h"

namespace {

constexpr const char* GAME_VERSION = "1.0.1";
// Every wait below ends by this many seconds of real time, whatever happens.
constexpr double LIVENESS_SECONDS = 8.0;

double SteadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs `step` and tests `done` every few milliseconds until `done` holds or the liveness
// bound passes.
template <typename Done, typename Step>
bool WaitFor(Done done, Step step) {
    const double deadline = SteadyNow() + LIVENESS_SECONDS;
    while (!done()) {
        if (SteadyNow() > deadline) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

template <typename Done>
bool WaitFor(Done done) {
    return WaitFor(done, [] {});
}

// A raw TCP client that speaks only as much WebSocket as an attacker needs: the upgrade and
// masked binary frames. It reads nothing unless told to.
class RawClient {
public:
    // Connects from `source` (any address of 127.0.0.0/8 is loopback) to 127.0.0.1:port. A
    // small receive buffer makes a client that does not read felt by the server at once.
    static std::unique_ptr<RawClient> Open(std::uint16_t port, const char* source = "127.0.0.1",
                                           int receiveBuffer = 0) {
        auto client = std::unique_ptr<RawClient>(new RawClient(::socket(AF_INET, SOCK_STREAM, 0)));
        if (client->fd_ < 0) return nullptr;
        if (receiveBuffer > 0) setsockopt(client->fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        // A send the server does not take gives up quickly rather than hanging the test.
        timeval sendTimeout{0, 200 * 1000};
        setsockopt(client->fd_, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, source, &local.sin_addr);
        if (bind(client->fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return nullptr;
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        if (connect(client->fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) return nullptr;
        return client;
    }

    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    ~RawClient() { close(fd_); }

    // False when the server did not take every byte before the send timeout.
    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // The WebSocket upgrade to the room path; true on "101 Switching Protocols". Reads the
    // answer's headers and not a byte more.
    bool Upgrade() {
        if (!Send("GET /rooms HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")) {
            return false;
        }
        std::string answer;
        const double deadline = SteadyNow() + LIVENESS_SECONDS;
        while (answer.find("\r\n\r\n") == std::string::npos && SteadyNow() < deadline) {
            pollfd fd{fd_, POLLIN, 0};
            if (poll(&fd, 1, 50) <= 0) continue;
            char c = 0;
            if (recv(fd_, &c, 1, 0) != 1) return false;
            answer += c;
        }
        return answer.rfind("HTTP/1.1 101", 0) == 0;
    }

    // One masked binary frame holding `messages`. The mask key is zero, which leaves the
    // payload as it is.
    bool SendFrame(const std::vector<wire::ClientMessage>& messages) {
        std::string payload;
        for (const auto& message : messages) wire::AppendMessage(payload, message);
        std::string frame(1, '\x82');
        if (payload.size() < 126) {
            frame += static_cast<char>(0x80 | payload.size());
        } else {
            frame += static_cast<char>(0x80 | 126);
            frame += static_cast<char>(payload.size() >> 8);
            frame += static_cast<char>(payload.size() & 0xFF);
        }
        frame.append(4, '\0');
        return Send(frame + payload);
    }

    // True once the server has closed or reset the connection, seen without reading a byte.
    bool ClosedByServer() const {
        pollfd fd{fd_, POLLRDHUP, 0};
        return poll(&fd, 1, 0) > 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

    // What arrives until the server ends the connection (or the liveness bound passes).
    std::string ReadToEnd() {
        std::string text;
        const double deadline = SteadyNow() + LIVENESS_SECONDS;
        while (SteadyNow() < deadline) {
            pollfd fd{fd_, POLLIN, 0};
            if (poll(&fd, 1, 50) <= 0) continue;
            char buffer[4096];
            const auto got = recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

private:
    explicit RawClient(int fd) : fd_(fd) {}
    int fd_;
};

wire::Hello HelloFrom(const char* nickname) { return wire::Hello{wire::PROTOCOL_VERSION, GAME_VERSION, nickname}; }

// The smallest request there is, and one answer each: the flood that costs the server most per
// byte it reads.
std::vector<wire::ClientMessage> LobbyJoins(std::size_t count) { return std::vector<wire::ClientMessage>(count, wire::JoinLobby{}); }

// Limits small enough for a test: the kernel's buffers on a socket hold a few tens of
// kilobytes, so the server's own queue is what a non-reader fills.
server::NetworkServerOptions SmallLimits() {
    server::NetworkServerOptions options;
    options.port = 0;
    options.readPauseBytes = 128 * 1024;
    options.sendQueueLimitBytes = 1024 * 1024;
    options.socketSendBufferBytes = 16 * 1024;
    options.rooms.peerTimeoutSeconds = 30;
    // These attacks are about memory: the budget that paces a peer's requests is off, so that
    // answers pile up as fast as the requests are read.
    options.requestsPerSecond = 0;
    return options;
}

constexpr int SMALL_RECEIVE_BUFFER = 4096;
// As many as a frame holds beside the Hello.
constexpr std::size_t JOINS_PER_FRAME = wire::MAX_CLIENT_FRAME_MESSAGES - 1;
// What the server may queue for one answer, taken generously: two bytes and the overhead of a
// queued frame.
constexpr std::size_t MOST_AN_ANSWER_COSTS = 256;

TEST(HostileClients, NonReadersFloodingTinyRequestsHoldNoMoreThanOneFrameOfAnswersPastThePauseMark) {
    auto options = SmallLimits();
    server::NetworkServer network(options);
    ASSERT_TRUE(network.Start().ok());

    constexpr int CLIENTS = 4;
    constexpr int FRAMES = 60;  // 15,300 answers each, over 2 MB at their true cost
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < CLIENTS; ++i) {
        auto client = RawClient::Open(network.Port(), "127.0.0.1", SMALL_RECEIVE_BUFFER);
        ASSERT_TRUE(client && client->Upgrade());
        auto first = LobbyJoins(JOINS_PER_FRAME);
        first.insert(first.begin(), HelloFrom("flood"));
        ASSERT_TRUE(client->SendFrame(first));
        // The rest go as far as the server reads them; it stops reading once answers pile up.
        for (int frame = 1; frame < FRAMES && client->SendFrame(LobbyJoins(JOINS_PER_FRAME)); ++frame) {
        }
        clients.push_back(std::move(client));
    }

    // Every connection's queue passes the pause mark. Counted at payload bytes alone (two per
    // answer), it never would.
    ASSERT_TRUE(WaitFor([&] { return network.Metrics().queuedBytes >= CLIENTS * options.readPauseBytes; }))
        << network.Metrics().queuedBytes << " bytes queued";
    // Past the mark a peer is read no more, so its queue holds at most the answers of the frame
    // being handled on top of it: far below the limit, and nobody is evicted for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto metrics = network.Metrics();
    EXPECT_LE(metrics.peakPeerQueuedBytes, options.readPauseBytes + JOINS_PER_FRAME * MOST_AN_ANSWER_COSTS);
    EXPECT_LE(metrics.queuedBytes, CLIENTS * (options.readPauseBytes + JOINS_PER_FRAME * MOST_AN_ANSWER_COSTS));
    EXPECT_EQ(metrics.slowPeersDropped, 0u);
    EXPECT_LT(network.RoomMetrics().framesReceived, static_cast<std::uint64_t>(CLIENTS * FRAMES));
    EXPECT_EQ(network.RoomMetrics().connections, static_cast<std::uint64_t>(CLIENTS));

    // When they go, so does everything queued for them, though none was being read.
    clients.clear();
    EXPECT_TRUE(WaitFor([&] { return network.RoomMetrics().connections == 0 && network.Metrics().queuedBytes == 0; }))
        << network.RoomMetrics().connections << " connections, " << network.Metrics().queuedBytes << " bytes queued";
}

TEST(HostileClients, APeerAskingFasterThanItsBudgetIsReadAtTheBudgetsPaceAndAnOverfullFrameIsRefused) {
    auto options = SmallLimits();
    // Room enough in the queue that only the budget holds the peer back.
    options.readPauseBytes = 64 * 1024 * 1024;
    options.sendQueueLimitBytes = 128 * 1024 * 1024;
    options.socketSendBufferBytes = 0;
    options.requestsPerSecond = 1000;
    options.requestBurst = 500;
    server::NetworkServer network(options);
    ASSERT_TRUE(network.Start().ok());

    auto client = RawClient::Open(network.Port());
    ASSERT_TRUE(client && client->Upgrade());
    const double start = SteadyNow();
    auto first = LobbyJoins(JOINS_PER_FRAME);
    first.insert(first.begin(), HelloFrom("eager"));
    ASSERT_TRUE(client->SendFrame(first));
    constexpr int FRAMES = 40;
    for (int frame = 1; frame < FRAMES; ++frame) ASSERT_TRUE(client->SendFrame(LobbyJoins(JOINS_PER_FRAME)));

    // Reading goes on, at the budget's pace: the burst, then the rate, a frame at a time.
    ASSERT_TRUE(WaitFor([&] { return network.RoomMetrics().framesReceived >= 6; }));
    const auto received = network.RoomMetrics().framesReceived;
    const double elapsed = SteadyNow() - start;
    const double allowed = (options.requestBurst + options.requestsPerSecond * elapsed) / JOINS_PER_FRAME + 2;
    EXPECT_LE(static_cast<double>(received), allowed) << received << " frames read in " << elapsed << " s";
    EXPECT_LT(received, static_cast<std::uint64_t>(FRAMES));
    EXPECT_EQ(network.RoomMetrics().connections, 1u);

    // A frame packing more messages than a frame may hold ends the peer at once.
    auto other = RawClient::Open(network.Port());
    ASSERT_TRUE(other && other->Upgrade());
    auto overfull = LobbyJoins(wire::MAX_CLIENT_FRAME_MESSAGES);
    overfull.insert(overfull.begin(), HelloFrom("packer"));
    ASSERT_TRUE(other->SendFrame(overfull));
    EXPECT_TRUE(WaitFor([&] { return other->ClosedByServer(); }));
}

TEST(HostileClients, APeerTheServiceDropsIsClosedThoughItNeverReads) {
    auto options = SmallLimits();
    options.rooms.peerTimeoutSeconds = 0.5;
    options.closeGraceSeconds = 0.5;
    server::NetworkServer network(options);
    ASSERT_TRUE(network.Start().ok());

    auto client = RawClient::Open(network.Port(), "127.0.0.1", SMALL_RECEIVE_BUFFER);
    ASSERT_TRUE(client && client->Upgrade());
    auto first = LobbyJoins(JOINS_PER_FRAME);
    first.insert(first.begin(), HelloFrom("silent"));
    ASSERT_TRUE(client->SendFrame(first));
    for (int frame = 1; frame < 80 && client->SendFrame(LobbyJoins(JOINS_PER_FRAME)); ++frame) {
    }
    // Answers wait in the server's queue behind a full socket; then the client falls silent.
    ASSERT_TRUE(WaitFor([&] { return network.Metrics().queuedBytes > 0; }));

    EXPECT_TRUE(WaitFor([&] { return client->ClosedByServer(); }));
    EXPECT_EQ(network.RoomMetrics().peersTimedOut, 1u);
    EXPECT_TRUE(WaitFor([&] { return network.Metrics().closesForced == 1 && network.Metrics().queuedBytes == 0; }))
        << network.Metrics().closesForced << " forced, " << network.Metrics().queuedBytes << " bytes queued";
}

TEST(HostileClients, AnHttpRequestWhoseHeadersTrickleInIsClosedAtTheHeaderTimeout) {
    auto options = SmallLimits();
    options.httpHeaderTimeoutSeconds = 0.5;
    server::NetworkServer network(options);
    ASSERT_TRUE(network.Start().ok());

    const struct {
        const char* name;
        std::string sent;
    } cases[] = {
        {"nothing", ""},
        {"part of a request line", "GET /hea"},
        {"headers without their end", "GET /health HTTP/1.1\r\nHost: x\r\n"},
    };
    for (const auto& c : cases) {
        auto client = RawClient::Open(network.Port());
        ASSERT_TRUE(client) << c.name;
        ASSERT_TRUE(client->Send(c.sent)) << c.name;
        EXPECT_TRUE(WaitFor([&] { return client->ClosedByServer(); })) << c.name;
    }
    // The client sees the close before the server's thread has counted the connection gone.
    EXPECT_TRUE(WaitFor([&] { return network.Metrics().connectionsOpen == 0; }))
        << network.Metrics().connectionsOpen << " connections open";
}

struct RoomReports : platform::RoomClientListener {
    void OnConnected() override { connected = true; }
    void OnJoinedRoom() override { joined = true; }
    void OnPlayerEntered(const platform::RoomPlayer& player) override { entered.push_back(player.actorNumber); }
    void OnPlayerLeft(const platform::RoomPlayer& player, platform::LeaveCause) override {
        left.push_back(player.actorNumber);
    }
    void OnRemoteCall(const platform::RemoteCall&) override { ++calls; }
    void OnDisconnected(const platform::Disconnection&) override { disconnected = true; }
    bool connected = false;
    bool joined = false;
    bool disconnected = false;
    std::vector<int> entered;
    std::vector<int> left;
    int calls = 0;
};

TEST(HostileClients, APeerThatDoesNotReadIsEvictedAndItsRoomPlaysOn) {
    auto options = SmallLimits();
    options.readPauseBytes = 64 * 1024;
    options.sendQueueLimitBytes = 256 * 1024;
    server::NetworkServer network(options);
    ASSERT_TRUE(network.Start().ok());

    platform::RoomClientWebSocket connector;
    constexpr int PLAYERS = 3;
    std::vector<std::unique_ptr<platform::RoomClient>> players;
    std::vector<std::unique_ptr<RoomReports>> reports;
    for (int i = 0; i < PLAYERS; ++i) {
        platform::RoomClientSettings settings;
        settings.now = SteadyNow;
        players.push_back(std::make_unique<platform::RoomClient>(
            connector.CreateTransport({"127.0.0.1", network.Port(), "/rooms"}), settings));
        reports.push_back(std::make_unique<RoomReports>());
        players.back()->AddListener(reports.back().get());
    }
    const auto dispatchAll = [&] {
        for (auto& player : players) player->DispatchReports();
    };
    for (int i = 0; i < PLAYERS; ++i) {
        ASSERT_TRUE(players[i]->Connect({GAME_VERSION, "player" + std::to_string(i)}).ok());
        ASSERT_TRUE(WaitFor([&] { return reports[i]->connected; }, dispatchAll));
        ASSERT_TRUE((i == 0 ? players[i]->CreateRoom("table", {}) : players[i]->JoinRoom("table")).ok());
        ASSERT_TRUE(WaitFor([&] { return reports[i]->joined; }, dispatchAll));
    }

    auto stranger = RawClient::Open(network.Port(), "127.0.0.1", SMALL_RECEIVE_BUFFER);
    ASSERT_TRUE(stranger && stranger->Upgrade());
    ASSERT_TRUE(stranger->SendFrame({HelloFrom("stranger"), wire::JoinRoom{"table", {}}}));
    ASSERT_TRUE(WaitFor([&] { return reports[0]->entered.size() == PLAYERS; }, dispatchAll));
    const int strangerActor = reports[0]->entered.back();

    // About half a megabyte for every peer of the room: the stranger's share outgrows its limit.
    constexpr int CALLS_EACH = 40;
    const std::string chat(4096, 'x');
    for (int round = 0; round < CALLS_EACH; ++round) {
        for (auto& player : players) {
            ASSERT_TRUE(player->Call(platform::CallTarget::ALL_VIA_SERVER, "RPC_CHAT", {chat}).ok());
            player->Flush();
        }
        dispatchAll();
    }
    constexpr int CALLS = PLAYERS * CALLS_EACH;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const auto& r : reports) {
                if (r->calls < CALLS || r->left.empty()) return false;
            }
            return true;
        },
        dispatchAll));
    for (const auto& r : reports) {
        EXPECT_EQ(r->left, std::vector<int>{strangerActor});
        EXPECT_FALSE(r->disconnected);
    }
    EXPECT_TRUE(WaitFor([&] { return stranger->ClosedByServer(); }));
    EXPECT_EQ(network.Metrics().slowPeersDropped, 1u);
    EXPECT_EQ(network.RoomMetrics().playersInRooms, static_cast<std::uint64_t>(PLAYERS));

    // The table carries on without it.
    ASSERT_TRUE(players[0]->Call(platform::CallTarget::ALL_VIA_SERVER, "RPC_CHAT", {std::string("still here")}).ok());
    players[0]->Flush();
    EXPECT_TRUE(WaitFor(
        [&] {
            for (const auto& r : reports) {
                if (r->calls < CALLS + 1) return false;
            }
            return true;
        },
        dispatchAll));
    EXPECT_TRUE(WaitFor([&] { return network.Metrics().queuedBytes == 0; }, dispatchAll));
}

TEST(HostileClients, OneHostHoldingItsMostConnectionsLeavesHealthAnswerableAndOthersTheirShare) {
    server::ServerDaemonOptions options;
    options.port = 0;
    options.adminPort = 0;
    options.maxConnectionsPerAddress = 4;
    options.maxConnections = 6;
    server::ServerDaemon daemon(options);
    ASSERT_TRUE(daemon.Start().ok());
    ASSERT_NE(daemon.AdminPort(), 0);

    // Connections that send their headers a byte at a time, as slowly as they may.
    std::vector<std::unique_ptr<RawClient>> held;
    const auto hold = [&](const char* source) {
        auto client = RawClient::Open(daemon.Port(), source);
        ASSERT_TRUE(client) << source;
        ASSERT_TRUE(client->Send("G")) << source;
        held.push_back(std::move(client));
    };
    const auto expectRefused = [&](const char* source) {
        auto client = RawClient::Open(daemon.Port(), source);
        ASSERT_TRUE(client) << source;
        const auto answer = client->ReadToEnd();
        EXPECT_EQ(answer.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << source << ": " << answer;
        EXPECT_NE(answer.find("too many connections"), std::string::npos) << source << ": " << answer;
    };
    for (int i = 0; i < options.maxConnectionsPerAddress; ++i) hold("127.0.0.1");
    expectRefused("127.0.0.1");
    // Another host still gets in, up to the total.
    hold("127.0.0.2");
    hold("127.0.0.2");
    expectRefused("127.0.0.2");
    expectRefused("127.0.0.3");

    const auto health = server::HttpProbe("127.0.0.1", daemon.AdminPort(), "GET", "/health");
    ASSERT_TRUE(health.ok()) << health.error();
    EXPECT_EQ(health->status, 200);
    const auto page = server::HttpProbe("127.0.0.1", daemon.AdminPort(), "GET", "/metrics");
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(*server::PrometheusValue(page->body, "poker_connections_refused_total"), 3.0);
    EXPECT_EQ(*server::PrometheusValue(page->body, "poker_connections_open"), 6.0);
    // The admin port serves the routes only.
    EXPECT_EQ(server::HttpProbe("127.0.0.1", daemon.AdminPort(), "GET", "/rooms")->status, 404);

    // A connection that goes gives its place back.
    held.erase(held.begin());
    EXPECT_TRUE(WaitFor([&] { return daemon.Network().Metrics().connectionsOpen == 5; }));
    const auto again = server::HttpProbe("127.0.0.1", daemon.Port(), "GET", "/health");
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->status, 200);
}

}  // namespace
