#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TableScenario.h"
#include "cards/CardsManager.h"
#include "cards/DeckCommitment.h"
#include "engine/Random.h"
#include "net/NetworkManager.h"
#include "net/TableCalls.h"

namespace {

namespace calls = net::calls;
using scenario::Peer;
using scenario::TableScenario;

cards::CardsManager* CardsOf(const Peer& peer) {
    engine::AppScope scope(*peer.app);
    return cards::CardsManager::Instance();
}

bool All(const std::vector<Peer*>& peers, const std::function<bool(const net::NetworkManager&)>& test) {
    return std::all_of(peers.begin(), peers.end(), [&](const Peer* peer) { return test(*peer->Network()); });
}

std::vector<Peer*> PlayingSitAndGo(TableScenario& table, const std::string& room) {
    std::vector<Peer*> peers = table.SitAndGo(room, std::vector<float>(5, 1000));
    for (Peer* peer : peers) table.OnTurn(*peer, scenario::CheckOrCall);
    return peers;
}

// Five players and a master that deals honestly: every peer, the master too, finds every hand's
// deck as committed, over links with latency.
TEST(DeckCommitmentScenario, EveryPeerVerifiesEveryHand) {
    TableScenario table(21, 0.05, 0.03);
    const std::vector<Peer*> peers = PlayingSitAndGo(table, "deck-honest");
    ASSERT_EQ(peers.size(), 5u);
    table.Until([&] { return All(peers, [](const auto& n) { return n.decksVerified >= 4; }); }, 900,
                "every peer verifies four decks");
    for (const Peer* peer : peers) {
        const net::NetworkManager& network = *peer->Network();
        EXPECT_EQ(network.decksNotVerified, 0) << peer->name << ": " << network.lastDeckCheck.reason;
        EXPECT_EQ(network.decksNotVerifiable, 0) << peer->name;
        EXPECT_EQ(network.droppedCalls, 0) << peer->name;
    }
}

// A master that deals a board card its deck does not hold there is caught by every peer, which
// names the card; the table plays on.
TEST(DeckCommitmentScenario, AMasterDealingACardFromOutsideItsDeckIsCaughtByEveryPeer) {
    TableScenario table(22);
    const std::vector<Peer*> peers = PlayingSitAndGo(table, "deck-cheat");
    ASSERT_EQ(peers.size(), 5u);
    ASSERT_TRUE(peers[0]->IsMaster());
    cards::CardsManager* master = CardsOf(*peers[0]);
    // Place 51 of the deck is never dealt: the last place the dealing order uses is 40.
    master->test_alterDeal = [master](cards::CardsData& deal) {
        deal.communityCardsIndices[0] = master->DealtDeck()->deck[51];
    };
    table.Until([&] { return All(peers, [](const auto& n) { return n.decksNotVerified >= 2; }); }, 900,
                "every peer catches two dishonest deals");
    for (const Peer* peer : peers) {
        const cards::DeckCheck& check = peer->Network()->lastDeckCheck;
        EXPECT_EQ(check.verdict, cards::DeckVerdict::NOT_VERIFIED) << peer->name;
        EXPECT_NE(check.reason.find("board card 1 is"), std::string::npos) << peer->name << ": " << check.reason;
        EXPECT_EQ(peer->Network()->decksVerified, 0) << peer->name;
    }
}

// What the peers refuse, each counted once by every receiver: deck calls from a peer that is not
// the master, a second commitment in the hand, a reveal that cannot be read. The hand's deck is
// then taken as not verified, and the master's own reveal after it is a second one.
TEST(DeckCommitmentScenario, ForgedSecondAndMalformedDeckCallsAreRefusedAndCounted) {
    TableScenario table(23);
    const std::vector<Peer*> peers = table.SitAndGo("deck-refused", std::vector<float>(5, 1000));
    ASSERT_EQ(peers.size(), 5u);
    table.Until(
        [&] {
            return scenario::TurnRunsEverywhere(peers, 0) || scenario::TurnRunsEverywhere(peers, 1) ||
                   scenario::TurnRunsEverywhere(peers, 2) || scenario::TurnRunsEverywhere(peers, 3) ||
                   scenario::TurnRunsEverywhere(peers, 4);
        },
        30, "the first turn starts everywhere");
    Peer& master = *peers[0];
    Peer& other = *peers[1];
    engine::Random random(5);
    const cards::CommittedDeck forged = cards::ShuffleAndCommit(random);
    const calls::RevealDeck forgedReveal{1, cards::DeckText(forged.deck), cards::SaltText(forged.salt)};
    struct Injected {
        const char* what;
        Peer* sender;
        std::string name;
        std::vector<platform::Value> arguments;
    };
    const Injected injected[] = {
        {"a reveal from another peer", &other, std::string(calls::RevealDeck::INFO.name), calls::Encode(forgedReveal)},
        {"a commitment from another peer", &other, std::string(calls::CommitDeck::INFO.name),
         calls::Encode(calls::CommitDeck{forged.commitment, 1})},
        {"a second commitment", &master, std::string(calls::CommitDeck::INFO.name),
         calls::Encode(calls::CommitDeck{forged.commitment, 1})},
        {"a commitment that is no hash", &master, std::string(calls::CommitDeck::INFO.name),
         calls::Encode(calls::CommitDeck{"not a hash", 1})},
        {"a reveal that cannot be read", &master, std::string(calls::RevealDeck::INFO.name),
         calls::Encode(calls::RevealDeck{1, "0,1,2", cards::SaltText(forged.salt)})},
    };
    for (const Injected& call : injected) {
        SCOPED_TRACE(call.what);
        std::vector<int> dropped;
        for (const Peer* peer : peers) dropped.push_back(peer->Network()->droppedCalls);
        ASSERT_TRUE(call.sender->client->Call(platform::CallTarget::ALL_VIA_SERVER, call.name, call.arguments).ok());
        table.Settle();
        for (std::size_t i = 0; i < peers.size(); ++i) {
            EXPECT_EQ(peers[i]->Network()->droppedCalls - dropped[i], 1) << peers[i]->name;
        }
    }
    for (const Peer* peer : peers) {
        EXPECT_EQ(peer->Network()->decksNotVerified, 1) << peer->name;
        EXPECT_NE(peer->Network()->lastDeckCheck.reason.find("cannot be read"), std::string::npos) << peer->name;
    }
    // The table plays on; the next hands are verified.
    for (Peer* peer : peers) table.OnTurn(*peer, scenario::CheckOrCall);
    table.Until([&] { return All(peers, [](const auto& n) { return n.decksVerified >= 1; }); }, 600,
                "the next hand's deck is verified");
    for (const Peer* peer : peers) EXPECT_EQ(peer->Network()->decksNotVerified, 1) << peer->name;
}

// The master reveals another deck than the one it committed to: every peer finds the hash wrong.
TEST(DeckCommitmentScenario, ATamperedRevealIsCaught) {
    TableScenario table(24);
    const std::vector<Peer*> peers = PlayingSitAndGo(table, "deck-tampered");
    ASSERT_EQ(peers.size(), 5u);
    Peer& master = *peers[0];
    // Once the betting of the first hand has stopped, the master sends a reveal with two cards of
    // its deck swapped, ahead of its own.
    scenario::UntilTheMasterEndsTheHand(table, master);
    const cards::CommittedDeck* dealt = CardsOf(master)->DealtDeck();
    ASSERT_NE(dealt, nullptr);
    cards::Deck deck = dealt->deck;
    std::swap(deck[0], deck[1]);
    const calls::RevealDeck tampered{1, cards::DeckText(deck), cards::SaltText(dealt->salt)};
    ASSERT_TRUE(master.client
                    ->Call(platform::CallTarget::ALL_VIA_SERVER, std::string(calls::RevealDeck::INFO.name),
                           calls::Encode(tampered))
                    .ok());
    table.Until([&] { return All(peers, [](const auto& n) { return n.decksNotVerified >= 1; }); }, 600,
                "every peer finds the tampered reveal");
    table.Settle();
    for (const Peer* peer : peers) {
        const net::NetworkManager& network = *peer->Network();
        EXPECT_EQ(network.decksNotVerified, 1) << peer->name;
        EXPECT_EQ(network.lastDeckCheck.reason, "the revealed deck and salt do not hash to the commitment")
            << peer->name;
    }
}

// A peer that comes in during a hand saw no commitment for it: that hand is not verifiable (no
// failure), and the hands it plays from the next one on are verified.
TEST(DeckCommitmentScenario, ALateJoinerRecordsNotVerifiableThenVerifies) {
    TableScenario table(25);
    Peer& ann = table.Add("Ann");
    table.Create(ann, "deck-late");
    table.OnTurn(ann, scenario::CheckOrCall);
    table.Until([&] { return ann.Game()->isRoundInProgress && ann.Game()->isCardsDistributed; }, 60,
                "the first hand is dealt");
    Peer& dan = table.Add("Dan");
    table.Join(dan, "deck-late");
    table.OnTurn(dan, scenario::CheckOrCall);
    table.Until([&] { return dan.Network()->decksNotVerifiable >= 1; }, 300, "Dan's first hand is not verifiable");
    EXPECT_EQ(dan.Network()->lastDeckCheck.reason, "no commitment was seen for this hand");
    table.Until([&] { return dan.Network()->decksVerified >= 2; }, 600, "Dan verifies the hands he plays");
    EXPECT_EQ(dan.Network()->decksNotVerified, 0);
    EXPECT_EQ(dan.Network()->decksNotVerifiable, 1);
    EXPECT_EQ(ann.Network()->decksNotVerified, 0);
    EXPECT_EQ(ann.Network()->decksNotVerifiable, 0);
}

}  // namespace
