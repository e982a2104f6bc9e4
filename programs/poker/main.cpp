// poker: the game client.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/GameClient.h"
#include "app/PlayerFolder.h"
#include "engine/Log.h"

int main(int argc, char** argv) {
    CLI::App cli{"Poker: Texas hold'em and Omaha at a table with computer players"};
    app::ClientOptions options;
    std::string quickPlay;
    std::uint64_t seed = 0;
    bool verbose = false;
    cli.add_option("--quick-play", quickPlay, "sit straight down at a cash table: texas or omaha")
        ->check(CLI::IsMember({"texas", "omaha"}));
    auto* privateFlag = cli.add_flag("--private", options.privateTable,
                                     "with --quick-play: a private table; its room code shows at the top of the table");
    cli.add_option("--join", options.joinCode, "sit down at a friend's table by its room code (like 1000025482-917)")
        ->excludes(privateFlag);
    cli.add_option("--seats", options.seats, "seats at the table")->check(CLI::IsMember({5, 9}));
    cli.add_option("--name", options.name, "your name at the table")->check([](const std::string& name) {
        return name.empty() || name.size() > 24 ? std::string("a name of 1 to 24 bytes") : std::string();
    });
    cli.add_option("--server", options.server,
                   "HOST:PORT of a poker-server; without it the room service runs inside the game");
    cli.add_option("--accounts-url", options.accountsUrl,
                   "with --server: where its accounts answer (default https://HOST:PORT, http:// on loopback)");
    cli.add_flag("--headless", options.headless, "no window: virtual clock and software drawing");
    cli.add_option("--screenshot", options.screenshotPath, "write the picture to this PNG file after --at seconds, then stop");
    cli.add_option("--at", options.screenshotAt, "seconds before the picture (game seconds when headless)")
        ->check(CLI::Range(0.0, 36000.0));
    auto* seedOption = cli.add_option("--seed", seed, "seed the deal and the computer players (repeatable tables)");
    cli.add_option("--width", options.width, "window width")->check(CLI::Range(180, 8192));
    cli.add_option("--height", options.height, "window height")->check(CLI::Range(320, 8192));
    cli.add_flag("--mute", options.mute, "no sound");
    bool idle = false;
    cli.add_flag("--autoplay", options.autoplay, "your seat checks or calls by itself (on by default headless)");
    cli.add_flag("--idle", idle, "headless: your seat does not play by itself");
    cli.add_flag("--stats", options.stats, "at the end, print what a frame costs and the memory in use");
    auto* handsOption =
        cli.add_option("--hands", options.hands,
                       "stop after your seat has played this many hands, and print a one-line JSON summary of them")
            ->check(CLI::Range(1, 1000000));
    cli.add_option("--with-humans", options.withHumans,
                   "with --hands: count only hands dealt to at least this many other people besides you")
        ->check(CLI::Range(0, 8))
        ->needs(handsOption);
    handsOption->excludes(cli.get_option("--screenshot"));
    auto* historyOption = cli.add_option("--hand-history", options.handHistoryDir,
                                         "write your hands to DIR (default: hand_histories in your data folder)");
    auto* dataOption = cli.add_option("--data-dir", options.dataFolder,
                                      "keep your settings, guest record and offline accounts in DIR (default with a "
                                      "window: your data folder; headless: none, nothing is kept)");
    cli.add_flag("--verbose", verbose, "write the game's log to standard error");
    CLI11_PARSE(cli, argc, argv);

    if (!quickPlay.empty()) {
        options.quickPlay = quickPlay == "omaha" ? lobby::GameType::OMAHAHOLDEM : lobby::GameType::TEXASHOLDEM;
    }
    if (seedOption->count() > 0) options.seed = seed;
    if (options.headless && !idle) options.autoplay = true;
    engine::Log::SetMinimumLevel(std::getenv("POKER_DEBUG") != nullptr ? engine::LogLevel::DEBUG
                                 : verbose                          ? engine::LogLevel::INFO
                                                                    : engine::LogLevel::WARNING);
    engine::Log::AddSink(std::make_shared<engine::ConsoleLogSink>());
    if (dataOption->count() == 0 && !options.headless) {
        options.dataFolder = app::PlayerDataFolder().string();
        if (options.dataFolder.empty()) engine::Log::Warning("client", "no data folder (HOME is not set): nothing is kept after this run");
    }
    if (historyOption->count() == 0) {
        options.handHistoryDir = app::DefaultHandHistoryFolder().string();
        if (options.handHistoryDir.empty()) engine::Log::Warning("client", "no data folder (HOME is not set): no hand histories");
    }
    return app::RunClient(options);
}
