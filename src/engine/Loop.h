#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"

namespace engine {

enum class ClockMode { REAL, VIRTUAL };

// Which apps a frame runs: all of them, or only those whose next work is due
// (App::NextWakeTime), which gives the same results while idle apps cost nothing.
enum class AppScheduling { EVERY_FRAME, WHEN_DUE };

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

    // With WHEN_DUE, Step runs only the apps whose next work is due.
    void SetAppScheduling(AppScheduling scheduling) { scheduling_ = scheduling; }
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
    // is due by then.
    void RunDue(double now);
    // The earliest next-work time of the apps (App::NextWakeTime), or App::NEVER. A time at or
    // before Time() means the next frame.
    double NextWake() const;
    void Quit() { quit_ = true; }
    bool QuitRequested() const { return quit_; }

private:
    void Frame(double time, double dt, AppScheduling scheduling);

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
};

}  // namespace engine
