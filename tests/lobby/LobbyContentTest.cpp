/*
 * Checks that the lobby's own table loads and that an unusable list of small blinds is refused
 * with an error naming both the source and the field.
 */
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

}  // namespace
