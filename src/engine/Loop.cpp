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
    heap_.clear();
    toAsk_.clear();
    while (!apps_.empty()) apps_.pop_back();
}

App& Loop::AddApp(std::string name, AppOptions options) {
    apps_.push_back(std::make_unique<App>(*this, std::move(name), std::move(options)));
    App& app = *apps_.back();
    app.loopOrder_ = nextOrder_++;
    app.toAsk_ = true;
    toAsk_.push_back(&app);
    return app;
}

void Loop::RemoveApp(App& app) {
    POKER_ASSERT(!inFrame_, "an app is removed between frames");
    const auto it = std::find_if(apps_.begin(), apps_.end(), [&](const auto& a) { return a.get() == &app; });
    if (it == apps_.end()) return;
    Unschedule(app);
    std::unique_ptr<App> owned = std::move(*it);
    apps_.erase(it);
    owned.reset();
    // The app may have woken itself as it went.
    const App* gone = &app;
    std::erase(toAsk_, gone);
    std::lock_guard lock(wakeMutex_);
    std::erase(woken_, gone);
}

void Loop::RemoveAppAfterFrame(App& app) {
    if (!inFrame_) return RemoveApp(app);
    if (std::find(appsToRemove_.begin(), appsToRemove_.end(), &app) == appsToRemove_.end()) {
        appsToRemove_.push_back(&app);
    }
}

void Loop::AddService(std::function<void(double now)> service) { services_.push_back(std::move(service)); }

void Loop::SetAppScheduling(AppScheduling scheduling) {
    if (scheduling == AppScheduling::WHEN_WOKEN && scheduling_ != AppScheduling::WHEN_WOKEN) {
        // The heap was not kept meanwhile: every app is asked again.
        for (App* app : heap_) app->heapSlot_ = App::NOT_SCHEDULED;
        heap_.clear();
        for (const auto& app : apps_) {
            if (!app->toAsk_) {
                app->toAsk_ = true;
                toAsk_.push_back(app.get());
            }
        }
    }
    scheduling_ = scheduling;
}

void Loop::Wake(App& app) {
    std::lock_guard lock(wakeMutex_);
    if (app.woken_) return;
    app.woken_ = true;
    woken_.push_back(&app);
}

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
    Frame(now, now - time_,
          scheduling_ == AppScheduling::WHEN_WOKEN ? AppScheduling::WHEN_WOKEN : AppScheduling::WHEN_DUE);
    lastFrame_ = std::chrono::steady_clock::now();
}

void Loop::Frame(double time, double dt, AppScheduling scheduling) {
    time_ = time;
    deltaTime_ = static_cast<float>(dt);
    ++frame_;
    inFrame_ = true;
    for (auto& service : services_) service(time_);
    if (scheduling == AppScheduling::WHEN_WOKEN) {
        RunWokenApps();
    } else {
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
    }
    // Waits started in apps that did not run count from this frame, as they would had they run.
    appsClock_ = {time_, frame_};
    inFrame_ = false;
    auto removed = std::move(appsToRemove_);
    appsToRemove_.clear();
    for (App* app : removed) RemoveApp(*app);
}

double Loop::NextWake() const {
    if (scheduling_ == AppScheduling::WHEN_WOKEN) {
        AskAgain();
        return heap_.empty() ? App::NEVER : heap_.front()->scheduledWake_;
    }
    double next = App::NEVER;
    for (const auto& app : apps_) next = std::min(next, app->NextWakeTime());
    return next;
}

namespace {
// The same tolerance as the routines' own: a wait that ends within it is over.
constexpr double kDueTolerance = 1e-9;
}  // namespace

// The pass's queue is a heap with the earliest app in the order on top.
bool Loop::LaterInOrder(const App* a, const App* b) { return a->loopOrder_ > b->loopOrder_; }

void Loop::RunWokenApps() {
    AskAgain();
    // The apps due now leave the heap for the pass, which runs them in the order of creation.
    // Apps added during the frame are asked first at the next one, so they run from then on.
    while (!heap_.empty() && heap_.front()->scheduledWake_ <= time_ + kDueTolerance) {
        App& app = *heap_.front();
        Unschedule(app);
        EnqueueInPass(app);
    }
    inPass_ = true;
    passOrder_ = 0;
    passEndOrder_ = nextOrder_;
    std::vector<App*> ran;
    while (!pass_.empty()) {
        std::pop_heap(pass_.begin(), pass_.end(), LaterInOrder);
        App& app = *pass_.back();
        pass_.pop_back();
        passOrder_ = app.loopOrder_;
        app.RunFrame();
        ran.push_back(&app);
        // What its frame gave the apps after it is theirs in this frame.
        AskAgain();
    }
    inPass_ = false;
    // The apps that ran are asked at the next frame or NextWake, after what the host does
    // between frames (sending what they queued, say), as they would be were every app asked.
    toAsk_.insert(toAsk_.end(), askAfterPass_.begin(), askAfterPass_.end());
    askAfterPass_.clear();
    for (App* app : ran) {
        app->inPass_ = false;
        if (!app->toAsk_) {
            app->toAsk_ = true;
            toAsk_.push_back(app);
        }
    }
}

