#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/Calendar.h"
#include "engine/Prefs.h"
#include "engine/Random.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/Tween.h"

namespace engine {

class Loop;

struct AppOptions {
    // The shared generator's seed; none means OS entropy (the product).
    std::optional<std::uint64_t> seed;
    // The local key-value store; none means in-memory prefs.
    std::unique_ptr<Prefs> prefs;
    // The calendar for record times; none means the system calendar.
    std::shared_ptr<CalendarClock> calendar;
};

// One app (one peer): its scene, routines, tweens, screens, prefs, random generator and the
// single instances of its controllers. Several apps can share one loop; the loop makes an app
// current before it runs any of that app's work, and `Controller<T>::Instance()` answers for
// the current app.
class App {
public:
    App(Loop& loop, std::string name, AppOptions options);
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    // The app whose work is running now. Asserts when no app is current.
    static App& Current();
    static App* CurrentOrNull();

    const std::string& Name() const { return name_; }
    Loop& loop() const { return *loop_; }

    // Game time in seconds since the loop started, the duration of the current frame, and the
    // frame number.
    double Time() const;
    float DeltaTime() const;
    std::uint64_t FrameCount() const;

    Node& Root() { return *root_; }
    RoutineScheduler& Routines() { return routines_; }
    Tweens& GetTweens() { return tweens_; }
    Prefs& GetPrefs() { return *prefs_; }
    Random& GetRandom() { return random_; }
    const CalendarClock& Calendar() const { return *calendar_; }

    // A top-level node of the scene.
    template <typename N = Node>
    N& CreateRoot(std::string name) {
        return root_->Create<N>(std::move(name));
    }
    // A node by path from a top-level node ("GameScene/Seats/Seat0"), or null.
    Node* Find(std::string_view path) const;
    // The first active-or-not node with that name anywhere in the scene, or null.
    Node* FindByName(std::string_view name) const;
    template <typename N>
    N* FindAs(std::string_view path) const {
        return dynamic_cast<N*>(Find(path));
    }

    // Screens: a screen is built by a function that creates its nodes. Loading one happens at the
    // end of the current frame: every top-level node not kept across screens is destroyed, then
    // the screen is built and the screen-loaded listeners run.
    void RegisterScreen(std::string name, std::function<void(App&)> build);
    void LoadScreen(std::string name);
    // Loads at once; for start-up and tests.
    void LoadScreenNow(const std::string& name);
    const std::string& CurrentScreen() const { return currentScreen_; }
    void AddScreenLoadedListener(std::function<void(const std::string&)> listener);

    // Work for this app from any thread; it runs on the main loop at the start of the next frame.
    // Posting wakes the app (Wake).
    void Post(std::function<void()> work);
    // Tells the loop that this app may have work it had not when it last asked NextWakeTime:
    // from any thread while the app lives. A loop that schedules its apps WHEN_WOKEN asks an app
    // again only after the app ran or was woken, so whatever gives an app work outside its own
    // frames (a frame service's source receiving something, a call between frames) wakes it.
    void Wake();
    // Called at the start of every frame the app runs, before posted work: the network inbox and
    // the like. `hasWork` tells whether the service has something to do now; a service without
    // it makes the app due on every frame.
    void AddFrameService(std::function<void()> service, std::function<bool()> hasWork = nullptr);

    // The game time of the app's next work: the current time (meaning the next frame) while it
    // has posted work, a screen to load, running tweens, a behaviour to start or one whose Update
    // runs every frame, routines waiting on NextFrame or WaitUntil, or a frame service with
    // work; else the earliest end of a routine's Wait; else NEVER. A frame that runs the app no
    // earlier than this time does all the work that running it on every frame would.
    static constexpr double NEVER = std::numeric_limits<double>::infinity();
    double NextWakeTime() const;

    // Focus changes as the operating system reports them; behaviours hear OnApplicationFocus and
    // OnApplicationPause.
    void SetFocus(bool hasFocus);
    bool HasFocus() const { return hasFocus_; }

    // Runs one frame of this app. The loop calls this; tests rarely need to.
    void RunFrame();

