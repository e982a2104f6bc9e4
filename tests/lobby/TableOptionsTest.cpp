// The home screen's option panels on a headless app: what each shows, what Play writes into the
// table choice and which table it asks for, pressed as a player presses them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Loop.h"
#include "lobby/HomeView.h"
#include "lobby/PlayerSelection.h"
#include "lobby/UI_Global.h"

namespace {

using lobby::GameMode;
using lobby::GameType;

class TableOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        scope_ = std::make_unique<engine::AppScope>(app);
        selection = &app.CreateRoot("PlayerSelection").AddBehaviour<lobby::PlayerSelection>();
        selection->selection_Normal.smallBlinds = content.smallBlinds;
        loading = &lobby::LoadingView::Create(app, {1080, 1920});
        app.RegisterScreen("Home", [this](engine::App& a) {
            lobby::LobbyLinks links;
            links.chips = [this] { return chips; };
            links.joinOrCreateRoom = [this] { asked.push_back("random"); };
            links.createRoom = [this] { asked.push_back("create"); };
            links.joinRoom = [this](const std::string& code) { asked.push_back("join " + code); };
            lobby::HomeLinks homeLinks;
            homeLinks.playerName = [] { return std::string("Nell"); };
            homeLinks.avatarPicture = [] { return std::string("avatar/3"); };
            homeLinks.reconnectAvailable = [this] { return reconnectRecorded; };
            homeLinks.reconnect = [this] { asked.push_back("reconnect"); };
            auto& root = a.CreateRoot("Home");
            root.size = {1080, 1920};
            lobby::BuildHomeView(root, content, links, homeLinks);
        });
        app.LoadScreenNow("Home");
        loop.RunFor(0.1);
        home = lobby::HomeView::Instance();
        ASSERT_NE(home, nullptr);
    }
    void TearDown() override { scope_.reset(); }

    static lobby::LobbyContent Content() {
        lobby::LobbyContent c;
        c.smallBlinds = {10, 25, 50, 100, 250, 500};
        c.sitNGoOptions = {{10, 1000}, {25, 2500}, {50, 5000}};
        c.allSpinNWinOption = {{10, 1000}, {50, 5000}};
        return c;
    }
    bool Press(const std::string& path) {
        auto* button = app.FindAs<engine::Button>("Home/" + path);
        EXPECT_NE(button, nullptr) << path;
        const bool taken = button != nullptr && button->Click();
        loop.RunFor(0.6);
        return taken;
    }
    std::string Text(const std::string& path) {
        auto* label = app.FindAs<engine::Label>("Home/" + path);
        EXPECT_NE(label, nullptr) << path;
        return label ? label->text : "";
    }
    bool Shown(const std::string& path) {
        auto* node = app.Find("Home/" + path);
        return node != nullptr && node->ActiveInHierarchy();
    }
    engine::Slider& SliderAt(const std::string& path) { return *app.FindAs<engine::Slider>("Home/" + path); }
    // The cash panel with the stake at `position`.
    void OpenCash(const std::string& key, float position) {
        home->OnClick_SelectTable(key);
        loop.RunFor(0.6);
        SliderAt("TableOptions_Holdem/Content/slider_Stakes").SetValue(position);
    }

    engine::Loop loop{engine::ClockMode::VIRTUAL, 1.0 / 60};
    engine::App& app = loop.AddApp("peer", {.seed = 5, .prefs = nullptr, .calendar = nullptr});
    lobby::LobbyContent content = Content();
    lobby::PlayerSelection* selection = nullptr;
    lobby::LoadingView* loading = nullptr;
    lobby::HomeView* home = nullptr;
    float chips = 1000000;
    bool reconnectRecorded = false;
    std::vector<std::string> asked;

private:
    std::unique_ptr<engine::AppScope> scope_;
};

const std::string CASH = "TableOptions_Holdem/Content/";

