/*
 * Checks the label that shows a seat's last move and its amount, step by step on a virtual clock.
 * ShowPlayerStatusLabel grows the label, opens the amount box and fades the text in, which takes
 * about a second; CollectToMainPotAnimationEffect then closes it and, when there is an amount,
 * sends a coin to the pot. Tests that examine a finished label therefore run 1.1 s after showing
 * it and before collecting. The timings in the tests are tied to each other, so changing one
 * animation length moves several checks.
 */
#include <cmath>
#include <limits>

#include "TableUiFixture.h"
#include "table_ui/PlayerStatusLabel.h"
#include "table_ui/SpritesManager.h"

namespace {

using engine::Vec2;
using table::MoveType;
using table_ui::PlayerStatusLabel;
using table_ui_test::ExpectNear;

class PlayerStatusLabelTest : public table_ui_test::TableUiTest {
protected:
    // The pot and the seat sit at different places so that a coin's start and end can be told
    // apart, and the pot is handed to the label because the collect needs a target.
    void SetUp() override {
        table_ui::SpritesManager::Create(app.Root(), "SpritesManager");
        pot = &table.Create("mainPotContainer");
        pot->anchoredPosition = {0, 150};
        seat = &table.Create("Seat3");
        seat->anchoredPosition = {-350, -400};
        label = &PlayerStatusLabel::Create(*seat, "PlayerStatusLabel");
        // The screen builder places the label after building it.
        label->node().anchoredPosition = {120, 90};
        label->mainPotContainer = pot;
        // This step comes after the placement so that the label records the placed position:
        // defaultPosition is expected to be (120, 90).
        loop.Step();
    }

    // The coin is looked up by name under the table each time, so null means either that it has
    // not left yet or that it has already been removed.
    engine::Node* FlyingCoin() const { return table.Find("PlayerStatusLabel_Coin"); }

