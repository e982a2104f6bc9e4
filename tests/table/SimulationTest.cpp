#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "sim/PokerSim.h"

namespace {

struct ChaosRun {
    const char* name;
    bool omaha;
    int seats;
    int humans;
};

void PrintTo(const ChaosRun& run, std::ostream* out) { *out << run.name; }

class ShortChaosRun : public ::testing::TestWithParam<ChaosRun> {};

// A few tables with peers leaving and joining, losing focus, latency and cut connections: every
// hand is audited, none breaks a rule, the pot always ends in seats, and the report's totals
// balance: what the tables started with and what came with joiners is what they ended with,
// what left with departed seats, and what was tipped.
TEST_P(ShortChaosRun, AuditsEveryHandAndBalances) {
    const ChaosRun& run = GetParam();
    sim::SimOptions options;
    options.tables = 4;
    options.hands = 25;
    options.seed = 1;
    options.omaha = run.omaha;
    options.seats = run.seats;
    options.humans = run.humans;
    options.chaos = true;
    const sim::SimReport report = sim::RunSimulation(options);
    EXPECT_EQ(report.hands, 100);
    for (const auto& violation : report.violations) ADD_FAILURE() << violation;
    EXPECT_EQ(report.unauditedHands, 0);
    EXPECT_EQ(report.chipsRemoved, 0);
    EXPECT_GT(report.chaosEvents, 0);
    const double in = report.chipsStart + report.chipsJoined;
    const double out = report.chipsEnd + report.chipsLeft + report.chipsRemoved + report.tips;
    EXPECT_NEAR(in, out, 1e-6 * in) << report.ToJson();
}

INSTANTIATE_TEST_SUITE_P(Sim, ShortChaosRun,
                         ::testing::Values(ChaosRun{"texas_9_seats_3_humans", false, 9, 3},
                                           ChaosRun{"omaha_5_seats_2_humans", true, 5, 2}),
                         [](const ::testing::TestParamInfo<ChaosRun>& run) { return std::string(run.param.name); });

}  // namespace

namespace {

struct PinnedTable {
    const char* name;
    bool omaha;
    int seats;
    int humans;
    std::uint64_t seed;
    const char* table;
};

void PrintTo(const PinnedTable& run, std::ostream* out) { *out << run.name; }

class PinnedChaosTable : public ::testing::TestWithParam<PinnedTable> {};

// Single tables of longer chaos runs whose copies once disagreed: a peer seated during a hand and
// made master settled its showdown without the seats' contributions (omaha); a peer seated as a
// hand ended all-in paid a computer seat its winnings on top of the master's word on them (texas);
// a peer made master while the hand was being started, its only other seats gone with the old
// master, started a hand of one seat that nobody could play on (omaha); a master whose connection
// was cut while it settled left a computer seat's returned bet to its successor (omaha); a peer
// made master between two streets started the next turn before the street's new betting round,
// and the bets of that turn never reached the pot (texas).
TEST_P(PinnedChaosTable, HasNoViolation) {
    const PinnedTable& run = GetParam();
    sim::SimOptions options;
    options.tables = 10;
    options.hands = 100;
    options.seed = run.seed;
    options.omaha = run.omaha;
    options.seats = run.seats;
    options.humans = run.humans;
    options.chaos = true;
    options.onlyTable = run.table;
    const sim::SimReport report = sim::RunSimulation(options);
    EXPECT_GT(report.hands, 0);
    for (const auto& violation : report.violations) ADD_FAILURE() << violation;
}

INSTANTIATE_TEST_SUITE_P(Sim, PinnedChaosTable,
                         ::testing::Values(PinnedTable{"joiner_made_master", true, 5, 1, 6, "t1-1"},
                                           PinnedTable{"joiner_at_the_all_in_end", false, 9, 3, 18, "t2-4"},
                                           PinnedTable{"master_gone_while_starting", true, 5, 1, 17, "t4-0"},
                                           PinnedTable{"master_cut_while_settling", true, 5, 1, 13, "t0-1"},
                                           PinnedTable{"master_made_between_streets", false, 9, 3, 16, "t8-3"}),
                         [](const ::testing::TestParamInfo<PinnedTable>& run) { return std::string(run.param.name); });

}  // namespace