void Loop::TakeWoken() const {
    std::lock_guard lock(wakeMutex_);
    for (App* app : woken_) {
        app->woken_ = false;
        if (!app->toAsk_) {
            app->toAsk_ = true;
            toAsk_.push_back(app);
        }
    }
    woken_.clear();
}

void Loop::AskAgain() const {
    TakeWoken();
    if (toAsk_.empty()) return;
    std::vector<App*> asking;
    asking.swap(toAsk_);
    for (App* app : asking) {
        app->toAsk_ = false;
        if (app->inPass_) {
            // Queued for this pass or run in it: asked again once the pass is over.
            app->toAsk_ = true;
            askAfterPass_.push_back(app);
            continue;
        }
        const double wake = app->NextWakeTime();
        if (inPass_ && wake <= time_ + kDueTolerance && app->loopOrder_ > passOrder_ &&
            app->loopOrder_ < passEndOrder_) {
            Unschedule(*app);
            EnqueueInPass(*app);
        } else {
            Schedule(*app, wake);
        }
    }
}

void Loop::EnqueueInPass(App& app) const {
    app.inPass_ = true;
    pass_.push_back(&app);
    std::push_heap(pass_.begin(), pass_.end(), LaterInOrder);
}

// The heap of next wakes: each app at most once, at `heapSlot_`, earliest wake on top.
void Loop::Schedule(App& app, double wake) const {
    if (wake == App::NEVER) return Unschedule(app);
    app.scheduledWake_ = wake;
    if (app.heapSlot_ == App::NOT_SCHEDULED) {
        app.heapSlot_ = heap_.size();
        heap_.push_back(&app);
    }
    SiftUp(app.heapSlot_);
    SiftDown(app.heapSlot_);
}

void Loop::Unschedule(App& app) const {
    const std::size_t slot = app.heapSlot_;
    if (slot == App::NOT_SCHEDULED) return;
    const std::size_t last = heap_.size() - 1;
    if (slot != last) SwapSlots(slot, last);
    heap_.pop_back();
    app.heapSlot_ = App::NOT_SCHEDULED;
    app.scheduledWake_ = App::NEVER;
    if (slot < heap_.size()) {
        App* moved = heap_[slot];
        SiftUp(slot);
        SiftDown(moved->heapSlot_);
    }
}

bool Loop::Earlier(std::size_t a, std::size_t b) const {
    const App& x = *heap_[a];
    const App& y = *heap_[b];
    if (x.scheduledWake_ != y.scheduledWake_) return x.scheduledWake_ < y.scheduledWake_;
    return x.loopOrder_ < y.loopOrder_;
}

void Loop::SwapSlots(std::size_t a, std::size_t b) const {
    std::swap(heap_[a], heap_[b]);
    heap_[a]->heapSlot_ = a;
    heap_[b]->heapSlot_ = b;
}

void Loop::SiftUp(std::size_t slot) const {
    while (slot > 0) {
        const std::size_t parent = (slot - 1) / 2;
        if (!Earlier(slot, parent)) return;
        SwapSlots(slot, parent);
        slot = parent;
    }
}

void Loop::SiftDown(std::size_t slot) const {
    while (true) {
        const std::size_t left = 2 * slot + 1;
        if (left >= heap_.size()) return;
        std::size_t earliest = left;
        if (left + 1 < heap_.size() && Earlier(left + 1, left)) earliest = left + 1;
        if (!Earlier(earliest, slot)) return;
        SwapSlots(slot, earliest);
        slot = earliest;
    }
}

void Loop::RunFor(double seconds) {
    // The small slack absorbs rounding in the summed steps, which could otherwise cost one extra
    // frame.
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
    // Restarted here so that time spent on set-up since construction does not count towards the
    // first frame.
    lastFrame_ = std::chrono::steady_clock::now();
    while (!quit_) {
        const auto begin = std::chrono::steady_clock::now();
        Step();
        const auto spent = std::chrono::steady_clock::now() - begin;
        if (spent < period) std::this_thread::sleep_for(period - spent);
    }
}

}  // namespace engine
