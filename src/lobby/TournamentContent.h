#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Geometry.h"
#include "engine/Result.h"

namespace lobby {

// One prize segment of the spin-and-win wheel: the chance, in whole percent, that the master's
// pick lands on it, and what it multiplies the buy-in by.
struct WheelSegment {
    int chance = 0;
    int multiplier = 1;
};

// The tournament content table (content/tournament.json): the blind countdown of both
// tournaments and the spin-and-win wheel.
struct TournamentContent {
    // Seconds between two blind increases.
    int timeIntervalForNextBlind = 120;
    // The wheel's fixed stops, first to last (`ItemsDefault`); the strip scrolls from the first
    // towards the last, and a segment that reaches the last comes back in at the first.
    std::vector<engine::Vec2> stops;
    // The stop the marker points at, where the result is read.
    int markerStop = 2;
    // Seconds a segment takes from one stop to the next.
    float TIME_between2SlotItems = 0.12f;
    // Seconds of free spinning before the wheel may stop.
    float channelDuration = 4;
    // In segment-index order; the chances add up to 100.
    std::vector<WheelSegment> segments;

    // The segment a uniform whole draw from 0 to 99 picks: the segments share the hundred draws
    // in order, each as many as its chance.
    int SegmentForDraw(int draw) const;

    // Reads and checks the table: a positive interval; one stop per segment and one more (the
    // strip's way back in), at least three, with the marker's stop among them and not the last;
    // positive, finite times; whole chances above 0 that add up to 100 and multipliers of 1 to
    // 99.
    static engine::Result<TournamentContent> Load(std::string_view fileName = "tournament.json");
    static engine::Result<TournamentContent> FromJson(const nlohmann::json& table, std::string_view fileName);
};

}  // namespace lobby
