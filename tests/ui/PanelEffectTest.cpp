/*
 * Checks the open and close animations of panels on a virtual clock at 60 frames a second.
 * Activating a panel starts its opening, while closing plays the way back and deactivates the
 * panel only at the end. Most tests therefore look twice around each change: once just before it
 * is due and once just after. Closing during an opening, repeated showing and idle drifting are
 * covered as well.
 */
#include <gtest/gtest.h>

#include "engine/Loop.h"
#include "ui/PanelEffect.h"
#include "ui/View.h"

namespace {

using engine::Vec2;

class PanelTest : public ::testing::Test {
protected:
    engine::Loop loop{engine::ClockMode::VIRTUAL, 1.0 / 60};
    engine::App& app = loop.AddApp("peer", {.seed = 3, .prefs = nullptr, .calendar = nullptr});

    struct Popup {
        engine::Node* panel;
        engine::Node* background;
        engine::Node* content;
        engine::Node* close;
        ui::PanelEffect* effect;
    };
    // The panel is made inactive before the effect is added, so that the opening starts when the
    // test activates it and the effect finds the children in their laid-out state.
    Popup MakePopup(ui::EnumEffect style) {
        auto& panel = app.CreateRoot("Popup");
        panel.SetActive(false);
        auto& background = panel.Create<engine::Picture>("BG");
        auto& content = panel.Create("Content");
        content.anchoredPosition = {0, 0};
        // A scale other than 1 shows that the opening returns to the remembered scale and not to a
        // fixed full size.
        content.scale = {0.9f, 0.9f};
        auto& close = panel.Create<engine::Button>("Close");
        close.anchoredPosition = {400, 600};
        auto& effect = panel.AddBehaviour<ui::PanelEffect>(style, &background, &content, &close);
        return {&panel, &background, &content, &close, &effect};
    }
};

TEST_F(PanelTest, Effect2OpensToTheRememberedScalesAndClosesToZero) {
    auto p = MakePopup(ui::EnumEffect::Effect2);
    p.panel->SetActive(true);
    loop.RunFor(0.6);
    EXPECT_EQ(p.content->scale, (Vec2{0.9f, 0.9f}));
    EXPECT_EQ(p.close->scale, (Vec2{0, 0}));  // its pop-up starts 0.7 after the opening
    // This brings the clock to 1.6 s, enough for the close button's late pop-up to finish.
    loop.RunFor(1.0);
    EXPECT_EQ(p.close->scale, (Vec2{1, 1}));
    EXPECT_EQ(p.background->color, (engine::Color{0, 0, 0, 0.5f}));

    p.effect->onClick_PanelDisable();
    // At 0.55 s the content has shrunk to zero but the panel is still active; deactivation follows
    // before 0.65 s. Deactivating earlier would cut the animation off.
    loop.RunFor(0.55);
    EXPECT_TRUE(p.panel->ActiveSelf());
    EXPECT_EQ(p.content->scale, (Vec2{0, 0}));
    loop.RunFor(0.1);
    EXPECT_FALSE(p.panel->ActiveSelf());
}

TEST_F(PanelTest, Effect1SlidesInAndOut) {
    auto p = MakePopup(ui::EnumEffect::Effect1);
    p.panel->SetActive(true);
    // The start positions are set during activation itself, before any frame: the button 100 above
    // its place (600 + 100 = 700) and the content 1000 below. The laid-out positions would
    // otherwise flash up for a frame.
    EXPECT_EQ(p.close->anchoredPosition, (Vec2{400, 700}));
    EXPECT_EQ(p.content->anchoredPosition, (Vec2{0, -1000}));
    loop.RunFor(0.6);
    EXPECT_EQ(p.close->anchoredPosition, (Vec2{400, 600}));
    EXPECT_EQ(p.content->anchoredPosition, (Vec2{0, 0}));
    p.effect->onClick_PanelDisable();
    loop.RunFor(0.7);
    EXPECT_EQ(p.content->anchoredPosition, (Vec2{0, -1000}));
    EXPECT_EQ(p.close->anchoredPosition, (Vec2{400, 700}));
    EXPECT_FALSE(p.panel->ActiveSelf());
}

TEST_F(PanelTest, ClosedWhileOpeningEndsDeactivatedAndStaysClosed) {
    auto p = MakePopup(ui::EnumEffect::Effect2);
    p.panel->SetActive(true);
    // The close comes at 0.3 s, before the button's pop-up is due at 0.7 s, so that pop-up is
    // still waiting and has to be cancelled.
    loop.RunFor(0.3);
    p.effect->onClick_PanelDisable();
    loop.RunFor(0.55);
    EXPECT_TRUE(p.panel->ActiveSelf());
    loop.RunFor(0.1);
    EXPECT_FALSE(p.panel->ActiveSelf());
    // Two more seconds go well past the time when the pop-up would have started.
    loop.RunFor(2.0);
    // The opening's delayed button pop-up did not come back after the close.
    EXPECT_EQ(p.close->scale, (Vec2{0, 0}));
    // And the panel opens again in full the next time it is shown.
    p.panel->SetActive(true);
    loop.RunFor(1.6);
    EXPECT_EQ(p.close->scale, (Vec2{1, 1}));
}

TEST_F(PanelTest, SinglePanelEffectPlaysItsWholeSequenceEachTimeItIsShown) {
    auto& notice = app.CreateRoot("Notice");
    notice.SetActive(false);
    notice.AddBehaviour<ui::SinglePanelEffect>();
    // The second round starts from what the first left behind, scale zero and inactive, which
    // shows that the sequence resets itself. Each round is fully open at 0.3 s and gone by 0.9 s.
    for (int round = 0; round < 2; ++round) {
        notice.SetActive(true);
        loop.RunFor(0.3);
        EXPECT_EQ(notice.scale, (Vec2{1, 1})) << round;
        EXPECT_TRUE(notice.ActiveSelf());
        loop.RunFor(0.6);
        EXPECT_FALSE(notice.ActiveSelf()) << round;
        EXPECT_EQ(notice.scale, (Vec2{0, 0}));
    }
}

TEST_F(PanelTest, FloatingEffectDriftsInsideItsBox) {
    auto& still = app.CreateRoot("still");
    still.anchoredPosition = {50, 60};
    // A box of zero size allows no drift, so this node must keep its exact position in every
    // frame.
    still.AddBehaviour<ui::FloatingEffect>(Vec2{0, 0});
    auto& drifting = app.CreateRoot("drifting");
    drifting.anchoredPosition = {0, 0};
    drifting.AddBehaviour<ui::FloatingEffect>(Vec2{10, 5});
    bool moved = false;
    // 300 steps are five seconds of drifting, with the bounds checked after each one.
    for (int i = 0; i < 300; ++i) {
        loop.Step();
        ASSERT_EQ(still.anchoredPosition, (Vec2{50, 60}));
        ASSERT_LE(std::abs(drifting.anchoredPosition.x), 10.0f);
        ASSERT_LE(std::abs(drifting.anchoredPosition.y), 5.0f);
        // Remembered over all frames, because the node may be passing through 0 in the last one.
        // Without this check a node that never moves would pass the bounds.
        moved = moved || drifting.anchoredPosition.x != 0;
    }
    EXPECT_TRUE(moved);
}

TEST_F(PanelTest, ViewFadesInThenScalesContentAndClosesToInactive) {
    auto& panel = app.CreateRoot<engine::Picture>("Options");
    auto& content = panel.Create("Content");
    // The argument is the alpha that the panel's own picture fades to.
    auto& view = panel.AddBehaviour<ui::View>(0.75f);
    view.ActivatePanelEffect();
    EXPECT_EQ(content.scale, (Vec2{0, 0}));
    // The fade is over by 0.21 s and the content's growth by 0.53 s.
    loop.RunFor(0.21);
    EXPECT_FLOAT_EQ(panel.color.a, 0.75f);
    loop.RunFor(0.32);
    EXPECT_EQ(content.scale, (Vec2{1, 1}));
    view.OnClick_Close();
    // After 0.5 s the panel is still active while it closes; by 0.65 s it is inactive and its
    // colour is cleared.
    loop.RunFor(0.5);
    EXPECT_TRUE(panel.ActiveSelf());
    loop.RunFor(0.15);
    EXPECT_FALSE(panel.ActiveSelf());
    EXPECT_EQ(panel.color, engine::Color::Clear());
}

}  // namespace
