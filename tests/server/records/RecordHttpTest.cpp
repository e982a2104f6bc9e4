// The real daemon on a loopback port with its records in SQLite and in PostgreSQL, spoken to
// over HTTP: the access rules between players and for a guest, friends redeeming one code at the
// same moment, a save racing a redemption, and records and sign-ins that outlive a restart.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <vector>

#include "account/User.h"
#include "records/HttpClient.h"
#include "server/accounts/AccessToken.h"
#include "server/daemon/HttpProbe.h"
#include "server/daemon/ServerDaemon.h"
#include "storage/StoreBackends.h"

namespace {

using Json = engine::OrderedJson;
using records_test::HttpClient;

std::string Record(const std::string& name, const std::string& chips = "100000") {
    account::User user;
    user.playerName = name;
    user.chips = chips;
    return user.ToJson();
}

class RecordHttp : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string why;
        place = storage_test::MakePlace(GetParam(), why);
        if (!place) GTEST_SKIP() << why;
        std::string pattern = (std::filesystem::temp_directory_path() / "records-http-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        std::ofstream(dir / "token.key") << key.ToText() << '\n';
        StartDaemon();
    }
    void TearDown() override {
        daemon.reset();
        place.reset();
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }

    void StartDaemon() {
        server::ServerDaemonOptions options;
        options.port = 0;
        options.db = place->Where();
        options.tokenKeyFile = (dir / "token.key").string();
        options.accounts.mailOutbox = (dir / "outbox").string();
        options.accounts.publicUrl = "http://127.0.0.1";
        options.accounts.hashCost = server::accounts::PasswordHashCost::TEST_ONLY_MINIMUM;
        daemon = std::make_unique<server::ServerDaemon>(options);
        auto started = daemon->Start();
        ASSERT_TRUE(started.ok()) << started.error();
        base = "http://" + daemon->Address();
    }
    void RestartDaemon() {
        daemon.reset();
        StartDaemon();
    }

    std::string Token(const std::string& user) const {
        return server::accounts::IssueAccessToken(key, user, static_cast<std::int64_t>(std::time(nullptr)));
    }
    HttpClient::Reply As(const std::string& user, const std::string& method, const std::string& path,
                         const std::string& body = "") {
        HttpClient client(base);
        return client.Send(method, "/db/" + path, body, user.empty() ? "" : Token(user));
    }

    server::accounts::TokenKey key = server::accounts::TokenKey::Generate();
    std::unique_ptr<storage_test::StorePlace> place;
    std::filesystem::path dir;
    std::unique_ptr<server::ServerDaemon> daemon;
    std::string base;
};

TEST_P(RecordHttp, APlayerReachesOnlyItsOwnRecordAndAGuestOnlyTheSettings) {
    ASSERT_EQ(As("ann", "PUT", "users/ann", Record("Ann")).status, 200);
    ASSERT_EQ(As("ann", "POST", "ReferralCodes/ANNCODE1?op=create", "\"ann\"").status, 200);
    const struct {
        const char* user;
        const char* method;
        const char* path;
        const char* body;
        int status;
    } refused[] = {
        {"bob", "GET", "users/ann", "", 403},
        {"bob", "PUT", "users/ann", "{\"playerName\":\"Bob\",\"chips\":\"1\"}", 403},
        {"bob", "POST", "ReferralCodes/BOBCODE1?op=create", "\"ann\"", 403},
        {"bob", "POST", "users/ann/ReferDetail/ReferredMe?op=take", "", 403},
        {"bob", "PUT", "gamesettings", "{\"GameVersion\":\"0\"}", 403},
        {"bob", "GET", "users/bob/_referralCode", "", 403},
        {"bob", "GET", "_server/keys", "", 403},
        {"", "GET", "users/ann", "", 401},
        {"", "GET", "ReferralCodes/ANNCODE1", "", 401},
        {"", "PUT", "users/ann", "{}", 401},
        {"", "PUT", "gamesettings", "{}", 403},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(As(r.user, r.method, r.path, r.body).status, r.status) << r.user << ' ' << r.method << ' ' << r.path;
    }
    const auto settings = As("", "GET", "gamesettings");
    EXPECT_EQ(settings.status, 200);
    EXPECT_EQ(settings.body, Json::parse(R"({"GameVersion":"1.1"})"));
    EXPECT_EQ(As("ann", "GET", "users/ann").body["playerName"], "Ann");
    const auto metrics = server::HttpProbe("127.0.0.1", daemon->Port(), "GET", "/metrics");
    ASSERT_TRUE(metrics.ok());
    EXPECT_EQ(server::PrometheusValue(metrics->body, "poker_records_refused_total").value(), 11.0);
}

