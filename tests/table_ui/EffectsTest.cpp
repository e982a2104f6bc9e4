/*
 * Plays the table's visual effects on a simulated loop and compares their state at chosen moments:
 * the winner's glow and hand text, the message strip and the next-round countdown. Where a
 * transition has a length, one check falls inside it and another just after its end, such as 0.2 s
 * and 0.42 s for the glow's fade, so the waits bracket the duration and have to be changed
 * together with it.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "TableUiFixture.h"
#include "table_ui/Canvas_Dialog.h"
#include "table_ui/MessageDisplay.h"
#include "table_ui/WinningEffect.h"
#include "table_ui/WinningHandDisplay.h"

namespace {

using engine::Vec2;
using table_ui::Canvas_Dialog;
using table_ui::MessageDisplay;
using table_ui::WinningEffect;
using table_ui::WinningHandDisplay;
using table_ui_test::ExpectNear;

using EffectsTest = table_ui_test::TableUiTest;

// The angle turned from `from` to `to`, for a glow kept within one turn.
float Turned(float from, float to) {
    // Adding 360 keeps the value positive across the wrap: from 340 to 30 gives -310 + 360 = 50.
    // Full turns are lost, so the two readings must be less than one turn apart.
    return std::fmod(to - from + 360.0f, 360.0f);
}

TEST_F(EffectsTest, WinningGlowFadesInTurnsWhilePlayingAndStopsAfterFadingOut) {
    auto& seat = table.Create("Seat2");
    seat.anchoredPosition = {320, -520};
    WinningEffect& effect = WinningEffect::Create(table, "WinningEffect");
    WinningHandDisplay& hand = WinningHandDisplay::Create(table, "WinningHandDisplay");
    EXPECT_FALSE(hand.text_winningHand->ActiveInHierarchy());

    effect.Play(seat);
    hand.Show("FULLHOUSE");
    ExpectNear(effect.node().WorldPosition(), seat.WorldPosition(), 0.01f);
    EXPECT_TRUE(hand.text_winningHand->ActiveInHierarchy());
    EXPECT_EQ(hand.text_winningHand->text, "FULLHOUSE");

    // Halfway through the fade-in nothing else has begun: the playing flag, the sparkles and the
    // turning all wait for full alpha.
    loop.RunFor(0.2);
    EXPECT_GT(effect.sr_winningGlow->color.a, 0);
    EXPECT_LT(effect.sr_winningGlow->color.a, 1);
    EXPECT_FALSE(effect.isPlaying);
    EXPECT_FALSE(effect.ps_Sparkles->IsPlaying());
    EXPECT_EQ(effect.sr_winningGlow->rotation, 0);

    loop.RunFor(0.22);
    EXPECT_EQ(effect.sr_winningGlow->color.a, 1);
    EXPECT_TRUE(effect.isPlaying);
    EXPECT_TRUE(effect.ps_Sparkles->IsPlaying());

    // 50 degrees a second, for long enough to wrap past a full turn.
    float before = effect.sr_winningGlow->rotation;
    // One second turns the glow 50 degrees, well under the full turn that Turned cannot see.
    loop.RunFor(1.0);
    EXPECT_NEAR(Turned(before, effect.sr_winningGlow->rotation), 50, 0.5f);
    // Eight seconds of turning make about 400 degrees, so an angle that was not wrapped would fail
    // the upper bound.
    loop.RunFor(7.0);
    EXPECT_GE(effect.sr_winningGlow->rotation, 0);
    EXPECT_LT(effect.sr_winningGlow->rotation, 360);

    // The reset between hands: the glow keeps turning while it fades out, then everything stops.
    effect.Stop();
    // The hand text goes at once, while the glow needs its fade-out first.
    hand.Hide();
    EXPECT_FALSE(hand.text_winningHand->ActiveInHierarchy());
    before = effect.sr_winningGlow->rotation;
    loop.RunFor(0.2);
    // The flag stays set through the fade-out because the glow still turns, by about 10 degrees in
    // this 0.2 s.
    EXPECT_TRUE(effect.isPlaying);
    EXPECT_GT(Turned(before, effect.sr_winningGlow->rotation), 5);
    loop.RunFor(0.22);
    EXPECT_EQ(effect.sr_winningGlow->color.a, 0);
    EXPECT_FALSE(effect.isPlaying);
    EXPECT_FALSE(effect.ps_Sparkles->IsPlaying());
    // A stopped glow keeps the angle it reached; it is not turned back to zero.
    before = effect.sr_winningGlow->rotation;
    loop.RunFor(1.0);
    EXPECT_EQ(effect.sr_winningGlow->rotation, before);
}

TEST_F(EffectsTest, StopDuringTheFadeInLeavesTheGlowOff) {
    auto& seat = table.Create("Seat0");
    WinningEffect& effect = WinningEffect::Create(table, "WinningEffect");
    effect.Play(seat);
    loop.RunFor(0.2);
    effect.Stop();
    // Waits well past the moment the fade-in would have finished, to show that its completion no
    // longer starts the sparkles or sets the playing flag.
    loop.RunFor(1.0);
    EXPECT_EQ(effect.sr_winningGlow->color.a, 0);
    EXPECT_FALSE(effect.isPlaying);
    EXPECT_EQ(effect.ps_Sparkles->PlayCount(), 0);
}

TEST_F(EffectsTest, TimedMessageDropsInAndRisesAgain) {
    MessageDisplay& strip = MessageDisplay::Create(table, "MessageDisplay");
    {
        // The instance is looked up for the app in scope, so the scope must be open around the
        // call.
        engine::AppScope scope(app);
        EXPECT_EQ(MessageDisplay::Instance(), &strip);
    }
    // Out of sight above the top edge, and shown just above the centre.
    EXPECT_GE(MessageDisplay::HIDDEN_Y - MessageDisplay::STRIP_HEIGHT / 2, table_ui::LAYOUT_SIZE.y / 2);
    EXPECT_GT(MessageDisplay::SHOWN_Y, 0);
    EXPECT_LT(MessageDisplay::SHOWN_Y, 100);

    // The 1.5 s count from this call and include the drop: the strip is down by 0.52 s, still
    // there at 1.47 s, rising at 1.77 s and hidden again by 2.07 s.
    strip.ShowMessageDialog("Starting Round...", 1.5f);
    EXPECT_EQ(strip.text_Message->text, "Starting Round...");
    EXPECT_EQ(strip.node().anchoredPosition, (Vec2{0, MessageDisplay::HIDDEN_Y}));
    loop.RunFor(0.25);
    EXPECT_LT(strip.node().anchoredPosition.y, MessageDisplay::HIDDEN_Y);
    EXPECT_GT(strip.node().anchoredPosition.y, MessageDisplay::SHOWN_Y);
    loop.RunFor(0.27);
    EXPECT_EQ(strip.node().anchoredPosition, (Vec2{0, MessageDisplay::SHOWN_Y}));
    loop.RunFor(0.95);  // 1.47 s after the call
    EXPECT_EQ(strip.node().anchoredPosition, (Vec2{0, MessageDisplay::SHOWN_Y}));
    loop.RunFor(0.3);
    EXPECT_GT(strip.node().anchoredPosition.y, MessageDisplay::SHOWN_Y);
    EXPECT_LT(strip.node().anchoredPosition.y, MessageDisplay::HIDDEN_Y);
    loop.RunFor(0.3);  // 2.07 s
    EXPECT_EQ(strip.node().anchoredPosition, (Vec2{0, MessageDisplay::HIDDEN_Y}));
}

TEST_F(EffectsTest, StickyMessageOvershootsStaysAndOutlivesAnEarlierTimedOne) {
    MessageDisplay& strip = MessageDisplay::Create(table, "MessageDisplay");
    strip.ShowMessageDialog("first", 1.0f);
    loop.RunFor(0.2);
    // Arrives while the first message is still dropping. That one was due to leave 1 s after its
    // own call, so the strip staying down for over 3 s shows that its pending hide was dropped.
    strip.ShowMessageDialog("Waiting for players...");
    float lowest = strip.node().anchoredPosition.y;
    // The overshoot is brief and the strip ends at SHOWN_Y either way, so the lowest point has to
    // be sampled on each frame.
    for (int i = 0; i < 60; ++i) {
        loop.Step();
        lowest = std::min(lowest, strip.node().anchoredPosition.y);
    }
    EXPECT_LT(lowest, MessageDisplay::SHOWN_Y - 1);  // the elastic overshoot
    loop.RunFor(3.0);
    EXPECT_EQ(strip.node().anchoredPosition, (Vec2{0, MessageDisplay::SHOWN_Y}));
    EXPECT_EQ(strip.text_Message->text, "Waiting for players...");

    strip.HideMessageDialog();
    loop.RunFor(0.25);
    EXPECT_GT(strip.node().anchoredPosition.y, MessageDisplay::SHOWN_Y);
    loop.RunFor(0.27);
    EXPECT_EQ(strip.node().anchoredPosition, (Vec2{0, MessageDisplay::HIDDEN_Y}));
}

TEST_F(EffectsTest, CountdownShowsTenTextsOneASecondThenHidesBothContainers) {
    Canvas_Dialog& dialog = Canvas_Dialog::Create(table, "Canvas_Dialog");
    // Opened before the countdown so that the end of the countdown can be seen to close this
    // container too.
    dialog.ShowWinningPlayer(4, "");
    EXPECT_TRUE(dialog.Container_WinningPlayer->ActiveInHierarchy());
    EXPECT_EQ(dialog.text_WinningPlayer->text, "");

    const double start = loop.Time();
    dialog.ShowNextRoundCountDown();
    EXPECT_TRUE(dialog.Container_StartRoundCountdown->ActiveInHierarchy());
    struct Shown {
        std::string text;
        double at;
    };
    // The first text is set by the call itself, so it is entered at time 0; later ones are added
    // on the frame where the text changes.
    std::vector<Shown> shown{{dialog.text_StartRoundCountdown->text, 0}};
    double hiddenAt = -1;
    // Runs 2 s past the expected end, so that an extra text or a late hide is still recorded.
    while (loop.Time() - start < 12) {
        loop.Step();
        if (dialog.text_StartRoundCountdown->text != shown.back().text) {
            shown.push_back({dialog.text_StartRoundCountdown->text, loop.Time() - start});
        }
        // Keeps only the first hidden frame. If the container never closes, hiddenAt stays -1 and
        // the final check fails.
        if (hiddenAt < 0 && !dialog.Container_StartRoundCountdown->ActiveInHierarchy()) {
            hiddenAt = loop.Time() - start;
            EXPECT_FALSE(dialog.Container_WinningPlayer->ActiveInHierarchy());
        }
    }
    ASSERT_EQ(shown.size(), 10u);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Entry 0 reads 9 and entry 9 reads 0, which stays up for the last second until the hide
        // at 10 s. The size check above keeps the unsigned 9 - i from wrapping.
        EXPECT_EQ(shown[i].text, "NEXT ROUND STARTING IN..." + std::to_string(9 - i));
        EXPECT_NEAR(shown[i].at, static_cast<double>(i), 0.02) << i;
    }
    EXPECT_NEAR(hiddenAt, 10, 0.02);
}

}  // namespace
