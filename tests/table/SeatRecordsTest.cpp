#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "TableScenario.h"
#include "table/Player.h"

namespace {

using scenario::HandLedger;
using scenario::Peer;
using scenario::TableScenario;

const std::vector<float> kStacks = {100, 300, 600, 1000, 2000};

// Every peer takes every seat's balance from the seat records it receives when it sits down,
// the master's own seat included. The master answers a joiner's request with its own seat's
// record; that record comes from the master and from the seat's holder at once, and its balance
// is the holder's word.
TEST(SeatRecords, EveryPeerLearnsEverySeatsBalanceWhenItSitsDown) {
    TableScenario table(1);
    const std::vector<Peer*> peers = table.SitAndGo("records", kStacks);
    ASSERT_EQ(peers.size(), 5u);
    table.Run(1);
    for (const Peer* peer : peers) {
        for (int seat = 0; seat < 5; ++seat) {
            EXPECT_EQ(peer->SeatAt(seat)->balance, kStacks[static_cast<std::size_t>(seat)])
                << peer->name << " sees seat " << seat;
        }
    }
}

// The last peer to sit down plays the master's all-in with the chips it knows the master has:
// its pot and its payments must be everyone else's.
TEST(SeatRecords, TheLastPeerToSitDownKeepsTheChipsOfAnAllInHand) {
    TableScenario table(1);
    const std::vector<Peer*> peers = table.SitAndGo("records-allin", kStacks);
    ASSERT_EQ(peers.size(), 5u);
    std::vector<HandLedger*> ledgers;
    for (Peer* peer : peers) {
        ledgers.push_back(&table.Watch(*peer));
        table.OnTurn(*peer, scenario::GoAllIn);
    }
    table.Until([&] { return std::all_of(ledgers.begin(), ledgers.end(), [](auto* l) { return l->Settled() >= 1; }); },
                200, "every peer has settled the hand");
    table.Run(0.5);
    table.ExpectChipsConserved(0, "the master's all-in");
}

}  // namespace