    // Single instances of controllers, per app. Each type has a process-wide slot number, so a
    // look-up is an index; `Controller<T>` keeps its type's slot.
    static std::size_t InstanceSlot(std::type_index type);
    Behaviour* FindInstance(std::size_t slot) const {
        return slot < instances_.size() ? instances_[slot] : nullptr;
    }
    Behaviour* FindInstance(std::type_index type) const { return FindInstance(InstanceSlot(type)); }
    void SetInstance(std::type_index type, Behaviour* instance);
    void ClearInstance(std::type_index type, const Behaviour* instance);

    // Behaviour bookkeeping for the frame steps.
    void RegisterBehaviour(Behaviour* behaviour);
    void ScheduleFree();
    // Counts changes of the scene's activity (a node shown, hidden, moved, added or destroyed),
    // which invalidate the nodes' remembered ActiveInHierarchy.
    std::uint64_t ActivityEpoch() const { return activityEpoch_; }
    void ActivityChanged() { ++activityEpoch_; }
    // Grows with every change that can bring the app's next work closer (a routine started or
    // resumed, a tween, a behaviour, a change of activity, posted work, a screen to load, objects
    // to free): the wake time of the app's own work is kept while it stays the same.
    std::uint64_t WorkStamp() const;

private:
    friend class Node;
    friend class Loop;
    bool MayStartBehaviours() const;
    double OwnWakeTime() const;
    void FreeDestroyed();
    void FreeDestroyedIn(Node& node);

    Loop* loop_;
    std::string name_;
    std::unique_ptr<Prefs> prefs_;
    std::shared_ptr<CalendarClock> calendar_;
    Random random_;
    RoutineScheduler routines_;
    Tweens tweens_;
    std::unique_ptr<Node> root_;
    std::uint64_t activityEpoch_ = 1;
    // Every live behaviour in the order it was added; those not started yet; and the started ones
    // whose Update may do work (the default Update takes a behaviour off that list).
    std::vector<Behaviour*> behaviours_;
    std::vector<Behaviour*> starting_;
    std::vector<Behaviour*> updating_;
    std::uint64_t nextBehaviourOrder_ = 0;
    // The activity epoch of the last scan for behaviours to start, and whether behaviours were
    // added since.
    std::uint64_t startScanEpoch_ = 0;
    bool startingAdded_ = false;
    std::uint64_t changes_ = 0;
    std::atomic<std::uint64_t> posts_ = 0;
    // NextWakeTime's answer for the app's own work (all but the frame services), as of
    // `ownWakeStamp_`; a frame of the app makes it stale.
    mutable double ownWake_ = 0;
    mutable std::uint64_t ownWakeStamp_ = 0;
    mutable bool ownWakeKnown_ = false;
    std::vector<Behaviour*> instances_;
    std::map<std::string, std::function<void(App&)>> screens_;
    std::string currentScreen_;
    std::optional<std::string> pendingScreen_;
    std::vector<std::function<void(const std::string&)>> screenLoaded_;
    struct FrameService {
        std::function<void()> run;
        std::function<bool()> hasWork;
    };
    std::vector<FrameService> services_;
    mutable std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
    bool hasFocus_ = true;
    bool needsFree_ = false;
    bool tearingDown_ = false;
    // The loop's bookkeeping for WHEN_WOKEN: the app's place in the order of creation, its slot
    // in the loop's heap of next wakes (or none) and the wake it is kept there at, whether the
    // loop is to ask it again (`toAsk`), whether it is queued for or ran in the current frame,
    // and whether it is on the list of apps woken from any thread (under the loop's lock).
    static constexpr std::size_t NOT_SCHEDULED = std::numeric_limits<std::size_t>::max();
    std::uint64_t loopOrder_ = 0;
    std::size_t heapSlot_ = NOT_SCHEDULED;
    double scheduledWake_ = NEVER;
    bool toAsk_ = false;
    bool inPass_ = false;
    bool woken_ = false;
};

// Makes an app current for the scope's lifetime (restoring the previous one after).
class AppScope {
public:
    explicit AppScope(App& app);
    ~AppScope();
    AppScope(const AppScope&) = delete;
    AppScope& operator=(const AppScope&) = delete;

private:
    App* previous_;
    const std::string* previousLogContext_;
};

}  // namespace engine
