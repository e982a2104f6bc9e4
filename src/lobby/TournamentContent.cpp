#include "lobby/TournamentContent.h"

#include <array>
#include <cmath>
#include <string>

#include "engine/Content.h"

namespace lobby {

int TournamentContent::SegmentForDraw(int draw) const {
    int upTo = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        upTo += segments[i].chance;
        if (draw < upTo) return static_cast<int>(i);
    }
    return segments.empty() ? 0 : static_cast<int>(segments.size()) - 1;
}

engine::Result<TournamentContent> TournamentContent::Load(std::string_view fileName) {
    auto table = engine::LoadContent(fileName);
    if (!table.ok()) return engine::Fail(table.error());
    return FromJson(*table, fileName);
}

engine::Result<TournamentContent> TournamentContent::FromJson(const nlohmann::json& table, std::string_view fileName) {
    const std::string file(fileName);
    auto fail = [&](const std::string& field, const std::string& why) {
        return engine::Fail(file + ": \"" + field + "\" " + why);
    };
    TournamentContent content;
    auto interval = engine::ContentField<int>(table, fileName, "timeIntervalForNextBlind");
    if (!interval.ok()) return engine::Fail(interval.error());
    if (*interval <= 0) return fail("timeIntervalForNextBlind", "must be above 0");
    content.timeIntervalForNextBlind = *interval;

    auto wheel = engine::ContentField<nlohmann::json>(table, fileName, "wheel");
    if (!wheel.ok()) return engine::Fail(wheel.error());
    if (!wheel->is_object()) return fail("wheel", "is not an object");
    const std::string inWheel = file + " \"wheel\"";
    auto segments = engine::ContentField<nlohmann::json>(*wheel, inWheel, "segments");
    if (!segments.ok()) return engine::Fail(segments.error());
    if (!segments->is_array() || segments->empty()) return fail("wheel.segments", "must be a list of segments");
    int total = 0;
    for (std::size_t i = 0; i < segments->size(); ++i) {
        const std::string where = "wheel.segments[" + std::to_string(i) + "]";
        const nlohmann::json& entry = (*segments)[i];
        if (!entry.is_object()) return fail(where, "is not an object");
        auto chance = engine::ContentField<int>(entry, file + " \"" + where + "\"", "chance");
        if (!chance.ok()) return engine::Fail(chance.error());
        auto multiplier = engine::ContentField<int>(entry, file + " \"" + where + "\"", "multiplier");
        if (!multiplier.ok()) return engine::Fail(multiplier.error());
        if (*chance <= 0 || *chance > 100) return fail(where + ".chance", "must be 1 to 100");
        if (*multiplier < 1 || *multiplier > 99) return fail(where + ".multiplier", "must be 1 to 99");
        total += *chance;
        content.segments.push_back({*chance, *multiplier});
    }
    if (total != 100) return fail("wheel.segments", "chances add up to " + std::to_string(total) + ", not 100");

    auto stops = engine::ContentField<std::vector<std::array<float, 2>>>(*wheel, inWheel, "stops");
    if (!stops.ok()) return engine::Fail(stops.error());
    // Every segment has its own stop, and the strip's way back in is one more.
    if (stops->size() != content.segments.size() + 1) {
        return fail("wheel.stops", "needs " + std::to_string(content.segments.size() + 1) +
                                       " stops (one per segment and one more), not " + std::to_string(stops->size()));
    }
    for (std::size_t i = 0; i < stops->size(); ++i) {
        const auto& stop = (*stops)[i];
        if (!std::isfinite(stop[0]) || !std::isfinite(stop[1])) {
            return fail("wheel.stops[" + std::to_string(i) + "]", "is not a finite position");
        }
        content.stops.push_back({stop[0], stop[1]});
    }
    if (content.stops.size() < 3) return fail("wheel.stops", "needs at least three stops");
    auto marker = engine::ContentField<int>(*wheel, inWheel, "markerStop");
    if (!marker.ok()) return engine::Fail(marker.error());
    // The first and the last stop are one place of the strip, where a segment jumps: no segment
    // rests there at the end.
    if (*marker < 1 || *marker >= static_cast<int>(content.stops.size()) - 1) {
        return fail("wheel.markerStop", "must name a stop between the first and the last");
    }
    content.markerStop = *marker;
    auto step = engine::ContentField<float>(*wheel, inWheel, "TIME_between2SlotItems");
    if (!step.ok()) return engine::Fail(step.error());
    if (!std::isfinite(*step) || *step <= 0) return fail("wheel.TIME_between2SlotItems", "must be above 0");
    content.TIME_between2SlotItems = *step;
    auto channel = engine::ContentField<float>(*wheel, inWheel, "channelDuration");
    if (!channel.ok()) return engine::Fail(channel.error());
    if (!std::isfinite(*channel) || *channel < 0) return fail("wheel.channelDuration", "must be 0 or more");
    content.channelDuration = *channel;
    return content;
}

}  // namespace lobby
