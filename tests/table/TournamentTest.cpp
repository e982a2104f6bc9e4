#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TableScenario.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "net/STATIC_STRINGS.h"
#include "table/TournamentBank.h"
#include "table_ui/AutoBlindIncrementer.h"
#include "table_ui/SpinNWinManager.h"
#include "table_ui/UIManager_SpinNWin.h"

namespace {

using scenario::Choice;
using scenario::Peer;
using scenario::TableScenario;

constexpr float kChips = 100000;  // every test profile's chips at the start

const table::ProfileTournamentBank* BankOf(const Peer& peer) {
    engine::AppScope scope(*peer.app);
    return dynamic_cast<const table::ProfileTournamentBank*>(table::TournamentBank::Instance());
}

table_ui::SpinNWinManager* WheelOf(const Peer& peer) {
    engine::AppScope scope(*peer.app);
    return table_ui::SpinNWinManager::Instance();
}

std::string TextAt(const Peer& peer, const std::string& path) {
    const auto* label = peer.app->FindAs<engine::Label>(path);
    return label != nullptr ? label->text : "<missing " + path + ">";
}

// The peer leaves the room and its app goes back to a main menu: the table screen, with its bank,
// ends there.
void GoHome(Peer& peer) {
    if (peer.client->InRoom()) peer.client->LeaveRoom().ok();
    peer.app->RegisterScreen("Home", [](engine::App&) {});
    peer.app->LoadScreenNow("Home");
}

// How one player's tournament ended for its profile.
struct Outcome {
    float chips = 0;
    int buyInsTaken = 0;
    int prizesPaid = 0;
    bool won = false;
};

// The peers of a tournament play their turns with `policy`; a player sent away for lack of
// chips goes home, and the tournament is played until one peer shows the winner panel with
// `prize`. The winner then presses its main-menu button. Returns every peer's outcome by name.
std::map<std::string, Outcome> PlayToTheWinner(TableScenario& table, std::vector<Peer*> peers,
                                               const scenario::TurnPolicy& policy, float prize, double seconds) {
    std::map<std::string, Outcome> outcomes;
    for (Peer* peer : peers) table.OnTurn(*peer, policy);
    const double until = table.loop.Time() + seconds;
    Peer* winner = nullptr;
    auto record = [&](Peer& peer, bool won) {
        const table::ProfileTournamentBank* bank = BankOf(peer);
        Outcome& outcome = outcomes[peer.name];
        outcome.buyInsTaken = bank ? bank->buyInsTaken : -1;
        outcome.prizesPaid = bank ? bank->prizesPaid : -1;
        outcome.won = won;
        GoHome(peer);
        outcome.chips = peer.profile->chips;
    };
    while (winner == nullptr && table.loop.Time() < until) {
        table.Run(0.5);
        for (auto it = peers.begin(); it != peers.end();) {
            Peer& peer = **it;
            if (peer.Shown("GameScene/WinnerPanel")) {
                EXPECT_EQ(winner, nullptr) << "a second winner";
                winner = &peer;
                ++it;
            } else if (peer.LeftTable()) {
                EXPECT_EQ(peer.session->leftNoBalance, 1) << peer.name << " left for another reason";
                table.StopPlaying(peer);
                record(peer, false);
                table.RemovePeer(peer);
                it = peers.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (winner == nullptr) {
        ADD_FAILURE() << "no winner after " << seconds << " s";
        return outcomes;
    }
    EXPECT_EQ(TextAt(*winner, "GameScene/WinnerPanel/Text"),
              "You have won " + net::STATIC_STRINGS::GetFormattedValue(prize));
    // The panel stays; nothing more is paid however long it shows.
    table.StopPlaying(*winner);
    table.Run(10);
    EXPECT_EQ(peers.size(), 1u) << "players are left besides the winner";
    EXPECT_TRUE(winner->Press("GameScene/WinnerPanel/MainMenu"));
    EXPECT_EQ(winner->session->left, 1);
    outcomes[winner->name].won = true;
    const table::ProfileTournamentBank* bank = BankOf(*winner);
    outcomes[winner->name].buyInsTaken = bank ? bank->buyInsTaken : -1;
    outcomes[winner->name].prizesPaid = bank ? bank->prizesPaid : -1;
    GoHome(*winner);
    outcomes[winner->name].chips = winner->profile->chips;
    return outcomes;
}

// Three peers at a spin-and-win table, seated in order; empty when it could not be set up.
std::vector<Peer*> SpinAndWin(TableScenario& table, const std::string& room, float buyIn, float smallBlind) {
    static const char* names[] = {"Ann", "Ben", "Cat"};
    std::vector<Peer*> seated;
    for (int i = 0; i < 3; ++i) {
        Choice choice;
        choice.gameMode = lobby::GameMode::SPINNWIN;
        choice.maxPlayers = 3;
        choice.smallBlind = smallBlind;
        choice.buyIn = buyIn;
        Peer& peer = table.Add(names[i], choice);
        auto status = i == 0 ? table.CreateTable(peer, room) : table.JoinTable(peer, room);
        if (!status.ok()) {
            ADD_FAILURE() << status.error();
            return {};
        }
        if (!table.RunUntil([&peer] { return peer.Seat() != -1; }, 10)) {
            ADD_FAILURE() << peer.name << " was given no seat";
            return {};
        }
        seated.push_back(&peer);
    }
    return seated;
}

// Five peers fill a sit-and-go table, each paying its buy-in as it is seated and before the
// table starts; a sixth is refused by the full room and pays nothing. The tournament is played to
// its last player, who alone is paid 2.5 times the buy-in, once; the others lost their buy-in.
TEST(SitAndGo, FivePeersPlayToOneWinnerWhoIsPaidTheFirstPrize) {
    TableScenario table(41);
    constexpr float kBuyIn = 2000;
    const std::vector<Peer*> peers = table.SitAndGo("sng-five", std::vector<float>(5, kBuyIn));
    ASSERT_EQ(peers.size(), 5u);
    for (const Peer* peer : peers) {
        EXPECT_FLOAT_EQ(peer->profile->chips, kChips - kBuyIn) << peer->name << " paid its buy-in at its seat";
        EXPECT_FLOAT_EQ(peer->MySeat()->balance, kBuyIn) << peer->name;
        EXPECT_FLOAT_EQ(peer->selection->selection_SitNGo.reward, 2.5f * kBuyIn);
    }
    Choice late;
    late.gameMode = lobby::GameMode::SITNGO;
    late.maxPlayers = 5;
    late.buyIn = kBuyIn;
    Peer& sixth = table.Add("Fay", late);
    EXPECT_FALSE(table.JoinTable(sixth, "sng-five").ok()) << "a full sit-and-go room takes a sixth peer";
    EXPECT_FLOAT_EQ(sixth.profile->chips, kChips);
    table.RemovePeer(sixth);

    table.Until([&] { return peers[0]->Game()->isRoundInProgress; }, 30, "the first hand starts");
    // The table started: its dialog is gone, and its blind countdown runs on every peer.
    for (const Peer* peer : peers) {
        EXPECT_FALSE(peer->Shown("GameScene/Tournament/WaitingForPlayers")) << peer->name;
        EXPECT_TRUE(peer->Shown("GameScene/Tournament/AutoBlindIncrementer")) << peer->name;
        EXPECT_FALSE(peer->Shown("GameScene/Tournament/SpinNWin")) << peer->name;
    }
    const auto outcomes = PlayToTheWinner(table, peers, scenario::GoAllIn, 2.5f * kBuyIn, 3600);
    ASSERT_EQ(outcomes.size(), 5u);
    int winners = 0;
    for (const auto& [name, outcome] : outcomes) {
        EXPECT_EQ(outcome.buyInsTaken, 1) << name;
        EXPECT_EQ(outcome.prizesPaid, outcome.won ? 1 : 0) << name;
        EXPECT_FLOAT_EQ(outcome.chips, kChips - kBuyIn + (outcome.won ? 2.5f * kBuyIn : 0)) << name;
        winners += outcome.won ? 1 : 0;
    }
    EXPECT_EQ(winners, 1);
}

// Three peers fill a spin-and-win table: the master's wheel result reaches every peer, which
// fixes the same prize (the buy-in times the segment's multiplier) and runs its own wheel to a
// stop with that segment at the marker, after the free spin. The master's wheel starts the first
// hand, and the winner is paid that prize once.
TEST(SpinAndWin, EveryPeerShowsTheWheelsResultAndTheWinnerIsPaidItsPrize) {
    TableScenario table(7);
    constexpr float kBuyIn = 1000;
    std::vector<Peer*> peers = SpinAndWin(table, "spin-three", kBuyIn, 10);
    ASSERT_EQ(peers.size(), 3u);
    for (const Peer* peer : peers) {
        EXPECT_TRUE(peer->Shown("GameScene/Tournament/SpinNWin")) << peer->name;
        EXPECT_FLOAT_EQ(peer->profile->chips, kChips - kBuyIn) << peer->name;
    }
    table.Until(
        [&] { return std::all_of(peers.begin(), peers.end(), [](const Peer* p) { return WheelOf(*p)->ResultKnown(); }); },
        10, "every peer has the wheel's result");
    const int result = WheelOf(*peers[0])->spinner_SpinAndWin->resultItemIndex;
    const auto& content = table.content.tournament;
    ASSERT_GE(result, 0);
    const float prize = kBuyIn * static_cast<float>(content.segments[static_cast<std::size_t>(result)].multiplier);
    for (const Peer* peer : peers) {
        EXPECT_EQ(WheelOf(*peer)->spinner_SpinAndWin->resultItemIndex, result) << peer->name;
        EXPECT_FLOAT_EQ(peer->selection->selection_SpinNWin.reward, prize) << peer->name;
        EXPECT_EQ(TextAt(*peer, "GameScene/Tournament/SpinNWin/Prize"),
                  "Prize " + net::STATIC_STRINGS::GetFormattedValue(prize));
        EXPECT_FALSE(peer->Shown("GameScene/Tournament/WaitingForPlayers")) << peer->name;
        EXPECT_FALSE(peer->Game()->isRoundInProgress) << "a hand started before the wheel stopped";
    }
    using State = lobby::Spinner_SpinAndWin::State;
    table.Until(
        [&] {
            return std::all_of(peers.begin(), peers.end(), [](const Peer* p) {
                return WheelOf(*p)->spinner_SpinAndWin->GetState() == State::STOPPED;
            });
        },
        30, "every wheel has stopped");
    for (const Peer* peer : peers) {
        const lobby::Spinner_SpinAndWin& wheel = *WheelOf(*peer)->spinner_SpinAndWin;
        EXPECT_GE(wheel.StopBeganAt() - wheel.SpinStartedAt(), content.channelDuration) << peer->name;
        const auto& segment = wheel.slotItems[static_cast<std::size_t>(result)]->node();
        EXPECT_EQ(segment.anchoredPosition, content.stops[static_cast<std::size_t>(content.markerStop)]) << peer->name;
        const auto* picture = dynamic_cast<const engine::Picture*>(&segment);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->pictureId, "wheel/x" + std::to_string(content.segments[static_cast<std::size_t>(result)].multiplier));
    }
    table.Until([&] { return peers[0]->Game()->isRoundInProgress; }, 30, "the master's wheel starts the first hand");
    for (const Peer* peer : peers) EXPECT_FALSE(peer->Shown("GameScene/Tournament/Spinner")) << peer->name;

    const auto outcomes = PlayToTheWinner(table, peers, scenario::GoAllIn, prize, 3600);
    ASSERT_EQ(outcomes.size(), 3u);
    int winners = 0;
    for (const auto& [name, outcome] : outcomes) {
        EXPECT_EQ(outcome.buyInsTaken, 1) << name;
        EXPECT_EQ(outcome.prizesPaid, outcome.won ? 1 : 0) << name;
        EXPECT_FLOAT_EQ(outcome.chips, kChips - kBuyIn + (outcome.won ? prize : 0)) << name;
        winners += outcome.won ? 1 : 0;
    }
    EXPECT_EQ(winners, 1);
}

// The master sends the wheel's result a second time, with another segment: every peer keeps the
// prize and the wheel of the first.
TEST(SpinAndWin, ARepeatedWheelResultChangesNothing) {
    TableScenario table(8);
    std::vector<Peer*> peers = SpinAndWin(table, "spin-again", 1000, 10);
    ASSERT_EQ(peers.size(), 3u);
    table.Until(
        [&] { return std::all_of(peers.begin(), peers.end(), [](const Peer* p) { return WheelOf(*p)->ResultKnown(); }); },
        10, "every peer has the wheel's result");
    const int result = WheelOf(*peers[0])->spinner_SpinAndWin->resultItemIndex;
    const float prize = peers[0]->selection->selection_SpinNWin.reward;
    Peer* master = table.Master();
    ASSERT_NE(master, nullptr);
    {
        engine::AppScope scope(*master->app);
        master->Network()->SetTarget_Spinner_SpinNWin_OnNetwork((result + 1) % 5);
        master->Network()->SetTarget_Spinner_SpinNWin_OnNetwork(result);
    }
    table.Settle();
    for (const Peer* peer : peers) {
        EXPECT_EQ(WheelOf(*peer)->ignoredResults, 2) << peer->name;
        EXPECT_EQ(WheelOf(*peer)->spinner_SpinAndWin->resultItemIndex, result) << peer->name;
        EXPECT_FLOAT_EQ(peer->selection->selection_SpinNWin.reward, prize) << peer->name;
    }
    table.Until([&] { return peers[0]->Game()->isRoundInProgress; }, 30, "the first hand starts");
    table.Run(30);
    for (const Peer* peer : peers) EXPECT_FLOAT_EQ(peer->selection->selection_SpinNWin.reward, prize) << peer->name;
}

// With a small blind of 50 and 120 s between increases, every peer's next hand has blinds of
// 100/200 two minutes after the first hand's start message (the next-blinds labels 200/400) and
// 200/400 after four (labels 400/800). A raise counts from the next hand's reset: every hand is
// played, on every peer, with the blinds it began with.
TEST(SpinAndWin, TheBlindsDoubleOnTheCountdown) {
    TableScenario table(9);
    ASSERT_EQ(table.content.tournament.timeIntervalForNextBlind, 120);
    std::vector<Peer*> peers = SpinAndWin(table, "spin-blinds", 1000000, 50);
    ASSERT_EQ(peers.size(), 3u);
    for (Peer* peer : peers) table.OnTurn(*peer, scenario::CheckOrCall);
    scenario::HandLedger& ledger = table.Watch(*peers[1]);
    Peer& master = *table.Master();
    auto counting = [](const Peer& peer) {
        engine::AppScope scope(*peer.app);
        auto* incrementer = table_ui::AutoBlindIncrementer::Instance();
        return incrementer != nullptr && incrementer->IsCounting();
    };
    table.Until([&] { return counting(master); }, 60, "the master's countdown starts");
    EXPECT_EQ(TextAt(master, "GameScene/Tournament/AutoBlindIncrementer/NextBlinds"), "100/200");
    struct Expected {
        double at;
        float smallBlind;
        const char* label;
    };
    const double start = table.loop.Time();
    for (const Expected& e : {Expected{119, 50, "100/200"}, Expected{121, 100, "200/400"}, Expected{239, 100, "200/400"},
                              Expected{241, 200, "400/800"}}) {
        table.Run(start + e.at - table.loop.Time());
        for (const Peer* peer : peers) {
            const std::string when = peer->name + " at " + std::to_string(e.at) + " s";
            EXPECT_FLOAT_EQ(peer->Game()->UpcomingSmallBlind(), e.smallBlind) << when;
            EXPECT_EQ(TextAt(*peer, "GameScene/Tournament/AutoBlindIncrementer/NextBlinds"), e.label) << when;
            EXPECT_EQ(TextAt(*peer, "GameScene/Tournament/SpinNWin/NextBlind"), e.label) << when;
        }
    }
    table.Until([&] { return ledger.Settled() >= 1 && ledger.hands.back().startTime > start + 250; }, 120,
                "a hand starts after the second raise");
    // Each hand posted the blinds in force when it began: 50/100 until the first raise, 100/200
    // from the first hand after it, 200/400 from the first hand after the second.
    int raisedHands = 0;
    for (const scenario::HandRecord& hand : ledger.hands) {
        if (hand.smallBlind == -1) continue;
        const double since = hand.startTime - start;
        // A hand whose reset came just before a raise posts its blinds just after it: the hands
        // close to a raise are left out.
        if ((since > 115 && since < 130) || (since > 235 && since < 250)) continue;
        const float expected = since < 120 ? 50 : since < 240 ? 100 : 200;
        for (const scenario::MoveRecord& move : hand.moves) {
            if (move.type == table::MoveType::SMALL_BLIND) {
                EXPECT_FLOAT_EQ(move.betAfter, expected) << since << " s";
            } else if (move.type == table::MoveType::BIG_BLIND) {
                EXPECT_FLOAT_EQ(move.betAfter, 2 * expected) << since << " s";
            }
        }
        if (since > 130) ++raisedHands;
    }
    EXPECT_GT(raisedHands, 0);
    for (const Peer* peer : peers) EXPECT_FLOAT_EQ(peer->Game()->tableInfo.smallBlindAmount, 200) << peer->name;
}

// A player who leaves a sit-and-go before it starts has its buy-in back; the players still
// waiting have paid theirs, and a sit-and-go that then fills starts with them.
TEST(SitAndGo, LeavingBeforeTheStartRefundsTheBuyIn) {
    TableScenario table(12);
    constexpr float kBuyIn = 500;
    Choice choice;
    choice.gameMode = lobby::GameMode::SITNGO;
    choice.maxPlayers = 5;
    choice.buyIn = kBuyIn;
    Peer& host = table.Add("Ann", choice);
    table.Create(host, "sng-refund");
    Peer& leaver = table.Add("Ben", choice);
    table.Join(leaver, "sng-refund");
    table.Until([&] { return host.Seat() != -1 && leaver.Seat() != -1; }, 10, "both are seated");
    EXPECT_TRUE(host.Shown("GameScene/Tournament/WaitingForPlayers"));
    EXPECT_FLOAT_EQ(leaver.profile->chips, kChips - kBuyIn);
    GoHome(leaver);
    EXPECT_FLOAT_EQ(leaver.profile->chips, kChips) << "the buy-in of a tournament that never started is refunded";
    table.RemovePeer(leaver);
    std::vector<Peer*> others;
    for (const char* name : {"Cat", "Dan", "Eve", "Fay"}) {
        Peer& peer = table.Add(name, choice);
        table.Join(peer, "sng-refund");
        others.push_back(&peer);
    }
    table.Until([&] { return host.Game()->isRoundInProgress; }, 60, "the full table starts");
    EXPECT_FALSE(host.Shown("GameScene/Tournament/WaitingForPlayers"));
    EXPECT_FLOAT_EQ(host.profile->chips, kChips - kBuyIn);
    for (const Peer* peer : others) EXPECT_FLOAT_EQ(peer->profile->chips, kChips - kBuyIn) << peer->name;
}

}  // namespace

namespace {

// The master goes away while the wheels run: the peer that takes its role ends its own wheel by
// starting the first hand, with the prize the first result fixed.
TEST(SpinAndWin, AMasterGoneDuringTheWheelLeavesTheNextToStartTheTable) {
    TableScenario table(15);
    std::vector<Peer*> peers = SpinAndWin(table, "spin-gone", 1000, 10);
    ASSERT_EQ(peers.size(), 3u);
    table.Until(
        [&] { return std::all_of(peers.begin(), peers.end(), [](const Peer* p) { return WheelOf(*p)->ResultKnown(); }); },
        10, "every peer has the wheel's result");
    Peer* master = table.Master();
    ASSERT_NE(master, nullptr);
    std::vector<Peer*> stay;
    for (Peer* peer : peers) {
        if (peer != master) stay.push_back(peer);
    }
    const float prize = stay[0]->selection->selection_SpinNWin.reward;
    table.Leave(*master);
    table.Until([&] { return stay[0]->Game()->isRoundInProgress && stay[1]->Game()->isRoundInProgress; }, 60,
                "the first hand starts without the master that picked");
    for (const Peer* peer : stay) {
        EXPECT_FLOAT_EQ(peer->selection->selection_SpinNWin.reward, prize) << peer->name;
        EXPECT_EQ(peer->Game()->handsSettled, 0) << peer->name;
    }
}

// The winner panel's main-menu button leaves the table, with the log line of that way out.
TEST(SitAndGo, TheWinnerPanelsButtonLeavesForTheMainMenu) {
    TableScenario table(16);
    const std::vector<Peer*> peers = table.SitAndGo("sng-menu", std::vector<float>(5, 200));
    ASSERT_EQ(peers.size(), 5u);
    Peer& winner = *peers[0];
    table.Until([&] { return winner.Game()->isRoundInProgress; }, 30, "the first hand starts");
    for (std::size_t i = 1; i < peers.size(); ++i) table.Leave(*peers[i]);
    table.Until([&] { return winner.Shown("GameScene/WinnerPanel"); }, 300, "the prize is shown");
    auto capture = std::make_shared<engine::CaptureLogSink>();
    engine::Log::AddSink(capture);
    const bool infoWritten = engine::Log::Enabled(engine::LogLevel::INFO);
    engine::Log::SetMinimumLevel(engine::LogLevel::INFO);
    EXPECT_TRUE(winner.Press("GameScene/WinnerPanel/MainMenu"));
    if (!infoWritten) engine::Log::SetMinimumLevel(engine::LogLevel::WARNING);
    engine::Log::RemoveSink(capture);
    EXPECT_EQ(winner.session->left, 1);
    EXPECT_TRUE(capture->Contains("Left 3"));
}

}  // namespace
