#include "engine/App.h"

#include <algorithm>
#include <unordered_map>

#include "engine/Assert.h"
#include "engine/Log.h"
#include "engine/Loop.h"

namespace engine {
namespace {

// Each thread has its own value, so a thread that has opened no AppScope sees null.
thread_local App* currentApp = nullptr;

}  // namespace

// Scopes nest and must end in reverse order: a scope for B opened inside one for A puts A back.
// The log context gets a pointer to the app's name, so the app has to outlive the scope.
AppScope::AppScope(App& app) : previous_(currentApp), previousLogContext_(Log::SetContext(&app.Name())) {
    currentApp = &app;
}
AppScope::~AppScope() {
    currentApp = previous_;
    Log::SetContext(previousLogContext_);
}

App& App::Current() {
    POKER_ASSERT(currentApp != nullptr, "no app is current");
    return *currentApp;
}

App* App::CurrentOrNull() { return currentApp; }

App::App(Loop& loop, std::string name, AppOptions options)
    : loop_(&loop),
      name_(std::move(name)),
      prefs_(options.prefs ? std::move(options.prefs) : std::make_unique<MemoryPrefs>()),
      calendar_(options.calendar ? std::move(options.calendar) : std::make_shared<SystemCalendar>()),
      random_(options.seed ? Random(*options.seed) : Random::FromEntropy()),
      root_(std::make_unique<Node>(*this, "")) {
    root_->size = {1080, 1920};
    routines_.FollowClock(&loop.AppsClock());
}

App::~App() {
    AppScope scope(*this);
    tearingDown_ = true;
    for (const auto& child : root_->Children()) {
        if (!child->Destroyed()) child->Destroy();
    }
    routines_.StopAll(nullptr);
    tweens_.KillAll();
    behaviours_.clear();
    starting_.clear();
    updating_.clear();
    root_.reset();
}

double App::Time() const { return loop_->Time(); }
float App::DeltaTime() const { return loop_->DeltaTime(); }
std::uint64_t App::FrameCount() const { return loop_->FrameCount(); }

Node* App::Find(std::string_view path) const { return root_->Find(path); }

Node* App::FindByName(std::string_view name) const { return root_->FindDescendant(name); }

void App::RegisterScreen(std::string name, std::function<void(App&)> build) {
    screens_.insert_or_assign(std::move(name), std::move(build));
}

void App::LoadScreen(std::string name) {
    pendingScreen_ = std::move(name);
    ++changes_;
}

void App::LoadScreenNow(const std::string& name) {
    AppScope scope(*this);
    const auto it = screens_.find(name);
    if (it == screens_.end()) {
        // Nothing has been destroyed yet, so an unknown name leaves the present screen in place.
        Log::Error("engine", "no screen named " + name);
        return;
    }
    for (const auto& child : root_->Children()) {
        if (!child->Destroyed() && !child->keepAcrossScreens) child->Destroy();
    }
    // The old nodes leave the tree before the build runs, so a Find made by the new screen cannot
    // return one of them.
    FreeDestroyed();
    currentScreen_ = name;
    it->second(*this);
    // A copy, because a listener may add another and reallocate the vector under the loop. The new
    // one first hears of the next load.
    const auto listeners = screenLoaded_;
    for (const auto& listener : listeners) listener(name);
}

void App::AddScreenLoadedListener(std::function<void(const std::string&)> listener) {
    screenLoaded_.push_back(std::move(listener));
}

void App::Post(std::function<void()> work) {
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(work));
        ++posts_;
    }
    Wake();
}

void App::Wake() { loop_->Wake(*this); }

void App::AddFrameService(std::function<void()> service, std::function<bool()> hasWork) {
    services_.push_back({std::move(service), std::move(hasWork)});
    ++changes_;
}

std::uint64_t App::WorkStamp() const {
    return changes_ + activityEpoch_ + posts_.load() + routines_.Changes() + tweens_.Added();
}

bool App::MayStartBehaviours() const {
    // Whether a behaviour can start depends only on the scene's activity and its own flag, so
    // while neither changed and no behaviour was added, a scan that started none would again.
    return startingAdded_ || startScanEpoch_ != activityEpoch_;
}

double App::NextWakeTime() const {
    const double now = Time();
    for (const FrameService& service : services_) {
        if (!service.hasWork || service.hasWork()) return now;
    }
    // A loop asks every app on every frame, and most have not changed since the last answer.
    const std::uint64_t stamp = WorkStamp();
    if (!ownWakeKnown_ || stamp != ownWakeStamp_) {
        ownWake_ = OwnWakeTime();
        ownWakeStamp_ = stamp;
        ownWakeKnown_ = true;
    }
    // Work that was due when the answer was kept is due until the app runs.
    return std::max(ownWake_, now);
}

