/*
 * Exercises a data component that keeps its values in the app's preferences, inside an engine loop
 * stepped by hand. Tests seed preferences first and add the component to a root node afterwards,
 * because start-up takes a different path when the data-present key is already stored. Results are
 * read back through the typed getters. Calls into the avatar profile go to two hooks that append
 * to a shared list of strings, so both the calls and their order can be compared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/Loop.h"
#include "net/DataManager_LOCAL.h"
#include "net/STATIC_STRINGS.h"

namespace {

using net::DataManager_LOCAL;
using Keys = net::STATIC_STRINGS::LOCAL_DATA;

class DataManagerLocalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hooks belong to the class, not to one instance, and they capture this fixture.
        // TearDown clears them so that no later test calls into a destroyed object.
        net::DataManager_LOCAL::SetProfileAvatarHooks({
            .setAvatarIndex = [this](std::int32_t index) { calls.push_back("set " + std::to_string(index)); },
            .equipActiveAvatar = [this] { calls.push_back("equip"); },
        });
    }
    void TearDown() override { net::DataManager_LOCAL::SetProfileAvatarHooks({}); }

    engine::Loop loop;
    // Must stay below loop: members are initialised in declaration order, and this reference comes
    // from a call on it.
    engine::App& app = loop.AddApp("peer", {.seed = 1, .prefs = nullptr, .calendar = nullptr});
    std::vector<std::string> calls;
};

TEST_F(DataManagerLocalTest, FirstLaunchWritesTheDefaults) {
    engine::AppScope scope(app);
    // Neither seeded key is the data-present one, so this still counts as a first launch; the
    // values show which keys the defaults leave untouched.
    app.GetPrefs().SetString(Keys::LAST_FREESPIN_DATETIME, "01/02/2024 03:04:05");
    app.GetPrefs().SetInt(Keys::BALANCE, 5);
    app.CreateRoot("DataManager_LOCAL").AddBehaviour<DataManager_LOCAL>();
    loop.Step();

    DataManager_LOCAL* data = DataManager_LOCAL::Instance();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetData_Int(Keys::DATA_PRESENT), 1);
    // Reading an absent key also gives an empty text, so HasKey is what proves that the empty
    // default was really stored.
    EXPECT_TRUE(app.GetPrefs().HasKey(Keys::RECONNECTION_ROOM));
    EXPECT_EQ(data->GetData_String(Keys::RECONNECTION_ROOM), "");
    EXPECT_EQ(data->GetData_Int(Keys::AVATAR_INDEX), 0);
    EXPECT_FALSE(data->IsReconnectAvailable());
    EXPECT_EQ(data->GetReconnectionSeatIndex(), -1);
    // The daily-bonus time and the reserved balance are left alone.
    EXPECT_EQ(data->GetData_String(Keys::LAST_FREESPIN_DATETIME), "01/02/2024 03:04:05");
    EXPECT_EQ(data->GetData_Int(Keys::BALANCE), 5);
    // A first launch does not hand an avatar to the profile; the view still equips its own.
    EXPECT_EQ(calls, (std::vector<std::string>{"equip"}));
}

TEST_F(DataManagerLocalTest, LaterLaunchHandsTheStoredAvatarToTheProfile) {
    engine::AppScope scope(app);
    app.GetPrefs().SetInt(Keys::DATA_PRESENT, 1);
    app.GetPrefs().SetInt(Keys::AVATAR_INDEX, 6);
    app.GetPrefs().SetString(Keys::RECONNECTION_ROOM, "ABCDEFGHIJKLMN");
    app.GetPrefs().SetInt(Keys::RECONNECTION_SEAT_INDEX, 2);
    app.CreateRoot("DataManager_LOCAL").AddBehaviour<DataManager_LOCAL>();
    loop.Step();

    EXPECT_EQ(calls, (std::vector<std::string>{"set 6", "equip"}));
    DataManager_LOCAL* data = DataManager_LOCAL::Instance();
    EXPECT_TRUE(data->IsReconnectAvailable());
    EXPECT_EQ(data->GetReconnectionSeatIndex(), 2);
}

TEST_F(DataManagerLocalTest, AbsentKeysReadAsEmptyAndTypedValuesRoundTrip) {
    engine::AppScope scope(app);
    auto& data = app.CreateRoot("DataManager_LOCAL").AddBehaviour<DataManager_LOCAL>();
    EXPECT_EQ(data.GetData_String("absent"), "");
    EXPECT_EQ(data.GetData_Int("absent"), 0);
    EXPECT_EQ(data.GetData_Float("absent"), 0.0f);
    data.SetData_String("s", "text");
    data.SetData_Int("i", -7);
    data.SetData_Float("f", 2.5f);
    EXPECT_EQ(data.GetData_String("s"), "text");
    EXPECT_EQ(data.GetData_Int("i"), -7);
    EXPECT_EQ(data.GetData_Float("f"), 2.5f);
}

TEST_F(DataManagerLocalTest, ASecondCopyDestroysItselfAndTheFirstStays) {
    // Both screens create the component, so going from the first to the second puts a new copy
    // beside the surviving one.
    for (const char* screen : {"Home", "GameScene"}) {
        app.RegisterScreen(screen,
                           [](engine::App& a) { a.CreateRoot("DataManager_LOCAL").AddBehaviour<DataManager_LOCAL>(); });
    }
    engine::AppScope scope(app);
    app.LoadScreenNow("Home");
    loop.Step();
    DataManager_LOCAL* first = DataManager_LOCAL::Instance();
    ASSERT_NE(first, nullptr);
    app.LoadScreen("GameScene");
    loop.Step();
    loop.Step();
    EXPECT_EQ(DataManager_LOCAL::Instance(), first);
    int copies = 0;
    // A destroyed node may still be listed among the children, so the count leaves those out.
    for (const auto& child : app.Root().Children()) copies += child->name == "DataManager_LOCAL" && !child->Destroyed();
    EXPECT_EQ(copies, 1);
    // Only the first copy ran the start-up.
    EXPECT_EQ(calls, (std::vector<std::string>{"equip"}));
}

}  // namespace
