#include <gtest/gtest.h>

#include <vector>

#include "cards/CardSkin.h"
#include "cards/CardsManager.h"
#include "engine/Loop.h"
#include "engine/Random.h"

namespace cards {
namespace {

constexpr int TEXAS = 0;
constexpr int OMAHA = 1;

// Remembers when, in game time, each card was sent into a seat.
class TimedTable : public MemoryCardTable {
public:
    explicit TimedTable(engine::Loop& loop) : loop_(loop) {}
    std::vector<double> fetchTimes;
    // Stays at -1 until the local cards are shown; a repeated call would leave the time of the
    // last one.
    double myCardsShownAt = -1;

    // The base call records the fetch and the time is pushed right after it, so the tests can pair
    // fetchTimes[i] with fetches[i].
    void FetchCard(int seatIndex, int slot, float animationTime) override {
        MemoryCardTable::FetchCard(seatIndex, slot, animationTime);
        fetchTimes.push_back(loop_.Time());
    }
    void SetMyPlayerCards() override {
        MemoryCardTable::SetMyPlayerCards();
        myCardsShownAt = loop_.Time();
    }

private:
    engine::Loop& loop_;
};

class CardsSceneTest : public ::testing::Test {
protected:
    static constexpr double FRAME = 1.0 / 60;
    // Members are built in this order and destroyed in reverse: app and table take the loop, and
    // deck takes app, so the loop has to stay first among them.
    engine::Loop loop{engine::ClockMode::VIRTUAL, FRAME};
    engine::App& app = loop.AddApp("peer", {.seed = 1, .prefs = nullptr, .calendar = nullptr});
    engine::Random random{17};
    TimedTable table{loop};
    engine::Node& deck = app.CreateRoot("Deck");
    CardsManager* manager = nullptr;

