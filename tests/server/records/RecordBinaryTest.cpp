// The real poker-server binary killed with SIGKILL in the middle of a stream of record writes:
// every write it acknowledged is there when it starts again on the same files.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "account/User.h"
#include "records/HttpClient.h"
#include "server/accounts/AccessToken.h"
#include "support/ChildProcess.h"

namespace {

double SteadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// poker-server as a child process; killed when it goes.
class ServerProcess : public testsupport::ChildProcess {
public:
    explicit ServerProcess(std::vector<std::string> flags) : ChildProcess(POKER_SERVER_BINARY, std::move(flags)) {}

    // The port of its "listening on 127.0.0.1:PORT" line, or 0 when none came in 30 s.
    int Port() {
        const std::string line = NextLine(30);
        const std::string prefix = "listening on 127.0.0.1:";
        if (line.rfind(prefix, 0) != 0) return 0;
        return std::atoi(line.c_str() + prefix.size());
    }
};

TEST(RecordBinary, EveryAcknowledgedWriteOutlivesAKill) {
    std::string pattern = (std::filesystem::temp_directory_path() / "records-kill-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const auto key = server::accounts::TokenKey::Generate();
    std::ofstream(dir / "token.key") << key.ToText() << '\n';
    const std::vector<std::string> flags{"--listen",   "127.0.0.1:0", "--data-dir",    dir.string(),
                                         "--log-level", "error",      "--token-key-file", (dir / "token.key").string()};

    constexpr int WRITERS = 4;
    std::mutex mutex;
    std::vector<std::string> acknowledged;
    {
        ServerProcess first(flags);
        const int port = first.Port();
        ASSERT_GT(port, 0);
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        std::atomic<bool> stop{false};
        std::vector<std::thread> writers;
        for (int w = 0; w < WRITERS; ++w) {
            writers.emplace_back([&, w] {
                records_test::HttpClient client(base);
                for (int n = 0; !stop && n < 100000; ++n) {
                    const std::string user = "w" + std::to_string(w) + "n" + std::to_string(n);
                    account::User record;
                    record.playerName = user;
                    const auto token = server::accounts::IssueAccessToken(key, user, std::time(nullptr));
                    const auto reply = client.Send("PUT", "/db/users/" + user, record.ToJson(), token);
                    if (reply.status != 200) break;  // the server is gone
                    std::lock_guard lock(mutex);
                    acknowledged.push_back(user);
                }
            });
        }
        const double deadline = SteadyNow() + 30;
        while (SteadyNow() < deadline) {
            {
                std::lock_guard lock(mutex);
                if (acknowledged.size() >= 300) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        first.Kill();  // while the writers are still sending
        stop = true;
        for (auto& writer : writers) writer.join();
    }
    ASSERT_GE(acknowledged.size(), 300u);

    ServerProcess second(flags);
    const int port = second.Port();
    ASSERT_GT(port, 0);
    records_test::HttpClient client("http://127.0.0.1:" + std::to_string(port));
    std::size_t missing = 0;
    for (const auto& user : acknowledged) {
        const auto token = server::accounts::IssueAccessToken(key, user, std::time(nullptr));
        const auto reply = client.Send("GET", "/db/users/" + user + "/playerName", "", token);
        if (reply.status != 200 || reply.body != user) ++missing;
    }
    EXPECT_EQ(missing, 0u) << "of " << acknowledged.size() << " acknowledged writes";
    second.Kill();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

TEST(RecordBinary, TakesItsSettingsFromAFileAndNoPasswordFromTheCommandLine) {
    std::string pattern = (std::filesystem::temp_directory_path() / "records-config-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    std::ofstream(dir / "server.ini") << "listen = 127.0.0.1:0\n"
                                      << "data-dir = " << (dir / "data").string() << "\n"
                                      << "log-level = error\n";
    {
        ServerProcess server({"--config", (dir / "server.ini").string()});
        const int port = server.Port();
        ASSERT_GT(port, 0);
        records_test::HttpClient client("http://127.0.0.1:" + std::to_string(port));
        EXPECT_EQ(client.Send("GET", "/db/gamesettings/GameVersion").body, "1.1");
        EXPECT_TRUE(std::filesystem::exists(dir / "data" / "poker-records.db"));
    }
    for (const char* db : {"postgres://poker:secret@127.0.0.1/poker", "postgresql://127.0.0.1/poker?password=secret",
                           "host=127.0.0.1 password=secret"}) {
        ServerProcess refused({"--listen", "127.0.0.1:0", "--db", db});
        EXPECT_EQ(refused.ExitStatus(30), 2) << db;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace
