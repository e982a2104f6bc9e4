#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "cards/DeckCommitment.h"
#include "engine/Random.h"

namespace cards {
namespace {

Deck OrderedDeck() {
    Deck deck{};
    for (int i = 0; i < DECK_SIZE; ++i) deck[static_cast<std::size_t>(i)] = i;
    return deck;
}

// The byte form is pinned by a digest computed elsewhere: SHA-256 of 32 zero bytes followed by
// the bytes 0 to 51.
TEST(DeckCommitment, HashesTheSaltThenOneByteACard) {
    EXPECT_EQ(DeckCommitment(OrderedDeck(), DeckSalt{}),
              "f5b818c7b94b66b560e93aea641e750490aa630f2847119fa59aee58edc22d50");
}

TEST(DeckCommitment, AShuffleIsADeckWithAFreshSaltAndItsCommitment) {
    engine::Random random(3);
    const CommittedDeck first = ShuffleAndCommit(random);
    const CommittedDeck second = ShuffleAndCommit(random);
    for (const CommittedDeck* committed : {&first, &second}) {
        Deck sorted = committed->deck;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, OrderedDeck());
        EXPECT_EQ(committed->commitment, DeckCommitment(committed->deck, committed->salt));
        EXPECT_TRUE(IsCommitmentText(committed->commitment));
    }
    EXPECT_NE(first.deck, second.deck);
    EXPECT_NE(first.salt, second.salt);
    // The same seed gives the same deck: tests replay.
    engine::Random again(3);
    EXPECT_EQ(ShuffleAndCommit(again).commitment, first.commitment);
}

TEST(DeckCommitment, TheWireFormsReadBack) {
    engine::Random random(8);
    const CommittedDeck committed = ShuffleAndCommit(random);
    auto deck = ParseDeck(DeckText(committed.deck));
    ASSERT_TRUE(deck.ok()) << deck.error();
    EXPECT_EQ(*deck, committed.deck);
    auto salt = ParseSalt(SaltText(committed.salt));
    ASSERT_TRUE(salt.ok()) << salt.error();
    EXPECT_EQ(*salt, committed.salt);
}

TEST(DeckCommitment, ReadersRefuseWhatIsNoDeckOrSalt) {
    const std::string ordered = DeckText(OrderedDeck());
    std::string twice = ordered;
    twice.replace(0, 1, "1");  // "1,1,2,...": card 1 twice, card 0 missing
    const std::string decks[] = {
        "",
        "0,1,2",
        twice,
        ordered + ",52",
        ordered.substr(0, ordered.rfind(',')) + ",52",
        ordered.substr(0, ordered.rfind(',')) + ",-1",
        ordered + ",",
        "," + ordered,
        ordered.substr(0, ordered.rfind(',')) + ", 51",
        ordered.substr(0, ordered.rfind(',')) + ",051",
        ordered.substr(0, ordered.rfind(',')) + ",+51",
        ordered.substr(0, ordered.rfind(',')) + ";51",
    };
    for (const std::string& text : decks) EXPECT_FALSE(ParseDeck(text).ok()) << '"' << text << '"';
    for (const std::string& text : {std::string(), std::string("00"), "zz" + std::string(62, '0')}) {
        EXPECT_FALSE(ParseSalt(text).ok()) << '"' << text << '"';
    }
    EXPECT_FALSE(IsCommitmentText("abc"));
    EXPECT_FALSE(IsCommitmentText(std::string(64, 'g')));
}

// What a peer makes of a reveal, against the cards it saw: the whole deal, or only its own seat
// and the board (the house dealer's masked records).
TEST(DeckCommitment, CheckFindsEveryCardThatIsNotWhereTheDeckPutIt) {
    engine::Random random(21);
    const CommittedDeck committed = ShuffleAndCommit(random);
    const auto allDealt = [](int seat) { return seat < 5; };
    const CardsData deal = DealFromDeck(committed.deck, 2, 9, allDealt);
    CardsData masked;
    masked.playersCardInfo[2] = deal.playersCardInfo[2];
    masked.communityCardsIndices = deal.communityCardsIndices;
    masked.communityCardsIndices[3] = NO_CARD;
    masked.communityCardsIndices[4] = NO_CARD;

    CardsData swappedHole = masked;
    swappedHole.playersCardInfo[2].cardIndices[1] = committed.deck[40];
    CardsData swappedBoard = deal;
    std::swap(swappedBoard.communityCardsIndices[0], swappedBoard.communityCardsIndices[1]);
    CardsData extraSlot = deal;
    extraSlot.playersCardInfo[0].cardIndices[2] = committed.deck[50];
    DeckSalt otherSalt = committed.salt;
    otherSalt[0] ^= 1;
    Deck otherDeck = committed.deck;
    std::swap(otherDeck[0], otherDeck[1]);

    struct Case {
        const char* what;
        const Deck& deck;
        const DeckSalt& salt;
        const CardsData& seen;
        DeckVerdict verdict;
        std::string reasonHas;
    };
    const Case cases[] = {
        {"the whole deal", committed.deck, committed.salt, deal, DeckVerdict::VERIFIED, ""},
        {"a masked deal", committed.deck, committed.salt, masked, DeckVerdict::VERIFIED, ""},
        {"nothing seen", committed.deck, committed.salt, CardsData{}, DeckVerdict::VERIFIED, ""},
        {"a hole card from elsewhere", committed.deck, committed.salt, swappedHole, DeckVerdict::NOT_VERIFIED,
         "seat 3 hole card 2 is"},
        {"two board cards swapped", committed.deck, committed.salt, swappedBoard, DeckVerdict::NOT_VERIFIED,
         "board card 1 is"},
        {"a third hold'em hole card", committed.deck, committed.salt, extraSlot, DeckVerdict::NOT_VERIFIED,
         "beyond the game's hole cards"},
        {"another salt", committed.deck, otherSalt, deal, DeckVerdict::NOT_VERIFIED, "do not hash to the commitment"},
        {"another deck", otherDeck, committed.salt, deal, DeckVerdict::NOT_VERIFIED, "do not hash to the commitment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DeckCheck check = CheckDeck(committed.commitment, c.deck, c.salt, c.seen, 2);
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_NE(check.reason.find(c.reasonHas), std::string::npos) << check.reason;
    }
    // The same deal read as Omaha's puts its cards in other places.
    EXPECT_EQ(CheckDeck(committed.commitment, committed.deck, committed.salt, deal, 4).verdict,
              DeckVerdict::NOT_VERIFIED);
    // Upper-case hex is the same commitment.
    std::string upper = committed.commitment;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c >= 'a' && c <= 'f' ? c - 32 : c; });
    EXPECT_EQ(CheckDeck(upper, committed.deck, committed.salt, deal, 2).verdict, DeckVerdict::VERIFIED);
}

}  // namespace
}  // namespace cards