TEST_F(TableOptionsTest, TheHomeScreenShowsThePlayerAndItsTableButtonsOpenTheirPanels) {
    EXPECT_EQ(Text("Header/text_PlayerName"), "Nell");
    EXPECT_EQ(Text("Header/text_PlayerChips"), "$1M");
    EXPECT_EQ(Text("Header/text_MainBalance"), "1,000,000");
    EXPECT_EQ(app.FindAs<engine::Picture>("Home/Header/image_Avatar")->pictureId, "avatar/3");
    struct Case {
        const char* button;
        const char* panel;
        GameType type;
        GameMode mode;
    };
    const Case cases[] = {
        {"button_playTexas", "TableOptions_Holdem", GameType::TEXASHOLDEM, GameMode::NORMAL},
        {"button_playOmaha", "TableOptions_Holdem", GameType::OMAHAHOLDEM, GameMode::NORMAL},
        {"button_playTexas_sng", "TableOptions_SitNGo", GameType::TEXASHOLDEM, GameMode::SITNGO},
        {"button_playTexas_snw", "TableOptions_SpinNWin", GameType::TEXASHOLDEM, GameMode::SPINNWIN},
        {"button_PlayWithFriends", "Options_PlayWithFriends", selection->gameType, selection->gameMode},
    };
    for (const Case& c : cases) {
        selection->isPrivateTable = true;
        const GameType type = c.type;
        const GameMode mode = c.mode;
        ASSERT_TRUE(Press(std::string("Menu/") + c.button)) << c.button;
        EXPECT_TRUE(Shown(c.panel)) << c.button;
        // The opening effect has run: the content is at full size.
        EXPECT_FLOAT_EQ(app.Find("Home/" + std::string(c.panel) + "/Content")->scale.x, 1.0f) << c.button;
        if (std::string(c.button) != "button_PlayWithFriends") {
            EXPECT_FALSE(selection->isPrivateTable) << c.button;
            EXPECT_EQ(selection->gameType, type) << c.button;
            EXPECT_EQ(selection->gameMode, mode) << c.button;
        }
        ASSERT_TRUE(Press(std::string(c.panel) + "/Content/button_Close")) << c.button;
        EXPECT_FALSE(Shown(c.panel)) << c.button;
    }
    // An unknown key changes nothing.
    home->OnClick_SelectTable("OMAHA_HOLDEM_SITNGO");
    loop.RunFor(0.6);
    EXPECT_FALSE(Shown("TableOptions_SitNGo"));
    EXPECT_TRUE(asked.empty());
}

TEST_F(TableOptionsTest, TheCashPanelOpensOnTheFirstStakeNormalSpeedFiveSeatsAndEverySwitchOn) {
    OpenCash("OMAHA_HOLDEM_NORMAL", 3);
    ASSERT_TRUE(Press(CASH + "button_AutoRebuy"));
    ASSERT_TRUE(Press(CASH + "button_BuyInAtMax"));
    ASSERT_TRUE(Press(CASH + "button_GameSpeed"));
    ASSERT_TRUE(Press(CASH + "button_MaxPlayers"));
    auto* panel = app.Find("Home/TableOptions_Holdem")->GetBehaviour<lobby::TableOptions_Holdem>();
    EXPECT_FALSE(panel->isAutoRebuy);
    EXPECT_TRUE(panel->isAutoTopOff);
    EXPECT_FALSE(panel->isBuyInAtMax);
    EXPECT_EQ(Text(CASH + "button_GameSpeed/Text"), "Fast");
    EXPECT_EQ(Text(CASH + "button_MaxPlayers/Text"), "9");
    EXPECT_EQ(Text(CASH + "text_Stakes"), "$100/$200");
    EXPECT_FLOAT_EQ(app.Find("Home/" + CASH + "button_AutoRebuy/Box/Check")->scale.x, 0.0f);
    EXPECT_FLOAT_EQ(app.Find("Home/" + CASH + "button_MaxPlayers/Icon")->anchoredPosition.x,
                    panel->maxPlayersIconPositions[1].x);

    ASSERT_TRUE(Press(CASH + "button_Close"));
    home->OnClick_SelectTable("TEXAS_HOLDEM_NORMAL");
    loop.RunFor(0.6);
    EXPECT_EQ(SliderAt(CASH + "slider_Stakes").Value(), 0);
    EXPECT_EQ(Text(CASH + "text_Stakes"), "$10/$20");
    EXPECT_EQ(Text(CASH + "text_BuyIn"), "$400/$2000");
    EXPECT_EQ(Text(CASH + "button_GameSpeed/Text"), "Normal");
    EXPECT_EQ(Text(CASH + "button_MaxPlayers/Text"), "5");
    EXPECT_EQ(Text("TableOptions_Holdem/Content/text_Title"), "TEXAS HOLD'EM");
    EXPECT_TRUE(panel->isAutoRebuy && panel->isAutoTopOff && panel->isBuyInAtMax);
    for (const char* name : {"button_AutoRebuy", "button_AutoTopOff", "button_BuyInAtMax"}) {
        const engine::Node* check = app.Find("Home/" + CASH + name + "/Box/Check");
        EXPECT_FLOAT_EQ(check->scale.x, 1.0f) << name;
        EXPECT_FLOAT_EQ(check->color.a, 1.0f) << name;
    }
    EXPECT_EQ(panel->selectedGameSpeed, lobby::GameSpeed::NORMAL);
    EXPECT_EQ(panel->selectedMaxPlayers, 5);
    EXPECT_FLOAT_EQ(app.Find("Home/" + CASH + "button_MaxPlayers/Icon")->anchoredPosition.x,
                    panel->maxPlayersIconPositions[0].x);
}

