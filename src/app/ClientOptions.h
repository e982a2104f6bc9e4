#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lobby/GameType.h"

namespace app {

// How the client runs, from the command line.
struct ClientOptions {
    // Straight to a cash table against computer players; none opens the home screen.
    std::optional<lobby::GameType> quickPlay;
    // With quickPlay: a private table that friends join by the room code it shows.
    bool privateTable = false;
    // A friend's table, by its room code.
    std::string joinCode;
    int seats = 5;
    std::string name = "You";
    // No window: the virtual clock and the software renderer (screenshots, tests).
    bool headless = false;
    // Headless: where to write the picture, and after how many game seconds.
    std::string screenshotPath;
    double screenshotAt = 40;
    // Seeds the app's generator and the deal (reproducible tables); none means OS entropy.
    std::optional<std::uint64_t> seed;
    int width = 540;
    int height = 960;
    bool mute = false;
    // The local seat checks or calls by itself on each turn.
    bool autoplay = false;
    // The room service: "HOST:PORT" of a running poker-server. Empty starts the service inside
    // this process: on a loopback port over WebSocket with a window, or with no sockets at all
    // on the virtual clock when headless. The accounts and records are that server's too (over
    // HTTP); the service on the virtual clock has none, and its player is a guest.
    std::string server;
    // Where that server's accounts API answers, when not at https://HOST:PORT (or http:// for a
    // server on loopback): plain http to another machine sends passwords in the clear, so only
    // an address given here is reached that way.
    std::string accountsUrl;
    // At the end, print what a frame costs (game step, particles and sounds, drawing) and the
    // memory in use.
    bool stats = false;
    // Stop once the local seat has played this many hands to their end (0: play on), and print
    // a one-line JSON summary of them: the room, the seat, the other people dealt in.
    int hands = 0;
    // Only hands in which at least this many other people (not computer players) were dealt in
    // count towards `hands`.
    int withHumans = 0;
    // The player's own files on this device: the prefs (the guest's record, the settings, the
    // kept sign-in) and, for the service inside the process, its record store. Empty keeps them
    // in memory for the run (tests, headless runs).
    std::string dataFolder;
    // Every hand this client plays is written here in the PokerStars hand-history layout, one
    // file per table; empty writes none. The program's default is the player's data folder.
    std::string handHistoryDir;
};

}  // namespace app
