// The record API's handler over a store in memory: the access rules between two players, the
// server's own members, the referral counter that no save loses, and readable errors.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "account/User.h"
#include "server/accounts/AccessToken.h"
#include "server/records/RecordRoutes.h"

namespace {

using Json = server::storage::Json;
constexpr std::int64_t NOW = 1'800'000'000;

struct Answer {
    int status = 0;
    Json body;
    std::string Kind() const { return body.is_object() && body.contains("error") ? body["error"].get<std::string>() : ""; }
};

class RecordApiTest : public ::testing::Test {
protected:
    void SetUp() override { api = std::make_shared<server::records::RecordApi>(*store, Check()); }

    server::records::AccessCheck Check() {
        return [this](std::string_view token) -> engine::Result<std::string> {
            auto claims = server::accounts::VerifyAccessToken(key, token, NOW);
            if (!claims) return engine::Error{claims.error()};
            return claims->userId;
        };
    }

    // One request; `caller` empty: no token.
    Answer Send(const std::string& method, const std::string& target, const std::string& body = "",
                const std::string& caller = "") {
        server::HttpRequest request;
        request.method = method;
        const auto question = target.find('?');
        request.path = "/db/" + target.substr(0, question);
        if (question != std::string::npos) request.query = target.substr(question + 1);
        request.body = body;
        if (!caller.empty()) {
            request.headers["authorization"] = "Bearer " + server::accounts::IssueAccessToken(key, caller, NOW - 10);
        }
        std::promise<server::HttpResponse> answered;
        auto future = answered.get_future();
        api->Handle(request, [&answered](server::HttpResponse response) { answered.set_value(std::move(response)); });
        const auto response = future.get();
        Answer answer;
        answer.status = response.status;
        answer.body = Json::parse(response.body, nullptr, false);
        EXPECT_FALSE(answer.body.is_discarded()) << response.body;
        return answer;
    }

    static std::string Record(const std::string& name, const std::string& chips = "100000") {
        account::User user;
        user.playerName = name;
        user.chips = chips;
        return user.ToJson();
    }