TEST_F(TableOptionsTest, CashPlayAtTheMaximumBuysInTheMaximumOrAllTheChipsAndNeedsTheMinimum) {
    struct Case {
        float chips;
        bool playable;
        float buyIn;
    };
    // Small blind 100: the buy-in runs from 4,000 to 20,000.
    const Case cases[] = {
        {1000000, true, 20000},
        {20000, true, 20000},
        {5000, true, 5000},
        {4000, true, 4000},
        {3999, false, 0},
        {0, false, 0},
    };
    for (const Case& c : cases) {
        chips = c.chips;
        asked.clear();
        selection->buyInAmount = -1;
        OpenCash("TEXAS_HOLDEM_NORMAL", 3);
        ASSERT_TRUE(Press(CASH + "button_MaxPlayers"));
        loop.RunFor(0.1);
        EXPECT_EQ(app.FindAs<engine::Button>("Home/" + CASH + "button_Play")->interactable, c.playable) << c.chips;
        EXPECT_EQ(Shown(CASH + "text_NotEnoughBalance"), !c.playable) << c.chips;
        Press(CASH + "button_Play");
        EXPECT_FALSE(Shown("Panel_SelectBuyIn")) << c.chips;
        if (!c.playable) {
            EXPECT_NE(Text(CASH + "text_NotEnoughBalance").find("$4000"), std::string::npos);
            EXPECT_TRUE(asked.empty()) << c.chips;
            EXPECT_EQ(selection->buyInAmount, -1) << c.chips;
            continue;
        }
        EXPECT_EQ(asked, std::vector<std::string>{"random"}) << c.chips;
        EXPECT_EQ(selection->buyInAmount, c.buyIn) << c.chips;
        EXPECT_EQ(selection->smallBlind, 100);
        EXPECT_EQ(selection->smallBlindIndex, 3);
        EXPECT_EQ(selection->maxPlayers, 9);
        EXPECT_TRUE(selection->selection_Normal.isAutoRebuy);
        EXPECT_TRUE(selection->selection_Normal.isAutoTopOff);
        ASSERT_TRUE(Press(CASH + "button_Close"));
    }
}

