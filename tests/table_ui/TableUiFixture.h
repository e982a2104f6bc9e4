/*
 * Gives table UI tests a single app on a virtual clock, a table node to build under, a log capture
 * and a tolerant vector comparison. Time moves only when a test steps or runs the loop, so
 * animation timings repeat exactly.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/Log.h"
#include "engine/Loop.h"
#include "table_ui/Layout.h"

namespace table_ui_test {

// One peer on a virtual clock at 60 frames a second, with a screen-sized table node.
class TableUiTest : public ::testing::Test {
protected:
    // The order of these members matters: the app comes from the loop and the table from the app,
    // and members are initialised in the order they are declared.
    engine::Loop loop{engine::ClockMode::VIRTUAL, 1.0 / 60};
    engine::App& app = loop.AddApp("peer", {.seed = 7, .prefs = nullptr, .calendar = nullptr});
    engine::Node& table = MakeTable(app);

    static engine::Node& MakeTable(engine::App& peer) {
        auto& node = peer.CreateRoot("GameScene");
        node.size = table_ui::LAYOUT_SIZE;
        return node;
    }
};

// Captures the log, information lines included, for one test.
class LogCapture {
public:
    // The level is lowered to INFO because the tests count information lines, which the WARNING
    // level set again on destruction would drop.
    LogCapture() {
        engine::Log::AddSink(sink_);
        engine::Log::SetMinimumLevel(engine::LogLevel::INFO);
    }
    ~LogCapture() {
        engine::Log::SetMinimumLevel(engine::LogLevel::WARNING);
        engine::Log::RemoveSink(sink_);
    }
    // A copy would share the sink, and its destructor would unregister it while the first capture
    // is still in use.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Compares whole lines, not parts of them.
    int Count(std::string_view text) const {
        int count = 0;
        for (const auto& line : sink_->Lines()) count += line.text == text ? 1 : 0;
        return count;
    }

private:
    std::shared_ptr<engine::CaptureLogSink> sink_ = std::make_shared<engine::CaptureLogSink>();
};

// The tolerance applies to each axis on its own, not to the distance.
inline void ExpectNear(engine::Vec2 actual, engine::Vec2 expected, float tolerance = 0.5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

}  // namespace table_ui_test
