// The home screen and its option panels drawn by the whole client headless: each panel opens
// with its controls on screen and apart from one another, its text drawn, and a picture of it
// for the gallery (docs/screens) when POKER_SCREENSHOT_DIR is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "RenderTestSupport.h"
#include "app/GameClient.h"
#include "lobby/HomeView.h"
#include "lobby/UI_Global.h"

namespace {

using rendertest::Picture;
using rendertest::Rect;

// The panels' text, drawn over the panel's own dimmed surface: light, if not quite white.
bool Light(const rendertest::Pixel& p) { return p.r > 170 && p.g > 170 && p.b > 170; }

class HomePanels : public ::testing::Test {
protected:
    void SetUp() override {
        app::ClientOptions options = rendertest::HeadlessTableOptions();
        options.quickPlay.reset();
        auto created = app::GameClient::Create(options);
        ASSERT_TRUE(created.ok()) << created.error();
        client = std::move(created).value();
        scope = std::make_unique<engine::AppScope>(client->GetApp());
        ASSERT_TRUE(RunUntil([&] { return client->Client().InLobby(); }, 10));
        Run(1);
    }
    void TearDown() override {
        scope.reset();
        client.reset();
    }
    bool RunUntil(const std::function<bool()>& done, double seconds) {
        const double end = client->GetLoop().Time() + seconds;
        while (client->GetLoop().Time() < end) {
            if (done()) return true;
            client->Frame(app::FrameDraw::SKIP);
        }
        return done();
    }
    void Run(double seconds) { RunUntil([] { return false; }, seconds); }
    engine::App& App() { return client->GetApp(); }
    void Press(const std::string& path) {
        auto* button = App().FindAs<engine::Button>(path);
        ASSERT_NE(button, nullptr) << path;
        ASSERT_TRUE(button->Click()) << path;
        Run(1);  // the panel opens
    }
    Rect OnScreen(const engine::Node& node) { return rendertest::OnScreen(node, client->GetFrontend().GetViewport()); }
    // Draws the screen, and keeps the picture in the gallery under `name`.
    Picture Draw(const std::string& name) {
        client->GetFrontend().Render(App());
        Picture picture = rendertest::Read(client->GetFrontend());
        if (const char* dir = std::getenv("POKER_SCREENSHOT_DIR")) {
            EXPECT_TRUE(client->GetFrontend().SavePng(std::string(dir) + "/" + name + ".png").ok()) << name;
        }
        return picture;
    }

    // The panel's controls lie inside its content and on the screen, no two buttons or sliders
    // overlap, and its title is drawn.
    void ExpectLaidOut(const std::string& panelPath, const Picture& picture) {
        engine::Node* content = App().Find(panelPath + "/Content");
        ASSERT_NE(content, nullptr) << panelPath;
        ASSERT_TRUE(content->ActiveInHierarchy()) << panelPath;
        const Rect box = OnScreen(*content);
        EXPECT_GE(box.x0, -1) << panelPath;
        EXPECT_LE(box.x1, static_cast<float>(picture.width) + 1) << panelPath;
        std::vector<std::pair<std::string, Rect>> controls;
        for (const auto& child : content->Children()) {
            const auto kind = child->Kind();
            if (kind != engine::NodeKind::BUTTON && kind != engine::NodeKind::SLIDER &&
                kind != engine::NodeKind::TEXT_INPUT) {
                continue;
            }
            const Rect r = OnScreen(*child);
            EXPECT_GE(r.x0, box.x0 - 1) << panelPath << "/" << child->name;
            EXPECT_LE(r.x1, box.x1 + 1) << panelPath << "/" << child->name;
            EXPECT_GE(r.y0, box.y0 - 1) << panelPath << "/" << child->name;
            EXPECT_LE(r.y1, box.y1 + 1) << panelPath << "/" << child->name;
            for (const auto& [other, o] : controls) {
                const bool overlap = r.x0 < o.x1 - 1 && o.x0 < r.x1 - 1 && r.y0 < o.y1 - 1 && o.y0 < r.y1 - 1;
                EXPECT_FALSE(overlap) << panelPath << ": " << child->name << " covers " << other;
            }
            controls.emplace_back(child->name, r);
        }
        const Rect title = OnScreen(*content->Find("text_Title"));
        EXPECT_GT(picture.Share(title.x0, title.y0, title.x1, title.y1, Light, 0.0f), 0.02)
            << panelPath << ": the title is not drawn";
    }