namespace {

struct TournamentRun {
    const char* name;
    lobby::GameMode mode;
    bool chaos;
};

void PrintTo(const TournamentRun& run, std::ostream* out) { *out << run.name; }

class TournamentSimulation : public ::testing::TestWithParam<TournamentRun> {};

// Tournaments of simulated humans played to their winners, with and without disturbances: each
// has exactly one winner, paid its prize once; every player's buy-in was taken once and its
// profile moved by exactly the buy-in, the prize and its tips; and every hand balances as at a
// cash table.
TEST_P(TournamentSimulation, EachHasOneWinnerPaidItsPrizeOnce) {
    const TournamentRun& run = GetParam();
    sim::SimOptions options;
    options.mode = run.mode;
    options.tables = 2;
    options.hands = 40;
    options.seed = 3;
    options.chaos = run.chaos;
    const sim::SimReport report = sim::RunSimulation(options);
    for (const auto& violation : report.violations) ADD_FAILURE() << violation;
    const long long seats = run.mode == lobby::GameMode::SITNGO ? 5 : 3;
    EXPECT_GE(report.tournaments, 2);
    // With disturbances, the players who still had chips may all have walked out of a tournament,
    // which then has no winner; and a player who left one before it began had its buy-in back,
    // and another took the seat.
    EXPECT_EQ(report.tournamentWinners + report.tournamentsWalkedOut, report.tournaments);
    if (!run.chaos) {
        EXPECT_EQ(report.tournamentsWalkedOut, 0);
        EXPECT_EQ(report.buyInsTaken, seats * report.tournaments);
        EXPECT_EQ(report.buyInsRefunded, 0);
    } else {
        EXPECT_EQ(report.buyInsTaken - report.buyInsRefunded, seats * report.tournaments);
    }
    const auto winners = static_cast<double>(report.tournamentWinners);
    if (run.mode == lobby::GameMode::SITNGO) {
        EXPECT_DOUBLE_EQ(report.prizesPaid, 2.5 * 2000 * winners);
    } else {
        // Every wheel pays between twice and eight times the buy-in.
        EXPECT_GE(report.prizesPaid, 2 * 2000 * winners);
        EXPECT_LE(report.prizesPaid, 8 * 2000 * winners);
    }
    EXPECT_EQ(report.unauditedHands, 0);
    const double in = report.chipsStart + report.chipsJoined;
    const double out = report.chipsEnd + report.chipsLeft + report.chipsRemoved + report.tips;
    EXPECT_NEAR(in, out, 1e-6 * in) << report.ToJson();
}

INSTANTIATE_TEST_SUITE_P(Sim, TournamentSimulation,
                         ::testing::Values(TournamentRun{"sit_and_go", lobby::GameMode::SITNGO, false},
                                           TournamentRun{"spin_and_win", lobby::GameMode::SPINNWIN, false},
                                           TournamentRun{"sit_and_go_chaos", lobby::GameMode::SITNGO, true},
                                           TournamentRun{"spin_and_win_chaos", lobby::GameMode::SPINNWIN, true}),
                         [](const ::testing::TestParamInfo<TournamentRun>& run) { return std::string(run.param.name); });

}  // namespace

