#include <gtest/gtest.h>

#include <optional>

#include "TableScenario.h"
#include "table/GameManager.h"
#include "table/TurnTimer.h"

namespace {

using scenario::CheckOrCall;
using scenario::Peer;
using scenario::TableScenario;

// The house dealer's clock has no arc to draw and counts from a timed routine: a seat whose
// player does nothing is still folded once its turn's length has passed, and the dealer's clock
// waits on time, not on every frame.
TEST(HouseClock, FoldsASeatThatDoesNotActOnceItsTimeIsUp) {
    TableScenario table{3, 0.05, 0.02, /*houseDealer=*/true};
    Peer& ann = table.Add("Ann");
    Peer& bob = table.Add("Bob");
    table.Create(ann, "house-clock");
    table.Join(bob, "house-clock");
    table.OnTurn(bob, CheckOrCall);
    scenario::HandLedger& ledger = table.Watch(bob);
    table.Until([&] { return ann.Seat() != -1 && bob.Seat() != -1; }, 20, "both are seated");
    engine::App* dealer = table.Dealer("house-clock");
    ASSERT_NE(dealer, nullptr);
    const auto dealerGame = [dealer] {
        engine::AppScope scope(*dealer);
        return table::GameManager::Instance();
    };

    std::optional<double> annsTurnFrom;
    int turnFrames = 0;
    int frameWaits = 0;
    table.everyFrame.push_back([&] {
        const table::GameManager* game = dealerGame();
        if (game == nullptr || game->turnTimer == nullptr) return;
        const bool annsTurn = game->isRoundInProgress && game->currentTurnIndex == ann.Seat() &&
                              game->turnTimer->IsShown();
        if (annsTurn && !annsTurnFrom) annsTurnFrom = table.loop.Time();
        if (!annsTurn) return;
        ++turnFrames;
        if (dealer->Routines().HasFrameWaits()) ++frameWaits;
    });
    const auto annFolded = [&] {
        return ledger.Current() != nullptr && ledger.Current()->Has(ann.Seat(), table::MoveType::FOLD);
    };
    table.Until(annFolded, 120, "Ann's seat is folded");
    ASSERT_TRUE(annsTurnFrom.has_value());
    const float turnSeconds = dealerGame()->turnTimer->time_totalTurnTime;
    const double foldedAt = ledger.Current()->moves.back().time;
    // The fold goes from the dealer through the service and back to Bob: a few latencies more.
    EXPECT_GE(foldedAt - *annsTurnFrom, turnSeconds);
    EXPECT_LE(foldedAt - *annsTurnFrom, turnSeconds + 0.5);
    // The clock waits for the frame after each whole second (a second is published once the
    // turn is past it), and on time in between.
    EXPECT_GT(turnFrames, 200);
    EXPECT_LE(frameWaits, static_cast<int>(turnSeconds) + 1);
}

}  // namespace
