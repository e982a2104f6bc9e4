/*
 * Builds small scene trees and checks what the renderer derives from them. CollectDrawList
 * flattens a tree into back-to-front order, and PointerTarget takes such a list with a layout
 * point and picks the node that gets the press, so drawing and hit testing share one order.
 * ContainsPoint is tested directly on a single node, and Viewport on its own without a scene.
 * Coordinates are layout units with the origin at the centre of a 1080 by 1920 screen and y
 * pointing up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Loop.h"
#include "render/DrawList.h"
#include "render/Viewport.h"

namespace {

class DrawListTest : public ::testing::Test {
protected:
    engine::Loop loop;
    engine::App& app = loop.AddApp("scene");
    // Members are initialised in the order they are declared, and this initialiser already calls
    // app, which comes from loop. Moving screen above either of them would use an object that does
    // not exist yet.
    engine::Node& screen = [this]() -> engine::Node& {
        auto& s = app.CreateRoot("Screen");
        s.size = {1080, 1920};
        return s;
    }();

    // The default id is table art, which lets presses through. Tests that need a picture to stop
    // presses pass an id under "ui/" instead.
    engine::Picture& Pic(engine::Node& parent, const std::string& name, int order, const std::string& id = "card/0") {
        auto& p = parent.Create<engine::Picture>(name);
        p.pictureId = id;
        p.sortingOrder = order;
        return p;
    }
    // Collects the list afresh on each call, so it reflects the tree as it stands now. A name
    // further right is drawn later and therefore on top.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& item : render::CollectDrawList(app.Root())) names.push_back(item.node->name);
        return names;
    }
};

TEST_F(DrawListTest, DrawsBySortingOrderThenTreeOrderAndSkipsHiddenNodes) {
    // The orders are given out of sequence so that creation order alone cannot pass. The avatar
    // and "second" both have order 2 and fall back to tree order, while "underHidden" has the
    // highest order of all and still vanishes with its parent.
    Pic(screen, "felt", -10, "table/felt");
    Pic(screen, "cardA", 10);
    Pic(screen, "avatar", 2);
    Pic(screen, "cardB", 9);
    auto& hidden = Pic(screen, "hidden", 50);
    Pic(hidden, "underHidden", 60);
    hidden.SetActive(false);
    auto& group = screen.Create("Group");  // not drawn itself
    Pic(group, "second", 2);
    auto& button = screen.Create<engine::Button>("button");
    button.sortingOrder = 25;
    auto& text = button.Create<engine::Label>("text");
    text.text = "Leave";  // order 0, but never below its button
    EXPECT_EQ(Names(), (std::vector<std::string>{"felt", "avatar", "second", "cardB", "cardA", "button", "text"}));
}

TEST_F(DrawListTest, OverlaysCoverTheTableAndItsControlsWhateverTheirOrders) {
    Pic(screen, "board", 9);
    auto& bar = screen.Create<engine::Button>("fold");
    bar.size = {300, 120};
    // The button's order of 30 is higher than the menu's 26, yet the menu must be drawn later.
    // Comparing the numbers alone would put the button on top.
    bar.sortingOrder = 30;
    bar.Create<engine::Label>("foldText").sortingOrder = 31;
    Pic(screen, "myCard", 33);
    auto& menu = Pic(screen, "menu", 26, "ui/side_menu");
    menu.size = {700, 1920};
    auto& leave = menu.Create<engine::Button>("leave");
    leave.anchoredPosition = {0, 500};
    leave.sortingOrder = 27;
    leave.Create<engine::Label>("leaveText").sortingOrder = 28;
    auto& dim = Pic(screen, "dim", 30, "ui/dim");
    dim.size = {1080, 1920};
    Pic(dim, "box", 31, "ui/panel").anchoredPosition = {0, 600};
    // Created after the overlays and at a higher order, still beneath them.
    Pic(screen, "chip", 40, "chip/coin");
    EXPECT_EQ(Names(), (std::vector<std::string>{"board", "fold", "foldText", "myCard", "chip", "menu", "leave",
                                                 "leaveText", "dim", "box"}));
    // A press on a control under the dimming is taken by the dimming.
    EXPECT_EQ(render::PointerTarget(render::CollectDrawList(app.Root()), {0, 0}), &dim);
    // Taking the covers away one at a time shows the next one down: the dimming, then the menu,
    // then the button. The board, card and chip pictures are drawn over the button at the same
    // point but never take the press.
    dim.SetActive(false);
    EXPECT_EQ(render::PointerTarget(render::CollectDrawList(app.Root()), {0, 0}), &menu);
    menu.SetActive(false);
    EXPECT_EQ(render::PointerTarget(render::CollectDrawList(app.Root()), {0, 0}), &bar);
}

TEST_F(DrawListTest, PressesGoToTheTopmostControl) {
    auto& lower = screen.Create<engine::Button>("lower");
    lower.size = {300, 100};
    auto& upper = screen.Create<engine::Button>("upper");
    upper.size = {100, 100};
    upper.anchoredPosition = {100, 0};
    upper.sortingOrder = 5;
    auto& label = upper.Create<engine::Label>("Text");
    label.size = {100, 100};
    label.sortingOrder = 6;
    // The picture has the highest order and spans 150 units each way from the centre, so it lies
    // over both buttons at the tested points.
    auto& card = Pic(screen, "card", 9);  // table art lets presses through
    card.size = {300, 300};
    const auto list = render::CollectDrawList(app.Root());

    struct Case {
        engine::Vec2 at;
        const engine::Node* expected;
    };
    // The upper button covers x from 50 to 150 and y from -50 to 50, so (149, 49) is just inside
    // its corner. At (-100, 0) only the lower button is left, and (0, 120) meets nothing but the
    // card, which gives null.
    const Case cases[] = {{{100, 0}, &upper}, {{-100, 0}, &lower}, {{0, 120}, nullptr}, {{149, 49}, &upper}};
    for (const Case& c : cases) {
        EXPECT_EQ(render::PointerTarget(list, c.at), c.expected) << c.at.x << "," << c.at.y;
    }
}

TEST_F(DrawListTest, UiSurfacesStopPressesButFadedOnesDoNot) {
    auto& button = screen.Create<engine::Button>("button");
    button.size = {200, 100};
    auto& dim = Pic(screen, "dim", 30, "ui/dim");
    dim.size = {1080, 1920};
    EXPECT_EQ(render::PointerTarget(render::CollectDrawList(app.Root()), {0, 0}), &dim);
    // The node stays active and keeps its size here, so alpha alone decides that the press falls
    // through to the button.
    dim.color.a = 0;
    EXPECT_EQ(render::PointerTarget(render::CollectDrawList(app.Root()), {0, 0}), &button);
    // Alpha goes back to 1 before the node is hidden, so the last check depends on the active flag
    // and not on the fade.
    dim.color.a = 1;
    dim.SetActive(false);
    EXPECT_EQ(render::PointerTarget(render::CollectDrawList(app.Root()), {0, 0}), &button);
}

TEST_F(DrawListTest, ContainsFollowsRotationAndScaleAndRefusesNothingSizedNodes) {
    auto& node = screen.Create<engine::Button>("b");
    node.size = {200, 20};
    node.rotation = 90;  // now 20 wide and 200 tall
    EXPECT_TRUE(render::ContainsPoint(node, {0, 90}));
    EXPECT_FALSE(render::ContainsPoint(node, {90, 0}));
    node.rotation = 0;
    node.scale = {0, 1};  // a card mid-flip, or a label before it grows
    EXPECT_FALSE(render::ContainsPoint(node, {0, 0}));
    // With the pivot at the lower left corner and a scale of 2, the 200 by 20 node reaches from
    // (0, 0) to (400, 40). That puts (390, 39) inside and (-1, 10) just off the left edge.
    node.scale = {2, 2};
    node.pivot = {0, 0};
    EXPECT_TRUE(render::ContainsPoint(node, {390, 39}));
    EXPECT_FALSE(render::ContainsPoint(node, {-1, 10}));
}

TEST(Viewport, KeepsTheLayoutsShapeInAnyWindow) {
    struct Case {
        int w, h;
        float scale, left, top;
    };
    // A phone-shaped window fills exactly; a wide one gets bars left and right; a narrow one
    // above and below.
    const Case cases[] = {{540, 960, 0.5f, 0, 0}, {1920, 1080, 0.5625f, 656.25f, 0}, {1080, 4000, 1.0f, 0, 1040}};
    for (const Case& c : cases) {
        // The scale is the smaller of the two window-to-layout ratios and the rest is split
        // evenly. For 1920 by 1080 that is 1080 / 1920 = 0.5625, a picture 607.5 wide and (1920 -
        // 607.5) / 2 = 656.25 on the left.
        const auto v = render::Viewport::Fit(c.w, c.h, {1080, 1920});
        EXPECT_FLOAT_EQ(v.scale, c.scale);
        EXPECT_FLOAT_EQ(v.Left(), c.left);
        EXPECT_FLOAT_EQ(v.Top(), c.top);
        const engine::Vec2 p = v.ToPixels({-300, 800});
        const engine::Vec2 back = v.ToLayout(p);
        EXPECT_NEAR(back.x, -300, 1e-3);
        EXPECT_NEAR(back.y, 800, 1e-3);
        // y points up in the layout and down in the window.
        EXPECT_LT(p.y, v.centerY);
    }
    // A window without any size must give a scale of 0 instead of failing.
    EXPECT_FLOAT_EQ(render::Viewport::Fit(0, 0, {1080, 1920}).scale, 0);
}

}  // namespace
