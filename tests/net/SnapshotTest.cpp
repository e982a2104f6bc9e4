/*
 * Pins down the JSON form of the game and player snapshots. Records with fixed values are written
 * with ToJson, compared with the exact expected text and read back with FromJson, which yields
 * either a record equal to the original or an error text. Reading is then tried with missing,
 * unknown, null and reordered members and with unusual number spellings. The last test feeds
 * damaged text and checks that the error names the record and member at fault, or says that the
 * text as a whole is unusable.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/GameData.h"
#include "net/PlayerData.h"

namespace {

using net::GameData;
using net::PlayerData;

TEST(GameData, WritesMembersInOrderAndRoundTrips) {
    const GameData data(2, 3, 4, 1, 3, 1, true, true, 1250.5f, R"({"cards":[1,2,3]})");
    const std::string text = data.ToJson();
    // The whole text is compared, so a change in member order, number format or escaping fails
    // here even if FromJson could still read the result. The deal record is a string member, which
    // is why its inner quotes come out escaped.
    EXPECT_EQ(text, R"({"communityCardsRound":2,"smallBlindIndex":3,"bigBlindIndex":4,"currentTurnIndex":1,)"
                    R"("cycleOverIndex":3,"cycleOverIndexStreak":1,"isCardsDistributed":true,"isRoundInProgress":true,)"
                    R"("potAmount":1250.5,"cardsData":"{\"cards\":[1,2,3]}"})");
    auto back = GameData::FromJson(text);
    // ASSERT stops the test on a failed read, because the next line dereferences the result.
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, data);
    // The nested deal record stays text; an undealt hand still carries one.
    const GameData undealt(0, 0, 1, 0, 0, 0, false, false, 0, R"({"cards":[]})");
    auto undealtBack = GameData::FromJson(undealt.ToJson());
    ASSERT_TRUE(undealtBack.ok());
    EXPECT_FALSE(undealtBack->isCardsDistributed);
    EXPECT_EQ(undealtBack->cardsData, R"({"cards":[]})");
}

TEST(PlayerData, WritesMembersInOrderAndRoundTrips) {
    PlayerData data;
    data.playerIndex = 4;
    data.playerName = "Ann \u2660";
    // 0.1f has no exact binary form. The expected text is the short 0.1 rather than the longer
    // digits that widening to double would expose, and reading it back must give the same float.
    data.playerBalance = 0.1f;
    data.avatarIndex = 7;
    data.isOccupied = true;
    data.isActive = true;
    data.isBot = false;
    // A whole float is written with a fraction, 200.0, while the integer members such as
    // playerIndex have none.
    data.betAmountInCurrentHand = 200;
    data.isFolded = false;
    data.isAllIn = true;
    data.sidePot = 1e-7f;
    data.contributedInHand = 350.5f;
    const std::string text = data.ToJson();
    EXPECT_EQ(text,
              "{\"playerIndex\":4,\"playerName\":\"Ann \u2660\",\"playerBalance\":0.1,\"avatarIndex\":7,"
              "\"isOccupied\":true,\"isActive\":true,\"isBot\":false,\"betAmountInCurrentHand\":200.0,"
              "\"isFolded\":false,\"isAllIn\":true,\"sidePot\":1e-07,\"contributedInHand\":350.5}");
    auto back = PlayerData::FromJson(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, data);
}

TEST(Snapshots, ReadersAreTolerantOfOrderMissingAndUnknownMembersAndAnyNumber) {
    // Members missing: the seat takes defaults for them. Unknown members and null are ignored.
    auto partial = PlayerData::FromJson(
        R"({"isBot":true,"playerIndex":2.0,"unknown":{"deep":[1,2]},"playerBalance":5,"sidePot":null,"avatarIndex":3e0})");
    ASSERT_TRUE(partial.ok()) << partial.error();
    // An integer member accepts a float spelling when its value is whole: 2.0 reads as 2 here and
    // 3e0 as 3 below.
    EXPECT_EQ(partial->playerIndex, 2);
    EXPECT_EQ(partial->avatarIndex, 3);
    EXPECT_TRUE(partial->isBot);
    EXPECT_EQ(partial->playerBalance, 5.0f);
    EXPECT_EQ(partial->playerName, "");
    EXPECT_FALSE(partial->isOccupied);
    EXPECT_EQ(partial->sidePot, 0.0f);
    // A record from a peer that does not send the seat's contribution to the hand reads as none.
    EXPECT_EQ(partial->contributedInHand, 0.0f);

    auto empty = GameData::FromJson("{}");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, GameData{});

    // Large integers and exponent forms are numbers like any other.
    auto numbers = GameData::FromJson(
        R"({"potAmount":123456789012,"smallBlindIndex":-2147483648,"bigBlindIndex":2147483647,"currentTurnIndex":-0.0,"cycleOverIndex":1E1})");
    ASSERT_TRUE(numbers.ok()) << numbers.error();
    // The value has more digits than a float holds. Near it floats lie 8192 apart, so both the
    // parsed number and this literal round to 123456790528 and compare equal.
    EXPECT_EQ(numbers->potAmount, 123456789012.0f);
    // Spelled as a subtraction because 2147483648 does not fit an int, so the minimum cannot be
    // written as a negated int literal.
    EXPECT_EQ(numbers->smallBlindIndex, -2147483647 - 1);
    EXPECT_EQ(numbers->bigBlindIndex, 2147483647);
    EXPECT_EQ(numbers->currentTurnIndex, 0);
    EXPECT_EQ(numbers->cycleOverIndex, 10);
}

TEST(Snapshots, DamagedTextIsAClearErrorNamingTheMember) {
    // The error is a fragment that must occur in the reported text, so what the reader puts before
    // or after it is left free.
    struct Case {
        const char* text;
        const char* error;
    };
    // The integer cases sit just past the int32 limits, 2147483648 and -2147483649. The cases
    // 18446744073709551615 and 1e10 check that values held as unsigned or floating numbers get the
    // same range error instead of wrapping.
    const Case cases[] = {
        {"", "not valid JSON"},
        {R"({"playerIndex":1,"playerName":"An)", "not valid JSON"},
        {R"({"playerIndex":1,})", "not valid JSON"},
        {"NaN", "not valid JSON"},
        {R"({"playerBalance":NaN})", "not valid JSON"},
        {"[1,2,3]", "expected a JSON object"},
        {"\"text\"", "expected a JSON object"},
        {"null", "expected a JSON object"},
        {R"({"playerIndex":"1"})", "PlayerData.playerIndex: expected a number"},
        {R"({"playerIndex":1.5})", "PlayerData.playerIndex: expected a whole number"},
        {R"({"playerIndex":2147483648})", "PlayerData.playerIndex: integer out of range"},
        {R"({"playerIndex":-2147483649})", "PlayerData.playerIndex: integer out of range"},
        {R"({"playerIndex":18446744073709551615})", "PlayerData.playerIndex: integer out of range"},
        {R"({"playerIndex":1e10})", "PlayerData.playerIndex: integer out of range"},
        // Numbers beyond the float range are refused by the JSON parser itself.
        {R"({"playerBalance":1e39})", "not valid JSON"},
        {R"({"playerBalance":-1e400})", "not valid JSON"},
        {R"({"playerBalance":"100"})", "PlayerData.playerBalance: expected a number"},
        {R"({"isFolded":1})", "PlayerData.isFolded: expected true or false"},
        {R"({"isFolded":"true"})", "PlayerData.isFolded: expected true or false"},
        {R"({"playerName":42})", "PlayerData.playerName: expected a string"},
        {R"({"playerName":["a"]})", "PlayerData.playerName: expected a string"},
        {R"({"sidePot":{}})", "PlayerData.sidePot: expected a number"},
    };
    for (const Case& c : cases) {
        auto read = PlayerData::FromJson(c.text);
        // An accepted text has no error to inspect, so the test stops here and shows the input
        // that got through.
        ASSERT_FALSE(read.ok()) << c.text;
        EXPECT_NE(read.error().find(c.error), std::string::npos) << c.text << " gave " << read.error();
    }
    // A hostile text nested far deeper than any record is refused before it is read.
    auto deep =
        PlayerData::FromJson("{\"x\":" + std::string(50000, '[') + std::string(50000, ']') + ",\"isBot\":true}");
    // The unknown member x would be ignored at a normal depth. Here it holds 50000 nested arrays
    // against a limit of 64, and the error names the record without a member.
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), "PlayerData: the text nests deeper than 64 levels");
    // The deal must arrive as text holding JSON. The same content as a nested object is a type
    // error, not something the reader turns back into text.
    auto game = GameData::FromJson(R"({"cardsData":{"cards":[]}})");
    ASSERT_FALSE(game.ok());
    EXPECT_EQ(game.error(), "GameData.cardsData: expected a string");
}

}  // namespace
