#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/Loop.h"

namespace {

using engine::App;
using engine::Routine;

struct Plain : engine::Behaviour {};

struct EveryFrame : engine::Behaviour {
    int updates = 0;
    void Update(float) override { ++updates; }
};

Routine WaitSeconds(double seconds) { co_await engine::Wait(seconds); }
Routine WaitFrame() { co_await engine::NextFrame(); }
Routine WaitForever() {
    co_await engine::WaitUntil([] { return false; });
}

struct WakeCase {
    const char* name;
    // Sets up the app one second into the run; the app's next wake is then expected at
    // `expected` seconds, and after `settle` more seconds of frames at `thenExpected`.
    std::function<void(App&, Plain&)> arrange;
    double expected;
    double settle;
    double thenExpected;
};

void PrintTo(const WakeCase& c, std::ostream* out) { *out << c.name; }

class NextWakeTime : public ::testing::TestWithParam<WakeCase> {};

TEST_P(NextWakeTime, IsDueNowOnlyWhileSomethingWaitsForAFrame) {
    const WakeCase& c = GetParam();
    engine::Loop loop{engine::ClockMode::VIRTUAL, 0.25};
    App& app = loop.AddApp("table", {.seed = 1, .prefs = nullptr, .calendar = nullptr});
    Plain& plain = app.CreateRoot("Table").AddBehaviour<Plain>();
    // A behaviour is due until it has started and shown it has no per-frame work.
    EXPECT_EQ(app.NextWakeTime(), loop.Time());
    loop.RunFor(1);
    EXPECT_EQ(app.NextWakeTime(), App::NEVER);
    c.arrange(app, plain);
    EXPECT_DOUBLE_EQ(app.NextWakeTime(), c.expected);
    loop.RunFor(c.settle);
    EXPECT_DOUBLE_EQ(app.NextWakeTime(), c.thenExpected == 0 ? loop.Time() : c.thenExpected);
}

// `thenExpected` 0 means "due at the next frame" once settled.
INSTANTIATE_TEST_SUITE_P(
    Engine, NextWakeTime,
    ::testing::Values(
        WakeCase{"timed_routine", [](App&, Plain& b) { b.StartRoutine(WaitSeconds(2.5)); }, 3.5, 2.5, App::NEVER},
        WakeCase{"earliest_of_two_timed_routines",
                 [](App&, Plain& b) {
                     b.StartRoutine(WaitSeconds(4));
                     b.StartRoutine(WaitSeconds(1.5));
                 },
                 2.5, 2, 5},
        WakeCase{"stopped_routine", [](App&, Plain& b) { b.StopRoutine(b.StartRoutine(WaitSeconds(2))); }, App::NEVER,
                 1, App::NEVER},
        WakeCase{"next_frame_routine", [](App&, Plain& b) { b.StartRoutine(WaitFrame()); }, 1, 0.25, App::NEVER},
        WakeCase{"condition_routine", [](App&, Plain& b) { b.StartRoutine(WaitForever()); }, 1, 3, 0},
        WakeCase{"posted_work", [](App& app, Plain&) { app.Post([] {}); }, 1, 0.25, App::NEVER},
        WakeCase{"running_tween", [](App& app, Plain& b) { app.GetTweens().Scale(b.node(), 2, 1); }, 1, 1.25,
                 App::NEVER},
        WakeCase{"behaviour_with_an_update",
                 [](App&, Plain& b) { b.node().Create("Clock").AddBehaviour<EveryFrame>(); }, 1, 3, 0},
        WakeCase{"hidden_behaviour_with_an_update",
                 [](App&, Plain& b) {
                     auto& clock = b.node().Create("Clock");
                     clock.AddBehaviour<EveryFrame>();
                     clock.SetActive(false);
                 },
                 App::NEVER, 1, App::NEVER},
        WakeCase{"frame_service_without_a_work_test", [](App& app, Plain&) { app.AddFrameService([] {}); }, 1, 1, 0},
        WakeCase{"idle_frame_service",
                 [](App& app, Plain&) {
                     app.AddFrameService([] {}, [] { return false; });
                 },
                 App::NEVER, 1, App::NEVER},
        WakeCase{"screen_to_load",
                 [](App& app, Plain&) {
                     app.RegisterScreen("Lobby", [](App&) {});
                     app.LoadScreen("Lobby");
                 },
                 1, 0.25, App::NEVER}),
    [](const ::testing::TestParamInfo<WakeCase>& c) { return std::string(c.param.name); });

TEST(NextWakeTimeOfABehaviour, FollowsItsActivityAndItsFlag) {
    engine::Loop loop{engine::ClockMode::VIRTUAL, 0.25};
    App& app = loop.AddApp("table", {.seed = 1, .prefs = nullptr, .calendar = nullptr});
    auto& node = app.CreateRoot("Clock");
    auto& clock = node.AddBehaviour<EveryFrame>();
    clock.SetEnabled(false);
    loop.RunFor(1);
    EXPECT_EQ(app.NextWakeTime(), App::NEVER);
    EXPECT_EQ(clock.updates, 0);
    clock.SetEnabled(true);
    EXPECT_EQ(app.NextWakeTime(), loop.Time());
    loop.RunFor(1);
    EXPECT_EQ(clock.updates, 4);
    node.SetActive(false);
    EXPECT_EQ(app.NextWakeTime(), App::NEVER);
}

// A table's worth of work: timed waits of several lengths, a frame wait, posted work from a
// frame service, a tween whose completion starts more work, and a behaviour that updates only
// while a "clock" is shown. Every event is logged with its game time.
struct Script : engine::Behaviour {
    std::vector<std::string>* log = nullptr;
    int serviced = 0;

