// Who may do what on which node, and how a request's path and query are read.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "server/records/RecordBodies.h"
#include "server/records/RecordRules.h"
#include "server/storage/RecordStore.h"

namespace {

using server::records::Access;
using server::records::Decide;
using server::records::RecordOp;

struct RuleCase {
    RecordOp op;
    const char* path;
    std::optional<std::string> caller;
    Access expected;
};

const std::optional<std::string> GUEST;
const std::optional<std::string> ANN = "ann";
const std::optional<std::string> BOB = "bob";

TEST(RecordRules, WhoMayDoWhatOnWhichNode) {
    const RuleCase cases[] = {
        // The game settings: anyone reads, nobody writes.
        {RecordOp::READ, "gamesettings", GUEST, Access::ALLOWED},
        {RecordOp::READ, "gamesettings/GameVersion", BOB, Access::ALLOWED},
        {RecordOp::WRITE, "gamesettings", ANN, Access::FORBIDDEN},
        {RecordOp::CREATE, "gamesettings/GameVersion", GUEST, Access::FORBIDDEN},
        {RecordOp::INCREMENT, "gamesettings/x", ANN, Access::FORBIDDEN},
        // A record: its owner only; a guest is asked to sign in.
        {RecordOp::READ, "users/ann", ANN, Access::ALLOWED},
        {RecordOp::WRITE, "users/ann", ANN, Access::ALLOWED},
        {RecordOp::WRITE, "users/ann/lastLoginTime", ANN, Access::ALLOWED},
        {RecordOp::INCREMENT, "users/ann/stats/HandsWon", ANN, Access::ALLOWED},
        {RecordOp::READ, "users/ann", GUEST, Access::UNAUTHORIZED},
        {RecordOp::READ, "users/ann", BOB, Access::FORBIDDEN},
        {RecordOp::WRITE, "users/ann", BOB, Access::FORBIDDEN},
        {RecordOp::CREATE, "users/ann/chips", BOB, Access::FORBIDDEN},
        {RecordOp::TAKE, "users/ann/stats/HandsWon", BOB, Access::FORBIDDEN},
        // The referral counter is the server's: its owner reads and takes it, friends redeem.
        {RecordOp::READ, "users/ann/ReferDetail/ReferredMe", ANN, Access::ALLOWED},
        {RecordOp::TAKE, "users/ann/ReferDetail/ReferredMe", ANN, Access::ALLOWED},
        {RecordOp::INCREMENT, "users/ann/ReferDetail/ReferredMe", BOB, Access::REDEEM},
        {RecordOp::INCREMENT, "users/ann/ReferDetail/ReferredMe", ANN, Access::FORBIDDEN},
        {RecordOp::INCREMENT, "users/ann/ReferDetail/ReferredMe", GUEST, Access::UNAUTHORIZED},
        {RecordOp::WRITE, "users/ann/ReferDetail/ReferredMe", ANN, Access::FORBIDDEN},
        {RecordOp::CREATE, "users/ann/ReferDetail/ReferredMe", ANN, Access::FORBIDDEN},
        {RecordOp::TAKE, "users/ann/ReferDetail/ReferredMe", BOB, Access::FORBIDDEN},
        {RecordOp::READ, "users/ann/ReferDetail/ReferredMe", BOB, Access::FORBIDDEN},
        // Referral codes: signed-in players read them and create them.
        {RecordOp::READ, "ReferralCodes/AB12CD34", BOB, Access::ALLOWED},
        {RecordOp::CREATE, "ReferralCodes/AB12CD34", BOB, Access::CLAIM_CODE},
        {RecordOp::READ, "ReferralCodes/AB12CD34", GUEST, Access::UNAUTHORIZED},
        {RecordOp::CREATE, "ReferralCodes/AB12CD34", GUEST, Access::UNAUTHORIZED},
        {RecordOp::WRITE, "ReferralCodes/AB12CD34", BOB, Access::FORBIDDEN},
        {RecordOp::INCREMENT, "ReferralCodes/AB12CD34", BOB, Access::FORBIDDEN},
        {RecordOp::TAKE, "ReferralCodes/AB12CD34", BOB, Access::FORBIDDEN},
        {RecordOp::READ, "ReferralCodes/AB12CD34/x", BOB, Access::FORBIDDEN},
        // The server's own members and everything else.
        {RecordOp::READ, "users/ann/_redeemedBy", ANN, Access::FORBIDDEN},
        {RecordOp::WRITE, "users/ann/_referralCode", ANN, Access::FORBIDDEN},
        {RecordOp::READ, "users/_x", ANN, Access::FORBIDDEN},
        {RecordOp::READ, "_accounts/ann", ANN, Access::FORBIDDEN},
        {RecordOp::READ, "_server/keys", GUEST, Access::FORBIDDEN},
        {RecordOp::READ, "users", ANN, Access::FORBIDDEN},
        {RecordOp::READ, "ReferralCodes", ANN, Access::FORBIDDEN},
        {RecordOp::WRITE, "somewhere/else", ANN, Access::FORBIDDEN},
        {RecordOp::READ, "somewhere", GUEST, Access::FORBIDDEN},
    };
    for (const auto& c : cases) {
        const auto segments = server::storage::SplitPath(c.path);
        ASSERT_TRUE(segments.ok()) << c.path;
        EXPECT_EQ(Decide(c.op, *segments, c.caller), c.expected)
            << c.path << " op " << static_cast<int>(c.op) << " by " << c.caller.value_or("a guest");
    }
}

// While the chip bank holds some of a player's chips at a table, the player's saves keep the
// stored chips: the bank alone moves them.
TEST(RecordRules, ASaveKeepsTheChipsWhileChipsAreAtATable) {
    using server::storage::Json;
    const Json atTable = Json::parse(R"({"chips":"600","_tables":{"cash-1":"400"}})");
    const Json notAtTable = Json::parse(R"({"chips":"600"})");
    const Json leftTables = Json::parse(R"({"chips":"600","_tables":{}})");
    const struct {
        const char* what;
        std::optional<Json> before;
        std::optional<Json> after;     // as the client's write made it
        std::optional<Json> expected;  // as it is stored
    } cases[] = {
        {"chips raised at a table", atTable, Json::parse(R"({"chips":"900","_tables":{"cash-1":"400"}})"),
         Json::parse(R"({"chips":"600","_tables":{"cash-1":"400"}})")},
        {"chips lowered at a table", atTable, Json::parse(R"({"chips":"1","playerName":"Ann"})"),
         Json::parse(R"({"chips":"600","playerName":"Ann"})")},
        {"chips dropped at a table", atTable, Json::parse(R"({"playerName":"Ann"})"),
         Json::parse(R"({"playerName":"Ann","chips":"600"})")},
        {"chips as a number at a table", atTable, Json::parse(R"({"chips":5})"), Json::parse(R"({"chips":"600"})")},
        {"other members change at a table", atTable, Json::parse(R"({"chips":"600","avatarIndex":4})"),
         Json::parse(R"({"chips":"600","avatarIndex":4})")},
        {"chips written away from tables", notAtTable, Json::parse(R"({"chips":"900"})"), Json::parse(R"({"chips":"900"})")},
        {"an empty escrow is no escrow", leftTables, Json::parse(R"({"chips":"900"})"), Json::parse(R"({"chips":"900"})")},
        {"a new record", std::nullopt, Json::parse(R"({"chips":"900"})"), Json::parse(R"({"chips":"900"})")},
        {"a stored record without chips", Json::parse(R"({"_tables":{"t":"5"}})"), Json::parse(R"({"chips":"900"})"),
         Json::parse(R"({})")},
    };
    for (const auto& c : cases) {
        auto after = c.after;
        server::records::KeepChipsAtTable(c.before, after);
        EXPECT_EQ(after, c.expected) << c.what;
    }
}

TEST(RecordRules, AWholeRecordWrittenFromOlderChipsKeepsWhatTheServerMovedSince) {
    using server::storage::Json;
    const Json stored = Json::parse(R"({"chips":"1000","playerName":"Ann"})");
    const struct {
        const char* what;
        std::optional<Json> before;
        Json written;
        float base;  // the chips the writer worked from
        std::optional<Json> expected;
    } cases[] = {
        {"nothing moved: the write stands", stored, Json::parse(R"({"chips":"1050"})"), 1000, Json::parse(R"({"chips":"1050"})")},
        {"a payout since, and a bonus of 50", stored, Json::parse(R"({"chips":"450"})"), 400, Json::parse(R"({"chips":"1050"})")},
        {"a payout since, and nothing changed here", stored, Json::parse(R"({"chips":"400","avatarIndex":3})"), 400,
         Json::parse(R"({"chips":"1000","avatarIndex":3})")},
        {"a fee since, and a spend it covers", stored, Json::parse(R"({"chips":"1100"})"), 1200, Json::parse(R"({"chips":"900"})")},
        {"a spend the stored chips no longer cover", stored, Json::parse(R"({"chips":"0"})"), 2000, Json::parse(R"({"chips":"1000"})")},
        {"at a table, nothing changed here", Json::parse(R"({"chips":"600","_tables":{"t":"400"}})"), Json::parse(R"({"chips":"1000"})"),
         1000, Json::parse(R"({"chips":"600"})")},
        {"at a table, a reward of 50", Json::parse(R"({"chips":"600","_tables":{"t":"400"}})"), Json::parse(R"({"chips":"1050"})"),
         1000, Json::parse(R"({"chips":"650"})")},
        {"a new record", std::nullopt, Json::parse(R"({"chips":"900"})"), 100, Json::parse(R"({"chips":"900"})")},
        {"written without chips", stored, Json::parse(R"({"playerName":"Ann"})"), 400, Json::parse(R"({"playerName":"Ann","chips":"1000"})")},
    };
    for (const auto& c : cases) {
        std::optional<Json> after = c.written;
        server::records::RebaseChips(c.before, after, c.base);
        EXPECT_EQ(after, c.expected) << c.what;
    }
}

TEST(RecordRules, PathsArePercentDecodedAndChecked) {
    using Segments = std::vector<std::string>;
    const struct {
        const char* raw;
        std::optional<Segments> expected;  // nullopt: refused
    } cases[] = {
        {"users/ann", Segments{"users", "ann"}},
        {"users/a%20b/chips", Segments{"users", "a b", "chips"}},
        {"users/%C3%A9", Segments{"users", "\xC3\xA9"}},
        {"users%2Fann", std::nullopt},
        {"users/ann%2fchips", std::nullopt},
        {"users//ann", std::nullopt},
        {"users/ann/", std::nullopt},
        {"", std::nullopt},
        {"users/%zz", std::nullopt},
        {"users/%4", std::nullopt},
        {"users/%", std::nullopt},
        {"users/a.b", std::nullopt},
        {"users/a%2Eb", std::nullopt},
        {"users/%00", std::nullopt},
        {"users/a%5B0%5D", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto decoded = server::records::DecodeRecordPath(c.raw);
        if (c.expected) {
            ASSERT_TRUE(decoded.ok()) << c.raw << ": " << decoded.error();
            EXPECT_EQ(*decoded, *c.expected) << c.raw;
        } else {
            EXPECT_FALSE(decoded.ok()) << c.raw;
        }
    }
}

TEST(RecordRules, QueryValues) {
    using server::records::QueryValue;
    EXPECT_EQ(QueryValue("op=create", "op").value(), std::optional<std::string>("create"));
    EXPECT_EQ(QueryValue("x=1&op=take", "op").value(), std::optional<std::string>("take"));
    EXPECT_EQ(QueryValue("op=in%63rement", "op").value(), std::optional<std::string>("increment"));
    EXPECT_EQ(QueryValue("", "op").value(), std::nullopt);
    EXPECT_EQ(QueryValue("opx=1&&", "op").value(), std::nullopt);
    EXPECT_FALSE(QueryValue("op=create&op=take", "op").ok());
    EXPECT_FALSE(QueryValue("op=%", "op").ok());
}

}  // namespace
