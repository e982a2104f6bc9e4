#include "engine/Loop.h"

#include <algorithm>
#include <thread>

#include "engine/Assert.h"

namespace engine {

Loop::Loop(ClockMode mode, double frameStep) : mode_(mode), frameStep_(frameStep) {
    lastFrame_ = std::chrono::steady_clock::now();
}

Loop::~Loop() {
    // Apps go in reverse order of creation, each with its own instances current.
    while (!apps_.empty()) apps_.pop_back();
}

App& Loop::AddApp(std::string name, AppOptions options) {
    apps_.push_back(std::make_unique<App>(*this, std::move(name), std::move(options)));
    return *apps_.back();
}

void Loop::RemoveApp(App& app) {
    POKER_ASSERT(!inFrame_, "an app is removed between frames");
    apps_.erase(std::remove_if(apps_.begin(), apps_.end(), [&](const auto& a) { return a.get() == &app; }),
                apps_.end());
}

void Loop::RemoveAppAfterFrame(App& app) {
    if (!inFrame_) return RemoveApp(app);
    if (std::find(appsToRemove_.begin(), appsToRemove_.end(), &app) == appsToRemove_.end()) {
        appsToRemove_.push_back(&app);
    }
}

void Loop::AddService(std::function<void(double now)> service) { services_.push_back(std::move(service)); }

void Loop::Step() {
    double dt = frameStep_;
    if (mode_ == ClockMode::REAL) {
        const auto now = std::chrono::steady_clock::now();
        dt = std::chrono::duration<double>(now - lastFrame_).count();
        lastFrame_ = now;
        dt = std::clamp(dt, 0.0, 0.1);
    }
    Frame(time_ + dt, dt, scheduling_);
}

void Loop::RunDue(double now) {
    POKER_ASSERT(now >= time_, "the loop's clock does not go back");
    Frame(now, now - time_, AppScheduling::WHEN_DUE);
    lastFrame_ = std::chrono::steady_clock::now();
}

void Loop::Frame(double time, double dt, AppScheduling scheduling) {
    time_ = time;
    deltaTime_ = static_cast<float>(dt);
    ++frame_;
    inFrame_ = true;
    for (auto& service : services_) service(time_);
    // Apps added during the frame run from the next one.
    const std::size_t count = apps_.size();
    for (std::size_t i = 0; i < count; ++i) {
        App& app = *apps_[i];
        // The same tolerance as the routines' own: a wait that ends within it is over.
        if (scheduling == AppScheduling::EVERY_FRAME || app.NextWakeTime() <= time_ + 1e-9) {
            app.RunFrame();
        } else {
            // Waits started between frames count from this frame, as they would had it run.
            app.Routines().SetTime(time_, frame_);
        }
    }
    inFrame_ = false;
    auto removed = std::move(appsToRemove_);
    appsToRemove_.clear();
    for (App* app : removed) RemoveApp(*app);
}

double Loop::NextWake() const {
    double next = App::NEVER;
    for (const auto& app : apps_) next = std::min(next, app->NextWakeTime());
    return next;
}

void Loop::RunFor(double seconds) {
    const double end = time_ + seconds - 1e-9;
    while (time_ < end && !quit_) Step();
}

bool Loop::RunUntil(const std::function<bool()>& done, double timeoutSeconds) {
    const double end = time_ + timeoutSeconds;
    while (!done()) {
        if (time_ >= end || quit_) return done();
        Step();
    }
    return true;
}

void Loop::Run(double framesPerSecond) {
    const auto period = std::chrono::duration<double>(1.0 / framesPerSecond);
    lastFrame_ = std::chrono::steady_clock::now();
    while (!quit_) {
        const auto begin = std::chrono::steady_clock::now();
        Step();
        const auto spent = std::chrono::steady_clock::now() - begin;
        if (spent < period) std::this_thread::sleep_for(period - spent);
    }
}

}  // namespace engine
