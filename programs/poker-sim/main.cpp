// poker-sim: plays cash tables or tournaments headless in virtual time and checks their invariants.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "engine/Log.h"
#include "sim/PokerSim.h"

int main(int argc, char** argv) {
    CLI::App cli{"Plays cash tables of computer players and simulated humans in virtual time and checks them"};
    sim::SimOptions options;
    std::string game = "texas";
    cli.add_option("--tables", options.tables, "independent table slots")->check(CLI::Range(1, 100000));
    cli.add_option("--hands", options.hands, "completed hands per slot")->check(CLI::Range(1, 100000000));
    cli.add_option("--seed", options.seed, "seed of every random draw");
    cli.add_option("--game", game, "texas or omaha")->check(CLI::IsMember({"texas", "omaha"}));
    cli.add_option("--seats", options.seats, "seats per cash table")->check(CLI::IsMember({5, 9}));
    std::string mode = "normal";
    cli.add_option("--mode", mode, "normal (cash tables), sitngo or spinnwin (tournaments played to their winner)")
        ->check(CLI::IsMember({"normal", "sitngo", "spinnwin"}));
    cli.add_option("--humans", options.humans, "human peers per table")->check(CLI::Range(1, 9));
    cli.add_flag("--chaos", options.chaos, "peers leave and join, lose focus, get latency and lose connections");
    cli.add_flag("--house", options.houseDealer,
                 "the house deals every table: its dealer is the master and keeps every seat's chips (tournaments without --chaos)");
    cli.add_option("--frame-step", options.frameStep, "game seconds per frame")->check(CLI::Range(0.01, 0.5));
    cli.add_option("--only-table", options.onlyTable, "play only this table of a run (t<slot>-<table>)");
    cli.add_option("--hand-history", options.handHistoryDir, "write every table's hands to DIR/<table>.txt");
    bool trace = false;
    cli.add_flag("--trace", trace, "write the tables' log lines to standard error");
    bool traceCalls = false;
    cli.add_flag("--trace-calls", traceCalls, "also every remote call a table receives");
    CLI11_PARSE(cli, argc, argv);
    options.omaha = game == "omaha";
    options.mode = mode == "sitngo"     ? lobby::GameMode::SITNGO
                   : mode == "spinnwin" ? lobby::GameMode::SPINNWIN
                                        : lobby::GameMode::NORMAL;
    if (options.houseDealer && options.mode != lobby::GameMode::NORMAL && options.chaos) {
        std::cerr << "--house plays tournaments without --chaos\n";
        return 2;
    }
    if (options.mode == lobby::GameMode::NORMAL && options.humans > options.seats) {
        std::cerr << "--humans cannot exceed --seats\n";
        return 2;
    }
    engine::Log::SetMinimumLevel(traceCalls ? engine::LogLevel::DEBUG
                                 : trace    ? engine::LogLevel::INFO
                                            : engine::LogLevel::ERROR);
    engine::Log::AddSink(std::make_shared<engine::ConsoleLogSink>());
    const sim::SimReport report = sim::RunSimulation(options);
    std::cout << report.ToJson() << std::endl;
    return report.violations.empty() ? 0 : 1;
}
