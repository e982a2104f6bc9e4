// The room connection signs in with the account's access token on the real daemon: the service
// binds the connection to the account (which only the server's own users can read), takes an
// old Hello without a token as a guest's, and refuses a token that is not valid.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "engine/Json.h"
#include "platform/RoomClient.h"
#include "platform/RoomClientWebSocket.h"
#include "server/accounts/AccessToken.h"
#include "server/accounts/AccountService.h"
#include "server/accounts/AccountsDaemon.h"
#include "server/daemon/HttpProbe.h"
#include "server/net/NetworkServer.h"

namespace {

using Json = engine::OrderedJson;

constexpr const char* GAME_VERSION = "1.0.1";

double SteadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Reports : platform::RoomClientListener {
    void OnConnected() override { connected = true; }
    void OnJoinedRoom() override { joined = true; }
    void OnDisconnected(const platform::Disconnection& d) override { disconnections.push_back(d); }
    bool connected = false;
    bool joined = false;
    std::vector<platform::Disconnection> disconnections;
};

class RoomSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("poker-room-sign-in-" + std::to_string(::getpid()));
        auto daemon = accounts_test::StartAccountsDaemon(folder_, google_);
        ASSERT_TRUE(daemon.ok()) << daemon.error();
        daemon_ = std::move(*daemon);
    }
    void TearDown() override {
        daemon_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // A new account's session: its "userId" and "accessToken".
    Json SignUp(const std::string& email) {
        const Json body{{"email", email}, {"password", "correct horse"}, {"displayName", "Ann"}};
        const auto answer = server::HttpProbe("127.0.0.1", daemon_->Port(), "POST", "/auth/signup", body.dump());
        EXPECT_TRUE(answer.ok() && answer->status == 200);
        return answer.ok() ? Json::parse(answer->body) : Json();
    }

    struct Peer {
        std::unique_ptr<platform::RoomClient> client;
        Reports reports;
    };
    std::unique_ptr<Peer> Connect(const std::string& nickname, std::string accessToken) {
        platform::RoomClientSettings settings;
        settings.now = SteadyNow;
        auto peer = std::make_unique<Peer>();
        peer->client = std::make_unique<platform::RoomClient>(
            connector_.CreateTransport({"127.0.0.1", daemon_->Port(), "/rooms"}), settings);
        peer->client->AddListener(&peer->reports);
        EXPECT_TRUE(peer->client->Connect({GAME_VERSION, nickname, std::move(accessToken)}).ok());
        return peer;
    }
    // Dispatches the peers until `done` holds, for at most ten seconds of real time.
    template <typename Done>
    static bool DispatchUntil(std::initializer_list<Peer*> peers, Done done) {
        const double deadline = SteadyNow() + 10;
        while (!done()) {
            if (SteadyNow() > deadline) return false;
            for (auto* peer : peers) peer->client->DispatchReports();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    accounts_test::TestSigningKey google_{"room-sign-in"};
    std::filesystem::path folder_;
    std::unique_ptr<server::ServerDaemon> daemon_;
    platform::RoomClientWebSocket connector_;
};

TEST_F(RoomSignIn, ASignedInPeerIsKnownByItsAccountAndAGuestIsNot) {
    const auto session = SignUp("ann@example.com");
    const std::string uid = session.value("userId", std::string());
    ASSERT_FALSE(uid.empty());

    auto ann = Connect("ann", session["accessToken"].get<std::string>());
    // A Hello without a token, as clients before sign-in sent it: a guest.
    auto bob = Connect("bob", "");
    ASSERT_TRUE(DispatchUntil({ann.get(), bob.get()}, [&] { return ann->reports.connected && bob->reports.connected; }));
    platform::RoomOptions table;
    table.customProperties = {{"GAME_TYPE", std::string("TEXASHOLDEM")}};
    ASSERT_TRUE(ann->client->CreateRoom("table-1", table).ok());
    ASSERT_TRUE(DispatchUntil({ann.get()}, [&] { return ann->reports.joined; }));
    ASSERT_TRUE(bob->client->JoinRoom("table-1").ok());
    ASSERT_TRUE(DispatchUntil({ann.get(), bob.get()}, [&] { return bob->reports.joined; }));

    const int annActor = ann->client->LocalPlayer().actorNumber;
    const int bobActor = bob->client->LocalPlayer().actorNumber;
    auto& network = daemon_->Network();
    EXPECT_EQ(network.AccountOf(GAME_VERSION, "table-1", annActor), std::optional<std::string>(uid));
    EXPECT_EQ(network.AccountOf(GAME_VERSION, "table-1", bobActor), std::nullopt);
    EXPECT_EQ(network.AccountOf("9.9", "table-1", annActor), std::nullopt);
    EXPECT_EQ(network.AccountOf(GAME_VERSION, "table-2", annActor), std::nullopt);
    EXPECT_EQ(network.AccountOf(GAME_VERSION, "table-1", 99), std::nullopt);
    // The other peer sees a nickname and properties, never the account.
    const auto* seen = bob->client->FindPlayer(annActor);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->nickname, "ann");
    EXPECT_EQ(seen->customProperties.count("userId"), 0u);
    EXPECT_EQ(network.RoomMetrics().signedInPeers, 1u);
}

TEST_F(RoomSignIn, ATokenThatIsNotValidIsRefused) {
    const auto session = SignUp("cy@example.com");
    const std::string uid = session.value("userId", std::string());
    auto key = server::accounts::LoadTokenKey(*daemon_->Store(), "");
    ASSERT_TRUE(key.ok()) << key.error();
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    const struct {
        const char* what;
        std::string token;
    } cases[] = {
        {"not a token", "not-a-token"},
        {"signed by another key", server::accounts::IssueAccessToken(server::accounts::TokenKey::Generate(), uid, now)},
        {"expired", server::accounts::IssueAccessToken(*key, uid, now - 7200, 3600)},
        {"a refresh token", session["refreshToken"].get<std::string>()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto peer = Connect("cy", c.token);
        ASSERT_TRUE(DispatchUntil({peer.get()}, [&] { return !peer->reports.disconnections.empty(); }));
        EXPECT_FALSE(peer->reports.connected);
        const auto& refused = peer->reports.disconnections[0];
        EXPECT_EQ(refused.cause, platform::DisconnectCause::UNAUTHORIZED);
        EXPECT_NE(refused.message.find("access token is not valid"), std::string::npos) << refused.message;
        EXPECT_EQ(refused.message.find(c.token), std::string::npos) << "the refusal repeats the token";
    }
    // The same account's real token still signs in.
    auto cy = Connect("cy", session["accessToken"].get<std::string>());
    ASSERT_TRUE(DispatchUntil({cy.get()}, [&] { return cy->reports.connected; }));

    const auto page = server::HttpProbe("127.0.0.1", daemon_->Port(), "GET", "/metrics");
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(*server::PrometheusValue(page->body, "poker_rooms_tokens_refused_total"), 4.0);
    EXPECT_EQ(*server::PrometheusValue(page->body, "poker_rooms_signed_in_peers_total"), 1.0);
    for (const char* bank : {"poker_bank_operations_total", "poker_bank_refusals_total",
                             "poker_bank_recovered_escrows_total"}) {
        EXPECT_TRUE(server::PrometheusValue(page->body, bank).ok()) << bank;
    }
}

}  // namespace
