#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "LatencyHistogram.h"
#include "platform/RoomClientAddress.h"

// Tables the house deals, each opened by one light player: a room client with no table of its
// own that creates a cash Texas hold'em room of five seats, announces itself to the dealer when
// the dealer has joined as the room's master, sends its seat record (its buy-in) and then plays
// at poker pace: it posts its blinds when the dealer names its seat for them, and a while after
// the dealer publishes that the turn is its seat's (once the hand's betting has begun) it asks
// for a call, which the dealer takes as a check when nothing is owed. The dealer seats two or
// three computer players beside it, so every table plays real hands.
struct HouseTableOptions {
    platform::RoomClientAddress server;
    int tables = 250;
    double seconds = 60;
    // A player thinks this long, drawn evenly, before it answers its turn.
    double thinkMin = 1.0;
    double thinkMax = 3.0;
    float smallBlind = 10;
    float buyIn = 2000;
    int ioThreads = 4;
    int workers = 4;
    double connectsPerSecond = 1000;
    std::string roomPrefix = "house";
};

struct HouseTableResult {
    // From a player's move request to the dealer's relay of it reaching the player, for requests
    // sent within the measured window.
    LatencyHistogram moves;
    std::uint64_t movesSent = 0;
    // Requests that had no relay when the next one went, or by the end of the run: refused by
    // the dealer (out of turn), or lost.
    std::uint64_t movesUnanswered = 0;
    // Hands the players saw begin (the dealer naming the blinds) within the window.
    std::uint64_t handsSeen = 0;
    std::uint64_t disconnects = 0;
    std::uint64_t failures = 0;
    std::uint64_t connectFailures = 0;
    std::uint64_t playersAbandoned = 0;
    // Players the dealer turned away for want of a seat.
    std::uint64_t notSeated = 0;
    double setupSeconds = 0;
};

// Runs one process's share of the tables: connects its players, opens their rooms and waits
// until each is seated by its dealer, calls `ready`, waits for `go` to return, plays for the
// given seconds and fills `result`. The players stay at their tables until `finish` returns, so
// the server can be read with every table still dealt. False (and `error`) when the tables
// could not all be set up.
bool RunHouseTables(const HouseTableOptions& options, HouseTableResult& result, const std::function<void()>& ready,
                    const std::function<void()>& go, const std::function<void()>& finish, std::string& error);