    server::accounts::TokenKey key = server::accounts::TokenKey::Generate();
    std::unique_ptr<server::storage::RecordStore> store = server::storage::MakeMemoryRecordStore();
    std::shared_ptr<server::records::RecordApi> api;
};

TEST_F(RecordApiTest, APlayerTouchesNothingOfAnothers) {
    ASSERT_EQ(Send("PUT", "users/ann", Record("Ann"), "ann").status, 200);
    ASSERT_EQ(Send("POST", "ReferralCodes/ANNCODE1?op=create", "\"ann\"", "ann").status, 200);
    const auto before = Send("GET", "users/ann", "", "ann").body;
    const struct {
        const char* method;
        const char* target;
        const char* body;
    } requests[] = {
        {"GET", "users/ann", ""},
        {"GET", "users/ann/chips", ""},
        {"PUT", "users/ann", "{\"playerName\":\"Bob\"}"},
        {"PUT", "users/ann/chips", "\"99999999\""},
        {"POST", "users/ann/stats?op=create", "{}"},
        {"POST", "users/ann/avatarIndex?op=increment", "{\"by\":1}"},
        {"POST", "users/ann/ReferDetail/ReferredMe?op=take", ""},
        {"PUT", "users/ann/ReferDetail/ReferredMe", "5"},
        {"POST", "ReferralCodes/BOBCODE1?op=create", "\"ann\""},
        {"PUT", "ReferralCodes/ANNCODE1", "\"bob\""},
        {"PUT", "gamesettings", "{\"GameVersion\":\"9\"}"},
        {"POST", "gamesettings/GameVersion?op=create", "\"9\""},
        {"GET", "users/bob/_referralCode", ""},
        {"PUT", "users/bob/_redeemedBy", "{}"},
        {"GET", "_server/keys", ""},
        {"GET", "users", ""},
    };
    for (const auto& r : requests) {
        const auto answer = Send(r.method, r.target, r.body, "bob");
        EXPECT_EQ(answer.status, 403) << r.method << ' ' << r.target;
        EXPECT_EQ(answer.Kind(), "FORBIDDEN") << r.method << ' ' << r.target;
    }
    EXPECT_EQ(Send("GET", "users/ann", "", "ann").body, before);
    EXPECT_EQ(Send("GET", "ReferralCodes/ANNCODE1", "", "bob").body, "ann");
}

TEST_F(RecordApiTest, AGuestReadsTheGameSettingsAndNothingElse) {
    ASSERT_TRUE(server::records::EnsureGameSettings(*store).ok());
    ASSERT_EQ(Send("PUT", "users/ann", Record("Ann"), "ann").status, 200);
    EXPECT_EQ(Send("GET", "gamesettings").body, Json::parse(R"({"GameVersion":"1.1"})"));
    EXPECT_EQ(Send("GET", "gamesettings/GameVersion").body, "1.1");
    EXPECT_EQ(Send("GET", "users/ann").Kind(), "UNAUTHORIZED");
    EXPECT_EQ(Send("PUT", "users/ann", Record("Guest")).Kind(), "UNAUTHORIZED");
    EXPECT_EQ(Send("GET", "ReferralCodes/ANNCODE1").Kind(), "UNAUTHORIZED");
    EXPECT_EQ(Send("PUT", "gamesettings", "{}").Kind(), "FORBIDDEN");
    // A forged or expired token is no token.
    server::HttpRequest forged;
    forged.method = "GET";
    forged.path = "/db/users/ann";
    const auto otherKey = server::accounts::TokenKey::Generate();
    for (const auto& token : {server::accounts::IssueAccessToken(otherKey, "ann", NOW - 10),
                              server::accounts::IssueAccessToken(key, "ann", NOW - 7200), std::string("ann")}) {
        forged.headers["authorization"] = "Bearer " + token;
        std::promise<server::HttpResponse> answered;
        api->Handle(forged, [&](server::HttpResponse response) { answered.set_value(std::move(response)); });
        EXPECT_EQ(answered.get_future().get().status, 401);
    }
}

TEST_F(RecordApiTest, TheGameSettingsAreWrittenOnlyWhenAbsent) {
    ASSERT_TRUE(store->WriteNow("gamesettings", Json::parse(R"({"GameVersion":"1.2"})")).ok());
    ASSERT_TRUE(server::records::EnsureGameSettings(*store).ok());
    EXPECT_EQ(Send("GET", "gamesettings/GameVersion").body, "1.2");
}

TEST_F(RecordApiTest, TheServersMembersAreNeitherShownNorLostNorWritten) {
    ASSERT_TRUE(store->WriteNow("users/ann/_note", Json("kept")).ok());
    EXPECT_TRUE(Send("GET", "users/ann", "", "ann").body.is_null());  // only the server's members: no record
    ASSERT_EQ(Send("PUT", "users/ann", Record("Ann"), "ann").status, 200);
    const auto read = Send("GET", "users/ann", "", "ann").body;
    EXPECT_EQ(read["playerName"], "Ann");
    EXPECT_FALSE(read.contains("_note"));
    EXPECT_EQ(store->ReadNow("users/ann/_note").value(), Json("kept"));
    EXPECT_EQ(Send("PUT", "users/ann", R"({"playerName":"Ann","stats":{"_x":1}})", "ann").Kind(), "FORBIDDEN");
    EXPECT_EQ(Send("PUT", "users/ann/stats", R"({"list":[{"_x":1}]})", "ann").Kind(), "FORBIDDEN");
    EXPECT_EQ(store->ReadNow("users/ann/_note").value(), Json("kept"));
}

TEST_F(RecordApiTest, ASaveAfterARedemptionKeepsTheCounter) {
    ASSERT_EQ(Send("PUT", "users/ann", Record("Ann"), "ann").status, 200);
    ASSERT_EQ(Send("POST", "ReferralCodes/ANNCODE1?op=create", "\"ann\"", "ann").status, 200);
    // Ann's copy of her record was read before Bob redeemed her code.
    auto stale = Send("GET", "users/ann", "", "ann").body;
    const auto redeemed = Send("POST", "users/ann/ReferDetail/ReferredMe?op=increment",
                               R"({"by":1,"code":"ANNCODE1"})", "bob");
    ASSERT_EQ(redeemed.status, 200);
    EXPECT_EQ(redeemed.body, 1);
    stale["chips"] = "150000";
    stale["ReferDetail"]["ReferredMe"] = 7;
    const auto saved = Send("PUT", "users/ann", stale.dump(), "ann");
    ASSERT_EQ(saved.status, 200);
    EXPECT_EQ(saved.body["ReferDetail"]["ReferredMe"], 1);
    EXPECT_EQ(saved.body["chips"], "150000");
    // Nor does a save of the detail alone, or one that drops it.
    ASSERT_EQ(Send("PUT", "users/ann/ReferDetail", R"({"ReferredMe":0,"MyReferralCode":"ANNCODE1"})", "ann").status, 200);
    ASSERT_EQ(Send("PUT", "users/ann", Record("Ann"), "ann").status, 200);
    stale.erase("ReferDetail");
    ASSERT_EQ(Send("PUT", "users/ann", stale.dump(), "ann").status, 200);
    EXPECT_EQ(Send("GET", "users/ann/ReferDetail/ReferredMe", "", "ann").body, 1);
    // The owner takes it: once.
    EXPECT_EQ(Send("POST", "users/ann/ReferDetail/ReferredMe?op=take", "", "ann").body, Json::parse(R"({"taken":1})"));
    EXPECT_EQ(Send("POST", "users/ann/ReferDetail/ReferredMe?op=take", "", "ann").body, Json::parse(R"({"taken":0})"));
    EXPECT_EQ(Send("GET", "users/ann/ReferDetail/ReferredMe", "", "ann").body, 0);
}

TEST_F(RecordApiTest, ASaveKeepsTheChipsTheHouseHoldsAtATable) {
    ASSERT_EQ(Send("PUT", "users/ann", Record("Ann", "1000"), "ann").status, 200);
    // The chip bank took a buy-in for a table the house deals.
    ASSERT_TRUE(store->UpdateNow("users/ann", [](const std::optional<Json>& current) -> std::optional<Json> {
        Json record = *current;
        record["chips"] = "600";
        record["_tables"]["cash-1"] = "400";
        return record;
    }).ok());
    // The client's copy still counts the chips it had, and its table adds its winnings.
    const auto saved = Send("PUT", "users/ann", Record("Ann", "1500"), "ann");
    ASSERT_EQ(saved.status, 200);
    EXPECT_EQ(saved.body["chips"], "600");
    EXPECT_EQ(Send("PUT", "users/ann/chips", "\"99999\"", "ann").body, "600");
    EXPECT_EQ(Send("GET", "users/ann/chips", "", "ann").body, "600");
    EXPECT_EQ(store->ReadNow("users/ann/_tables/cash-1").value(), Json("400"));
    // Once the chips are back from the table, saves write them again.
    ASSERT_TRUE(store->WriteNow("users/ann/_tables", Json()).ok());
    EXPECT_EQ(Send("PUT", "users/ann", Record("Ann", "1500"), "ann").body["chips"], "1500");
}

TEST_F(RecordApiTest, TwoFriendsRedeemingAtOnceCountTwoAndEachOnlyOnce) {
    ASSERT_EQ(Send("PUT", "users/ann", Record("Ann"), "ann").status, 200);
    ASSERT_EQ(Send("POST", "ReferralCodes/ANNCODE1?op=create", "\"ann\"", "ann").status, 200);
    ASSERT_EQ(Send("POST", "ReferralCodes/BOBCODE1?op=create", "\"bob\"", "bob").status, 200);
    const std::string redeem = "users/ann/ReferDetail/ReferredMe?op=increment";
    std::promise<void> go;
    auto start = go.get_future().share();
    auto friendRedeems = [&](const std::string& who) {
        start.wait();
        return Send("POST", redeem, R"({"by":1,"code":"ANNCODE1"})", who).status;
    };
    auto bob = std::async(std::launch::async, friendRedeems, "bob");
    auto cat = std::async(std::launch::async, friendRedeems, "cat");
    go.set_value();
    EXPECT_EQ(bob.get(), 200);
    EXPECT_EQ(cat.get(), 200);
    EXPECT_EQ(Send("GET", "users/ann/ReferDetail/ReferredMe", "", "ann").body, 2);

    const struct {
        const char* body;
        const char* caller;
        const char* kind;
    } refused[] = {
        {R"({"by":1,"code":"ANNCODE1"})", "bob", "CONFLICT"},    // a second time
        {R"({"by":1,"code":"ANNCODE1"})", "ann", "FORBIDDEN"},   // one's own code
        {R"({"by":2,"code":"ANNCODE1"})", "dan", "FORBIDDEN"},   // more than one
        {R"({"by":1,"code":"BOBCODE1"})", "dan", "FORBIDDEN"},   // a code that is not Ann's
        {R"({"by":1,"code":"NOSUCH00"})", "dan", "FORBIDDEN"},   // no such code
        {R"({"by":1,"code":"a/b"})", "dan", "FORBIDDEN"},        // not a code at all
        {R"({"by":1})", "dan", "FORBIDDEN"},                     // no code
        {R"({"by":"1","code":"ANNCODE1"})", "dan", "FORBIDDEN"}, // not a number
        {"{", "dan", "BAD_REQUEST"},
    };
    for (const auto& r : refused) EXPECT_EQ(Send("POST", redeem, r.body, r.caller).Kind(), r.kind) << r.body << " by " << r.caller;
    EXPECT_EQ(Send("GET", "users/ann/ReferDetail/ReferredMe", "", "ann").body, 2);
    EXPECT_EQ(Send("GET", "users/ann", "", "ann").body["playerName"], "Ann");
}

TEST_F(RecordApiTest, APlayerCreatesOneCodeOfItsOwn) {
    const std::string ann = "\"ann\"";
    EXPECT_EQ(Send("POST", "ReferralCodes/ANNCODE1?op=create", ann, "ann").body, "ann");
    EXPECT_EQ(Send("POST", "ReferralCodes/ANNCODE1?op=create", ann, "ann").Kind(), "CONFLICT");
    EXPECT_EQ(Send("POST", "ReferralCodes/ANNCODE2?op=create", ann, "ann").Kind(), "FORBIDDEN");
    EXPECT_EQ(Send("POST", "ReferralCodes/BOBCODE1?op=create", ann, "bob").Kind(), "FORBIDDEN");
    EXPECT_EQ(Send("POST", "ReferralCodes/BOBCODE1?op=create", "{\"owner\":\"bob\"}", "bob").Kind(), "FORBIDDEN");
    // A code someone holds is not Bob's, and trying it leaves Bob free to make another.
    EXPECT_EQ(Send("POST", "ReferralCodes/ANNCODE1?op=create", "\"bob\"", "bob").Kind(), "CONFLICT");
    EXPECT_EQ(Send("POST", "ReferralCodes/BOBCODE1?op=create", "\"bob\"", "bob").status, 200);
    EXPECT_EQ(Send("GET", "ReferralCodes/ANNCODE1", "", "bob").body, "ann");
    EXPECT_EQ(Send("GET", "ReferralCodes/BOBCODE1", "", "ann").body, "bob");
    EXPECT_TRUE(Send("GET", "ReferralCodes/ANNCODE2", "", "ann").body.is_null());
    // The claim the server keeps in Ann's document is no record of hers: she can still create one, once.
    EXPECT_EQ(Send("POST", "users/ann?op=create", Record("Ann"), "ann").status, 200);
    EXPECT_EQ(Send("POST", "users/ann?op=create", Record("Ann"), "ann").Kind(), "CONFLICT");
}

TEST_F(RecordApiTest, ARecordThatIsNotAUserRecordIsRefusedAndChangesNothing) {
    ASSERT_EQ(Send("PUT", "users/ann", Record("Ann"), "ann").status, 200);
    const auto before = Send("GET", "users/ann", "", "ann").body;
    const struct {
        const char* target;
        std::string body;
    } cases[] = {
        {"users/ann", "[]"},
        {"users/ann", "\"Ann\""},
        {"users/ann", "null"},
        {"users/ann", "{"},
        {"users/ann", ""},
        {"users/ann", R"({"chips":"-5"})"},
        {"users/ann", R"({"chips":"lots"})"},
        {"users/ann", R"({"chips":100})"},
        {"users/ann", R"({"avatarIndex":"x"})"},
        {"users/ann", R"({"stats":3})"},
        {"users/ann", R"({"ReferDetail":[]})"},
        {"users/ann", "{\"playerName\":\"" + std::string(70'000, 'a') + "\"}"},
        {"users/ann", std::string(40, '[') + std::string(40, ']')},
        {"users/ann/chips", "\"-1\""},
        {"users/ann/chips/more", "1"},
        {"users/ann/avatarIndex?op=increment", R"({"by":"one"})"},
        {"users/ann/playerName?op=increment", R"({"by":1})"},
        {"users/ann/avatarIndex?op=increment", R"({"by":9223372036854775807})"},
        {"users/ann/avatarIndex?op=bogus", "{}"},
        {"users/ann?op=create", "{}"},
    };
    for (const auto& c : cases) {
        const std::string target = c.target;
        const bool post = target.find('?') != std::string::npos;
        const auto answer = Send(post ? "POST" : "PUT", target, c.body, "ann");
        EXPECT_EQ(answer.status, target.ends_with("op=create") ? 409 : 400) << target << ' ' << c.body.substr(0, 60);
    }
    // What a whole record's write was worked out from must be chips, and only for a whole record.
    for (const char* target : {"users/ann?chipsBase=lots", "users/ann?chipsBase=-5", "users/ann?chipsBase=%zz"}) {
        EXPECT_EQ(Send("PUT", target, Record("Ann"), "ann").Kind(), "BAD_REQUEST") << target;
    }
    EXPECT_EQ(Send("PUT", "users/ann/chips?chipsBase=5", "\"5\"", "ann").Kind(), "BAD_REQUEST");
    EXPECT_EQ(Send("GET", "users/ann", "", "ann").body, before);
    EXPECT_EQ(Send("GET", "users/ann?op=take", "", "ann").Kind(), "BAD_REQUEST");
    EXPECT_EQ(Send("POST", "users/ann", Record("Ann"), "ann").Kind(), "BAD_REQUEST");
    EXPECT_EQ(Send("GET", "users//ann", "", "ann").Kind(), "BAD_REQUEST");
    EXPECT_EQ(Send("GET", "users/a%2Fb", "", "ann").Kind(), "BAD_REQUEST");
}

TEST_F(RecordApiTest, TheOwnerWritesPartsOfItsRecord) {
    ASSERT_EQ(Send("PUT", "users/ann", Record("Ann"), "ann").status, 200);
    EXPECT_EQ(Send("PUT", "users/ann/lastLoginTime", "\"2026-12-24 18:00:00\"", "ann").body, "2026-12-24 18:00:00");
    EXPECT_EQ(Send("POST", "users/ann/avatarIndex?op=increment", R"({"by":3})", "ann").body, 3);
    EXPECT_EQ(Send("POST", "users/ann/avatarIndex?op=take", "", "ann").body, Json::parse(R"({"taken":3})"));
    const auto read = Send("GET", "users/ann", "", "ann").body;
    EXPECT_EQ(read["lastLoginTime"], "2026-12-24 18:00:00");
    EXPECT_EQ(read["avatarIndex"], 0);
    EXPECT_EQ(read["playerName"], "Ann");
}

// A store whose every call fails, as one that cannot be reached.
class FailingStore final : public server::storage::RecordStore {
public:
    void Read(std::string, server::storage::NodeDone done) override { done(engine::Fail("connection refused")); }
    void Update(std::string, server::storage::UpdateFn, server::storage::NodeDone done) override {
        done(engine::Fail("connection refused"));
    }
    void Flush() override {}
    std::string Kind() const override { return "failing"; }
};

TEST_F(RecordApiTest, AStoreThatFailsIsUnavailable) {
    FailingStore failing;
    api = std::make_shared<server::records::RecordApi>(failing, Check());
    EXPECT_EQ(Send("GET", "gamesettings").Kind(), "UNAVAILABLE");
    EXPECT_EQ(Send("PUT", "users/ann", Record("Ann"), "ann").Kind(), "UNAVAILABLE");
    EXPECT_EQ(Send("POST", "ReferralCodes/ANNCODE1?op=create", "\"ann\"", "ann").Kind(), "UNAVAILABLE");
    EXPECT_EQ(Send("POST", "users/bob/ReferDetail/ReferredMe?op=increment", R"({"by":1,"code":"BOBCODE1"})", "ann").Kind(),
              "UNAVAILABLE");
    EXPECT_EQ(api->Metrics().storeErrors, 4u);
    EXPECT_FALSE(server::records::EnsureGameSettings(failing).ok());
}

}  // namespace