TEST_P(RecordHttp, FriendsRedeemingOneCodeAtOnceAllCountAndNoSaveLosesTheCount) {
    constexpr int OWNERS = 5;
    for (int round = 0; round < OWNERS; ++round) {
        const std::string owner = "owner" + std::to_string(round);
        const std::string code = "CODE000" + std::to_string(round);
        ASSERT_EQ(As(owner, "PUT", "users/" + owner, Record(owner)).status, 200);
        ASSERT_EQ(As(owner, "POST", "ReferralCodes/" + code + "?op=create", "\"" + owner + "\"").status, 200);
        const auto stale = As(owner, "GET", "users/" + owner).body;

        const std::string counter = "users/" + owner + "/ReferDetail/ReferredMe";
        const std::string redeem = R"({"by":1,"code":")" + code + "\"}";
        std::promise<void> go;
        auto start = go.get_future().share();
        std::vector<std::future<int>> friends;
        for (const char* who : {"bob", "cat", "dan"}) {
            friends.push_back(std::async(std::launch::async, [&, who] {
                HttpClient client(base);
                const auto token = Token(who);
                start.wait();
                return client.Send("POST", "/db/" + counter + "?op=increment", redeem, token).status;
            }));
        }
        // The owner saves the copy of the record it read before the friends came.
        auto save = std::async(std::launch::async, [&] {
            HttpClient client(base);
            const auto token = Token(owner);
            start.wait();
            return client.Send("PUT", "/db/users/" + owner, stale.dump(), token).status;
        });
        go.set_value();
        for (auto& f : friends) EXPECT_EQ(f.get(), 200);
        EXPECT_EQ(save.get(), 200);
        EXPECT_EQ(As(owner, "GET", counter).body, 3) << owner;
        EXPECT_EQ(As("bob", "POST", counter + "?op=increment", redeem).Kind(), "CONFLICT");
        ASSERT_EQ(As(owner, "PUT", "users/" + owner, stale.dump()).status, 200);
        EXPECT_EQ(As(owner, "POST", counter + "?op=take").body, Json::parse(R"({"taken":3})"));
        EXPECT_EQ(As(owner, "GET", counter).body, 0);
    }
}

TEST_P(RecordHttp, ARecordAndItsTokensOutliveARestart) {
    ASSERT_EQ(As("ann", "PUT", "users/ann", Record("Ann", "123456")).status, 200);
    ASSERT_EQ(As("ann", "POST", "ReferralCodes/ANNCODE1?op=create", "\"ann\"").status, 200);
    ASSERT_EQ(As("bob", "POST", "users/ann/ReferDetail/ReferredMe?op=increment", R"({"by":1,"code":"ANNCODE1"})").status,
              200);
    RestartDaemon();
    const auto read = As("ann", "GET", "users/ann");
    ASSERT_EQ(read.status, 200);
    EXPECT_EQ(read.body["chips"], "123456");
    EXPECT_EQ(read.body["ReferDetail"]["ReferredMe"], 1);
    EXPECT_EQ(As("bob", "POST", "users/ann/ReferDetail/ReferredMe?op=increment", R"({"by":1,"code":"ANNCODE1"})").Kind(),
              "CONFLICT");
    EXPECT_EQ(As("bob", "GET", "ReferralCodes/ANNCODE1").body, "ann");
}

TEST_P(RecordHttp, SignUpSaveRestartSignInReadBack) {
    HttpClient client(base);
    const auto signup = client.Send("POST", "/auth/signup",
                                    R"({"email":"ann@example.com","password":"correct horse","displayName":"Ann"})");
    ASSERT_EQ(signup.status, 200) << signup.text;
    const std::string user = signup.body["userId"];
    const std::string token = signup.body["accessToken"];
    ASSERT_EQ(client.Send("PUT", "/db/users/" + user, Record("Ann", "4321"), token).status, 200);
    EXPECT_EQ(client.Send("GET", "/db/users/someone-else", "", token).status, 403);

    RestartDaemon();
    HttpClient after(base);
    const auto signin = after.Send("POST", "/auth/signin", R"({"email":"ann@example.com","password":"correct horse"})");
    ASSERT_EQ(signin.status, 200) << signin.text;
    EXPECT_EQ(signin.body["userId"], user);
    const auto read = after.Send("GET", "/db/users/" + user, "", signin.body["accessToken"].get<std::string>());
    ASSERT_EQ(read.status, 200);
    EXPECT_EQ(read.body["playerName"], "Ann");
    EXPECT_EQ(read.body["chips"], "4321");
    EXPECT_EQ(after.Send("POST", "/auth/signin", R"({"email":"ann@example.com","password":"wrong horse"})").Kind(),
              "WRONG_PASSWORD");
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordHttp, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& backend) { return backend.param; });

}  // namespace
