#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "engine/Loop.h"
#include "lobby/Spinner_SpinAndWin.h"
#include "lobby/TournamentContent.h"

namespace {

using lobby::Spinner_SpinAndWin;
using lobby::TournamentContent;

TEST(TournamentContent, TheShippedTableLoadsWithTheWheelOfFiveSegments) {
    auto content = TournamentContent::Load();
    ASSERT_TRUE(content.ok()) << content.error();
    ASSERT_EQ(content->segments.size(), 5u);
    const int chances[] = {50, 36, 10, 3, 1};
    const int multipliers[] = {2, 3, 4, 5, 8};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(content->segments[i].chance, chances[i]) << i;
        EXPECT_EQ(content->segments[i].multiplier, multipliers[i]) << i;
    }
    EXPECT_EQ(content->markerStop, 2);
    EXPECT_EQ(content->timeIntervalForNextBlind, 120);
}

// Every draw from 0 to 99 against the segment it must give: 0-49 the first, 50-85 the second,
// 86-95 the third, 96-98 the fourth, 99 the last. Over the hundred draws, each segment thus comes
// up exactly as often as its chance.
TEST(TournamentContent, EachDrawPicksTheSegmentOfItsShare) {
    auto content = TournamentContent::Load();
    ASSERT_TRUE(content.ok()) << content.error();
    struct Case {
        int draw;
        int segment;
    };
    for (const Case c : {Case{0, 0}, Case{49, 0}, Case{50, 1}, Case{85, 1}, Case{86, 2}, Case{95, 2}, Case{96, 3},
                         Case{98, 3}, Case{99, 4}}) {
        EXPECT_EQ(content->SegmentForDraw(c.draw), c.segment) << "draw " << c.draw;
    }
    int count[5] = {};
    for (int draw = 0; draw < 100; ++draw) ++count[content->SegmentForDraw(draw)];
    EXPECT_EQ(count[0], 50);
    EXPECT_EQ(count[1], 36);
    EXPECT_EQ(count[2], 10);
    EXPECT_EQ(count[3], 3);
    EXPECT_EQ(count[4], 1);
}

TEST(TournamentContent, ABrokenTableIsRefusedNamingTheFileAndTheField) {
    const std::string wheel =
        R"("stops": [[0, 3], [0, 2], [0, 1], [0, 0], [0, -1], [0, -2]], "markerStop": 2, "TIME_between2SlotItems": 0.1,
        "channelDuration": 3)";
    const std::string segments =
        R"("segments": [{"chance": 50, "multiplier": 2}, {"chance": 36, "multiplier": 3}, {"chance": 10, "multiplier": 4},
        {"chance": 3, "multiplier": 5}, {"chance": 1, "multiplier": 8}])";
    auto table = [](const std::string& interval, const std::string& inWheel) {
        return "{" + interval + R"(, "wheel": {)" + inWheel + "}}";
    };
    const std::string interval = R"("timeIntervalForNextBlind": 120)";
    ASSERT_TRUE(TournamentContent::FromJson(nlohmann::json::parse(table(interval, wheel + "," + segments)),
                                            "tournament.json")
                    .ok());
    struct Case {
        std::string text;
        const char* field;
    };
    const Case broken[] = {
        {R"({"wheel": {}})", "timeIntervalForNextBlind"},
        {table(R"("timeIntervalForNextBlind": 0)", wheel + "," + segments), "timeIntervalForNextBlind"},
        {table(R"("timeIntervalForNextBlind": "2 min")", wheel + "," + segments), "timeIntervalForNextBlind"},
        {"{" + interval + "}", "wheel"},
        {table(interval, wheel), "segments"},
        {table(interval, wheel + R"(, "segments": [{"chance": 50, "multiplier": 2}])"), "segments"},
        {table(interval, wheel + R"(, "segments": [{"chance": 100}])"), "multiplier"},
        {table(interval, wheel + R"(, "segments": [{"chance": 100, "multiplier": 0}])"), "multiplier"},
        {table(interval, wheel + R"(, "segments": [{"chance": -1, "multiplier": 2}, {"chance": 101, "multiplier": 2}])"),
         "chance"},
        // One stop too few for five segments.
        {table(interval, R"("stops": [[0, 3], [0, 2], [0, 1], [0, 0], [0, -1]], "markerStop": 2,
              "TIME_between2SlotItems": 0.1, "channelDuration": 3,)" + segments),
         "stops"},
        {table(interval, R"("stops": [[0, 3], [0, 2], [0, 1], [0, 0], [0, -1], [0, -2]], "markerStop": 5,
              "TIME_between2SlotItems": 0.1, "channelDuration": 3,)" + segments),
         "markerStop"},
        {table(interval, R"("stops": [[0, 3], [0, 2], [0, 1], [0, 0], [0, -1], [0, -2]], "markerStop": 2,
              "TIME_between2SlotItems": 0, "channelDuration": 3,)" + segments),
         "TIME_between2SlotItems"},
        {table(interval, R"("stops": [[0, 3], [0, 2], [0, 1], [0, 0], [0, -1], [0, -2]], "markerStop": 2,
              "TIME_between2SlotItems": 0.1, "channelDuration": -1,)" + segments),
         "channelDuration"},
    };
    for (const Case& c : broken) {
        auto content = TournamentContent::FromJson(nlohmann::json::parse(c.text), "tournament.json");
        ASSERT_FALSE(content.ok()) << c.text;
        EXPECT_NE(content.error().find("tournament.json"), std::string::npos) << content.error();
        EXPECT_NE(content.error().find(c.field), std::string::npos) << content.error();
    }
}

