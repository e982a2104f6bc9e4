#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "CardTestSupport.h"
#include "cards/CardsManager.h"
#include "engine/Log.h"
#include "engine/Random.h"

namespace cards {
namespace {

using testing::Ints;
using testing::Texts;

constexpr int TEXAS = 0;
constexpr int OMAHA = 1;

// The manager works on the table beside it after Setup, so the two must stay together; a copied or
// moved Table would leave its manager on the old one.
struct Table {
    MemoryCardTable table;
    CardsManager manager;

    Table(int gameType, int maxPlayers, std::vector<int> activeSeats, engine::RandomSource* random) {
        for (int seat : activeSeats) table.seats[static_cast<std::size_t>(seat)].isActive = true;
        manager.Setup(gameType, maxPlayers, table, random);
    }
    // Gives -1 for an empty slot, the same mark the record uses, so the result can be compared
    // directly with a seat's cardIndices.
    std::vector<int> SlotIndices(int seat) const {
        std::vector<int> result;
        for (const Card* card : table.seats[static_cast<std::size_t>(seat)].cardsInHand) {
            result.push_back(card ? card->cardIndex : -1);
        }
        return result;
    }
};

// The deal is the dealing order applied to the deck the master committed to just before: seat s's
// hole cards from places s * holeCards on, the board from place 9 * holeCards on, whoever plays.
TEST(Draw, TakesTheDealFromTheCommittedDeckInTheDealingOrder) {
    engine::Random random(17);
    for (const auto& [gameType, holeCards] : {std::pair{OMAHA, 4}, std::pair{TEXAS, 2}}) {
        Table t(gameType, 5, {0, 2, 3}, &random);
        t.manager.DistributeCardsOnNetwork();
        const CommittedDeck* deck = t.manager.DealtDeck();
        ASSERT_NE(deck, nullptr);
        ASSERT_EQ(t.table.sentCommitments, (std::vector<std::string>{deck->commitment}));
        EXPECT_EQ(deck->commitment, DeckCommitment(deck->deck, deck->salt));
        const CardsData& data = t.manager.cardsData;
        std::vector<int> expected;
        for (int seat : {0, 2, 3}) {
            for (int slot = 0; slot < RECORD_HOLE_SLOTS; ++slot) {
                expected.push_back(slot < holeCards ? deck->deck[static_cast<std::size_t>(seat * holeCards + slot)]
                                                    : -1);
            }
        }
        std::vector<int> dealt;
        for (int seat : {0, 2, 3}) {
            for (int card : data.playersCardInfo[static_cast<std::size_t>(seat)].cardIndices) dealt.push_back(card);
        }
        EXPECT_EQ(dealt, expected);
        EXPECT_EQ(Ints(data.playersCardInfo[1].cardIndices), (std::vector<int>{-1, -1, -1, -1}));
        for (int position = 0; position < RECORD_COMMUNITY_SLOTS; ++position) {
            EXPECT_EQ(data.communityCardsIndices[static_cast<std::size_t>(position)],
                      deck->deck[static_cast<std::size_t>(9 * holeCards + position)]);
        }
        ASSERT_EQ(t.table.sentRecords.size(), 1u);
        EXPECT_EQ(t.table.sentRecords[0], data.ToJson());
        EXPECT_EQ(t.manager.list_activeCards.size(), static_cast<std::size_t>(DECK_SIZE - 3 * holeCards - 5));
        // The deck is the hand's only: the next hand's reset forgets it.
        t.manager.Reset();
        EXPECT_EQ(t.manager.DealtDeck(), nullptr);
    }
}

TEST(Draw, NeverDealsACardTwiceAndLeavesInactiveSeatsEmpty) {
    // One fixed seed drives both the choice of seats and the draws, so a failing deal number can
    // be reproduced.
    engine::Random random(99);
    std::array<int, DECK_SIZE> seenInFirstSlot{};
    for (int deal = 0; deal < 3000; ++deal) {
        const bool omaha = deal % 2 == 1;
        std::vector<int> active;
        for (int seat = 0; seat < MAX_SEATS; ++seat) {
            // Leaves a seat out one time in three, so deals range over many mixes of active and
            // inactive seats.
            if (random.Below(3) != 0) active.push_back(seat);
        }
        // Even nine Omaha seats need only 9 x 4 + 5 = 41 of the 52 cards, so the deck cannot run
        // out.
        Table t(omaha ? OMAHA : TEXAS, MAX_SEATS, active, &random);
        t.manager.DistributeCardsOnNetwork();
        const CardsData& data = t.manager.cardsData;
        std::set<int> dealt;
        int count = 0;
        for (int seat = 0; seat < MAX_SEATS; ++seat) {
            const bool isActive = std::count(active.begin(), active.end(), seat) == 1;
            const auto& slots = data.playersCardInfo[static_cast<std::size_t>(seat)].cardIndices;
            for (int slot = 0; slot < RECORD_HOLE_SLOTS; ++slot) {
                const int value = slots[static_cast<std::size_t>(slot)];
                const bool expectCard = isActive && slot < (omaha ? 4 : 2);
                ASSERT_EQ(value != NO_CARD, expectCard) << "deal " << deal << " seat " << seat << " slot " << slot;
                if (value == NO_CARD) continue;
                ASSERT_GE(value, 0);
                ASSERT_LT(value, DECK_SIZE);
                dealt.insert(value);
                ++count;
            }
        }
        for (const int value : data.communityCardsIndices) {
            ASSERT_NE(value, NO_CARD);
            dealt.insert(value);
            ++count;
        }
        // The set drops repeats, so its size matches the count only if no card was dealt twice.
        ASSERT_EQ(dealt.size(), static_cast<std::size_t>(count)) << "deal " << deal;
        ASSERT_EQ(t.manager.list_activeCards.size(), static_cast<std::size_t>(DECK_SIZE - count));
        // 3000 deals over 52 cards give about 58 hits for each card, so the limit of 20 below
        // leaves wide room for chance.
        ++seenInFirstSlot[static_cast<std::size_t>(data.communityCardsIndices[0])];
    }
    // Every card turns up as the first community card now and then.
    for (int n : seenInFirstSlot) EXPECT_GT(n, 20);
}

TEST(ApplyRecord, PlacesEverySeatsCardsAndIsHarmlessTwice) {
    engine::Random random(5);
    Table master(OMAHA, 5, {0, 1, 3}, &random);
    master.manager.DistributeCardsOnNetwork();
    // Only this text passes between the tables. Each manager has its own Card objects, so the
    // comparisons below go by card index and not by pointer.
    const std::string record = master.table.sentRecords.at(0);

    // A peer whose seat 4 still holds a card from somewhere gets four empty slots there.
    Table peer(OMAHA, 5, {0, 1, 3}, &random);
    peer.table.seats[4].cardsInHand[0] = &peer.manager.list_allCards[7];
    ASSERT_TRUE(peer.manager.SetCardsInfo(record).ok());
    for (int seat = 0; seat < 5; ++seat) {
        EXPECT_EQ(peer.SlotIndices(seat),
                  Ints(master.manager.cardsData.playersCardInfo[static_cast<std::size_t>(seat)].cardIndices))
            << seat;
    }
    EXPECT_EQ(peer.SlotIndices(4), (std::vector<int>{-1, -1, -1, -1}));
    for (int position = 0; position < COMMUNITY_CARD_SLOTS; ++position) {
        const Card* card = peer.manager.communityCards[static_cast<std::size_t>(position)];
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->cardIndex, master.manager.cardsData.communityCardsIndices[static_cast<std::size_t>(position)]);
        // No street has been opened yet, so the board is placed face down.
        EXPECT_FALSE(card->isFaceUp);
    }
    const std::vector<Card*> deckAfterFirst = peer.manager.list_activeCards;
    EXPECT_EQ(deckAfterFirst.size(), 52u - 17u);

