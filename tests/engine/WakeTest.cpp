#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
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
    // The messages' source wakes the app when one is due, as a connection does.
    loop.AddService([&](double now) {
        if (!arrivals.empty() && now >= arrivals.front()) app.Wake();
    });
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
    int everyFrame = 0, whenDue = 0, whenWoken = 0;
    const auto expected = RunScript(engine::AppScheduling::EVERY_FRAME, &everyFrame);
    EXPECT_EQ(RunScript(engine::AppScheduling::WHEN_DUE, &whenDue), expected);
    EXPECT_EQ(RunScript(engine::AppScheduling::WHEN_WOKEN, &whenWoken), expected);
    EXPECT_EQ(std::count_if(expected.begin(), expected.end(), [](const auto& e) { return e.starts_with("settled"); }),
              4);
    EXPECT_EQ(everyFrame, 80);
    EXPECT_LT(whenDue, everyFrame / 2);
    EXPECT_EQ(whenWoken, whenDue);
}

// Many apps on one loop, most of them idle: each has an inbox that a loop service fills (and
// wakes the app for) at its times, timed waits, and work it gives another app during its frame.
// Logs every piece of work with its app and time, and counts each app's frames and how often
// the loop asked its frame service for work.
struct Crowd {
    static constexpr int APPS = 400;
    std::vector<std::string> log;
    std::vector<int> frames = std::vector<int>(APPS, 0);
    std::vector<int> asks = std::vector<int>(APPS, 0);
    int framesRun() const { return std::accumulate(frames.begin(), frames.end(), 0); }
    int asked() const { return std::accumulate(asks.begin(), asks.end(), 0); }
};

Crowd RunCrowd(engine::AppScheduling scheduling) {
    Crowd crowd;
    engine::Loop loop{engine::ClockMode::VIRTUAL, 0.25};
    loop.SetAppScheduling(scheduling);
    std::vector<App*> apps;
    std::vector<int> inbox(Crowd::APPS, 0);
    for (int i = 0; i < Crowd::APPS; ++i) {
        App& app = loop.AddApp("app " + std::to_string(i), {.seed = 1, .prefs = nullptr, .calendar = nullptr});
        app.CreateRoot("Table").AddBehaviour<Plain>();
        apps.push_back(&app);
    }
    auto note = [&](int i, const std::string& what) {
        crowd.log.push_back(std::to_string(i) + " " + what + "@" + std::to_string(loop.Time()));
    };
    auto plain = [&](int i) { return apps[i]->Find("Table")->GetBehaviour<Plain>(); };
    for (int i = 0; i < Crowd::APPS; ++i) {
        App& app = *apps[i];
        app.AddFrameService(
            [&, i] {
                ++crowd.frames[i];
                if (inbox[i] == 0) return;
                inbox[i] = 0;
                note(i, "message");
                // A message to app 7 is passed on to the next app, and one to app 9 to app 3:
                // the next app has it in this frame, app 3 in the next one.
                if (i == 7 || i == 9) apps[i == 7 ? 8 : 3]->Post([&, to = i == 7 ? 8 : 3] { note(to, "passed on"); });
                // App 20 answers a message half a second later.
                if (i == 20) plain(i)->Invoke(0.5, [&, i] { note(i, "answer"); });
            },
            [&, i] {
                ++crowd.asks[i];
                return inbox[i] != 0;
            });
    }
    plain(11)->Invoke(1.25, [&] { note(11, "timed"); });
    plain(12)->Invoke(3, [&] { note(12, "timed"); });
    // The messages, and at 1.5 seconds a wait started between frames in an app that is idle.
    const std::vector<std::pair<double, int>> messages{{0.5, 7}, {0.5, 20}, {1, 9}, {1, 399}, {2, 7}, {2, 0}};
    loop.AddService([&](double now) {
        for (const auto& [at, to] : messages) {
            if (std::abs(at - now) < 1e-9) {
                inbox[to] = 1;
                apps[to]->Wake();
            }
        }
        if (std::abs(now - 1.5) < 1e-9) {
            // It counts from the last pass over the apps, and the caller wakes the app.
            plain(30)->Invoke(1, [&] { note(30, "started between frames"); });
            apps[30]->Wake();
        }
    });
    // App 12 goes with its wait pending, and the others keep their times.
    plain(50)->Invoke(2.5, [&] { loop.RemoveAppAfterFrame(*apps[12]); });
    loop.RunFor(4);
    return crowd;
}

TEST(AppScheduling, AppsRunWhenWokenDoTheSameWorkAsAppsAskedEveryFrameAndOnlyTheyAreAsked) {
    const Crowd everyFrame = RunCrowd(engine::AppScheduling::EVERY_FRAME);
    const Crowd whenDue = RunCrowd(engine::AppScheduling::WHEN_DUE);
    const Crowd whenWoken = RunCrowd(engine::AppScheduling::WHEN_WOKEN);
    const std::vector<std::string> expected{
        "7 message@" + std::to_string(0.5),  "8 passed on@" + std::to_string(0.5),
        "20 message@" + std::to_string(0.5), "9 message@" + std::to_string(1.0),
        "20 answer@" + std::to_string(1.0),  "399 message@" + std::to_string(1.0),
        "3 passed on@" + std::to_string(1.25), "11 timed@" + std::to_string(1.25),
        "0 message@" + std::to_string(2.0),  "7 message@" + std::to_string(2.0),
        "8 passed on@" + std::to_string(2.0), "30 started between frames@" + std::to_string(2.25)};
    EXPECT_EQ(everyFrame.log, expected);
    EXPECT_EQ(whenDue.log, expected);
    EXPECT_EQ(whenWoken.log, expected);
    // The same frames of the same apps, but asked only when they ran or were woken: each app
    // once as it was added, and once after each frame or wake.
    EXPECT_EQ(whenWoken.frames, whenDue.frames);
    EXPECT_LT(whenDue.framesRun(), everyFrame.framesRun() / 10);
    EXPECT_GE(whenDue.asked(), 16 * (Crowd::APPS - 1));
    EXPECT_LT(whenWoken.asked(), Crowd::APPS + 4 * whenWoken.framesRun());
}

TEST(AppScheduling, AnAppWokenFromAnotherThreadRunsAtTheNextFrame) {
    engine::Loop loop{engine::ClockMode::VIRTUAL, 0.25};
    loop.SetAppScheduling(engine::AppScheduling::WHEN_WOKEN);
    App& app = loop.AddApp("table", {.seed = 1, .prefs = nullptr, .calendar = nullptr});
    std::atomic<bool> arrived = false;
    int frames = 0;
    app.AddFrameService([&] { ++frames; }, [&] { return arrived.load(); });
    loop.RunFor(1);
    EXPECT_EQ(loop.NextWake(), App::NEVER);
    const int idleFrames = frames;
    std::thread([&] {
        arrived = true;
        app.Wake();
    }).join();
    EXPECT_EQ(loop.NextWake(), loop.Time());
    arrived = false;
    loop.Step();
    EXPECT_EQ(frames, idleFrames + 1);
    std::thread([&] { app.Post([] {}); }).join();
    EXPECT_EQ(loop.NextWake(), loop.Time());
    loop.Step();
    EXPECT_EQ(frames, idleFrames + 2);
    EXPECT_EQ(loop.NextWake(), App::NEVER);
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