TEST_F(TableOptionsTest, TheBuyInSliderRunsFromTheMinimumToTheChipsAndStepsATenthOfItsRange) {
    chips = 12000;
    OpenCash("TEXAS_HOLDEM_NORMAL", 3);
    ASSERT_TRUE(Press(CASH + "button_BuyInAtMax"));
    ASSERT_TRUE(Press(CASH + "button_AutoTopOff"));
    ASSERT_TRUE(Press(CASH + "button_GameSpeed"));
    ASSERT_TRUE(Press(CASH + "button_Play"));
    ASSERT_TRUE(Shown("Panel_SelectBuyIn"));
    EXPECT_TRUE(asked.empty());
    engine::Slider& slider = SliderAt("Panel_SelectBuyIn/Content/slider_BuyIn");
    EXPECT_EQ(slider.minValue, 4000);
    EXPECT_EQ(slider.maxValue, 12000);
    EXPECT_EQ(slider.Value(), 12000);
    EXPECT_EQ(Text("Panel_SelectBuyIn/Content/text_playerBalance"), "$12K");
    EXPECT_EQ(Text("Panel_SelectBuyIn/Content/text_buyInValue"), "$12K");
    const std::string steps[] = {"+", "-", "-", "-"};
    const float values[] = {12000, 11200, 10400, 9600};
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(Press(std::string("Panel_SelectBuyIn/Content/button_") + (steps[i] == "+" ? "Plus" : "Minus")));
        EXPECT_EQ(slider.Value(), values[i]) << i;
    }
    EXPECT_EQ(Text("Panel_SelectBuyIn/Content/text_buyInValue"), "$9600");
    for (int i = 0; i < 12; ++i) Press("Panel_SelectBuyIn/Content/button_Minus");
    EXPECT_EQ(slider.Value(), 4000);
    Press("Panel_SelectBuyIn/Content/button_Plus");
    ASSERT_TRUE(Press("Panel_SelectBuyIn/Content/button_Play"));
    EXPECT_EQ(asked, std::vector<std::string>{"random"});
    EXPECT_EQ(selection->buyInAmount, 4800);
    EXPECT_EQ(selection->smallBlind, 100);
    EXPECT_EQ(selection->gameSpeed, lobby::GameSpeed::FAST);
    EXPECT_EQ(selection->maxPlayers, 5);
    EXPECT_TRUE(selection->selection_Normal.isAutoRebuy);
    EXPECT_FALSE(selection->selection_Normal.isAutoTopOff);

    // With more chips than the maximum the slider tops out at the maximum.
    chips = 1000000;
    Press("Panel_SelectBuyIn/Content/button_Close");
    Press(CASH + "button_Play");
    EXPECT_EQ(slider.maxValue, 20000);
    EXPECT_EQ(slider.Value(), 20000);
}

TEST_F(TableOptionsTest, SitAndGoPlayChecksTheChipsAndLeavesThemForTheTableToTake) {
    home->OnClick_SelectTable("TEXAS_HOLDEM_SITNGO");
    loop.RunFor(0.6);
    const std::string sng = "TableOptions_SitNGo/Content/";
    EXPECT_EQ(Text(sng + "text_BuyInAmount"), "$1000");
    EXPECT_EQ(Text(sng + "text_FirstPlacePrize"), "$2500");
    EXPECT_EQ(Text(sng + "text_SecondPlacePrize"), "$1250");
    Press(sng + "button_Plus");
    EXPECT_EQ(Text(sng + "text_BuyInAmount"), "$2500");
    Press(sng + "button_Plus");
    Press(sng + "button_Plus");
    EXPECT_EQ(Text(sng + "text_BuyInAmount"), "$5000");
    EXPECT_EQ(Text(sng + "text_FirstPlacePrize"), "$12.50K");
    // Reopened, it starts at the first level again.
    home->OnClick_SelectTable("TEXAS_HOLDEM_SITNGO");
    loop.RunFor(0.6);
    EXPECT_EQ(Text(sng + "text_BuyInAmount"), "$1000");

    chips = 1000;
    Press(sng + "button_Play");
    EXPECT_TRUE(asked.empty()) << "exactly the buy-in is not enough";
    chips = 1001;
    Press(sng + "button_Play");
    EXPECT_EQ(asked, std::vector<std::string>{"random"});
    EXPECT_EQ(chips, 1001) << "the panel takes no chips";
    EXPECT_EQ(selection->gameMode, GameMode::SITNGO);
    EXPECT_EQ(selection->maxPlayers, 5);
    EXPECT_EQ(selection->smallBlind, 10);
    EXPECT_EQ(selection->buyInAmount, 1000);
    EXPECT_EQ(selection->selection_SitNGo.reward, 2500);
}

