#include <gtest/gtest.h>

#include "lobby/LobbyContent.h"

namespace {

TEST(LobbyContent, TheShippedTableLoads) {
    auto content = lobby::LobbyContent::Load();
    ASSERT_TRUE(content.ok()) << content.error();
    // A room code must be able to name blind position 12.
    EXPECT_GT(content->smallBlinds.size(), 12u);
}

TEST(LobbyContent, ABrokenBlindsTableIsRefusedNamingTheField) {
    // In order: missing, not a list, empty, zero, negative, repeated and falling values.
    const char* broken[] = {
        R"({})",
        R"({"smallBlinds": "10"})",
        R"({"smallBlinds": []})",
        R"({"smallBlinds": [10, 0]})",
        R"({"smallBlinds": [-5]})",
        R"({"smallBlinds": [10, 25, 25]})",
        R"({"smallBlinds": [50, 25]})",
    };
    for (const char* text : broken) {
        auto content = lobby::LobbyContent::FromJson(nlohmann::json::parse(text), "lobby.json");
        ASSERT_FALSE(content.ok()) << text;
        EXPECT_NE(content.error().find("lobby.json"), std::string::npos) << content.error();
        EXPECT_NE(content.error().find("smallBlinds"), std::string::npos) << content.error();
    }
    nlohmann::json tooMany;
    // The values 1 to 101 are positive and rising, so only their number can be the reason for
    // refusal.
    for (int i = 1; i <= 101; ++i) tooMany["smallBlinds"].push_back(i);
    EXPECT_FALSE(lobby::LobbyContent::FromJson(tooMany, "lobby.json").ok());
}

TEST(LobbyContent, TheShippedTournamentLevelsStartAtTheirFirstBuyIn) {
    auto content = lobby::LobbyContent::Load();
    ASSERT_TRUE(content.ok()) << content.error();
    ASSERT_FALSE(content->sitNGoOptions.empty());
    ASSERT_FALSE(content->allSpinNWinOption.empty());
    EXPECT_EQ(content->sitNGoOptions[0].buyInAmount, 1000);
    EXPECT_EQ(content->allSpinNWinOption[0].buyInAmount, 1000);
}

TEST(LobbyContent, ABrokenTournamentLevelIsRefusedNamingTheListAndTheField) {
    struct Case {
        const char* sitNGo;
        const char* field;
    };
    const Case cases[] = {
        {R"("x")", "sitNGoOptions"},
        {R"([])", "sitNGoOptions"},
        {R"([5])", "sitNGoOptions"},
        {R"([{"buyInAmount": 1000}])", "smallBlind"},
        {R"([{"smallBlind": 10}])", "buyInAmount"},
        {R"([{"smallBlind": "10", "buyInAmount": 1000}])", "smallBlind"},
        {R"([{"smallBlind": 0, "buyInAmount": 1000}])", "smallBlind"},
        {R"([{"smallBlind": 10, "buyInAmount": -1000}])", "buyInAmount"},
        {R"([{"smallBlind": 100, "buyInAmount": 150}])", "buyInAmount"},
        {R"([{"smallBlind": 10, "buyInAmount": 1000}, {"smallBlind": 10, "buyInAmount": 1000}])", "buyInAmount"},
    };
    const auto good = nlohmann::json::parse(R"([{"smallBlind": 10, "buyInAmount": 1000}])");
    for (const Case& c : cases) {
        nlohmann::json table;
        table["smallBlinds"] = {10, 25};
        table["sitNGoOptions"] = nlohmann::json::parse(c.sitNGo);
        table["allSpinNWinOption"] = good;
        auto content = lobby::LobbyContent::FromJson(table, "lobby.json");
        ASSERT_FALSE(content.ok()) << c.sitNGo;
        EXPECT_NE(content.error().find("lobby.json"), std::string::npos) << content.error();
        EXPECT_NE(content.error().find("sitNGoOptions"), std::string::npos) << content.error();
        EXPECT_NE(content.error().find(c.field), std::string::npos) << content.error();
        // The same level in the spin-and-win list is named there.
        table["sitNGoOptions"] = good;
        table["allSpinNWinOption"] = nlohmann::json::parse(c.sitNGo);
        content = lobby::LobbyContent::FromJson(table, "lobby.json");
        ASSERT_FALSE(content.ok()) << c.sitNGo;
        EXPECT_NE(content.error().find("allSpinNWinOption"), std::string::npos) << content.error();
    }
    nlohmann::json missing;
    missing["smallBlinds"] = {10};
    missing["sitNGoOptions"] = good;
    auto content = lobby::LobbyContent::FromJson(missing, "lobby.json");
    ASSERT_FALSE(content.ok());
    EXPECT_NE(content.error().find("allSpinNWinOption"), std::string::npos) << content.error();
}

}  // namespace
