// The client's cheaper ways of drawing with the software renderer must not change the picture:
// quads turned once into copies of their own, upright quads near their picture's size drawn
// unscaled, large pictures with their opaque middle copied unblended, and the backdrop kept at
// screen size.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/Loop.h"
#include "render/RenderTestSupport.h"
#include "render/TextureStore.h"

namespace {

using rendertest::Picture;
using rendertest::Pixel;

class DrawingCostTest : public ::testing::Test {
protected:
    void SetUp() override {
        frontend = rendertest::MakeHeadless(540, 960);
        ASSERT_NE(frontend, nullptr);
        screen.size = {1080, 1920};
    }

    engine::Picture& Card(const char* id, engine::Vec2 at, float rotation) {
        auto& card = screen.Create<engine::Picture>(std::string(id) + std::to_string(screen.Children().size()));
        card.pictureId = id;
        card.size = {120, 168};
        card.anchoredPosition = at;
        card.rotation = rotation;
        return card;
    }

    Picture Draw() {
        frontend->Render(app);
        return rendertest::Read(*frontend);
    }

    // The largest difference of one colour channel between two pictures, and how many pixels
    // differ by more than `tolerance`.
    static std::pair<int, int> Difference(const Picture& a, const Picture& b, int tolerance) {
        int worst = 0, differing = 0;
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x) {
                const Pixel p = a.At(x, y), q = b.At(x, y);
                const int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
                worst = std::max(worst, d);
                if (d > tolerance) ++differing;
            }
        }
        return {worst, differing};
    }

    engine::Loop loop;
    engine::App& app = loop.AddApp("drawing");
    engine::Node& screen = app.CreateRoot("Screen");
    std::unique_ptr<render::Frontend> frontend;
};

TEST_F(DrawingCostTest, FannedCardsLookTheSameOnceDrawnFromTheirTurnedCopies) {
    // Fanned as at a seat, mirrored, and one turned by a quarter.
    Card("card/back", {-200, 300}, 12);
    Card("card/back", {-120, 300}, -7);
    Card("card/12", {120, 300}, 25);
    Card("card/25", {250, -300}, 90).scale = {-1, 1};
    const Picture direct = Draw();  // turned pixel by pixel: each quad seen for the first time
    Draw();                         // the copies are made
    const Picture copied = Draw();  // and drawn upright
    // The copies sit on whole pixels; the direct copy was placed to a fraction of one, so
    // only a thin rim may differ.
    const auto [worst, differing] = Difference(direct, copied, 48);
    EXPECT_LT(differing, direct.width * direct.height / 400) << "worst channel difference " << worst;
}

TEST_F(DrawingCostTest, TurnedCopiesStillFadeAndTakeTheirTint) {
    auto& card = Card("card/back", {0, 0}, 15);
    Draw();
    Draw();
    const Picture full = Draw();
    card.color = {0.2f, 1, 0.2f, 0.5f};
    const Picture faded = Draw();
    const Pixel before = full.At(270, 480), after = faded.At(270, 480);
    // The back is red: tinted to green at half strength over the dark felt, little red is left.
    EXPECT_GT(before.r, 120);
    EXPECT_LT(after.r, before.r / 2);
}

TEST_F(DrawingCostTest, AQuadMovingAndTurningEveryFrameIsDrawnWhereItIsEachTime) {
    auto& card = Card("card/back", {-420, 0}, 0);
    rendertest::Rect before{};
    for (int frame = 0; frame < 6; ++frame) {
        // Each step is further than the card is wide, so the old place is bare felt again.
        card.anchoredPosition = {-420.0f + 160.0f * static_cast<float>(frame), 0};
        card.rotation = 5.0f * static_cast<float>(frame);
        const Picture picture = Draw();
        const auto rect = rendertest::OnScreen(card, frontend->GetViewport());
        EXPECT_GT(picture.Share(rect.x0, rect.y0, rect.x1, rect.y1, rendertest::CardRed, 0.3f), 0.15)
            << "frame " << frame;
        if (frame > 0) {
            EXPECT_LT(picture.Share(before.x0, before.y0, before.x1, before.y1, rendertest::CardRed, 0.3f), 0.01)
                << "frame " << frame << " left the card behind";
        }
        before = rect;
    }
}