    ASSERT_TRUE(peer.manager.SetCardsInfo(record).ok());
    // Compares the pointers in order, so a second pass may neither remove more cards nor rearrange
    // the deck.
    EXPECT_EQ(peer.manager.list_activeCards, deckAfterFirst);
    EXPECT_EQ(peer.SlotIndices(0), Ints(master.manager.cardsData.playersCardInfo[0].cardIndices));

    // The master receives its own record: its deck is already without those cards.
    const std::vector<Card*> masterDeck = master.manager.list_activeCards;
    ASSERT_TRUE(master.manager.SetCardsInfo(record).ok());
    EXPECT_EQ(master.manager.list_activeCards, masterDeck);
}

TEST(ApplyRecord, IgnoresARecordItCannotReadAndSkipsUnknownCards) {
    engine::Random random(5);
    Table peer(TEXAS, 3, {0, 1}, &random);
    auto capture = std::make_shared<engine::CaptureLogSink>();
    engine::Log::AddSink(capture);
    EXPECT_FALSE(peer.manager.SetCardsInfo(R"({"playersCardInfo":[{"cardIndices":[1,)").ok());
    // Sinks are shared by the whole process; left in place, this one would go on collecting lines
    // from later code.
    engine::Log::RemoveSink(capture);
    EXPECT_TRUE(capture->Contains("ignored a deal record that cannot be read"));
    // A record that fails to parse must change nothing: the deck is still full and cardsData still
    // empty.
    EXPECT_EQ(peer.manager.list_activeCards.size(), 52u);
    EXPECT_EQ(peer.manager.cardsData, CardsData{});

    ASSERT_TRUE(
        peer.manager.SetCardsInfo(R"({"playersCardInfo":[{"cardIndices":[60,3]}],"communityCardsIndices":[-7,4]})")
            .ok());
    // 60 lies outside 0 to 51 and leaves its slot empty, while 3 keeps its own position and does
    // not move up.
    EXPECT_EQ(peer.SlotIndices(0), (std::vector<int>{-1, 3, -1, -1}));
    EXPECT_EQ(peer.manager.communityCards[0], nullptr);
    EXPECT_EQ(peer.manager.communityCards[1]->cardIndex, 4);
    // Only cards 3 and 4 were placed, so two left the deck.
    EXPECT_EQ(peer.manager.list_activeCards.size(), 50u);

    // The arguments are seat, slot and card. Placing card 9 takes it from the deck, 50 to 49,
    // while NO_CARD just leaves the slot empty.
    peer.manager.SetCardInHand(1, 1, 9);
    peer.manager.SetCardInHand(1, 0, NO_CARD);
    EXPECT_EQ(peer.SlotIndices(1), (std::vector<int>{-1, 9, -1, -1}));
    EXPECT_EQ(peer.manager.list_activeCards.size(), 49u);
}

// A position without a card counts as not open, so the result has one entry per board position
// either way.
std::vector<bool> FaceUp(const CardsManager& manager) {
    std::vector<bool> result;
    for (const Card* card : manager.communityCards) result.push_back(card != nullptr && card->isFaceUp);
    return result;
}

// What a peer may be told of a deal: the hole cards of `seen` seats and the first `open`
// community cards; everything else is -1.
std::string Masked(const CardsData& deal, const std::set<int>& seen, int open) {
    CardsData told;
    for (int seat : seen) told.playersCardInfo[static_cast<std::size_t>(seat)] = deal.playersCardInfo[static_cast<std::size_t>(seat)];
    for (int position = 0; position < open; ++position) {
        told.communityCardsIndices[static_cast<std::size_t>(position)] =
            deal.communityCardsIndices[static_cast<std::size_t>(position)];
    }
    return told.ToJson();
}

bool IsStandIn(const Card* card) { return card != nullptr && !card->IsKnown(); }

// The peer at seat 1 is told its own cards, each street's cards before the street opens and the
// hands shown before the showdown, every record twice: it deals once, places each card once and
// never takes a stand-in for a card.
TEST(MaskedRecord, AddsWhatEachRecordTellsAndDealsOnce) {
    engine::Random random(21);
    Table master(TEXAS, 5, {0, 1, 3}, &random);
    master.manager.DistributeCardsOnNetwork();
    const CardsData& deal = master.manager.cardsData;
    Table peer(TEXAS, 5, {0, 1, 3}, nullptr);
    peer.table.isCardsDistributed = true;
    peer.table.myPlayerActive = true;

    struct Step {
        std::set<int> seen;
        int open;
        bool opensStreet;
    };
    const std::vector<Step> steps{{{1}, 0, false}, {{1}, 3, true}, {{1}, 4, true}, {{1}, 5, true}, {{0, 1, 3}, 5, false}};
    for (const Step& step : steps) {
        for (int copy = 0; copy < 2; ++copy) {
            ASSERT_TRUE(peer.manager.SetCardsInfo(Masked(deal, step.seen, step.open)).ok());
            for (int seat : {0, 1, 3}) {
                const auto& slots = peer.table.seats[static_cast<std::size_t>(seat)].cardsInHand;
                for (int slot = 0; slot < 2; ++slot) {
                    const Card* card = slots[static_cast<std::size_t>(slot)];
                    if (step.seen.contains(seat)) {
                        ASSERT_NE(card, nullptr);
                        EXPECT_EQ(card->cardIndex, deal.playersCardInfo[static_cast<std::size_t>(seat)]
                                                       .cardIndices[static_cast<std::size_t>(slot)]);
                    } else {
                        EXPECT_TRUE(IsStandIn(card)) << "seat " << seat << " slot " << slot;
                    }
                }
                EXPECT_EQ(peer.manager.IsHandKnown(seat), step.seen.contains(seat)) << seat;
            }
            EXPECT_EQ(peer.SlotIndices(2), (std::vector<int>{-1, -1, -1, -1}));
            EXPECT_EQ(peer.table.seats[2].cardsInHand, CardsInHand{}) << "a seat out of the hand holds nothing";
            for (int position = 0; position < COMMUNITY_CARD_SLOTS; ++position) {
                const Card* card = peer.manager.communityCards[static_cast<std::size_t>(position)];
                if (position < step.open) {
                    ASSERT_NE(card, nullptr);
                    EXPECT_EQ(card->cardIndex, deal.communityCardsIndices[static_cast<std::size_t>(position)]);
                } else {
                    EXPECT_EQ(card, nullptr);
                }
            }
            const std::size_t known = 2 * step.seen.size() + static_cast<std::size_t>(step.open);
            EXPECT_EQ(peer.manager.list_activeCards.size(), DECK_SIZE - known);
        }
        if (step.opensStreet) peer.manager.OpenCommunityCards();
    }
    // One deal: two cards for each of the three seats, and the control panel filled once.
    EXPECT_EQ(peer.table.fetches.size(), 6u);
    EXPECT_EQ(peer.table.myPlayerCardsShown, 1);
    EXPECT_EQ(FaceUp(peer.manager), (std::vector<bool>(5, true)));
    EXPECT_EQ(peer.manager.cardsData, deal) << "what the peer knows at the end is the whole deal";

    // The hands shown are evaluated like the peer's own.
    for (int seat : {0, 1, 3}) {
        peer.manager.SetCardWeight(seat);
        EXPECT_NE(peer.table.seats[static_cast<std::size_t>(seat)].hand.handType, HandType::NONE) << seat;
    }
}

TEST(MaskedRecord, AHandNotShownIsNotEvaluatedAndStandInsShowNoFace) {
    engine::Random random(4);
    Table master(OMAHA, 5, {0, 1}, &random);
    master.manager.DistributeCardsOnNetwork();
    const CardsData& deal = master.manager.cardsData;
    Table peer(OMAHA, 5, {0, 1}, nullptr);
    peer.table.communityCardsRound = CommunityCardsRound::RIVER;
    ASSERT_TRUE(peer.manager.SetCardsInfo(Masked(deal, {0}, 5)).ok());
    peer.manager.SetCardWeight(1);
    EXPECT_EQ(peer.table.seats[1].hand.handType, HandType::NONE) << "the board alone is no hand of seat 1";
    peer.manager.SetCardWeight(0);
    EXPECT_NE(peer.table.seats[0].hand.handType, HandType::NONE);

    // The showdown turns seat 1's stand-ins over before its cards are known: they lie face up and
    // still have no face; the cards, once told, take their places face up.
    Card* standIn = peer.table.seats[1].cardsInHand[0];
    ASSERT_TRUE(IsStandIn(standIn));
    for (Card* card : peer.table.seats[1].cardsInHand) card->OpenCard(0.5f);
    EXPECT_TRUE(standIn->isFaceUp);
    ASSERT_TRUE(peer.manager.SetCardsInfo(Masked(deal, {0, 1}, 5)).ok());
    for (int slot = 0; slot < 4; ++slot) {
        const Card* card = peer.table.seats[1].cardsInHand[static_cast<std::size_t>(slot)];
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(card->IsKnown());
        EXPECT_TRUE(card->isFaceUp) << slot;
    }
    EXPECT_FALSE(standIn->isFaceUp) << "a stand-in out of its seat lies face down in the deck";

    // One slot at a time as well: the card told takes the stand-in's place, face up as it lay.
    ASSERT_TRUE(peer.manager.SetCardsInfo(Masked(deal, {0, 1}, 5)).ok());
    Table other(OMAHA, 5, {0, 1}, nullptr);
    ASSERT_TRUE(other.manager.SetCardsInfo(Masked(deal, {0}, 5)).ok());
    Card* slotStandIn = other.table.seats[1].cardsInHand[2];
    ASSERT_TRUE(IsStandIn(slotStandIn));
    slotStandIn->OpenCard(0.5f);
    other.manager.SetCardInHand(1, 2, deal.playersCardInfo[1].cardIndices[2]);
    ASSERT_NE(other.table.seats[1].cardsInHand[2], nullptr);
    EXPECT_TRUE(other.table.seats[1].cardsInHand[2]->IsKnown());
    EXPECT_TRUE(other.table.seats[1].cardsInHand[2]->isFaceUp);
    EXPECT_FALSE(slotStandIn->isFaceUp);

    peer.manager.Reset();
    for (const Card& card : peer.manager.list_hiddenCards) EXPECT_FALSE(card.isFaceUp);
    EXPECT_EQ(peer.manager.list_activeCards.size(), 52u);
    // The next hand's first record is a record of its own, not added to the last hand's.
    ASSERT_TRUE(peer.manager.SetCardsInfo(Masked(deal, {1}, 0)).ok());
    EXPECT_EQ(peer.manager.cardsData.playersCardInfo[0].cardIndices,
              (std::array<std::int32_t, 4>{NO_CARD, NO_CARD, NO_CARD, NO_CARD}));
}

TEST(CommunityCards, OpenStreetByStreetAndCountPastTheRiver) {
    engine::Random random(8);
    Table t(TEXAS, 5, {0, 1}, &random);
    t.manager.DistributeCardsOnNetwork();
    // The cards have to be placed before they can be opened.
    ASSERT_TRUE(t.manager.SetCardsInfo(t.table.sentRecords.at(0)).ok());
    using R = CommunityCardsRound;
    // The flop opens three cards, and the turn and river one more each. A fourth call moves the
    // round to 4, one past the river, with no card left to turn.
    const std::vector<std::pair<R, std::vector<bool>>> steps{
        {R::FLOP, {true, true, true, false, false}},
        {R::TURN, {true, true, true, true, false}},
        {R::RIVER, {true, true, true, true, true}},
        {static_cast<R>(4), {true, true, true, true, true}},
    };
    EXPECT_EQ(FaceUp(t.manager), (std::vector<bool>(5, false)));
    for (const auto& [round, open] : steps) {
        t.manager.OpenCommunityCards();
        EXPECT_EQ(t.table.communityCardsRound, round);
        EXPECT_EQ(FaceUp(t.manager), open);
    }
}

TEST(CommunityCards, ALateJoinerOnTheTurnSeesFourOpen) {
    engine::Random random(8);
    Table master(TEXAS, 5, {0, 1}, &random);
    master.manager.DistributeCardsOnNetwork();
    Table late(TEXAS, 5, {0, 1}, &random);
    // Set before the record arrives, because placing the board decides from the table's round how
    // many cards lie open: three for the flop and one for the turn.
    late.table.communityCardsRound = CommunityCardsRound::TURN;
    ASSERT_TRUE(late.manager.SetCardsInfo(master.table.sentRecords.at(0)).ok());
    EXPECT_EQ(FaceUp(late.manager), (std::vector<bool>{true, true, true, true, false}));
}

TEST(Reset, ReturnsEveryCardToTheDeckFaceDown) {
    engine::Random random(8);
    Table t(OMAHA, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}, &random);
    t.manager.DistributeCardsOnNetwork();
    ASSERT_TRUE(t.manager.SetCardsInfo(t.table.sentRecords.at(0)).ok());
    t.manager.OpenCommunityCards();
    // Nine seats with four cards and five on the board leave 11 in the deck.
    EXPECT_EQ(t.manager.list_activeCards.size(), 52u - 41u);
    t.manager.Reset();
    EXPECT_EQ(t.manager.list_activeCards.size(), 52u);
    for (std::size_t i = 0; i < t.manager.list_activeCards.size(); ++i) {
        // Checks identity and not just the count: after a reset the deck is back in the order of
        // list_allCards.
        EXPECT_EQ(t.manager.list_activeCards[i], &t.manager.list_allCards[i]);
        EXPECT_FALSE(t.manager.list_activeCards[i]->isFaceUp);
    }
    EXPECT_EQ(t.manager.communityCards, CommunityCards{});
}

