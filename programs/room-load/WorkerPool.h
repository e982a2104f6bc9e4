#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// The orchestration both load modes share: the units (rooms, tables) are split over worker
// threads that set up their slice, then measure and drain together on the coordinator's word.

inline double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

enum class Phase { SETUP, MEASURE, DRAIN, DONE };

// What the coordinator and its workers share. A worker counts itself in `readyWorkers` once its
// slice is set up (or has failed, setting `failed`), and in `drainedWorkers` once it has left
// the measure phase.
struct Shared {
    std::atomic<Phase> phase{Phase::SETUP};
    std::atomic<int> readyWorkers{0};
    std::atomic<int> drainedWorkers{0};
    std::atomic<bool> failed{false};
    double measureStart = 0;
    double measureEnd = 0;
};

// A worker's setup phase: calls `setup(now, elapsed)` every 10 ms until `complete()`, serving
// its clients with `service(now, until)` between, and then until the coordinator ends the phase.
// The worker counts itself ready once complete (`onReady(elapsed)` first), or failed when past
// `limitSeconds` or when another worker failed; false then, and the worker ends.
template <typename Setup, typename Complete, typename Service, typename OnReady>
bool RunSetupPhase(Shared& shared, double limitSeconds, const Setup& setup, const Complete& complete,
                   const Service& service, const OnReady& onReady) {
    const double setupStart = SteadySeconds();
    bool ready = false;
    double nextSetupStep = 0;
    while (shared.phase == Phase::SETUP) {
        const double now = SteadySeconds();
        if (!ready && now >= nextSetupStep) {
            nextSetupStep = now + 0.01;
            setup(now, now - setupStart);
            if (complete()) {
                ready = true;
                onReady(now - setupStart);
                ++shared.readyWorkers;
            } else if (now - setupStart > limitSeconds || shared.failed) {
                shared.failed = true;
                ++shared.readyWorkers;
                return false;
            }
        }
        service(now, ready ? now + 0.1 : nextSetupStep);
    }
    return true;
}

// Splits `units` over at most `maxWorkers` workers made by `make(first, count, workerCount)`,
// runs each one's Run() on its own thread, and once all are set up calls `ready` and `go`,
// measures for `seconds` (a second more lets the last sends be relayed) and drains. Every
// worker is passed to `merge` before `finish` (called only when the setup succeeded); the
// workers are joined and destroyed before this returns whether they all set up.
template <typename Worker, typename Make, typename Merge>
bool RunWorkers(Shared& shared, int units, int maxWorkers, double seconds, const Make& make, const Merge& merge,
                const std::function<void()>& ready, const std::function<void()>& go,
                const std::function<void()>& finish) {
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::thread> threads;
    const int workerCount = std::max(1, std::min(maxWorkers, units));
    int first = 0;
    for (int w = 0; w < workerCount; ++w) {
        const int count = units / workerCount + (w < units % workerCount ? 1 : 0);
        workers.push_back(make(first, count, workerCount));
        first += count;
    }
    for (auto& worker : workers) threads.emplace_back([w = worker.get()] { w->Run(); });

    while (shared.readyWorkers < workerCount) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool setUp = !shared.failed;
    if (setUp) {
        ready();
        go();
        shared.measureStart = SteadySeconds() + 0.05;
        shared.measureEnd = shared.measureStart + seconds;
        shared.phase = Phase::MEASURE;
        // A request sent just before the end has a moment for its relay.
        while (SteadySeconds() < shared.measureEnd + 1.0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        shared.phase = Phase::DRAIN;
        while (shared.drainedWorkers < workerCount) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (const auto& worker : workers) merge(*worker);
    if (setUp) finish();
    shared.phase = Phase::DONE;
    for (auto& thread : threads) thread.join();
    workers.clear();
    return setUp;
}
