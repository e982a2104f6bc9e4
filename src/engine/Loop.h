#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/App.h"

namespace engine {

enum class ClockMode { REAL, VIRTUAL };

// Which apps a frame runs: all of them, or only those whose next work is due
// (App::NextWakeTime), which gives the same results while idle apps cost nothing.
//
// WHEN_DUE asks every app on every frame. WHEN_WOKEN runs the same apps at the same times for a
// host whose apps are told of the work they get from outside their own frames (App::Wake;
// posting does it): the loop keeps each app's next wake in a heap and asks an app again only
// after it ran or was woken, so a frame costs what its due and woken apps cost, whatever the
// number of idle ones. Under WHEN_WOKEN, a frame service's `hasWork` is asked at those times
// only, and waits started in an app outside its frames count from the loop's last pass over
// its apps (as they do under the others, but for waits one app starts in another during a pass).
enum class AppScheduling { EVERY_FRAME, WHEN_DUE, WHEN_WOKEN };

// The main loop. Each frame it advances the clock, runs the loop-wide services (an in-process
// room service, for example) and then each app's frame: frame services and posted work,
// Start, Update, due routines, tweens, deferred frees and screen loads.
//
// With the virtual clock every frame lasts exactly `frameStep` game seconds and no time passes
// in between, so tests and simulations run thousands of game seconds per real second and give
// the same result on every run.
//
// A host of many apps that are mostly idle (a server's table dealers) sleeps instead of running
// frames: it asks NextWake(), waits until then or until a message arrives (which it Posts to its
// app), and calls RunDue with the time it woke:
//
//     while (running) {
//         WaitForMessageOrTime(loop.NextWake());   // a wake at or before Time(): one frame period
//         loop.RunDue(SecondsSinceStart());
//     }
class Loop {
public:
    explicit Loop(ClockMode mode = ClockMode::VIRTUAL, double frameStep = 1.0 / 60.0);
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;
    ~Loop();

    ClockMode Mode() const { return mode_; }
    double FrameStep() const { return frameStep_; }
    void SetFrameStep(double seconds) { frameStep_ = seconds; }

    App& AddApp(std::string name, AppOptions options = {});
    // Destroys an app (its scene, routines and instances) at once. Not from inside its own frame.
    void RemoveApp(App& app);
    // Removes the app once the current frame is over (at once between frames): for work of the
    // frame that ends an app.
    void RemoveAppAfterFrame(App& app);
    const std::vector<std::unique_ptr<App>>& Apps() const { return apps_; }

    // Runs `service(now)` at the start of every frame, outside any app.
    void AddService(std::function<void(double now)> service);

    // With WHEN_DUE or WHEN_WOKEN, Step runs only the apps whose next work is due. Changing to
    // WHEN_WOKEN asks every app again.
    void SetAppScheduling(AppScheduling scheduling);
    AppScheduling Scheduling() const { return scheduling_; }

    double Time() const { return time_; }
    float DeltaTime() const { return deltaTime_; }
    std::uint64_t FrameCount() const { return frame_; }

    // One frame. With the real clock its duration is the time since the last frame (capped so
    // that a stall does not jump the game ahead).
    void Step();
    // Virtual clock: frames until `seconds` of game time have passed.
    void RunFor(double seconds);
    // Frames until `done` returns true or `timeoutSeconds` of game time pass; returns `done()`.
    bool RunUntil(const std::function<bool()>& done, double timeoutSeconds);
    // Real clock: frames at about `framesPerSecond` until Quit.
    void Run(double framesPerSecond = 60.0);

    // One frame at game time `now` (not before Time(); the frame lasts from Time() to `now`,
    // whatever the clock mode) that runs the loop's services and only the apps whose next work
    // is due by then (WHEN_WOKEN when that is the loop's scheduling, else WHEN_DUE).
    void RunDue(double now);
    // The earliest next-work time of the apps (App::NextWakeTime), or App::NEVER. A time at or
    // before Time() means the next frame. Under WHEN_WOKEN it asks only the apps that ran or
    // were woken since they were last asked.
    double NextWake() const;
    // Marks `app` to be asked for its next wake again (App::Wake); from any thread.
    void Wake(App& app);
    // The time and frame of the last pass over the apps, which the apps' routines count waits
    // started outside their own frames from.
    const RoutineClock& AppsClock() const { return appsClock_; }
    void Quit() { quit_ = true; }
    bool QuitRequested() const { return quit_; }

private:
    void Frame(double time, double dt, AppScheduling scheduling);
    void RunWokenApps();
    // WHEN_WOKEN: asks the apps that ran or were woken for their next wake and keeps it in the
    // heap. During a pass, an app woken by an earlier one that is due now and comes later in
    // the order joins the pass, as it would have were every app asked in turn.
    void AskAgain() const;
    void TakeWoken() const;
    void Schedule(App& app, double wake) const;
    void Unschedule(App& app) const;
    bool Earlier(std::size_t a, std::size_t b) const;
    void SiftUp(std::size_t slot) const;
    void SiftDown(std::size_t slot) const;
    void SwapSlots(std::size_t a, std::size_t b) const;
    void EnqueueInPass(App& app) const;
    static bool LaterInOrder(const App* a, const App* b);

    ClockMode mode_;
    double frameStep_;
    double time_ = 0;
    float deltaTime_ = 0;
    std::uint64_t frame_ = 0;
    AppScheduling scheduling_ = AppScheduling::EVERY_FRAME;
    bool quit_ = false;
    bool inFrame_ = false;
    std::chrono::steady_clock::time_point lastFrame_;
    std::vector<std::unique_ptr<App>> apps_;
    std::vector<App*> appsToRemove_;
    std::vector<std::function<void(double)>> services_;
    RoutineClock appsClock_;
    std::uint64_t nextOrder_ = 0;
    // WHEN_WOKEN's state, kept up to date by NextWake too. Apps woken from any thread (under
    // `wakeMutex_`); apps to ask again on this thread; the heap of the others' next wakes, by
    // time then order; the current pass's queue, by order, the order it has reached and the
    // order of the first app added since it began (which waits for the next frame).
    mutable std::mutex wakeMutex_;
    mutable std::vector<App*> woken_;
    mutable std::vector<App*> toAsk_;
    mutable std::vector<App*> askAfterPass_;
    mutable std::vector<App*> heap_;
    mutable std::vector<App*> pass_;
    mutable bool inPass_ = false;
    mutable std::uint64_t passOrder_ = 0;
    mutable std::uint64_t passEndOrder_ = 0;
};

}  // namespace engine
