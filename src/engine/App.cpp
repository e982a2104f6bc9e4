/*
 * Runs an app frame by frame: services, posted work, Start and Update, routines, tweens, then a
 * requested screen change and the freeing of what was destroyed. Destruction has two steps:
 * Destroy marks a node or behaviour, and FreeDestroyed later removes it from the lists. AppScope
 * makes the app current while its code runs. Only posted_ is guarded by a mutex; the other state
 * is used without a lock.
 */
#include "engine/App.h"

#include <algorithm>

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
}

App::~App() {
    AppScope scope(*this);
    tearingDown_ = true;
    for (const auto& child : root_->Children()) {
        if (!child->Destroyed()) child->Destroy();
    }
    routines_.StopAll(nullptr);
    tweens_.KillAll();
    // The plain pointers are dropped before the node tree is released, the same order as in
    // FreeDestroyed.
    behaviours_.clear();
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

// Only notes the name. RunFrame makes the change after the tweens, and of several requests before
// then the last wins.
void App::LoadScreen(std::string name) { pendingScreen_ = std::move(name); }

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
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(work));
}

void App::AddFrameService(std::function<void()> service) { services_.push_back(std::move(service)); }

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

Behaviour* App::FindInstance(std::type_index type) const {
    const auto it = instances_.find(type);
    return it == instances_.end() ? nullptr : it->second;
}

void App::SetInstance(std::type_index type, Behaviour* instance) { instances_[type] = instance; }

void App::ClearInstance(std::type_index type, const Behaviour* instance) {
    const auto it = instances_.find(type);
    // If a newer instance has already taken the entry, the older one's departure must not remove
    // it.
    if (it != instances_.end() && it->second == instance) instances_.erase(it);
}

void App::RegisterBehaviour(Behaviour* behaviour) { behaviours_.push_back(behaviour); }

void App::ScheduleFree() { needsFree_ = true; }

void App::RunFrame() {
    AppScope scope(*this);
    const double now = Time();
    const std::uint64_t frame = FrameCount();
    routines_.SetTime(now, frame);

    for (std::size_t i = 0; i < services_.size(); ++i) services_[i]();
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(postedMutex_);
        // Taken out under the lock but run without it, so an item can call Post without deadlock;
        // what it posts runs next frame.
        work.swap(posted_);
    }
    for (auto& item : work) item();

    // Start and Update run over the behaviours present when the step began; behaviours added
    // meanwhile start on the next frame.
    const std::size_t count = behaviours_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Behaviour* b = behaviours_[i];
        // A behaviour that is inactive now stays unstarted and gets its Start in a later frame.
        if (b == nullptr || b->started_ || !b->IsActiveAndEnabled()) continue;
        b->started_ = true;
        b->Start();
    }
    const float dt = DeltaTime();
    for (std::size_t i = 0; i < count; ++i) {
        Behaviour* b = behaviours_[i];
        if (b == nullptr || !b->started_ || !b->IsActiveAndEnabled()) continue;
        b->Update(dt);
    }
    routines_.RunDue(now, frame);
    tweens_.Update(dt);

    if (pendingScreen_) {
        const std::string name = std::move(*pendingScreen_);
        // Cleared before loading, so a LoadScreen call made while the new screen is built survives
        // until the next frame.
        pendingScreen_.reset();
        LoadScreenNow(name);
    }
    if (needsFree_) FreeDestroyed();
}

void App::FreeDestroyed() {
    needsFree_ = false;
    // Comes before the nodes are freed, as the test reads each behaviour.
    behaviours_.erase(std::remove_if(behaviours_.begin(), behaviours_.end(),
                                     [](Behaviour* b) { return b == nullptr || b->Destroyed(); }),
                      behaviours_.end());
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
