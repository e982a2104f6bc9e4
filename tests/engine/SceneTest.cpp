/*
 * Exercises the scene tree of an app: finding nodes, widgets, layout, behaviour callbacks, screen
 * changes and controllers reached through Instance(). Changes to nodes and widgets are checked
 * straight away, while Start, Update, LoadScreen and posted work need a loop step first.
 * Instance() depends on which app is current: the loop sets that while it runs an app, and a test
 * outside the loop needs an AppScope.
 */
#include <gtest/gtest.h>

#include "engine/Controller.h"
#include "engine/Loop.h"

namespace {

using engine::Vec2;

class SceneTest : public ::testing::Test {
protected:
    engine::Loop loop{engine::ClockMode::VIRTUAL, 1.0 / 60};
    engine::App& app = loop.AddApp("peer", {.seed = 1, .prefs = nullptr, .calendar = nullptr});
};

TEST_F(SceneTest, FindsByPathAndNameAndPressesButtons) {
    auto& screen = app.CreateRoot("GameScene");
    auto& bar = screen.Create("ActiveBar");
    auto& call = bar.Create<engine::Button>("CALL");
    auto& label = call.Create<engine::Label>("text");
    label.text = "CALL $20";
    int presses = 0;
    call.AddListener([&] { ++presses; });

    EXPECT_EQ(app.Find("GameScene/ActiveBar/CALL"), &call);
    // Finds a node at any depth by its name alone, where Find follows a path from the root.
    EXPECT_EQ(app.FindByName("text"), &label);
    EXPECT_EQ(app.Find("GameScene/Missing/CALL"), nullptr);
    EXPECT_EQ(call.Path(), "GameScene/ActiveBar/CALL");

    EXPECT_TRUE(call.Click());
    call.interactable = false;
    EXPECT_FALSE(call.Click());
    call.interactable = true;
    bar.SetActive(false);
    EXPECT_FALSE(call.Click());  // hidden with its parent
    // Three clicks were tried; the two that were refused must not reach the listener.
    EXPECT_EQ(presses, 1);
}

TEST_F(SceneTest, SliderClampsRoundsAndNotifiesOnChange) {
    auto& slider = app.CreateRoot<engine::Slider>("raise");
    slider.minValue = 20;
    slider.maxValue = 500;
    slider.wholeNumbers = true;
    std::vector<float> seen;
    slider.AddListener([&](float v) { seen.push_back(v); });
    slider.SetValue(33.6f);
    slider.SetValue(34.2f);  // rounds to the same value: no notification
    slider.SetValue(9999);
    slider.SetValue(-5);
    // 33.6 rounds to 34 and notifies, 34.2 gives 34 again and stays silent, 9999 is cut to 500 and
    // -5 is raised to 20.
    EXPECT_EQ(seen, (std::vector<float>{34, 500, 20}));
}

TEST_F(SceneTest, TextInputCutsToItsLimitInCodePoints) {
    auto& input = app.CreateRoot<engine::TextInput>("code");
    input.characterLimit = 3;
    // Each suit takes three bytes, so a limit counted in bytes would keep only the first; three
    // code points here are seven bytes.
    input.SetText("\xE2\x99\xA0\xE2\x99\xA5xyz");  // two suits and three letters
    EXPECT_EQ(input.Text(), "\xE2\x99\xA0\xE2\x99\xA5x");
}

TEST_F(SceneTest, AnchoredLayoutAndWorldPositionsAgree) {
    auto& parent = app.CreateRoot("panel");
    parent.size = {400, 200};
    parent.anchoredPosition = {100, 50};
    auto& child = parent.Create("corner");
    child.anchor = {1, 1};  // top-right of the parent
    child.anchoredPosition = {-10, -10};
    const Vec2 world = child.WorldPosition();
    // The anchor is the parent's corner, half its size from its centre: 100 + 200 - 10 = 290
    // across and 50 + 100 - 10 = 140 up.
    EXPECT_FLOAT_EQ(world.x, 100 + 200 - 10);
    EXPECT_FLOAT_EQ(world.y, 50 + 100 - 10);
    child.SetWorldPosition({0, 0});
    EXPECT_FLOAT_EQ(child.WorldPosition().x, 0);
    EXPECT_FLOAT_EQ(child.WorldPosition().y, 0);
    parent.scale = {2, 2};
    // At world 0 the child sat 100 left of the parent's centre; doubling the scale makes that 200,
    // which puts it at -100.
    EXPECT_FLOAT_EQ(child.WorldPosition().x, 100 - 200);
}

struct Counter : engine::Behaviour {
    int awake = 0, start = 0, updates = 0, enables = 0, disables = 0, destroys = 0;
    bool focus = true;
    void Awake() override { ++awake; }
    void Start() override { ++start; }
    void Update(float) override { ++updates; }
    void OnEnable() override { ++enables; }
    void OnDisable() override { ++disables; }
    void OnApplicationFocus(bool f) override { focus = f; }
};

TEST_F(SceneTest, BehaviourLifecycleFollowsActivity) {
    auto& node = app.CreateRoot("n");
    auto& c = node.AddBehaviour<Counter>();
    // Awake runs inside AddBehaviour, Start not before the first frame.
    EXPECT_EQ(c.awake, 1);
    EXPECT_EQ(c.start, 0);
    loop.Step();
    loop.Step();
    EXPECT_EQ(c.start, 1);
    // Two steps give two updates, so Update already runs in the frame that calls Start.
    EXPECT_EQ(c.updates, 2);
    node.SetActive(false);
    loop.Step();
    EXPECT_EQ(c.updates, 2);
    node.SetActive(true);
    // The first of the two came when the behaviour was added to an active node.
    EXPECT_EQ(c.enables, 2);
    EXPECT_EQ(c.disables, 1);
    app.SetFocus(false);
    EXPECT_FALSE(c.focus);
}

// Lives on across screens, unlike ScreenView below, which goes with the screen that made it.
struct Session : engine::KeptController<Session> {
    int value = 0;
};
struct ScreenView : engine::Controller<ScreenView> {
    std::string screen;
};

TEST_F(SceneTest, KeptControllerSurvivesScreensAndASecondCopyDestroysItself) {
    auto build = [](const std::string& name) {
        // The builder keeps its own copy of the name, because the parameter ends when build
        // returns.
        return [name](engine::App& a) {
            // Every screen brings its own copy of the kept controller, as the game's screens do.
            a.CreateRoot("Session").AddBehaviour<Session>();
            a.CreateRoot(name).AddBehaviour<ScreenView>().screen = name;
        };
    };
    app.RegisterScreen("Home", build("Home"));
    app.RegisterScreen("GameScene", build("GameScene"));
    engine::AppScope scope(app);
    app.LoadScreenNow("Home");
    Session* first = Session::Instance();
    ASSERT_NE(first, nullptr);
    first->value = 7;

    app.LoadScreen("GameScene");
    // LoadScreen only takes effect in a step, while LoadScreenNow above has built the screen by
    // the time it returns.
    loop.Step();
    EXPECT_EQ(app.CurrentScreen(), "GameScene");
    EXPECT_EQ(Session::Instance(), first);
    EXPECT_EQ(Session::Instance()->value, 7);
    EXPECT_EQ(ScreenView::Instance()->screen, "GameScene");
    EXPECT_EQ(app.Find("Home"), nullptr);
    // Gives the surplus copy one more frame to leave the tree before the count.
    loop.Step();
    int sessions = 0;
    for (const auto& child : app.Root().Children()) sessions += child->name == "Session";
    EXPECT_EQ(sessions, 1);
}

TEST_F(SceneTest, EachAppSeesItsOwnInstance) {
    engine::App& other = loop.AddApp("other", {.seed = 2, .prefs = nullptr, .calendar = nullptr});
    auto& mine = app.CreateRoot("s").AddBehaviour<Session>();
    auto& theirs = other.CreateRoot("s").AddBehaviour<Session>();
    mine.value = 1;
    theirs.value = 2;

    struct Probe : engine::Behaviour {
        std::vector<int>* seen = nullptr;
        // No scope is opened here: the loop must have made the probe's own app current before
        // calling Update.
        void Update(float) override { seen->push_back(Session::Instance()->value); }
    };
    std::vector<int> seen;
    app.CreateRoot("p").AddBehaviour<Probe>().seen = &seen;
    other.CreateRoot("p").AddBehaviour<Probe>().seen = &seen;
    loop.Step();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    {
        engine::AppScope scope(other);
        EXPECT_EQ(Session::Instance(), &theirs);
    }
    // The scope has ended and the loop is not running, so no app is current.
    EXPECT_EQ(engine::App::CurrentOrNull(), nullptr);
}

TEST_F(SceneTest, PostedWorkRunsOnTheNextFrameForItsApp) {
    std::string ran;
    app.Post([&] { ran = engine::App::Current().Name(); });
    EXPECT_TRUE(ran.empty());
    loop.Step();
    // The callback sees its app as current although the test opened no scope.
    EXPECT_EQ(ran, "peer");
}

}  // namespace
