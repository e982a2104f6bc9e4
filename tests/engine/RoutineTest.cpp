/*
 * Pins down when coroutines owned by a behaviour run, wait, nest, stop and fail. The loop keeps
 * virtual time, which moves only when a test steps or runs it, so every resume falls in a known
 * frame. Most tests start Steps, which logs a name and a time at each stage, and then compare the
 * log for both order and timing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Loop.h"

namespace {

using engine::Routine;

struct Recorder : engine::Behaviour {
    std::vector<std::string>* log = nullptr;
};

class RoutineTest : public ::testing::Test {
protected:
    // One frame is a tenth of a second, the same unit as the times in the log.
    engine::Loop loop{engine::ClockMode::VIRTUAL, 0.1};
    engine::App& app = loop.AddApp("peer", {.seed = 1, .prefs = nullptr, .calendar = nullptr});
    std::vector<std::string> log;

    Recorder& MakeBehaviour(const char* name) {
        auto& node = app.CreateRoot(name);
        auto& b = node.AddBehaviour<Recorder>();
        b.log = &log;
        return b;
    }
    std::string Note(const std::string& what) { return what + "@" + std::to_string(int(loop.Time() * 10 + 0.5)); }
};

// The name is taken by value so that the coroutine frame owns a copy; a reference to the caller's
// temporary would dangle after the first wait. The log and loop are references and must outlive
// the routine. Adding 0.5 before the cast rounds to the nearest tenth, so a sum of steps just
// under 0.5 still prints as 5.
Routine Steps(std::vector<std::string>& log, engine::Loop& loop, std::string name, double wait) {
    log.push_back(name + " start@" + std::to_string(int(loop.Time() * 10 + 0.5)));
    co_await engine::Wait(wait);
    log.push_back(name + " waited@" + std::to_string(int(loop.Time() * 10 + 0.5)));
    co_await engine::NextFrame();
    log.push_back(name + " next@" + std::to_string(int(loop.Time() * 10 + 0.5)));
}

TEST_F(RoutineTest, RunsAtOnceToFirstWaitThenResumesInGameTime) {
    auto& b = MakeBehaviour("a");
    b.StartRoutine(Steps(log, loop, "a", 0.5));
    EXPECT_EQ(log, (std::vector<std::string>{"a start@0"}));
    loop.RunFor(0.4);
    EXPECT_EQ(log.size(), 1u);
    // This frame reaches 0.5 and ends the wait; the one after it, at 0.6, answers NextFrame.
    loop.RunFor(0.1);
    loop.RunFor(0.1);
    EXPECT_EQ(log, (std::vector<std::string>{"a start@0", "a waited@5", "a next@6"}));
}

TEST_F(RoutineTest, EqualWaitsResumeInStartOrderAndEarlierTimesFirst) {
    auto& b = MakeBehaviour("a");
    // With a coarse frame step both 0.25 and 0.21 come due in the same frame; the earlier one
    // must still run first, and equal times keep start order.
    loop.SetFrameStep(0.5);
    b.StartRoutine(Steps(log, loop, "late", 0.25));
    b.StartRoutine(Steps(log, loop, "early", 0.21));
    b.StartRoutine(Steps(log, loop, "tie", 0.25));
    loop.Step();
    // Entries 0 to 2 are the starts. The single step takes the time from 0 to 0.5, past all three
    // waits.
    EXPECT_EQ(log[3], "early waited@5");
    EXPECT_EQ(log[4], "late waited@5");
    EXPECT_EQ(log[5], "tie waited@5");
}

TEST_F(RoutineTest, ZeroWaitAndWaitUntilNeverResumeInTheFrameTheyBegan) {
    auto& b = MakeBehaviour("a");
    bool flag = false;
    int resumed = 0;
    // The flag and counter are parameters, not captures: captures live in the lambda object, which
    // is gone after this statement, while the coroutine frame keeps its parameters.
    b.StartRoutine([](bool& f, int& r) -> Routine {
        co_await engine::WaitUntil([&f] { return f; });
        ++r;
        co_await engine::Wait(0);
        ++r;
    }(flag, resumed));
    loop.RunFor(1.0);
    EXPECT_EQ(resumed, 0);
    flag = true;
    // The condition now holds and the first count is made, but the zero wait begun in this frame
    // has to last until the next one.
    loop.Step();
    EXPECT_EQ(resumed, 1);
    loop.Step();
    EXPECT_EQ(resumed, 2);
}

TEST_F(RoutineTest, NestedRoutineRunsToItsEndBeforeTheCaller) {
    auto& b = MakeBehaviour("a");
    b.StartRoutine([](std::vector<std::string>& l, engine::Loop& lp) -> Routine {
        l.push_back("outer");
        // The inner routine starts within the same frame, and the caller goes on in the frame
        // where the inner one ends, so both log 4.
        co_await Steps(l, lp, "inner", 0.3);
        l.push_back("outer done@" + std::to_string(int(lp.Time() * 10 + 0.5)));
    }(log, loop));
    loop.RunFor(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner start@0", "inner waited@3", "inner next@4",
                                             "outer done@4"}));
}

TEST_F(RoutineTest, OwnerDestroyedOrDeactivatedStopsItsRoutines) {
    auto& destroyed = MakeBehaviour("destroyed");
    auto& deactivated = MakeBehaviour("deactivated");
    auto& stopped = MakeBehaviour("stopped");
    auto& kept = MakeBehaviour("kept");
    destroyed.StartRoutine(Steps(log, loop, "destroyed", 0.5));
    deactivated.StartRoutine(Steps(log, loop, "deactivated", 0.5));
    const auto handle = stopped.StartRoutine(Steps(log, loop, "stopped", 0.5));
    kept.StartRoutine(Steps(log, loop, "kept", 0.5));
    // Drops the four start entries, leaving only what is logged after the stops.
    log.clear();
    destroyed.node().Destroy();
    deactivated.node().SetActive(false);
    stopped.StopRoutine(handle);
    loop.RunFor(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"kept waited@5", "kept next@6"}));
    // A deactivated node starts no routine until it is active again.
    EXPECT_FALSE(deactivated.StartRoutine(Steps(log, loop, "x", 0.1)));
    // The kept routine has finished, the others were stopped, and the refused start must not have
    // been counted.
    EXPECT_EQ(app.Routines().Count(), 0u);
}

TEST_F(RoutineTest, RoutineThatDestroysItsOwnNodeEndsCleanly) {
    auto& b = MakeBehaviour("self");
    int after = 0;
    b.StartRoutine([](engine::Node& node, int& a) -> Routine {
        co_await engine::Wait(0.2);
        // The call returns into the routine, which runs on to its next wait and is never resumed
        // from there.
        node.Destroy();
        co_await engine::Wait(0.2);
        ++a;
    }(b.node(), after));
    loop.RunFor(1.0);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(app.Find("self"), nullptr);
}

TEST_F(RoutineTest, InvokeCallsOnceAfterTheDelay) {
    auto& b = MakeBehaviour("a");
    std::vector<double> calls;
    b.Invoke(0.3, [&] { calls.push_back(loop.Time()); });
    // Runs well past the delay so that a repeated call would show up as a second entry.
    loop.RunFor(2.0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NEAR(calls[0], 0.3, 1e-9);
}

TEST_F(RoutineTest, ExceptionInRoutineReachesTheLoop) {
    auto& b = MakeBehaviour("a");
    b.StartRoutine([]() -> Routine {
        co_await engine::Wait(0.1);
        throw std::runtime_error("broken");
    }());
    EXPECT_THROW(loop.RunFor(0.5), std::runtime_error);
    // A routine that threw must not stay registered.
    EXPECT_EQ(app.Routines().Count(), 0u);
}

}  // namespace
