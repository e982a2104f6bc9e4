#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "LatencyHistogram.h"
#include "platform/RoomClientAddress.h"

struct LoadOptions {
    platform::RoomClientAddress server;
    int rooms = 100;
    int peersPerRoom = 5;
    double seconds = 30;
    double callInterval = 0.5;      // the master's via-server call
    double propertyInterval = 5.0;  // every peer's player property
    int ioThreads = 4;
    int workers = 4;
    double connectsPerSecond = 2000;
    std::string roomPrefix = "load";
};

struct LoadResult {
    LatencyHistogram calls;
    LatencyHistogram properties;
    std::uint64_t callsSent = 0;
    std::uint64_t disconnects = 0;
    std::uint64_t failures = 0;
    // Connects that failed and were tried again; a peer gives up after a few (the run fails).
    std::uint64_t connectFailures = 0;
    std::uint64_t peersAbandoned = 0;
    double setupSeconds = 0;
};

// Runs one process's share of the load: connects its peers, builds its rooms, calls `ready`,
// waits for `go` to return, drives the rooms for the given seconds, and fills `result`. The
// peers stay connected until `finish` returns, so the server's memory can be read with every
// peer still in place.
bool RunLoad(const LoadOptions& options, LoadResult& result, const std::function<void()>& ready,
             const std::function<void()>& go, const std::function<void()>& finish, std::string& error);