TEST(DealOrder, StartsAtTheSmallBlindAndDealsRoundByRound) {
    engine::Random random(8);
    Table t(TEXAS, 9, {0, 1, 2, 3, 4}, &random);
    // Dealing starts at seat 3, goes on to 4, passes the inactive seats 5 to 8 and wraps round to
    // 0, 1 and 2. Each seat gets its first card before any gets a second.
    t.table.smallBlindIndex = 3;
    // With the local player in the hand, cards take DEAL_CARD_TIME to arrive and the dealer is
    // animated; the next test leaves this unset.
    t.table.myPlayerActive = true;
    t.manager.DistributeCardsOnNetwork();
    t.table.isCardsDistributed = true;
    ASSERT_TRUE(t.manager.SetCardsInfo(t.table.sentRecords.at(0)).ok());
    std::vector<std::pair<int, int>> order;
    for (const auto& fetch : t.table.fetches) {
        order.emplace_back(fetch.seatIndex, fetch.slot);
        EXPECT_FLOAT_EQ(fetch.animationTime, static_cast<float>(DEAL_CARD_TIME));
    }
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{
                         {3, 0}, {4, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {0, 1}, {1, 1}, {2, 1}}));
    // Five seats with two cards each make ten deals, while the player's own cards are shown once
    // for the whole deal and not per card.
    EXPECT_EQ(t.table.dealerAnimations, 10);
    EXPECT_EQ(t.table.dealSounds, 10);
    EXPECT_EQ(t.table.myPlayerCardsShown, 1);
}

