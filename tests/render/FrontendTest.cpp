#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "RenderTestSupport.h"
#include "engine/Loop.h"

namespace {

using rendertest::Pixel;

class FrontendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A wide picture, so the layout has bars left and right.
        frontend = rendertest::MakeHeadless(800, 600);
        ASSERT_NE(frontend, nullptr);
        screen.size = {1080, 1920};
    }

    engine::Loop loop;
    engine::App& app = loop.AddApp("frontend");
    engine::Node& screen = app.CreateRoot("Screen");
    std::unique_ptr<render::Frontend> frontend;
};

TEST_F(FrontendTest, DrawsPicturesWhereTheirNodesAreInsideTheLetterbox) {
    auto& card = screen.Create<engine::Picture>("Card");
    card.pictureId = "card/12";  // the ace of spades
    card.size = {200, 280};
    card.anchoredPosition = {-250, 300};
    auto& back = screen.Create<engine::Picture>("Back");
    back.pictureId = "card/back";
    back.size = {200, 280};
    back.anchoredPosition = {250, 300};
    auto& unknown = screen.Create<engine::Picture>("Unknown");
    unknown.pictureId = "no/such/picture";
    unknown.size = {200, 200};
    unknown.anchoredPosition = {0, -400};
    auto& dim = screen.Create<engine::Picture>("Dim");
    dim.pictureId = "ui/dim";
    dim.color = {0, 0, 1, 1};
    dim.size = {100, 100};
    dim.anchoredPosition = {0, -800};
    frontend->Render(app);
    const auto picture = rendertest::Read(*frontend);
    const auto viewport = frontend->GetViewport();
    ASSERT_EQ(picture.width, 800);

    const auto face = rendertest::OnScreen(card, viewport);
    EXPECT_GT(picture.Share(face.x0, face.y0, face.x1, face.y1, rendertest::NearWhite), 0.5);
    EXPECT_GT(picture.Share(face.x0, face.y0, face.x1, face.y1, rendertest::Ink), 0.05);
    const auto backRect = rendertest::OnScreen(back, viewport);
    EXPECT_GT(picture.Share(backRect.x0, backRect.y0, backRect.x1, backRect.y1, rendertest::CardRed, 0.2f), 0.4);
    // A picture nobody painted shows as a grey box rather than nothing or a crash.
    const auto box = rendertest::OnScreen(unknown, viewport);
    const Pixel grey = picture.At(static_cast<int>(box.x0 + 20), static_cast<int>(box.Centre().y));
    EXPECT_NEAR(grey.r, grey.b, 40);
    EXPECT_GT(grey.r, 40);
    // The tint colours a picture.
    const Pixel blue = picture.At(static_cast<int>(rendertest::OnScreen(dim, viewport).Centre().x),
                                  static_cast<int>(rendertest::OnScreen(dim, viewport).Centre().y));
    EXPECT_GT(blue.b, 200);
    EXPECT_LT(blue.r, 30);
    // The bars beside the layout stay dark; nothing is drawn into them.
    const Pixel bar = picture.At(10, 300);
    EXPECT_LT(bar.r + bar.g + bar.b, 40);
    EXPECT_LT(viewport.Left(), 250);
    EXPECT_GT(viewport.Left(), 200);
}

// A panel put away just outside the layout's left edge (a closed side menu, its gold rim on
// its right side) leaves no line along that edge, at a window that fills exactly and at one
// with bars beside the layout.
TEST(FrontendEdgeTest, APanelJustOutsideTheLayoutDrawsNothingAlongItsEdge) {
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{540, 960}, Case{1080, 1920}, Case{800, 600}, Case{543, 961}}) {
        auto frontend = rendertest::MakeHeadless(c.width, c.height);
        ASSERT_NE(frontend, nullptr);
        engine::Loop loop;
        engine::App& app = loop.AddApp("edge");
        engine::Node& screen = app.CreateRoot("Screen");
        screen.size = {1080, 1920};
        auto& menu = screen.Create<engine::Picture>("Menu");
        menu.pictureId = "ui/side_menu";
        menu.anchor = {0, 0.5f};
        menu.pivot = {0, 0.5f};
        menu.size = {700, 1920};
        menu.anchoredPosition = {-700, 0};
        frontend->Render(app);
        const auto picture = rendertest::Read(*frontend);
        const int left = static_cast<int>(std::floor(frontend->GetViewport().Left()));
        int gold = 0;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = std::max(0, left - 1); x <= left + 1; ++x) {
                const Pixel p = picture.At(x, y);
                if (p.r > 120 && p.r > p.b + 60) ++gold;
            }
        }
        EXPECT_EQ(gold, 0) << c.width << "x" << c.height;
    }
}

TEST_F(FrontendTest, AWindowEventAtAButtonsPositionPressesIt) {
    auto& button = screen.Create<engine::Button>("Play");
    button.pictureId = "ui/button";
    button.size = {400, 120};
    button.anchoredPosition = {200, -500};
    int presses = 0;
    button.AddListener([&presses] { ++presses; });
    frontend->Render(app);
    const engine::Vec2 at = rendertest::OnScreen(button, frontend->GetViewport()).Centre();
    auto push = [](Uint32 type, engine::Vec2 p) {
        SDL_Event event{};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.which = 0;
        event.button.x = static_cast<Sint32>(p.x);
        event.button.y = static_cast<Sint32>(p.y);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    };
    push(SDL_MOUSEBUTTONDOWN, at);
    push(SDL_MOUSEBUTTONUP, at);
    EXPECT_TRUE(frontend->HandleEvents(app));
    EXPECT_EQ(presses, 1);
    // A press just outside the button on the screen misses it.
    const auto rect = rendertest::OnScreen(button, frontend->GetViewport());
    push(SDL_MOUSEBUTTONDOWN, {rect.x1 + 3, at.y});
    push(SDL_MOUSEBUTTONUP, {rect.x1 + 3, at.y});
    frontend->HandleEvents(app);
    EXPECT_EQ(presses, 1);
    // Closing the window ends the game loop.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(frontend->HandleEvents(app));
}

TEST_F(FrontendTest, SoundRequestsArePlayedAndDrained) {
    auto& source = screen.Create<engine::SoundSource>("Chips");
    source.clipId = "sound/chips_move";
    source.Play();
    source.Play();  // the second restarts the first
    frontend->Update(app, 0.016f);
    EXPECT_TRUE(source.TakeRequests().empty());
    if (frontend->Audio().IsOpen()) {
        EXPECT_EQ(frontend->Audio().Started(), 1);
    }
    source.mute = true;
    source.Play();
    frontend->Update(app, 0.016f);
    if (frontend->Audio().IsOpen()) {
        EXPECT_EQ(frontend->Audio().Started(), 1);
    }
}

}  // namespace