TEST_F(TableOptionsTest, SpinAndWinShowsTheRangeOfPrizesAndAsksForAThreeSeatTable) {
    home->OnClick_SelectTable("TEXAS_HOLDEM_SPINNWIN");
    loop.RunFor(0.6);
    const std::string snw = "TableOptions_SpinNWin/Content/";
    EXPECT_EQ(Text(snw + "text_BuyInAmount"), "$1000");
    EXPECT_EQ(Text(snw + "text_WinnerGetsBetween"), "$2000 - $5000");
    Press(snw + "button_Minus");
    EXPECT_EQ(Text(snw + "text_BuyInAmount"), "$1000");
    Press(snw + "button_Plus");
    EXPECT_EQ(Text(snw + "text_WinnerGetsBetween"), "$10K - $25K");
    chips = 5000;
    Press(snw + "button_Play");
    EXPECT_TRUE(asked.empty());
    Press(snw + "button_Minus");
    Press(snw + "button_Play");
    EXPECT_EQ(asked, std::vector<std::string>{"random"});
    EXPECT_EQ(chips, 5000);
    EXPECT_EQ(selection->gameMode, GameMode::SPINNWIN);
    EXPECT_EQ(selection->maxPlayers, 3);
    EXPECT_EQ(selection->buyInAmount, 1000);
    EXPECT_EQ(selection->selection_SpinNWin.reward, 1000);
}

TEST_F(TableOptionsTest, AnOmahaPrivateTableGoesThroughTheCashPanelAndCreatesItsRoom) {
    ASSERT_TRUE(Press("Menu/button_PlayWithFriends"));
    ASSERT_TRUE(Press("Options_PlayWithFriends/Content/button_Create"));
    ASSERT_TRUE(Shown("CreateTable_SelectGameMode"));
    ASSERT_TRUE(Press("CreateTable_SelectGameMode/Content/button_Omaha"));
    ASSERT_TRUE(Shown("TableOptions_Holdem"));
    EXPECT_EQ(Text(CASH + "text_Title"), "OMAHA  ·  PRIVATE");
    EXPECT_TRUE(selection->isPrivateTable);
    EXPECT_EQ(selection->gameType, GameType::OMAHAHOLDEM);
    EXPECT_EQ(selection->gameMode, GameMode::NORMAL);
    ASSERT_TRUE(Press(CASH + "button_Play"));
    EXPECT_EQ(asked, std::vector<std::string>{"create"});
    EXPECT_EQ(selection->buyInAmount, 2000);
}

TEST_F(TableOptionsTest, AFailedJoinByCodeShowsTheMessageAndHidesTheLoadingScreen) {
    ASSERT_TRUE(Press("Menu/button_PlayWithFriends"));
    ASSERT_TRUE(Press("Options_PlayWithFriends/Content/button_Join"));
    const std::string join = "JoinTable_EnterRoomID/Content/";
    app.FindAs<engine::TextInput>("Home/" + join + "input_roomId")->SetText("0000025ABC-DEF");
    ASSERT_TRUE(Press(join + "button_Join"));
    EXPECT_EQ(asked, std::vector<std::string>{"join 0000025ABC-DEF"});
    EXPECT_TRUE(loading->IsShown());
    home->JoinTableFailed("Game does not exist");
    EXPECT_FALSE(loading->IsShown());
    EXPECT_EQ(Text(join + "text_errorMessage"), "Game does not exist");
    EXPECT_TRUE(Shown("JoinTable_EnterRoomID"));
}

TEST_F(TableOptionsTest, TheReconnectButtonIsPressableWhileATableIsRecorded) {
    auto* reconnect = app.FindAs<engine::Button>("Home/Menu/button_reconnect");
    loop.RunFor(0.1);
    EXPECT_FALSE(reconnect->interactable);
    EXPECT_FALSE(reconnect->Click());
    reconnectRecorded = true;
    loop.RunFor(0.1);
    EXPECT_TRUE(reconnect->Click());
    EXPECT_EQ(asked, std::vector<std::string>{"reconnect"});
}

TEST_F(TableOptionsTest, TheBonusSpinIconPulsesBetweenOpaqueAndTransparentEveryHalfSecond) {
    engine::Node* icon = app.Find("Home/image_bonusSpinIcon");
    // The blink started with the screen; its phases are counted from the first transparent frame.
    for (int i = 0; i < 120 && icon->color.a > 0.001f; ++i) loop.RunFor(1.0 / 60);
    ASSERT_LE(icon->color.a, 0.001f);
    for (int half = 1; half <= 4; ++half) {
        loop.RunFor(0.5);
        EXPECT_NEAR(icon->color.a, half % 2 == 1 ? 1.0f : 0.0f, 0.1f) << half;
    }
}

}  // namespace