    engine::Node* pot = nullptr;
    engine::Node* seat = nullptr;
    PlayerStatusLabel* label = nullptr;
};

TEST_F(PlayerStatusLabelTest, RecordsItsLayoutAndStartsHidden) {
    EXPECT_EQ(label->node().scale, (Vec2{0, 0}));
    EXPECT_EQ(label->defaultPosition, (Vec2{120, 90}));
    EXPECT_EQ(label->defaultLocalX_sr_Status, label->sr_status->anchoredPosition.x);
    // A zero offset would make the icon's centred and laid-out positions the same, and the slide
    // checks in the other tests would prove nothing.
    EXPECT_NE(label->defaultLocalX_sr_Status, 0);
    EXPECT_EQ(label->defaultScale_container_AmountText, (Vec2{1, 1}));
}

TEST_F(PlayerStatusLabelTest, MoveGrowsInThenOpensTheBoxAndFadesInTheAmount) {
    label->ShowPlayerStatusLabel(MoveType::CALL, 1250);
    // The picture id ends in the number of the move type: 5 here for CALL, and 3, 4 and 6 for
    // FOLD, CHECK and BET in the tests below.
    EXPECT_EQ(label->sr_status->pictureId, "move/5");
    EXPECT_EQ(label->sr_status->anchoredPosition, (Vec2{0, 0}));
    // The box starts closed in width only, at scale (0, 1), with the icon centred over it. As it
    // opens, the icon slides out to its laid-out x.
    EXPECT_EQ(label->container_AmountText->scale, (Vec2{0, 1}));
    EXPECT_EQ(label->text_Amount->color.a, 0);
    // The icon sorts one above the box and the text, so it covers them while they share the
    // centre.
    EXPECT_EQ(label->sr_status->sortingOrder, 11);
    EXPECT_EQ(label->text_Amount->sortingOrder, 10);
    EXPECT_EQ(dynamic_cast<engine::Picture&>(*label->container_AmountText->Child(0)).sortingOrder, 10);

    loop.RunFor(0.2);
    EXPECT_GT(label->node().scale.x, 0);
    EXPECT_LT(label->node().scale.x, 1);
    EXPECT_EQ(label->text_Amount->text, "");  // the amount is written once the label is full size

    loop.RunFor(0.15);
    EXPECT_EQ(label->node().scale, (Vec2{1, 1}));
    EXPECT_EQ(label->text_Amount->text, "$1250");
    EXPECT_LT(label->container_AmountText->scale.x, 1);

    // The box is open 0.7 s in; the text has faded in to white 0.3 s later.
    loop.RunFor(0.4);
    EXPECT_EQ(label->container_AmountText->scale, (Vec2{1, 1}));
    EXPECT_EQ(label->sr_status->anchoredPosition.x, label->defaultLocalX_sr_Status);
    // The clock stands at 0.2 + 0.15 + 0.4 = 0.75 s, after the box has opened but before the fade
    // ends at 1.0 s. The next run reaches 1.05 s.
    EXPECT_LT(label->text_Amount->color.a, 1);
    loop.RunFor(0.3);
    EXPECT_EQ(label->text_Amount->color, engine::Color::White());
}

TEST_F(PlayerStatusLabelTest, CheckWithNoBetShowsZeroAndClosesWithoutACoin) {
    label->ShowPlayerStatusLabel(MoveType::CHECK, 0);
    loop.RunFor(1.1);
    EXPECT_EQ(label->sr_status->pictureId, "move/4");
    EXPECT_EQ(label->text_Amount->text, "$0");

    label->CollectToMainPotAnimationEffect(1.5f, 0);
    loop.RunFor(0.4);
    // The close runs in two stages: at 0.4 s the box is narrowing while the label keeps its full
    // size, and by 0.8 s the whole label is at zero.
    EXPECT_EQ(label->node().scale, (Vec2{1, 1}));
    EXPECT_LT(label->container_AmountText->scale.x, 1);
    loop.RunFor(0.4);
    EXPECT_EQ(label->node().scale, (Vec2{0, 0}));
    // Sixty steps are one more second, which carries the clock to 1.8 s, past the 1.5 s collect.
    // Looking after each step catches a coin that exists only briefly.
    for (int i = 0; i < 60; ++i) {
        loop.Step();
        ASSERT_EQ(FlyingCoin(), nullptr);
    }
}

// A fold with nothing in front of the seat shows the icon alone; chips in front still show.
TEST_F(PlayerStatusLabelTest, AFoldShowsItsAmountBoxOnlyWithChipsInFront) {
    // Negative zero compares equal to zero, so it must keep the box closed too. The last case also
    // shows that the same label can open its box after an icon-only fold.
    const std::pair<float, bool> cases[] = {{0, false}, {-0.0f, false}, {40, true}};
    for (const auto& [amount, boxOpen] : cases) {
        label->ShowPlayerStatusLabel(MoveType::FOLD, amount);
        loop.RunFor(1.1);
        EXPECT_EQ(label->sr_status->pictureId, "move/3");
        EXPECT_EQ(label->container_AmountText->scale.x > 0.99f, boxOpen) << amount;
    }
}

TEST_F(PlayerStatusLabelTest, CollectFliesACoinWithTheIconToThePotAndRestoresTheLayout) {
    label->ShowPlayerStatusLabel(MoveType::BET, 500);
    loop.RunFor(1.1);
    // Both positions are taken before the collect starts, because the collect puts the label back
    // to its defaults and hides it.
    const Vec2 labelWorld = label->node().WorldPosition();
    const Vec2 potWorld = pot->WorldPosition();

    const double collectStart = loop.Time();
    label->CollectToMainPotAnimationEffect(1.5f, 500);
    loop.RunFor(0.5);
    EXPECT_LT(std::abs(label->sr_status->anchoredPosition.x), std::abs(label->defaultLocalX_sr_Status));
    EXPECT_LT(label->container_AmountText->scale.x, 1);

    // Half-way through, the coin leaves from the label.
    ASSERT_TRUE(loop.RunUntil([&] { return FlyingCoin() != nullptr; }, 1.0));
    // Half of the 1.5 s collect is 0.75 s; the tolerance of 0.02 s is a little more than one frame
    // of 1/60 s.
    EXPECT_NEAR(loop.Time() - collectStart, 0.75, 0.02);
    engine::Node* coin = FlyingCoin();
    EXPECT_EQ(dynamic_cast<engine::Picture&>(*coin).pictureId, "chip/coin");
    EXPECT_EQ(dynamic_cast<engine::Picture&>(*coin->Find("Icon")).pictureId, "move/6");
    // In table units the pot is at y = 150 and the label at -400 + 90 = -310, so the coin flies
    // upwards and must still be within the first tenth of the climb.
    EXPECT_LT(coin->WorldPosition().y - labelWorld.y, 0.1f * (potWorld.y - labelWorld.y));
    // The label went back to its laid-out values, hidden, as the coin left.
    EXPECT_EQ(label->node().scale, (Vec2{0, 0}));
    EXPECT_EQ(label->node().anchoredPosition, label->defaultPosition);
    EXPECT_EQ(label->sr_status->anchoredPosition.x, label->defaultLocalX_sr_Status);
    EXPECT_EQ(label->container_AmountText->scale, label->defaultScale_container_AmountText);

    // It arrives at the pot at the end of the collect and is removed there.
    Vec2 last = coin->WorldPosition();
    ASSERT_TRUE(loop.RunUntil(
        [&] {
            // The position is copied while the coin still exists. Once the lookup gives null the
            // node is gone, so the earlier coin pointer must not be used after this wait.
            if (FlyingCoin() == nullptr) return true;
            last = FlyingCoin()->WorldPosition();
            return false;
        },
        1.0));
    EXPECT_NEAR(loop.Time() - collectStart, 1.5, 0.02);
    // The last position seen can be a frame short of the arrival, hence a wider tolerance than the
    // default 0.5.
    ExpectNear(last, potWorld, 1);
}

TEST_F(PlayerStatusLabelTest, AMoveDuringTheCollectTakesOver) {
    label->ShowPlayerStatusLabel(MoveType::BIG_BLIND, 20);
    loop.RunFor(1.1);
    label->CollectToMainPotAnimationEffect(1.5f, 20);
    loop.RunFor(0.3);
    // The new move comes at 0.3 s, before the coin would leave at 0.75 s. The run then ends 1.8 s
    // after the collect began, so any step left over from it would have had time to hide the label
    // or reset its text.
    label->ShowPlayerStatusLabel(MoveType::RAISE, 80);
    loop.RunFor(1.5);
    EXPECT_EQ(FlyingCoin(), nullptr);
    EXPECT_EQ(label->node().scale, (Vec2{1, 1}));
    EXPECT_EQ(label->container_AmountText->scale, (Vec2{1, 1}));
    EXPECT_EQ(label->text_Amount->text, "$80");
}

TEST_F(PlayerStatusLabelTest, AmountsUseTheInjectedFormat) {
    label->formatAmount = [](float amount) { return "#" + std::to_string(static_cast<int>(amount)); };
    label->ShowPlayerStatusLabel(MoveType::SMALL_BLIND, 10);
    loop.RunFor(0.4);
    EXPECT_EQ(label->text_Amount->text, "#10");

    struct Case {
        float amount;
        const char* text;
    };
    // Amounts come out as whole numbers, a small negative one loses its sign, and NaN and infinity
    // read as zero, since neither can be converted to an integer.
    const Case cases[] = {{0, "$0"},
                          {-0.3f, "$0"},
                          {12.4f, "$12"},
                          {1e9f, "$1000000000"},
                          {std::numeric_limits<float>::quiet_NaN(), "$0"},
                          {std::numeric_limits<float>::infinity(), "$0"}};
    for (const Case& c : cases) EXPECT_EQ(PlayerStatusLabel::DefaultFormatAmount(c.amount), c.text) << c.amount;
}

}  // namespace