TEST(DealOrder, ASpectatorSeesCardsLandWithoutTheDealer) {
    engine::Random random(8);
    Table t(OMAHA, 5, {1, 2}, &random);
    t.table.smallBlindIndex = 2;
    t.manager.DistributeCardsOnNetwork();
    t.table.isCardsDistributed = true;
    ASSERT_TRUE(t.manager.SetCardsInfo(t.table.sentRecords.at(0)).ok());
    // Two active seats with four cards each. From the small blind at seat 2 the order wraps past
    // 3, 4 and 0 to seat 1.
    ASSERT_EQ(t.table.fetches.size(), 8u);
    EXPECT_EQ(t.table.fetches[0].seatIndex, 2);
    EXPECT_EQ(t.table.fetches[1].seatIndex, 1);
    for (const auto& fetch : t.table.fetches) EXPECT_EQ(fetch.animationTime, 0.0f);
    EXPECT_EQ(t.table.dealerAnimations, 0);
    // A spectator still hears every card, though it lands at once and without a dealer animation.
    EXPECT_EQ(t.table.dealSounds, 8);
    EXPECT_EQ(t.table.myPlayerCardsShown, 0);
}

TEST(SetCardWeight, EvaluatesTheSeatOnTheTablesStreet) {
    // No random source is needed, because the cards come from a record written by hand and nothing
    // is drawn.
    Table t(TEXAS, 5, {0}, nullptr);
    // An index is suit x 13 plus rank counted from the two, with the suits in the order spades,
    // hearts, clubs, diamonds. So 50 = 3 x 13 + 11 is the king of diamonds, and 39 = 3 x 13 + 0
    // the two of diamonds.
    ASSERT_TRUE(t.manager
                    .SetCardsInfo(R"({"playersCardInfo":[{"cardIndices":[39,31]}],)"
                                  R"("communityCardsIndices":[20,33,50,11,15]})")
                    .ok());
    // 2d 7c against 9h 9c Kd Ks 4h.
    t.manager.SetCardWeight(0);
    // The board is already placed, but the table is still before the flop, so no hand is made of
    // it.
    EXPECT_EQ(t.table.seats[0].hand.handType, HandType::NONE);
    t.table.communityCardsRound = CommunityCardsRound::RIVER;
    t.manager.SetCardWeight(0);
    EXPECT_EQ(t.table.seats[0].hand.handType, HandType::TWOPAIR);
    // The higher pair comes first, then the lower, then the kicker: kings weigh 13, nines 9, and
    // the 7 beats the 4 and the 2 for the last place.
    EXPECT_EQ(Ints(t.table.seats[0].hand.weights), (std::vector<int>{13, 9, 7}));
    EXPECT_EQ(Texts(t.table.seats[0].hand.list_Cards), "7c 9h 9c Kd Ks");
    t.manager.SetCardWeight(42);  // no such seat: nothing happens
}

