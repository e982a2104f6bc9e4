// The whole client and the player's record: an account's winnings and statistics from a table
// played at a real poker-server on loopback (records in SQLite) are in its record after both the
// client and the server are restarted; the device's guest record is kept in the data folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "account/PlayerSettings.h"
#include "app/GameClient.h"
#include "server/daemon/ServerDaemon.h"
#include "table_ui/AudioManager.h"

namespace {

using platform::AccountsResult;
using platform::AccountUser;

// Port 0 lets the system pick a free port, so callers must take the real one from Address(). A
// failed start is recorded by EXPECT_TRUE, which does not stop the test, and the daemon is
// returned all the same.
std::unique_ptr<server::ServerDaemon> StartServer(const std::filesystem::path& db) {
    server::ServerDaemonOptions options;
    options.host = "127.0.0.1";
    options.port = 0;
    options.threads = 1;
    options.db = "sqlite:" + db.string();
    options.accounts.hashCost = server::accounts::PasswordHashCost::TEST_ONLY_MINIMUM;
    auto daemon = std::make_unique<server::ServerDaemon>(options);
    const auto started = daemon->Start();
    EXPECT_TRUE(started.ok()) << started.error();
    return daemon;
}

// Gives nullptr when the client can't be made, so each caller checks for it with ASSERT_NE before
// using the pointer.
std::unique_ptr<app::GameClient> StartClient(const std::string& server) {
    app::ClientOptions options;
    options.headless = true;
    options.mute = true;
    options.autoplay = true;
    options.seed = 11;
    options.name = "Story";
    options.server = server;
    auto made = app::GameClient::Create(options);
    EXPECT_TRUE(made.ok()) << made.error();
    return made.ok() ? std::move(made).value() : nullptr;
}

// Frames of the client until `done`, in real time, bounded.
bool RunUntil(app::GameClient& client, const std::function<bool()>& done, int seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < limit) {
        client.Frame(app::FrameDraw::SKIP);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Asks again because the last frame may have met the condition just as the time ran out.
    // `done` is therefore called repeatedly and should only look at state, not change it.
    return done();
}

// Signs the account in (or up) through the client's accounts API and installs its record, as
// the sign-in screen does.
bool SignIn(app::GameClient& client, const std::string& email, bool signUp) {
    engine::App& a = client.GetApp();
    engine::AppScope scope(a);
    account::CloudDatabase& cloud = client.Cloud();
    cloud.loadMainMenuOnSignIn = false;
    std::optional<AccountsResult<AccountUser>> user;
    auto done = [&](AccountsResult<AccountUser> r) { user.emplace(std::move(r)); };
    if (signUp) {
        client.Accounts()->SignUp(email, "password1", "Story", done);
    } else {
        client.Accounts()->SignIn(email, "password1", done);
    }
    // Covers both ways to fail: no answer within 30 seconds, and an answer that carries an error.
    // The order matters, since `user` is still empty if the wait ran out and must not be
    // dereferenced then.
    if (!RunUntil(client, [&] { return user.has_value(); }, 30) || !user->ok()) return false;
    // CreateEmailUserInDatabase takes no arguments, so the id, address and kind of sign-in are put
    // on the cloud object before it is called.
    cloud.PlayerID = user->value().userId;
    cloud.PlayerEmail = email;
    cloud.LogInType = account::LogInTypes::Email;
    if (signUp) {
        account::User fresh(a.Calendar().NowLocal());
        fresh.playerName = "Story";
        client.Profile().SetNewRecord(fresh);
        cloud.CreateEmailUserInDatabase();
    }
    // A new account reads its record back just as an existing one does, so both paths end in the
    // same wait for SIGNED_IN.
    cloud.ReadUserInDatabase(cloud.PlayerID);
    return RunUntil(client, [&] { return cloud.State() == account::CloudState::SIGNED_IN; }, 30);
}

TEST(ClientStory, AnAccountsWinningsAndStatisticsOutliveARestartOfClientAndServer) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const auto folder = std::filesystem::path(::testing::TempDir()) / ("client-story-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto db = folder / "records.db";

    account::User played;
    {
        auto daemon = StartServer(db);
        auto client = StartClient(daemon->Address());
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(SignIn(*client, "story@example.com", true));
        EXPECT_EQ(client->Profile().userData.chips, "100000");
        client->StartQuickPlay(lobby::GameType::TEXASHOLDEM, 5);
        ASSERT_TRUE(RunUntil(*client, [&] { return client->Played().hands >= 1; }, 240))
            << "hands played: " << client->Played().hands;
        played = client->Profile().userData;
        // The room connection signed in with the account's access token once the account was.
        EXPECT_GE(daemon->Network().RoomMetrics().signedInPeers, 1u);
        client->Disconnect();
        client.reset();  // sends its last saves
        daemon->Stop();
    }
    // A hand in which the seat calls at least the big blind changes the balance, or won a pot.
    EXPECT_TRUE(played.chips != "100000" || played.stats.roundsPlayed > 0) << played.ToJson();

    auto daemon = StartServer(db);
    auto client = StartClient(daemon->Address());
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(SignIn(*client, "story@example.com", false));
    const account::User& stored = client->Profile().userData;
    EXPECT_EQ(stored.chips, played.chips);
    EXPECT_EQ(stored.stats, played.stats);
    EXPECT_EQ(stored.challenges, played.challenges);
    EXPECT_EQ(stored.playerName, "Story");
    client->Disconnect();
    client.reset();
    daemon->Stop();
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// Sets no server address and asks for a quick game at once. The data folder is passed on as given,
// the empty string included.
std::unique_ptr<app::GameClient> HeadlessClient(const std::string& dataFolder) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    app::ClientOptions options;
    options.headless = true;
    options.mute = true;
    options.autoplay = true;
    options.seed = 5;
    options.name = "Gus";
    options.quickPlay = lobby::GameType::TEXASHOLDEM;
    options.dataFolder = dataFolder;
    auto made = app::GameClient::Create(options);
    EXPECT_TRUE(made.ok()) << made.error();
    return made.ok() ? std::move(made).value() : nullptr;
}

// Frames of a client on the virtual clock until `done` or `gameSeconds` of game time.
bool RunFor(app::GameClient& client, const std::function<bool()>& done, double gameSeconds) {
    while (!done() && client.GetLoop().Time() < gameSeconds) client.Frame(app::FrameDraw::SKIP);
    // The limit above is compared with the loop's total time, not with the time since this call: a
    // client already at 50 seconds gets 10 more from a limit of 60.
    return done();
}

TEST(ClientGuest, TheDevicesGuestRecordOutlivesARestartInTheDataFolder) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / ("client-guest-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    account::User played;
    {
        auto client = HeadlessClient(folder.string());
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(client->Cloud().State(), account::CloudState::SIGNED_IN);
        EXPECT_EQ(client->Profile().GetName(), "Gus");
        // A hand folded before the blinds came round costs nothing: play until the chips moved.
        ASSERT_TRUE(RunFor(
            *client, [&] { return client->Played().hands >= 2 && client->Profile().userData.chips != "100000"; }, 600));
        played = client->Profile().userData;
        client->Disconnect();
    }
    EXPECT_NE(played.chips, "100000");
    // Only the player may read the folder: it holds the kept sign-in.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    auto again = HeadlessClient(folder.string());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Profile().userData.chips, played.chips);
    EXPECT_EQ(again->Profile().userData.stats, played.stats);
    again->Disconnect();
    again.reset();
    std::filesystem::remove_all(folder);
}

TEST(ClientGuest, WithoutADataFolderEveryRunStartsAfreshAndTheSoundSwitchMutesTheTable) {
    auto client = HeadlessClient("");
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->Profile().userData.chips, "100000");
    // The audio manager is looked up only once the table's screen is the current one.
    ASSERT_TRUE(RunFor(*client, [&] { return client->GetApp().CurrentScreen() == "GameScene"; }, 60));
    engine::App& a = client->GetApp();
    auto* audio = table_ui::AudioManager::Of(a);
    ASSERT_NE(audio, nullptr);
    {
        engine::AppScope scope(a);
        account::PLAYER_SETTINGS::Instance()->Set_Sound(false);
    }
    // The switch has to reach the audio sources within this single frame.
    client->Frame(app::FrameDraw::SKIP);
    EXPECT_TRUE(audio->as_chips_move->mute);
    EXPECT_TRUE(audio->as_cards_shuffle->mute);
    {
        engine::AppScope scope(a);
        account::PLAYER_SETTINGS::Instance()->Set_Sound(true);
    }
    client->Frame(app::FrameDraw::SKIP);
    EXPECT_FALSE(audio->as_chips_move->mute);
    client->Disconnect();
}

}  // namespace