    void Note(const std::string& what) { log->push_back(what + "@" + std::to_string(app().Time())); }

    Routine Hand() {
        for (int street = 0; street < 4; ++street) {
            co_await engine::Wait(1.5);
            Note("street " + std::to_string(street));
            co_await engine::NextFrame();
            Note("after street " + std::to_string(street));
            auto& chip = node().Create("Chip" + std::to_string(street));
            app().GetTweens().Move(chip, {100, 0}, 0.6f).OnComplete([this, street] {
                Note("chip " + std::to_string(street));
                Invoke(2, [this, street] { Note("settled " + std::to_string(street)); });
            });
        }
        co_await engine::Wait(7);
        Note("done");
    }
};

struct Clock : engine::Behaviour {
    std::vector<std::string>* log = nullptr;
    float shown = 0;
    void Update(float dt) override {
        shown += dt;
        if (shown >= 1) {
            log->push_back("clock@" + std::to_string(app().Time()));
            node().SetActive(false);
        }
    }
};

std::vector<std::string> RunScript(engine::AppScheduling scheduling, int* framesRun) {
    std::vector<std::string> log;
    engine::Loop loop{engine::ClockMode::VIRTUAL, 0.25};
    loop.SetAppScheduling(scheduling);
    App& app = loop.AddApp("table", {.seed = 1, .prefs = nullptr, .calendar = nullptr});
    auto& script = app.CreateRoot("Script").AddBehaviour<Script>();
    script.log = &log;
    auto& clockNode = app.CreateRoot("Clock");
    auto& clock = clockNode.AddBehaviour<Clock>();
    clock.log = &log;
    clockNode.SetActive(false);
    // A message comes in at 3 and at 9 seconds; it shows the clock.
    std::vector<double> arrivals{3, 9};
    app.AddFrameService(
        [&] {
            ++*framesRun;
            while (!arrivals.empty() && app.Time() >= arrivals.front()) {
                arrivals.erase(arrivals.begin());
                app.Post([&] {
                    log.push_back("message@" + std::to_string(app.Time()));
                    clock.shown = 0;
                    clockNode.SetActive(true);
                });
            }
        },
        [&] { return !arrivals.empty() && app.Time() >= arrivals.front(); });
    script.StartRoutine(script.Hand());
    loop.RunFor(20);
    return log;
}

TEST(AppScheduling, AnAppRunOnlyWhenDueDoesItsWorkAtTheSameTimesAsOneRunEveryFrame) {
    int everyFrame = 0, whenDue = 0;
    const auto expected = RunScript(engine::AppScheduling::EVERY_FRAME, &everyFrame);
    const auto actual = RunScript(engine::AppScheduling::WHEN_DUE, &whenDue);
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(std::count_if(expected.begin(), expected.end(), [](const auto& e) { return e.starts_with("settled"); }),
              4);
    EXPECT_EQ(everyFrame, 80);
    EXPECT_LT(whenDue, everyFrame / 2);
}

TEST(AppScheduling, AHostThatSleepsUntilTheNextWakeRunsTheWorkAtItsTimes) {
    engine::Loop loop{engine::ClockMode::VIRTUAL, 0.25};
    App& first = loop.AddApp("first", {.seed = 1, .prefs = nullptr, .calendar = nullptr});
    App& second = loop.AddApp("second", {.seed = 2, .prefs = nullptr, .calendar = nullptr});
    std::vector<std::string> log;
    auto& a = first.CreateRoot("A").AddBehaviour<Plain>();
    auto& b = second.CreateRoot("B").AddBehaviour<Plain>();
    auto note = [&](const std::string& what) { log.push_back(what + "@" + std::to_string(loop.Time())); };
    a.Invoke(2, [&] { note("a"); a.Invoke(3.5, [&] { note("a again"); }); });
    b.Invoke(4, [&] { note("b"); });
    // The behaviours start on the first frame; after it only the timed waits are left.
    EXPECT_EQ(loop.NextWake(), loop.Time());
    int frames = 0;
    const double period = 0.25;
    while (loop.NextWake() != App::NEVER && frames < 100) {
        loop.RunDue(std::max(loop.NextWake(), loop.Time() + period));
        ++frames;
    }
    EXPECT_EQ(log, (std::vector<std::string>{"a@" + std::to_string(2.0), "b@" + std::to_string(4.0),
                                             "a again@" + std::to_string(5.5)}));
    EXPECT_EQ(frames, 4);  // the first frame, which starts the behaviours, and one for each wait
}

}  // namespace
