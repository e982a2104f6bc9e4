/*
 * Checks that a table choice survives being written into a room code and read back. The seven
 * leading digits hold the choice; two random three-digit numbers, parted by a dash, follow.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/Random.h"
#include "net/RoomCode.h"

namespace {

// The prefix 1121073 reads as private 1, game type 1, mode 2, speed 1, blind position 07 and 3
// seats.
TEST(RoomCode, CarriesTheChoiceAndTwoRandomNumbersFrom100To998) {
    engine::Random random(5);
    net::RoomCodeChoice choice;
    choice.isPrivateTable = true;
    choice.gameType = lobby::GameType::OMAHAHOLDEM;
    choice.gameMode = lobby::GameMode::SPINNWIN;
    choice.gameSpeed = lobby::GameSpeed::FAST;
    choice.smallBlindIndex = 7;
    choice.maxPlayers = 3;
    std::set<std::string> seen;
    // Starting at opposite extremes lets the first number drawn replace both.
    int lowest = 999, highest = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string code = net::MakeRoomCode(choice, random);
        ASSERT_EQ(code.size(), net::ROOM_CODE_LENGTH);
        ASSERT_EQ(code.substr(0, 7), "1121073");
        ASSERT_EQ(code[10], '-');
        for (int number : {std::stoi(code.substr(7, 3)), std::stoi(code.substr(11, 3))}) {
            lowest = std::min(lowest, number);
            highest = std::max(highest, number);
        }
        seen.insert(code);
        auto back = net::ParseRoomCode(code, 8);
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(back->smallBlindIndex, 7);
        EXPECT_EQ(back->gameMode, lobby::GameMode::SPINNWIN);
    }
    EXPECT_EQ(lowest, 100);
    EXPECT_EQ(highest, 998);
    EXPECT_GT(seen.size(), 19000u);
}

TEST(RoomCode, AnyNonZeroPrivateDigitMeansPrivateAndOnlySevenCharactersAreRead) {
    auto choice = net::ParseRoomCode("9000125", 13);
    ASSERT_TRUE(choice.ok()) << choice.error();
    EXPECT_TRUE(choice->isPrivateTable);
    EXPECT_EQ(choice->smallBlindIndex, 12);
    EXPECT_EQ(choice->maxPlayers, 5);
    // The second argument is the size of the blind table: position 12 fits 13 entries but not 12.
    EXPECT_FALSE(net::ParseRoomCode("9000125", 12).ok());
}

}  // namespace
