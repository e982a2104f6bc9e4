/*
 * Feeds pointer, text and key events straight into an InputRouter, without a window, and checks
 * what the widgets under them do. The router keeps state between calls: a press holds a widget
 * until release, and a click on a text input gives it the focus that later typing goes to. Events
 * therefore have to arrive in their natural order, down before move or up, and a click before
 * text. Positions are layout units measured from the centre of the screen.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/Loop.h"
#include "render/InputRouter.h"

namespace {

class InputRouterTest : public ::testing::Test {
protected:
    engine::Loop loop;
    engine::App& app = loop.AddApp("input");
    // Uses app, which in turn comes from loop, so the three members must stay in this order.
    engine::Node& screen = [this]() -> engine::Node& {
        auto& s = app.CreateRoot("Screen");
        s.size = {1080, 1920};
        return s;
    }();
    render::InputRouter router;

    // The listener keeps the raw pointer, so the counter has to outlive every click sent to the
    // button. Tests pass the address of a local.
    engine::Button& MakeButton(engine::Vec2 at, int* presses) {
        auto& b = screen.Create<engine::Button>("Button");
        b.anchoredPosition = at;
        b.size = {200, 100};
        b.AddListener([presses] { ++*presses; });
        return b;
    }
    void Click(engine::Vec2 at) {
        router.PointerDown(app, at);
        router.PointerUp(app, at);
    }
};

TEST_F(InputRouterTest, AButtonIsPressedByDownAndUpOnIt) {
    int presses = 0;
    auto& button = MakeButton({100, 0}, &presses);
    Click({100, 0});
    EXPECT_EQ(presses, 1);
    // Sliding off before letting go cancels the press.
    router.PointerDown(app, {100, 0});
    // Held names the button between down and up. The release at x = 500 lies far outside its range
    // of 0 to 200, so the count stays at 1.
    EXPECT_EQ(router.Held(app), &button);
    router.PointerUp(app, {500, 0});
    EXPECT_EQ(presses, 1);
    // Missing it, or a button that is not interactable or not shown, does nothing.
    Click({-300, 0});
    button.interactable = false;
    Click({100, 0});
    button.interactable = true;
    button.SetActive(false);
    Click({100, 0});
    EXPECT_EQ(presses, 1);
}

TEST_F(InputRouterTest, AButtonDestroyedWhileHeldIsForgotten) {
    int presses = 0;
    auto& button = MakeButton({0, 0}, &presses);
    // The press starts on a living button and ends after it has been freed, so the router must
    // notice the loss and neither return nor press it.
    router.PointerDown(app, {0, 0});
    button.Destroy();
    loop.Step();  // frees it
    EXPECT_EQ(router.Held(app), nullptr);
    router.PointerUp(app, {0, 0});
    EXPECT_EQ(presses, 0);
}

TEST_F(InputRouterTest, ASliderFollowsThePointerWhileHeld) {
    auto& slider = screen.Create<engine::Slider>("Slider");
    slider.size = {400, 40};
    slider.minValue = 100;
    slider.maxValue = 500;
    slider.wholeNumbers = true;
    // Starts outside the slider's range of 100 to 500, so a listener that never ran cannot look
    // like a reported value.
    float heard = -1;
    slider.AddListener([&heard](float v) { heard = v; });
    router.PointerDown(app, {0, 0});  // the middle
    EXPECT_FLOAT_EQ(slider.Value(), 300);
    // The bar runs from -200 to 200, so x = 100.3 is 300.3 / 400 of the way along and gives 400.3,
    // which wholeNumbers rounds to 400. The y of 30 is off the 40-high bar and still counts
    // because the slider is held.
    router.PointerMove(app, {100.3f, 30});  // three quarters, a little off the bar
    EXPECT_FLOAT_EQ(slider.Value(), 400);
    router.PointerMove(app, {-900, 0});  // past the end
    EXPECT_FLOAT_EQ(slider.Value(), 100);
    EXPECT_FLOAT_EQ(heard, 100);
    router.PointerUp(app, {-900, 0});
    router.PointerMove(app, {200, 0});  // no longer held
    EXPECT_FLOAT_EQ(slider.Value(), 100);
    slider.interactable = false;
    // An enabled slider would jump to 450 here.
    router.PointerDown(app, {150, 0});
    EXPECT_FLOAT_EQ(slider.Value(), 100);
}

TEST_F(InputRouterTest, ATextInputTakesTypingUntilTheEditEnds) {
    auto& input = screen.Create<engine::TextInput>("Chat");
    input.size = {600, 80};
    input.anchoredPosition = {0, 300};
    // The dash tells a callback that never ran from one that ran with empty text.
    std::string ended = "-";
    std::string submitted = "-";
    input.onEndEdit = [&ended](const std::string& text) { ended = text; };
    input.onSubmit = [&submitted](const std::string& text) { submitted = text; };

    router.TextEntered(app, "ignored");  // nothing has the focus yet
    EXPECT_EQ(input.Text(), "");
    Click({0, 300});
    EXPECT_TRUE(input.focused);
    router.TextEntered(app, "  hi ");
    router.TextEntered(app, "♠");
    EXPECT_EQ(input.Text(), "  hi ♠");
    // Backspace takes the whole three-byte suit, then one space.
    router.KeyPressed(app, render::EditKey::BACKSPACE);
    EXPECT_EQ(input.Text(), "  hi ");
    router.KeyPressed(app, render::EditKey::BACKSPACE);
    EXPECT_EQ(input.Text(), "  hi");
    // Escape leaves the field without submitting; Enter submits.
    router.KeyPressed(app, render::EditKey::ESCAPE);
    EXPECT_FALSE(input.focused);
    EXPECT_EQ(ended, "  hi");
    EXPECT_EQ(submitted, "-");
    Click({0, 300});
    router.KeyPressed(app, render::EditKey::ENTER);
    EXPECT_FALSE(input.focused);
    EXPECT_EQ(submitted, "  hi");
    router.TextEntered(app, "x");
    EXPECT_EQ(input.Text(), "  hi");

    // A press elsewhere ends the edit too.
    Click({0, 300});
    // The earlier edit left the same text in ended, so it is cleared to make sure the next check
    // sees a new call.
    ended = "-";
    Click({0, -500});
    EXPECT_FALSE(input.focused);
    EXPECT_EQ(ended, "  hi");
}

}  // namespace
