/*
 * Steps the particle systems by hand and inspects the particles themselves, then checks the
 * synthesized sounds as plain sample arrays, so neither half draws or plays anything. Particles
 * are looked up by their effect node, and a null result means that the effect has none alive. An
 * effect has to be played before an update can emit from it, and an update must also follow any
 * change to the tree before the counts reflect it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/Loop.h"
#include "render/Particles.h"
#include "render/SoundSynth.h"

namespace {

class ParticlesTest : public ::testing::Test {
protected:
    engine::Loop loop;
    engine::App& app = loop.AddApp("particles");
    engine::Node& screen = [this]() -> engine::Node& {
        auto& s = app.CreateRoot("Screen");
        s.size = {1080, 1920};
        return s;
    }();
    render::ParticleSystems systems;

    // Advances in fixed steps of 0.05 seconds, so a run covers its time to within about one step.
    // Only the particles move; the engine loop is not stepped here.
    void Run(float seconds) {
        for (float t = 0; t < seconds; t += 0.05f) systems.Update(app.Root(), 0.05f);
    }
};

TEST_F(ParticlesTest, AOneShotEffectSendsABurstAlongItsRotation) {
    auto& chips = screen.Create<engine::ParticleEffect>("Chips");
    chips.anchoredPosition = {0, 300};
    chips.rotation = -90;  // towards a seat below the pot
    chips.loop = false;
    chips.emissionRate = 20;
    chips.lifetime = 1;
    chips.speed = 200;
    Run(0.5f);
    EXPECT_EQ(systems.Of(chips), nullptr);  // nothing before Play
    chips.Play();
    Run(0.3f);
    const auto* live = systems.Of(chips);
    ASSERT_NE(live, nullptr);
    for (const auto& p : *live) {
        // At -90 degrees a particle without spread would move at (0, -200). The bounds leave room
        // for some scatter around that direction but not for a spray to all sides.
        EXPECT_LT(p.velocity.y, -150);  // heading down
        EXPECT_LT(std::fabs(p.velocity.x), 80);
    }
    // The extra 1.5 seconds outlast the 1 second lifetime of a chip sent out at the very end of
    // the burst.
    Run(render::ParticleSystems::BURST_SECONDS + 1.5f);
    EXPECT_EQ(systems.Of(chips), nullptr);  // the burst ended and its chips landed
}

TEST_F(ParticlesTest, LoopingSparklesSprayWhilePlayingAndStopWithTheEffect) {
    auto& sparkles = screen.Create<engine::ParticleEffect>("Sparkles");
    sparkles.emissionRate = 40;
    sparkles.Play();
    Run(2);
    ASSERT_NE(systems.Of(sparkles), nullptr);
    // One particle going clearly each way is enough. The threshold of 20 keeps those that move
    // almost straight up or down from counting as either side.
    bool left = false, right = false;
    for (const auto& p : *systems.Of(sparkles)) {
        left = left || p.velocity.x < -20;
        right = right || p.velocity.x > 20;
    }
    EXPECT_TRUE(left && right);
    sparkles.Stop();
    // Stop ends the emission, and the particles already in the air need this time to die out
    // before the lookup gives null.
    Run(2);
    EXPECT_EQ(systems.Of(sparkles), nullptr);
    // An effect that leaves the tree is forgotten with its particles.
    sparkles.Play();
    Run(0.5f);
    EXPECT_GT(systems.LiveCount(), 0u);
    sparkles.Destroy();
    loop.Step();
    // The systems learn that a node is gone only by walking the tree again, so this update must
    // come after the step that frees the effect.
    systems.Update(app.Root(), 0.05f);
    EXPECT_EQ(systems.LiveCount(), 0u);
}

TEST(SoundSynth, MakesTheFiveTableSoundsAndNothingElse) {
    for (const char* clip : {"sound/cards_shuffle", "sound/cards_distribute", "sound/cards_open_cc", "sound/chips_move",
                             "sound/chips_win"}) {
        for (int rate : {22050, 44100, 48000}) {
            const auto samples = render::SynthesizeClip(clip, rate);
            // The bounds are a twentieth of a second and two seconds at any rate. At 44100 that
            // means more than 2205 and fewer than 88200 samples.
            ASSERT_GT(samples.size(), static_cast<std::size_t>(rate / 20)) << clip;
            EXPECT_LT(samples.size(), static_cast<std::size_t>(rate * 2)) << clip;
            float peak = 0, energy = 0;
            for (float s : samples) {
                // Stops at the first bad sample, since one NaN or infinity would spoil the peak
                // and the energy.
                ASSERT_TRUE(std::isfinite(s)) << clip;
                peak = std::max(peak, std::fabs(s));
                energy += s * s;
            }
            EXPECT_LE(peak, 1.0f) << clip;
            EXPECT_GT(peak, 0.3f) << clip;  // audible, not a click of silence
            EXPECT_GT(energy, 0.0f) << clip;
        }
    }
    EXPECT_TRUE(render::SynthesizeClip("sound/unknown", 44100).empty());
    // A known clip at a rate of 0 must give no samples.
    EXPECT_TRUE(render::SynthesizeClip("sound/chips_win", 0).empty());
}

}  // namespace
