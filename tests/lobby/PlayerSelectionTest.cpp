/*
 * Checks the texts and numbers that stand for the table choices, and that the player's selection
 * outlives screen changes. Every screen builds a selection of its own, yet the first one must stay
 * the instance, with all its values, and the later copies must disappear. Screens are changed by
 * LoadScreen followed by a loop step.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/Loop.h"
#include "lobby/PlayerSelection.h"

namespace {

using lobby::GameMode;
using lobby::GameSpeed;
using lobby::GameType;
using lobby::PlayerSelection;

// Each name is checked in both directions, so a value written by one side is read back as the same
// value by the other.
TEST(TableChoiceNames, MemberNamesRoundTripAndMatchExactly) {
    // Room properties carry these texts and the lobby matches rooms on them as they stand.
    struct TypeCase {
        GameType type;
        const char* name;
    };
    for (const TypeCase& c :
         {TypeCase{GameType::TEXASHOLDEM, "TEXASHOLDEM"}, TypeCase{GameType::OMAHAHOLDEM, "OMAHAHOLDEM"}}) {
        EXPECT_EQ(lobby::GameTypeName(c.type), c.name);
        auto parsed = lobby::ParseGameType(c.name);
        ASSERT_TRUE(parsed.ok()) << c.name;
        EXPECT_EQ(*parsed, c.type);
    }
    struct ModeCase {
        GameMode mode;
        const char* name;
    };
    for (const ModeCase& c : {ModeCase{GameMode::NORMAL, "NORMAL"}, ModeCase{GameMode::SITNGO, "SITNGO"},
                              ModeCase{GameMode::SPINNWIN, "SPINNWIN"}}) {
        EXPECT_EQ(lobby::GameModeName(c.mode), c.name);
        auto parsed = lobby::ParseGameMode(c.name);
        ASSERT_TRUE(parsed.ok()) << c.name;
        EXPECT_EQ(*parsed, c.mode);
    }
    // Parsing must not fold case, trim spaces, accept the number in place of the name, or take a
    // name from the other enum.
    for (const char* bad : {"", "texasholdem", "TEXASHOLDEM ", "0", "NORMAL"}) {
        EXPECT_FALSE(lobby::ParseGameType(bad).ok()) << bad;
    }
    for (const char* bad : {"", "normal", "SIT_N_GO", "1", "TEXASHOLDEM"}) {
        EXPECT_FALSE(lobby::ParseGameMode(bad).ok()) << bad;
    }
    // The numbers are what room codes and peers carry.
    EXPECT_EQ(static_cast<int>(GameType::OMAHAHOLDEM), 1);
    EXPECT_EQ(static_cast<int>(GameMode::SPINNWIN), 2);
    EXPECT_EQ(static_cast<int>(GameSpeed::FAST), 1);
}

class PlayerSelectionTest : public ::testing::Test {
protected:
    engine::Loop loop;
    engine::App& app = loop.AddApp("peer", {.seed = 1, .prefs = nullptr, .calendar = nullptr});
};

TEST_F(PlayerSelectionTest, ChoiceSurvivesScreenChangesAndASecondCopyKeepsTheFirst) {
    // Both screens bring their own copy, as the game's screens do.
    for (const char* screen : {"Home", "GameScene"}) {
        app.RegisterScreen(screen, [screen](engine::App& a) {
            a.CreateRoot("PlayerSelection").AddBehaviour<PlayerSelection>();
            a.CreateRoot(screen);
        });
    }
    // Makes the app current for the Instance() calls below, which are made outside the loop's own
    // run.
    engine::AppScope scope(app);
    app.LoadScreenNow("Home");
    PlayerSelection* first = PlayerSelection::Instance();
    ASSERT_NE(first, nullptr);
    first->SetGameType(GameType::OMAHAHOLDEM);
    first->SetGameMode(GameMode::NORMAL);
    first->SetGameSpeed(GameSpeed::FAST);
    first->isPrivateTable = true;
    first->smallBlindIndex = 3;
    first->smallBlind = 500;
    first->buyInAmount = 100000;
    first->maxPlayers = 5;
    first->selection_Normal.smallBlinds = {50, 100, 250, 500};
    // The two arguments are read back below as isAutoRebuy and isAutoTopOff, in that order.
    first->SetPlayerSelection_Normal(true, false);

    // A random match joined a room created for nine seats: the room's count replaces the choice.
    first->maxPlayers = 9;

    // Starts from Home, so each load is a real change of screen and brings another copy that has
    // to give way.
    for (const char* screen : {"GameScene", "Home", "GameScene"}) {
        app.LoadScreen(screen);
        loop.Step();
        ASSERT_EQ(app.CurrentScreen(), screen);
        PlayerSelection* now = PlayerSelection::Instance();
        // Comparing addresses shows that the first object itself survived, not a copy with equal
        // values.
        ASSERT_EQ(now, first) << screen;
        EXPECT_EQ(now->GetGameType(), GameType::OMAHAHOLDEM);
        EXPECT_EQ(now->GetGameSpeed(), GameSpeed::FAST);
        EXPECT_TRUE(now->isPrivateTable);
        EXPECT_EQ(now->smallBlindIndex, 3);
        // A float holds 500 and 100000 exactly, so plain equality works here.
        EXPECT_EQ(now->smallBlind, 500.0f);
        EXPECT_EQ(now->buyInAmount, 100000.0f);
        EXPECT_EQ(now->maxPlayers, 9);
        EXPECT_TRUE(now->selection_Normal.isAutoRebuy);
        EXPECT_FALSE(now->selection_Normal.isAutoTopOff);
        EXPECT_EQ(now->selection_Normal.smallBlinds.size(), 4u);
    }
    // One more frame for the last surplus copy to go; the count below also skips nodes that are
    // marked destroyed but still listed.
    loop.Step();
    int copies = 0;
    for (const auto& child : app.Root().Children()) copies += child->name == "PlayerSelection" && !child->Destroyed();
    EXPECT_EQ(copies, 1);
}

}  // namespace