TEST(SetCardWeight, LogsEachOmahaRiverCandidate) {
    engine::Random random(3);
    Table t(OMAHA, 5, {0, 1}, &random);
    t.manager.DistributeCardsOnNetwork();
    ASSERT_TRUE(t.manager.SetCardsInfo(t.table.sentRecords.at(0)).ok());
    // Only the capture listens while debug lines are on, so the console stays quiet.
    auto capture = std::make_shared<engine::CaptureLogSink>();
    engine::Log::ClearSinks();
    engine::Log::AddSink(capture);
    engine::Log::SetMinimumLevel(engine::LogLevel::DEBUG);
    t.table.communityCardsRound = CommunityCardsRound::TURN;
    t.manager.SetCardWeight(0);
    // Taken before the river so that the lines of the two streets can be told apart; debug lines
    // are already on, so silence on the turn is a real result.
    const auto afterTurn = capture->Lines().size();
    t.table.communityCardsRound = CommunityCardsRound::RIVER;
    t.manager.SetCardWeight(0);
    // The level and the sinks are shared by the whole process, so they are set for later tests
    // here, before the checks. A failing ASSERT returns at once and would otherwise skip this.
    engine::Log::SetMinimumLevel(engine::LogLevel::WARNING);
    engine::Log::ClearSinks();
    engine::Log::AddSink(std::make_shared<engine::ConsoleLogSink>());
    EXPECT_EQ(afterTurn, 0u);
    const auto lines = capture->Lines();
    // An Omaha hand uses two of the four hole cards and three of the five on the board: 6 x 10 =
    // 60 candidates, with one line each.
    ASSERT_EQ(lines.size(), 60u);
    EXPECT_EQ(lines[0].text, "Hand count : 5");
    EXPECT_NE(t.table.seats[0].hand.handType, HandType::NONE);
}

}  // namespace
}  // namespace cards