double App::OwnWakeTime() const {
    const double now = Time();
    if (pendingScreen_ || needsFree_ || tweens_.Count() > 0 || routines_.HasFrameWaits()) return now;
    {
        std::lock_guard lock(postedMutex_);
        if (!posted_.empty()) return now;
    }
    if (MayStartBehaviours()) {
        for (const Behaviour* b : starting_) {
            if (!b->started_ && b->IsActiveAndEnabled()) return now;
        }
    }
    for (const Behaviour* b : updating_) {
        if (b->overridesUpdate_ && b->IsActiveAndEnabled()) return now;
    }
    const double timed = routines_.NextWakeTime();
    return timed >= 0 ? timed : NEVER;
}

void App::SetFocus(bool hasFocus) {
    if (hasFocus_ == hasFocus) return;
    hasFocus_ = hasFocus;
    AppScope scope(*this);
    const auto snapshot = behaviours_;
    for (Behaviour* b : snapshot) {
        if (b == nullptr || !b->IsActiveAndEnabled()) continue;
        b->OnApplicationFocus(hasFocus);
        // The focus callback may have destroyed or disabled b, so both are tested again.
        if (!b->Destroyed() && b->IsActiveAndEnabled()) b->OnApplicationPause(!hasFocus);
    }
}

std::size_t App::InstanceSlot(std::type_index type) {
    // Apps run on several threads in the servers' tests; the slots are shared by all of them.
    static std::mutex mutex;
    static std::unordered_map<std::type_index, std::size_t> slots;
    std::lock_guard lock(mutex);
    return slots.try_emplace(type, slots.size()).first->second;
}

void App::SetInstance(std::type_index type, Behaviour* instance) {
    const std::size_t slot = InstanceSlot(type);
    if (slot >= instances_.size()) instances_.resize(slot + 1, nullptr);
    instances_[slot] = instance;
}

void App::ClearInstance(std::type_index type, const Behaviour* instance) {
    const std::size_t slot = InstanceSlot(type);
    if (slot < instances_.size() && instances_[slot] == instance) instances_[slot] = nullptr;
}

void App::RegisterBehaviour(Behaviour* behaviour) {
    ++changes_;
    behaviour->order_ = nextBehaviourOrder_++;
    behaviours_.push_back(behaviour);
    starting_.push_back(behaviour);
    startingAdded_ = true;
}

void App::ScheduleFree() {
    needsFree_ = true;
    ++changes_;
}

void App::RunFrame() {
    AppScope scope(*this);
    const double now = Time();
    const std::uint64_t frame = FrameCount();
    routines_.SetTime(now, frame);

    for (std::size_t i = 0; i < services_.size(); ++i) services_[i].run();
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(postedMutex_);
        work.swap(posted_);
    }
    for (auto& item : work) item();

    // Start and Update run, in the order the behaviours were added, over those present when the
    // step began; behaviours added meanwhile start on the next frame. Only behaviours not
    // started yet are scanned for Start, and only started ones whose Update does something get
    // it: a behaviour joins `updating_`, in its place in that order, when it starts.
    if (MayStartBehaviours()) {
        startingAdded_ = false;
        startScanEpoch_ = activityEpoch_;
        const std::size_t startCount = starting_.size();
        bool started = false;
        for (std::size_t i = 0; i < startCount; ++i) {
            Behaviour* b = starting_[i];
            if (b->started_ || !b->IsActiveAndEnabled()) continue;
            b->started_ = true;
            started = true;
            const auto at = std::upper_bound(updating_.begin(), updating_.end(), b->order_,
                                             [](std::uint64_t order, const Behaviour* u) { return order < u->order_; });
            updating_.insert(at, b);
            b->Start();
        }
        if (started) std::erase_if(starting_, [](const Behaviour* b) { return b->started_; });
    }
    const float dt = DeltaTime();
    bool idle = false;
    const std::size_t updateCount = updating_.size();
    for (std::size_t i = 0; i < updateCount; ++i) {
        Behaviour* b = updating_[i];
        if (!b->overridesUpdate_) {
            idle = true;
            continue;
        }
        if (!b->IsActiveAndEnabled()) continue;
        b->Update(dt);
        idle = idle || !b->overridesUpdate_;
    }
    if (idle) std::erase_if(updating_, [](const Behaviour* b) { return !b->overridesUpdate_; });
    routines_.RunDue(now, frame);
    tweens_.Update(dt);

    if (pendingScreen_) {
        const std::string name = std::move(*pendingScreen_);
        pendingScreen_.reset();
        LoadScreenNow(name);
    }
    if (needsFree_) FreeDestroyed();
    ownWakeKnown_ = false;
}

void App::FreeDestroyed() {
    needsFree_ = false;
    const auto gone = [](const Behaviour* b) { return b->Destroyed(); };
    std::erase_if(behaviours_, gone);
    std::erase_if(starting_, gone);
    std::erase_if(updating_, gone);
    FreeDestroyedIn(*root_);
}

void App::FreeDestroyedIn(Node& node) {
    auto& children = node.children_;
    // Erasing first means the recursion enters only surviving children; a destroyed child's
    // subtree is not searched.
    children.erase(std::remove_if(children.begin(), children.end(), [](const auto& c) { return c->Destroyed(); }),
                   children.end());
    for (auto& child : children) FreeDestroyedIn(*child);
}

}  // namespace engine
