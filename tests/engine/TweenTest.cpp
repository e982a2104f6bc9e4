/*
 * Checks that tweens end exactly on their targets, call back once, and stop when killed or when
 * their target is destroyed. Virtual time drives them: a test starts tweens, runs the loop for a
 * while and reads the node's fields.
 */
#include <gtest/gtest.h>

#include "engine/Loop.h"

namespace {

using engine::Ease;
using engine::Vec2;

class TweenTest : public ::testing::Test {
protected:
    engine::Loop loop{engine::ClockMode::VIRTUAL, 1.0 / 60};
    engine::App& app = loop.AddApp("peer", {.seed = 1, .prefs = nullptr, .calendar = nullptr});
    engine::Tweens& tweens = app.GetTweens();
};

TEST_F(TweenTest, EveryKindReachesItsEndValueAndCallsBackOnce) {
    auto& node = app.CreateRoot("n");
    int done = 0;
    // Elastic and back easing leave the range between start and end on the way, so the exact
    // comparisons below need the last frame to set the target value itself.
    tweens.AnchoredMove(node, {10, 20}, 0.5f).SetEase(Ease::OUT_ELASTIC).OnComplete([&] { ++done; });
    tweens.Scale(node, {2, 3}, 0.3f).SetEase(Ease::OUT_BACK).OnComplete([&] { ++done; });
    tweens.Fade(node, 0.25f, 0.2f).SetEase(Ease::IN_BACK).OnComplete([&] { ++done; });
    tweens.Rotate(node, 90, 0.4f).SetEase(Ease::IN_OUT_SINE).OnComplete([&] { ++done; });
    loop.RunFor(1.0);
    EXPECT_EQ(node.anchoredPosition, (Vec2{10, 20}));
    EXPECT_EQ(node.scale, (Vec2{2, 3}));
    EXPECT_FLOAT_EQ(node.color.a, 0.25f);
    EXPECT_FLOAT_EQ(node.rotation, 90);
    EXPECT_EQ(done, 4);
    EXPECT_EQ(tweens.Count(), 0u);

    auto& other = app.CreateRoot("m");
    tweens.ColorTo(other, engine::Color::Clear(), 0.1f);
    tweens.Move(other, {300, -40}, 0.1f);
    loop.RunFor(0.2);
    EXPECT_EQ(other.color, engine::Color::Clear());
    // Move aims at a world position, which is worked out through the layout, hence the tolerance.
    EXPECT_NEAR(other.WorldPosition().x, 300, 1e-3);
    EXPECT_NEAR(other.WorldPosition().y, -40, 1e-3);
}

TEST_F(TweenTest, EasesStartAtZeroAndEndAtOne) {
    for (Ease e : {Ease::LINEAR, Ease::IN_SINE, Ease::OUT_SINE, Ease::IN_OUT_SINE, Ease::IN_BACK, Ease::OUT_BACK,
                   Ease::IN_OUT_BACK, Ease::OUT_ELASTIC, Ease::DEFAULT}) {
        EXPECT_NEAR(engine::Evaluate(e, 0), 0, 1e-6) << int(e);
        EXPECT_NEAR(engine::Evaluate(e, 1), 1, 1e-6) << int(e);
    }
    EXPECT_LT(engine::Evaluate(Ease::IN_BACK, 0.2f), 0);   // pulls back first
    EXPECT_GT(engine::Evaluate(Ease::OUT_BACK, 0.8f), 1);  // overshoots
}

TEST_F(TweenTest, KilledTweensStopAndDestroyedTargetsTakeTheirTweens) {
    auto& killed = app.CreateRoot("killed");
    auto& destroyed = app.CreateRoot("destroyed");
    auto& completed = app.CreateRoot("completed");
    int calls = 0;
    tweens.Scale(killed, 0.0f, 1).OnComplete([&] { ++calls; });
    tweens.Scale(destroyed, 0.0f, 1).OnComplete([&] { ++calls; });
    tweens.Scale(completed, 0.0f, 1).OnComplete([&] { ++calls; });
    // Stops halfway through the one-second tweens, so none has completed by itself.
    loop.RunFor(0.5);
    tweens.Kill(killed);
    destroyed.Destroy();
    tweens.Kill(completed, true);
    // Only Kill with true jumps to the end value and calls back; a plain Kill and a destroyed
    // target stay silent.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(completed.scale, (Vec2{0, 0}));
    const Vec2 frozen = killed.scale;
    loop.RunFor(1.0);
    EXPECT_EQ(killed.scale, frozen);
    EXPECT_EQ(calls, 1);
}

TEST_F(TweenTest, CompletionMayChainAnotherTweenOnTheSameTarget) {
    auto& node = app.CreateRoot("n");
    // The callback adds a tween while the finished one is still being handled. Both fit in the
    // run: 0.2 + 0.3 seconds of 1.0.
    tweens.Fade(node, 0.5f, 0.2f).OnComplete([&] { tweens.Scale(node, 0.0f, 0.3f); });
    loop.RunFor(1.0);
    EXPECT_FLOAT_EQ(node.color.a, 0.5f);
    EXPECT_EQ(node.scale, (Vec2{0, 0}));
}

}  // namespace