// Hands out fixed draws, in order.
class FixedDraws final : public engine::RandomSource {
public:
    explicit FixedDraws(std::deque<std::uint32_t> draws) : draws_(std::move(draws)) {}
    std::uint32_t Below(std::uint32_t bound) override {
        EXPECT_EQ(bound, 100u) << "the wheel draws a whole number from 0 to 99";
        const std::uint32_t draw = draws_.front();
        draws_.pop_front();
        return draw;
    }

private:
    std::deque<std::uint32_t> draws_;
};

class WheelRun : public ::testing::TestWithParam<int> {};

// Whatever the result, the wheel spins freely for at least channelDuration, then stops with the
// result segment at the marker's stop, every segment at a stop, and is hidden afterwards.
TEST_P(WheelRun, StopsOnlyAfterTheChannelAndWithTheResultAtTheMarker) {
    const int draw = GetParam();
    auto content = TournamentContent::Load();
    ASSERT_TRUE(content.ok()) << content.error();
    engine::Loop loop{engine::ClockMode::VIRTUAL, 1.0 / 60};
    engine::App& app = loop.AddApp("peer", {.seed = 1, .prefs = nullptr, .calendar = nullptr});
    engine::AppScope scope(app);
    auto& node = app.CreateRoot("Spinner");
    auto& wheel = node.AddBehaviour<Spinner_SpinAndWin>();
    wheel.Setup(*content);
    node.SetActive(false);
    FixedDraws draws({static_cast<std::uint32_t>(draw)});
    const int result = wheel.SetResultItemIndexForMasterClient(draws);
    EXPECT_EQ(result, content->SegmentForDraw(draw));
    int hidden = 0;
    wheel.onHidden = [&hidden] { ++hidden; };
    wheel.Open();
    ASSERT_TRUE(loop.RunUntil([&] { return wheel.GetState() == Spinner_SpinAndWin::State::STOPPED; }, 60));
    EXPECT_GE(wheel.StopBeganAt() - wheel.SpinStartedAt(), content->channelDuration);
    const auto* segment = wheel.slotItems[static_cast<std::size_t>(result)];
    EXPECT_EQ(segment->targetTransformIndex, content->markerStop);
    EXPECT_EQ(segment->node().anchoredPosition, content->stops[static_cast<std::size_t>(content->markerStop)]);
    for (const auto* item : wheel.slotItems) EXPECT_EQ(item->node().anchoredPosition, item->targetTransform);
    ASSERT_TRUE(loop.RunUntil([&] { return hidden > 0; }, 10));
    EXPECT_FALSE(node.ActiveInHierarchy());
    loop.RunFor(5);
    EXPECT_EQ(hidden, 1);
}

INSTANTIATE_TEST_SUITE_P(Lobby, WheelRun, ::testing::Values(0, 60, 90, 97, 99));

}  // namespace
