#pragma once

#include <cstdint>
#include <functional>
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
    void Post(std::function<void()> work);
    // Called at the start of every frame, before posted work: the network inbox and the like.
    void AddFrameService(std::function<void()> service);

    // Focus changes as the operating system reports them; behaviours hear OnApplicationFocus and
    // OnApplicationPause.
    void SetFocus(bool hasFocus);
    bool HasFocus() const { return hasFocus_; }

    // Runs one frame of this app. The loop calls this; tests rarely need to.
    void RunFrame();

    // Single instances of controllers, per app.
    Behaviour* FindInstance(std::type_index type) const;
    void SetInstance(std::type_index type, Behaviour* instance);
    void ClearInstance(std::type_index type, const Behaviour* instance);

    // Behaviour bookkeeping for the frame steps.
    void RegisterBehaviour(Behaviour* behaviour);
    void ScheduleFree();

private:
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
    std::vector<Behaviour*> behaviours_;
    std::map<std::type_index, Behaviour*> instances_;
    std::map<std::string, std::function<void(App&)>> screens_;
    std::string currentScreen_;
    std::optional<std::string> pendingScreen_;
    std::vector<std::function<void(const std::string&)>> screenLoaded_;
    std::vector<std::function<void()>> services_;
    std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
    bool hasFocus_ = true;
    bool needsFree_ = false;
    bool tearingDown_ = false;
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