TEST_F(DrawingCostTest, ALargePictureDrawnAroundItsOpaqueMiddleMatchesOneBlendedCopy) {
    // The felt at the size of its own texture, so it is drawn unscaled: untinted it takes the
    // split path, tinted by a hair it is one blended copy.
    auto& felt = screen.Create<engine::Picture>("Felt");
    felt.pictureId = "table/felt";
    felt.size = {1008, 1568};
    const Picture split = Draw();
    felt.color = {254.0f / 255.0f, 1, 1, 1};
    const Picture blended = Draw();
    const auto [worst, differing] = Difference(split, blended, 3);
    EXPECT_EQ(differing, 0) << "worst channel difference " << worst;
    const auto rect = rendertest::OnScreen(felt, frontend->GetViewport());
    EXPECT_GT(split.Share(rect.x0, rect.y0, rect.x1, rect.y1, rendertest::FeltGreen, 0.3f), 0.8);
}

TEST(OpaqueCore, IsAnOpaqueRectangleAboutTheCentreOfLargePicturesOnly) {
    const std::uint32_t solid = 0xFF336699u, clear = 0x00000000u, half = 0x80FFFFFFu;
    struct Case {
        const char* what;
        int width, height;
        // Whether the pixel at (x, y) is solid; otherwise it is `other`.
        bool (*solidAt)(int x, int y, int w, int h);
        std::uint32_t other;
        bool expectCore;
    };
    const Case cases[] = {
        {"all opaque", 300, 400, [](int, int, int, int) { return true; }, clear, true},
        {"a disc", 400, 400,
         [](int x, int y, int w, int h) {
             const int dx = x - w / 2, dy = y - h / 2;
             return dx * dx + dy * dy < 190 * 190;
         },
         clear, true},
        {"a frame with a see-through middle", 400, 400,
         [](int x, int y, int w, int h) { return x < 40 || y < 40 || x >= w - 40 || y >= h - 40; }, clear, false},
        {"half transparent everywhere", 400, 400, [](int, int, int, int) { return false; }, half, false},
        {"too small to be worth it", 100, 100, [](int, int, int, int) { return true; }, clear, false},
        {"a thin opaque bar", 400, 400, [](int, int y, int, int h) { return std::abs(y - h / 2) < 10; }, clear, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> argb(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                argb[static_cast<std::size_t>(y * c.width + x)] = c.solidAt(x, y, c.width, c.height) ? solid : c.other;
            }
        }
        const SDL_Rect core = render::OpaqueCore(argb, c.width, c.height);
        EXPECT_EQ(core.w > 0 && core.h > 0, c.expectCore) << c.what;
        if (core.w <= 0) continue;
        EXPECT_GE(core.x, 0) << c.what;
        EXPECT_GE(core.y, 0) << c.what;
        EXPECT_LE(core.x + core.w, c.width) << c.what;
        EXPECT_LE(core.y + core.h, c.height) << c.what;
        for (int y = core.y; y < core.y + core.h; ++y) {
            for (int x = core.x; x < core.x + core.w; ++x) {
                ASSERT_EQ(argb[static_cast<std::size_t>(y * c.width + x)] >> 24, 0xFFu)
                    << c.what << " at " << x << "," << y;
            }
        }
        // A fully opaque picture is all core.
        if (std::string(c.what) == "all opaque") {
            EXPECT_GE(core.w, c.width - 1);
            EXPECT_GE(core.h, c.height - 1);
        }
    }
    // A picture whose pixels are missing gets no core rather than a read past its end.
    EXPECT_EQ(render::OpaqueCore({}, 300, 300).w, 0);
}

}  // namespace