    void Start(int gameType, int maxPlayers, std::vector<int> activeSeats) {
        for (int seat : activeSeats) table.seats[static_cast<std::size_t>(seat)].isActive = true;
        manager = &deck.AddBehaviour<CardsManager>();
        manager->Setup(gameType, maxPlayers, table, &random);
    }
    // Draws on a master and applies the record here, as a peer receiving it.
    void Deal() {
        // The copy takes only the MemoryCardTable part, with the seats and flags set so far, so
        // the master's work adds nothing to fetchTimes.
        MemoryCardTable masterTable = table;
        CardsManager master;
        // The game type is not stored by Start, so it is read back from the number of hole cards.
        master.Setup(manager->cardsToBeDistributed == OMAHA_HOLE_CARDS ? OMAHA : TEXAS, manager->MaxPlayers(),
                     masterTable, &random);
        master.DistributeCardsOnNetwork();
        ASSERT_TRUE(manager->SetCardsInfo(masterTable.sentRecords.at(0)).ok());
    }
};

TEST_F(CardsSceneTest, BuildsTheDeckFaceDownAtTheDeckPosition) {
    Start(TEXAS, 5, {});
    {
        engine::AppScope scope(app);
        EXPECT_EQ(CardsManager::Instance(), manager);
    }
    // The 52 cards, and a stand-in for every seat's hole-card slot that shows nothing until a
    // seat is dealt a card this peer may not see.
    ASSERT_EQ(deck.Children().size(), 52u + MAX_SEATS * HOLE_CARD_SLOTS);
    for (const Card& card : manager->list_hiddenCards) {
        ASSERT_NE(card.picture, nullptr);
        EXPECT_FALSE(card.picture->ActiveSelf());
        EXPECT_EQ(card.picture->pictureId, "card_back");
    }
    for (const Card& card : manager->list_allCards) {
        ASSERT_NE(card.picture, nullptr);
        EXPECT_EQ(card.picture->pictureId, "card_back");
        EXPECT_EQ(card.picture->scale, (engine::Vec2{DECK_CARD_SCALE, DECK_CARD_SCALE}));
        EXPECT_EQ(card.picture->sortingOrder, DECK_SORTING_ORDER);
        EXPECT_EQ(card.GetFrontSprite(), "card_front_" + std::to_string(card.spriteIndex));
    }
    EXPECT_EQ(manager->list_allCards[51].GetFrontSprite(), "card_front_51");  // the ace of diamonds
}

TEST_F(CardsSceneTest, DealsOneCardEveryThreeTenthsOfASecondFromTheSmallBlind) {
    Start(OMAHA, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    table.myPlayerActive = true;
    table.isCardsDistributed = true;
    table.smallBlindIndex = 7;
    const double start = loop.Time();
    Deal();
    ASSERT_EQ(table.fetches.size(), 1u);  // the routine runs at once up to its first wait
    loop.RunFor(11.0);
    ASSERT_EQ(table.fetches.size(), 36u);
    EXPECT_EQ(table.fetches[0].seatIndex, 7);
    EXPECT_EQ(table.fetches[1].seatIndex, 8);
    EXPECT_EQ(table.fetches[2].seatIndex, 0);
    // Every seat gets a card before the next slot begins: fetch 9 opens the second round, and
    // fetch 35, being 3 x 9 + 8, closes the fourth.
    EXPECT_EQ(table.fetches[9].slot, 1);
    EXPECT_EQ(table.fetches[35].slot, 3);
    for (std::size_t i = 0; i < table.fetchTimes.size(); ++i) {
        // The allowance is a single frame for late cards as for early ones, so the rounding of
        // waits to frames must not add up over the deal.
        EXPECT_NEAR(table.fetchTimes[i] - start, 0.3 * static_cast<double>(i), FRAME + 1e-9) << i;
    }
    // The control panel shows the local cards when the last wait is over: 36 x 0.3 s.
    EXPECT_NEAR(table.myCardsShownAt - start, 10.8, FRAME + 1e-9);
    EXPECT_EQ(table.dealerAnimations, 36);
    EXPECT_EQ(table.dealSounds, 36);
}

TEST_F(CardsSceneTest, ASpectatorGetsOneCardPerFrame) {
    Start(TEXAS, 5, {1, 3});
    table.isCardsDistributed = true;
    Deal();
    loop.RunFor(1.0);
    ASSERT_EQ(table.fetches.size(), 4u);
    for (std::size_t i = 1; i < table.fetchTimes.size(); ++i) {
        EXPECT_NEAR(table.fetchTimes[i] - table.fetchTimes[i - 1], FRAME, 1e-9) << i;
    }
    EXPECT_EQ(table.dealerAnimations, 0);
    EXPECT_EQ(table.dealSounds, 4);
    EXPECT_EQ(table.myPlayerCardsShown, 0);
}

TEST_F(CardsSceneTest, OpenCardShrinksTheWidthShowsTheFrontAndGrowsBack) {
    Start(TEXAS, 5, {});
    Card& card = manager->list_allCards[12];
    card.picture->scale = {0.5f, 0.5f};
    card.OpenCard(0.5f);
    // Given 0.5, the flip is looked at after 0.2 s, 0.3 s and 0.6 s: the picture has to change
    // between the first two, with the width restored by the last.
    loop.RunFor(0.2);
    EXPECT_LT(card.picture->scale.x, 0.5f);
    EXPECT_FLOAT_EQ(card.picture->scale.y, 0.5f);
    EXPECT_EQ(card.picture->pictureId, "card_back");
    loop.RunFor(0.1);
    EXPECT_EQ(card.picture->pictureId, "card_front_12");
    EXPECT_TRUE(card.isFaceUp);
    loop.RunFor(0.3);
    EXPECT_FLOAT_EQ(card.picture->scale.x, 0.5f);
    // No time is run after this call, so closing has to take effect at once.
    card.CloseCard();
    EXPECT_EQ(card.picture->pictureId, "card_back");
    EXPECT_FALSE(card.isFaceUp);
}

TEST_F(CardsSceneTest, CommunityCardsGoToTheirAnchorsAndTurnOver) {
    Start(TEXAS, 5, {0, 1});
    auto& holder = app.CreateRoot("CommunityCards");
    for (int k = 0; k < 5; ++k) {
        auto& anchor = holder.Create("Position" + std::to_string(k));
        anchor.anchoredPosition = {100.0f * static_cast<float>(k), 50};
        anchor.scale = {0.12f, 0.12f};
    }
    manager->communityCardsHolder = &holder;
    table.communityCardsRound = CommunityCardsRound::TURN;  // a late joiner on the turn
    Deal();
    loop.RunFor(1.0);
    for (int k = 0; k < 5; ++k) {
        const Card* card = manager->communityCards[static_cast<std::size_t>(k)];
        ASSERT_NE(card, nullptr);
        // On the turn cards 0 to 3 are open and card 4 stays face down, so its place is not
        // checked.
        const bool open = k < 4;
        EXPECT_EQ(card->isFaceUp, open) << k;
        if (!open) continue;
        const engine::Vec2 at = card->picture->WorldPosition();
        const engine::Vec2 want = holder.Child(static_cast<std::size_t>(k))->WorldPosition();
        EXPECT_NEAR(at.x, want.x, 1e-3) << k;
        EXPECT_NEAR(at.y, want.y, 1e-3) << k;
        EXPECT_NEAR(card->picture->scale.x, 0.12f, 1e-6) << k;
        EXPECT_EQ(card->picture->pictureId, card->GetFrontSprite()) << k;
    }
    // The table still says TURN, yet this call has to turn the fifth card as well.
    manager->OpenCommunityCards();
    loop.RunFor(1.0);
    EXPECT_TRUE(manager->communityCards[4]->isFaceUp);
}

// Another seat's cards are stand-ins that show their backs wherever they go; when the cards are
// told (a hand shown before the showdown) each takes its stand-in's place on the table, and the
// stand-in leaves the table.
TEST_F(CardsSceneTest, ACardToldLateTakesItsStandInsPlace) {
    Start(TEXAS, 5, {0, 1});
    table.myPlayerActive = true;
    table.isCardsDistributed = true;
    MemoryCardTable masterTable = table;
    CardsManager master;
    master.Setup(TEXAS, 5, masterTable, &random);
    master.DistributeCardsOnNetwork();
    CardsData told = master.cardsData;
    told.playersCardInfo[1] = PlayersCardInfo{};
    told.communityCardsIndices.fill(NO_CARD);
    ASSERT_TRUE(manager->SetCardsInfo(told.ToJson()).ok());
    loop.RunFor(2.0);
    Card* standIn = table.seats[1].cardsInHand[0];
    ASSERT_NE(standIn, nullptr);
    ASSERT_FALSE(standIn->IsKnown());
    ASSERT_TRUE(standIn->picture->ActiveSelf());
    // Where the seat put it and turned it over: a stand-in has no face to show.
    standIn->picture->anchoredPosition = {300, -200};
    standIn->picture->rotation = 12;
    standIn->picture->scale = {0.06f, 0.06f};
    standIn->OpenCard(0.5f);
    loop.RunFor(1.0);
    EXPECT_EQ(standIn->picture->pictureId, "card_back");

    ASSERT_TRUE(manager->SetCardsInfo(master.cardsData.ToJson()).ok());
    Card* card = table.seats[1].cardsInHand[0];
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->cardIndex, master.cardsData.playersCardInfo[1].cardIndices[0]);
    EXPECT_EQ(card->picture->anchoredPosition, (engine::Vec2{300, -200}));
    EXPECT_EQ(card->picture->rotation, 12.0f);
    loop.RunFor(1.0);
    EXPECT_EQ(card->picture->pictureId, card->GetFrontSprite()) << "the stand-in lay face up, so the card does";
    EXPECT_NEAR(card->picture->scale.x, 0.06f, 1e-6);
    EXPECT_FALSE(standIn->picture->ActiveSelf());
    EXPECT_EQ(standIn->picture->anchoredPosition, (engine::Vec2{0, 0}));
    EXPECT_EQ(table.fetches.size(), 4u) << "the cards were dealt once";
}

TEST_F(CardsSceneTest, ResetBringsEveryCardBackAndStopsWhatWasStillMoving) {
    Start(TEXAS, 5, {0, 1, 2});
    table.myPlayerActive = true;
    table.isCardsDistributed = true;
    Deal();
    manager->OpenCommunityCards();
    Card& flipping = *manager->communityCards[0];
    loop.RunFor(0.1);  // the deal is still going and the flop is mid-flip
    flipping.picture->color = {1, 0, 0, 1};
    flipping.picture->anchoredPosition = {40, 40};
    const std::size_t fetchesBefore = table.fetches.size();
    manager->Reset();
    // Two more seconds give any surviving routine time to show itself by a further fetch or a
    // changed picture.
    loop.RunFor(2.0);
    EXPECT_EQ(table.fetches.size(), fetchesBefore);
    EXPECT_EQ(manager->list_activeCards.size(), 52u);
    for (const Card& card : manager->list_allCards) {
        EXPECT_FALSE(card.isFaceUp);
        EXPECT_EQ(card.picture->pictureId, "card_back");
        EXPECT_EQ(card.picture->anchoredPosition, (engine::Vec2{0, 0}));
        EXPECT_EQ(card.picture->rotation, 0.0f);
        EXPECT_NEAR(card.picture->scale.x, DECK_CARD_SCALE, 1e-6);
        EXPECT_EQ(card.picture->color, engine::Color::White());
        EXPECT_EQ(card.picture->sortingOrder, DECK_SORTING_ORDER);
    }
}

}  // namespace
}  // namespace cards
