// The whole client against a room service that is not there: after a few seconds the home
// screen says what failed instead of the loader, and its buttons answer presses while
// connecting goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/GameClient.h"
#include "lobby/PlayerSelection.h"
#include "lobby/UI_Global.h"
#include "net/RoomManager.h"
#include "render/RenderTestSupport.h"

namespace {

TEST(ClientHome, AServerThatIsNotThereIsNamedOnTheHomeScreenWhichStaysUsable) {
    rendertest::UseHeadlessDrivers();
    app::ClientOptions options;
    options.headless = true;
    options.mute = true;
    options.name = "Nell";
    // Nothing listens on port 1 of loopback: each connection is refused at once.
    options.server = "127.0.0.1:1";
    auto made = app::GameClient::Create(options);
    ASSERT_TRUE(made.ok()) << made.error();
    app::GameClient& client = **made;
    engine::App& app = client.GetApp();
    auto runUntil = [&](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < end) {
            client.Frame(app::FrameDraw::SKIP);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    client.Frame(app::FrameDraw::SKIP);
    auto* message = app.FindAs<engine::Label>("Home/Message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text, "Connecting to server...");

    const std::string problem =
        "Cannot reach the room service at 127.0.0.1:1: Connection refused. Still trying to connect...";
    ASSERT_TRUE(runUntil([&] { return message->text == problem; })) << message->text;
    {
        engine::AppScope scope(app);
        EXPECT_FALSE(lobby::UI_Global::Instance()->IsLoaderShown());
    }
    EXPECT_TRUE(client.HeadlessFailure().empty()) << "given up before the bound";

    // Presses on the Omaha button, then on the cash panel's seats and Play, reach them, not a
    // backdrop over the screen: the table is chosen, to be asked for once the lobby is joined.
    auto press = [&](const std::string& path) {
        engine::Node* button = app.Find(path);
        ASSERT_NE(button, nullptr) << path;
        ASSERT_TRUE(button->ActiveInHierarchy()) << path;
        const engine::Vec2 at = button->WorldPosition();
        client.GetFrontend().Input().PointerDown(app, at);
        client.GetFrontend().Input().PointerUp(app, at);
        client.Frame(app::FrameDraw::SKIP);
        // The panels' opening and the labels' changes play out.
        runUntil([start = std::chrono::steady_clock::now()] {
            return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(800);
        });
    };
    press("Home/Menu/button_playOmaha");
    press("Home/TableOptions_Holdem/Content/button_MaxPlayers");
    press("Home/TableOptions_Holdem/Content/button_Play");
    engine::AppScope scope(app);
    const lobby::PlayerSelection& selection = *lobby::PlayerSelection::Instance();
    EXPECT_EQ(selection.gameType, lobby::GameType::OMAHAHOLDEM);
    EXPECT_EQ(selection.maxPlayers, 9);
    EXPECT_EQ(app.CurrentScreen(), "Home");
    EXPECT_EQ(message->text, problem);
    client.Disconnect();
}

}  // namespace

namespace {

// A headless run with hands still to play that is sent away from its table can play no more:
// it says why instead of waiting for ever.
TEST(ClientHome, AHeadlessRunSentAwayFromItsTableWithHandsToPlaySaysWhy) {
    struct Case {
        const char* name;
        void (net::RoomManager::*leave)();
        const char* failure;
    };
    const Case cases[] = {
        {"chosen", &net::RoomManager::LeaveRoom, "left the table after 0 of 3 hands"},
        {"full", &net::RoomManager::LeaveRoom_TableFull, "left the table after 0 of 3 hands: That table is full."},
        {"no chips", &net::RoomManager::LeaveRoom_NoBalance, "left the table after 0 of 3 hands: out of chips"},
        {"emptied", &net::RoomManager::LeaveRoom_RoomEmpty, "left the table after 0 of 3 hands: the table was closed"},
    };
    for (const Case& c : cases) {
        app::ClientOptions options = rendertest::HeadlessTableOptions();
        options.mute = true;
        options.hands = 3;
        auto made = app::GameClient::Create(options);
        ASSERT_TRUE(made.ok()) << made.error();
        app::GameClient& client = **made;
        for (int frame = 0; frame < 2000 && !client.Client().InRoom(); ++frame) client.Frame(app::FrameDraw::SKIP);
        ASSERT_TRUE(client.Client().InRoom()) << c.name;
        EXPECT_EQ(client.HeadlessFailure(), "") << c.name;
        {
            engine::AppScope scope(client.GetApp());
            (client.Session().*c.leave)();
        }
        for (int frame = 0; frame < 10; ++frame) client.Frame(app::FrameDraw::SKIP);
        EXPECT_EQ(client.Played().hands, 0) << c.name;
        EXPECT_EQ(client.HeadlessFailure(), c.failure) << c.name;
    }
}

}  // namespace
