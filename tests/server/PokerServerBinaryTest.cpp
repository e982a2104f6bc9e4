// Runs the real poker-server binary on a free port, as an operator would.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/RoomClient.h"
#include "platform/RoomClientWebSocket.h"
#include "server/daemon/HttpProbe.h"

extern char** environ;

namespace {

double SteadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The child process with its standard output on a pipe.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> flags = {"--listen", "127.0.0.1:0"}) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string binary = POKER_SERVER_BINARY;
        // These runs are about the room service: no record store is left in the working folder.
        if (std::find(flags.begin(), flags.end(), "--db") == flags.end()) flags.insert(flags.end(), {"--db", "none"});
        std::vector<char*> argv{binary.data()};
        for (auto& flag : flags) argv.push_back(flag.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        out_ = out[0];
    }
    ~ServerProcess() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    // The next line the server prints, read for at most `seconds`.
    std::string NextLine(double seconds) {
        std::string line;
        const double deadline = SteadyNow() + seconds;
        while (line.find('\n') == std::string::npos && SteadyNow() < deadline) {
            pollfd fd{out_, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) continue;
            char c = 0;
            if (read(out_, &c, 1) != 1) break;
            line += c;
        }
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    }

    // Sends SIGTERM and returns the exit status, or -1 if the process did not end in time.
    int Terminate(double seconds) {
        kill(pid_, SIGTERM);
        const double deadline = SteadyNow() + seconds;
        while (SteadyNow() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool reaped_ = false;
};

struct Reports : platform::RoomClientListener {
    void OnJoinedRoom() override { joined = true; }
    void OnDisconnected(const platform::Disconnection& d) override { disconnections.push_back(d); }
    bool joined = false;
    std::vector<platform::Disconnection> disconnections;
};

TEST(PokerServerBinary, ListensOnAFreePortServesRoomsAndStopsCleanlyOnSigterm) {
    ServerProcess process;
    ASSERT_TRUE(process.Started());
    const std::string line = process.NextLine(30.0);
    const std::string prefix = "listening on 127.0.0.1:";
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
    while (!reports.joined && SteadyNow() < deadline) {
        client.DispatchReports();
        if (client.State() == platform::ClientState::CONNECTED) {
            ASSERT_TRUE(client.CreateRoom("room", {}).ok());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(reports.joined);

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
    while (status != 503 && SteadyNow() < deadline) {
        const auto refused = server::HttpProbe("127.0.0.1", port, "GET", "/health");
        status = refused.ok() ? refused->status : 0;
    }
    EXPECT_EQ(status, 503);
    const auto health = server::HttpProbe("127.0.0.1", admin, "GET", "/health");
    ASSERT_TRUE(health.ok()) << health.error();
    EXPECT_EQ(health->status, 200);
    close(held);
    EXPECT_EQ(process.Terminate(10.0), 0);
}

TEST(PokerServerBinary, ExitsWithAUsageErrorOnBadLimitsOrAdminAddress) {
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
        all.insert(all.begin(), {"--listen", "127.0.0.1:0"});
        ServerProcess process(all);
        ASSERT_TRUE(process.Started());
        EXPECT_EQ(process.NextLine(10.0), "") << flags[0] << " " << flags[1];
        // A server that started would stop cleanly on the SIGTERM and exit 0.
        EXPECT_GT(process.Terminate(10.0), 0) << flags[0] << " " << flags[1];
    }
}

}  // namespace