namespace {

struct HouseRun {
    const char* name;
    bool omaha;
    int seats;
    int humans;
    bool chaos;
    std::uint64_t seed;
    // One table of a run of 20 slots of 50 hands, or every table of 3 slots of 20 hands.
    const char* table;
};

void PrintTo(const HouseRun& run, std::ostream* out) { *out << run.name; }

class HouseDealtRun : public ::testing::TestWithParam<HouseRun> {};

// Tables dealt by the house, whose dealer is the master for good and keeps every seat's chips:
// every hand is audited on the dealer's copy, the players' copies agree with it, and the report's
// totals balance. The pinned tables once broke a rule: a tip the dealer took while settling was
// undone by the seat's next payment (texas); a lone player's table waited for ever instead of
// being dealt on with computer players (texas); a hand started over as its other seat went away
// kept the blind it had taken (omaha).
TEST_P(HouseDealtRun, AuditsEveryHandAndBalances) {
    const HouseRun& run = GetParam();
    sim::SimOptions options;
    options.houseDealer = true;
    options.tables = *run.table == '\0' ? 3 : 20;
    options.hands = *run.table == '\0' ? 20 : 50;
    options.seed = run.seed;
    options.omaha = run.omaha;
    options.seats = run.seats;
    options.humans = run.humans;
    options.chaos = run.chaos;
    options.onlyTable = run.table;
    const sim::SimReport report = sim::RunSimulation(options);
    if (*run.table == '\0') {
        EXPECT_EQ(report.hands, 60);
    }
    EXPECT_GT(report.hands, 0);
    for (const auto& violation : report.violations) ADD_FAILURE() << violation;
    EXPECT_EQ(report.chipsRemoved, 0);
    EXPECT_EQ(report.chipsUnowned, 0);
    const double in = report.chipsStart + report.chipsJoined;
    const double out = report.chipsEnd + report.chipsLeft + report.chipsRemoved + report.tips;
    EXPECT_NEAR(in, out, 1e-6 * in) << report.ToJson();
}

INSTANTIATE_TEST_SUITE_P(Sim, HouseDealtRun,
                         ::testing::Values(HouseRun{"texas_9_seats_3_humans_chaos", false, 9, 3, true, 1, ""},
                                           HouseRun{"omaha_5_seats_2_humans_chaos", true, 5, 2, true, 2, ""},
                                           HouseRun{"tip_while_settling", false, 9, 3, false, 1, "t5-0"},
                                           HouseRun{"lone_player_dealt_on", false, 5, 1, true, 5, "t17-0"},
                                           HouseRun{"blind_of_a_hand_started_over", true, 5, 3, true, 3, "t10-0"}),
                         [](const ::testing::TestParamInfo<HouseRun>& run) { return std::string(run.param.name); });

}  // namespace

namespace {

class HouseTournament : public ::testing::TestWithParam<lobby::GameMode> {};

// Tournaments the house deals, played to their winners: the house spends every entrant's fee once
// as the tournament begins (the last entrant's too, whose record may come after it began), pays
// one winner once at the right multiple of the fee, and every hand balances on its copy.
TEST_P(HouseTournament, SpendsEveryFeeOnceAndPaysOneWinner) {
    sim::SimOptions options;
    options.houseDealer = true;
    options.mode = GetParam();
    options.tables = 2;
    options.hands = 10;
    options.seed = 1;
    const sim::SimReport report = sim::RunSimulation(options);
    for (const auto& violation : report.violations) ADD_FAILURE() << violation;
    EXPECT_GE(report.tournaments, 2);
    EXPECT_EQ(report.tournamentWinners, report.tournaments);
    const long long seats = GetParam() == lobby::GameMode::SITNGO ? 5 : 3;
    EXPECT_EQ(report.buyInsTaken, seats * report.tournaments);
}

INSTANTIATE_TEST_SUITE_P(Sim, HouseTournament, ::testing::Values(lobby::GameMode::SITNGO, lobby::GameMode::SPINNWIN),
                         [](const ::testing::TestParamInfo<lobby::GameMode>& mode) {
                             return mode.param == lobby::GameMode::SITNGO ? std::string("sit_and_go")
                                                                          : std::string("spin_and_win");
                         });

}  // namespace
