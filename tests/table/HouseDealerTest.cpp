#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "TableScenario.h"
#include "cards/CardsData.h"
#include "cards/CardsManager.h"
#include "net/GameData.h"
#include "net/NetworkManager.h"
#include "table/Player.h"

namespace {

using scenario::CheckOrCall;
using scenario::Peer;
using scenario::TableScenario;

// A connection in the room that takes no seat and keeps every call it is sent.
struct Spy final : platform::RoomClientListener {
    std::vector<platform::RemoteCall> calls;
    void OnRemoteCall(const platform::RemoteCall& call) override { calls.push_back(call); }
};

int HoleCardsKnown(const cards::CardsData& deal, int exceptSeat) {
    int known = 0;
    for (std::size_t i = 0; i < deal.playersCardInfo.size(); ++i) {
        if (static_cast<int>(i) == exceptSeat) continue;
        for (int card : deal.playersCardInfo[i].cardIndices) known += card != cards::NO_CARD ? 1 : 0;
    }
    return known;
}

class HouseDealerTest : public ::testing::Test {
protected:
    TableScenario table{7, 0.05, 0.02, /*houseDealer=*/true};
};

// Three players and the house: the dealer holds no seat, every copy agrees with it hand after
// hand, and before the showdown each player knows its own hole cards and the opened board only.
TEST_F(HouseDealerTest, PlayersSeeOnlyTheirOwnCardsAndAgreeWithTheDealer) {
    const scenario::Choice nineSeats{.maxPlayers = 9};
    Peer& ann = table.Add("Ann", nineSeats);
    Peer& bob = table.Add("Bob", nineSeats);
    Peer& cat = table.Add("Cat", nineSeats);
    table.Create(ann, "house-1");
    table.Join(bob, "house-1");
    table.Join(cat, "house-1");
    for (Peer* peer : {&ann, &bob, &cat}) table.OnTurn(*peer, CheckOrCall);
    table.Until([&] { return ann.Seat() != -1 && bob.Seat() != -1 && cat.Seat() != -1; }, 20, "everyone is seated");
    engine::App* dealer = table.Dealer("house-1");
    ASSERT_NE(dealer, nullptr);
    EXPECT_FALSE(ann.IsMaster());
    EXPECT_FALSE(bob.IsMaster());

    int checkedDeals = 0;
    table.everyFrame.push_back([&] {
        for (Peer* peer : {&ann, &bob, &cat}) {
            const table::GameManager* game = peer->Game();
            auto* cardsManager = [&] {
                engine::AppScope scope(*peer->app);
                return cards::CardsManager::Instance();
            }();
            if (game == nullptr || cardsManager == nullptr || !game->isRoundInProgress || !game->isCardsDistributed) continue;
            const cards::CardsData& deal = cardsManager->cardsData;
            EXPECT_EQ(HoleCardsKnown(deal, peer->Seat()), 0) << peer->name << " sees another seat's hole cards";
            const int street = static_cast<int>(game->communityCardsRound);
            const int opened = street == 0 ? 0 : 2 + street;
            for (int i = opened; i < cards::RECORD_COMMUNITY_SLOTS; ++i) {
                EXPECT_EQ(deal.communityCardsIndices[static_cast<std::size_t>(i)], cards::NO_CARD)
                    << peer->name << " sees board card " << i << " before its street";
            }
            ++checkedDeals;
        }
    });
    table.Until([&] { return table.dealers->Totals().handsSettled >= 4; }, 600, "four hands are settled");
    table.Settle();
    table.ExpectAgreement("after four hands");
    EXPECT_GT(checkedDeals, 0);
    EXPECT_EQ(table.dealers->Totals().droppedCalls, 0u);
}

}  // namespace
