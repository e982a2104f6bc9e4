// What an idle-most-of-the-time table costs the loop: many apps on one loop, each with the
// timing of a dealt table and nothing drawn. A table's work is a hand driven by timed waits (the
// steps of the hand, computer players thinking 3 to 10 s, a turn clock waking each second), a
// few dozen behaviours that do nothing per frame, and a message from the room every 2 s or so,
// which the host posts to the table's app.
//
// EveryFrame runs every app on each frame at 60 frames a second, as the loop did before apps
// could wait; WhenDue is the host that sleeps until the next wake (or the next message) and runs
// only the apps that are due. Each iteration plays `tables` tables for 60 game seconds; the
// counters give the CPU cost of one table for one second of play (us_per_table_s) and how many
// tables one core would carry at real-time pace (tables_per_core).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/Loop.h"

namespace {

constexpr double FRAME_SECONDS = 1.0 / 60.0;
constexpr double PLAY_SECONDS = 60;

struct Quiet : engine::Behaviour {};

struct DealtTable : engine::Behaviour {
    int messages = 0;
    int turns = 0;

    engine::Routine Clock(int seconds) {
        for (int s = 0; s < seconds; ++s) co_await engine::Wait(1);
    }
    engine::Routine Hands() {
        while (true) {
            co_await engine::Wait(1);
            co_await engine::Wait(2);
            for (int turn = 0; turn < 8; ++turn) {
                const int think = app().GetRandom().Range(3, 10);
                auto clock = StartRoutine(Clock(think));
                co_await engine::Wait(think);
                StopRoutine(clock);
                ++turns;
            }
            co_await engine::Wait(1.5);
            co_await engine::Wait(3);
        }
    }
};

struct Host {
    engine::Loop loop{engine::ClockMode::VIRTUAL, FRAME_SECONDS};
    std::vector<engine::App*> apps;
    std::vector<double> nextMessage;

    explicit Host(int tables) {
        for (int i = 0; i < tables; ++i) {
            engine::App& app = loop.AddApp("table " + std::to_string(i),
                                           {.seed = static_cast<std::uint64_t>(i + 1), .prefs = nullptr, .calendar = nullptr});
            auto& screen = app.CreateRoot("GameScene");
            for (int k = 0; k < 40; ++k) screen.Create("Part" + std::to_string(k)).AddBehaviour<Quiet>();
            auto& table = screen.AddBehaviour<DealtTable>();
            table.StartRoutine(table.Hands());
            apps.push_back(&app);
            nextMessage.push_back(0.5 + 0.01 * i);
        }
        // The room's messages reach the apps as posted work.
        loop.AddService([this](double now) { Deliver(now); });
    }
    void Deliver(double now) {
        for (std::size_t i = 0; i < apps.size(); ++i) {
            if (now + 1e-9 < nextMessage[i]) continue;
            nextMessage[i] = now + 2.0;
            apps[i]->Post([app = apps[i]] { ++app->Root().Child(0)->GetBehaviour<DealtTable>()->messages; });
        }
    }
    double NextMessage() const { return *std::min_element(nextMessage.begin(), nextMessage.end()); }
};

void Report(benchmark::State& state, int tables, double frames) {
    const double tableSeconds = static_cast<double>(state.iterations()) * tables * PLAY_SECONDS;
    // Rates are per second of the benchmark's CPU time.
    state.counters["us_per_table_s"] =
        benchmark::Counter(tableSeconds / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["tables_per_core"] = benchmark::Counter(tableSeconds, benchmark::Counter::kIsRate);
    state.counters["frames"] = frames / static_cast<double>(state.iterations());
}

void EveryFrame(benchmark::State& state) {
    const int tables = static_cast<int>(state.range(0));
    double frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_unique<Host>(tables);
        state.ResumeTiming();
        host->loop.RunFor(PLAY_SECONDS);
        frames += static_cast<double>(host->loop.FrameCount());
        state.PauseTiming();
        host.reset();
        state.ResumeTiming();
    }
    Report(state, tables, frames);
}

void WhenDue(benchmark::State& state) {
    const int tables = static_cast<int>(state.range(0));
    double frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_unique<Host>(tables);
        state.ResumeTiming();
        engine::Loop& loop = host->loop;
        while (loop.Time() < PLAY_SECONDS) {
            // Asleep until the next wake or message; an app due now runs on the next frame.
            const double wake = std::min(loop.NextWake(), host->NextMessage());
            loop.RunDue(std::min(PLAY_SECONDS, std::max(wake, loop.Time() + FRAME_SECONDS)));
        }
        frames += static_cast<double>(loop.FrameCount());
        state.PauseTiming();
        host.reset();
        state.ResumeTiming();
    }
    Report(state, tables, frames);
}

BENCHMARK(EveryFrame)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(WhenDue)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