    std::unique_ptr<app::GameClient> client;
    std::unique_ptr<engine::AppScope> scope;
};

TEST_F(HomePanels, TheHomeScreenShowsThePlayerAndTheTableKinds) {
    const Picture picture = Draw("Home");
    auto* name = App().FindAs<engine::Label>("Home/Header/text_PlayerName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text, "Tess");
    const Rect at = OnScreen(*name);
    EXPECT_GT(picture.Share(at.x0, at.y0, at.x1, at.y1, rendertest::NearWhite, 0.0f), 0.01) << "the name is drawn";
    // The menu's buttons are apart and under the header.
    const Rect header = OnScreen(*App().Find("Home/Header"));
    for (const char* button : {"button_playTexas", "button_playOmaha", "button_playTexas_sng", "button_playTexas_snw",
                               "button_PlayWithFriends", "button_reconnect", "QUIT"}) {
        const Rect r = OnScreen(*App().Find(std::string("Home/Menu/") + button));
        EXPECT_GT(r.y0, header.y1) << button;
        EXPECT_LE(r.y1, static_cast<float>(picture.height)) << button;
    }
}

TEST_F(HomePanels, EachOptionPanelOpensWithItsControlsApart) {
    struct Case {
        std::vector<std::string> presses;
        const char* panel;
        const char* picture;
    };
    const Case cases[] = {
        {{"Home/Menu/button_playTexas"}, "Home/TableOptions_Holdem", "Home_cash_table"},
        {{"Home/Menu/button_playTexas", "Home/TableOptions_Holdem/Content/button_BuyInAtMax",
          "Home/TableOptions_Holdem/Content/button_Play"},
         "Home/Panel_SelectBuyIn",
         "Home_buy_in"},
        {{"Home/Menu/button_playTexas_sng"}, "Home/TableOptions_SitNGo", "Home_sit_and_go"},
        {{"Home/Menu/button_playTexas_snw"}, "Home/TableOptions_SpinNWin", "Home_spin_and_win"},
        {{"Home/Menu/button_PlayWithFriends"}, "Home/Options_PlayWithFriends", "Home_play_with_friends"},
        {{"Home/Menu/button_PlayWithFriends", "Home/Options_PlayWithFriends/Content/button_Create"},
         "Home/CreateTable_SelectGameMode",
         "Home_private_table_game"},
        {{"Home/Menu/button_PlayWithFriends", "Home/Options_PlayWithFriends/Content/button_Join"},
         "Home/JoinTable_EnterRoomID",
         "Home_join_by_code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        for (const std::string& path : c.presses) Press(path);
        ExpectLaidOut(c.panel, Draw(c.picture));
        // Closed again for the next case, with whatever opened it.
        for (const char* open : {"Home/Panel_SelectBuyIn", "Home/TableOptions_Holdem", "Home/CreateTable_SelectGameMode",
                                 "Home/JoinTable_EnterRoomID", "Home/Options_PlayWithFriends", "Home/TableOptions_SitNGo",
                                 "Home/TableOptions_SpinNWin"}) {
            engine::Node* panel = App().Find(open);
            if (panel != nullptr && panel->ActiveSelf()) Press(std::string(open) + "/Content/button_Close");
        }
        EXPECT_FALSE(App().Find(c.panel)->ActiveSelf());
    }
}

TEST_F(HomePanels, ACashTableTooDearForTheChipsSaysSoAndCannotBePlayed) {
    Press("Home/Menu/button_playOmaha");
    auto* slider = App().FindAs<engine::Slider>("Home/TableOptions_Holdem/Content/slider_Stakes");
    ASSERT_NE(slider, nullptr);
    slider->SetValue(slider->maxValue);
    Run(0.2);
    const Picture picture = Draw("Home_cash_table_not_enough_balance");
    auto* note = App().Find("Home/TableOptions_Holdem/Content/text_NotEnoughBalance");
    ASSERT_TRUE(note->ActiveInHierarchy());
    const Rect at = OnScreen(*note);
    auto reddish = [](const rendertest::Pixel& p) { return p.r > 150 && p.r > p.g + 50 && p.r > p.b + 60; };
    EXPECT_GT(picture.Share(at.x0, at.y0, at.x1, at.y1, reddish, 0.0f), 0.005);
    EXPECT_FALSE(App().FindAs<engine::Button>("Home/TableOptions_Holdem/Content/button_Play")->Click());
    Run(0.5);
    EXPECT_FALSE(App().Find("Home/Panel_SelectBuyIn")->ActiveSelf());
    EXPECT_FALSE(client->Client().InRoom());
}

TEST_F(HomePanels, TheOutOfChipsPanelGreetsThePlayerOverTheMenu) {
    auto* overlays = lobby::UI_Global::Instance();
    overlays->ShowPanel_OutofChips();
    Run(1);
    const Picture picture = Draw("Home_out_of_chips");
    const Rect panel = OnScreen(*overlays->Panel_OutOfChips->Find("Panel"));
    EXPECT_GT(picture.Share(panel.x0, panel.y0, panel.x1, panel.y1, rendertest::NearWhite, 0.0f), 0.01);
    ASSERT_TRUE(App().FindAs<engine::Button>("UI_Global/Panel_OutOfChips/Panel/button_Cancel")->Click());
    Run(1);
    EXPECT_FALSE(overlays->Panel_OutOfChips->ActiveInHierarchy());
}

}  // namespace
