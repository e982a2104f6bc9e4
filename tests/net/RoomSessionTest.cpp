// The room session against the room service on a loopback socket: several apps on one real
// clock, each with its own connection, find, create and leave table rooms as players do.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/Log.h"
#include "engine/Loop.h"
#include "lobby/PlayerSelection.h"
#include "lobby/UI_Global.h"
#include "net/NetworkManager.h"
#include "net/RoomManager.h"
#include "net/STATIC_STRINGS.h"
#include "platform/RoomClientWebSocket.h"
#include "server/net/NetworkServer.h"
#include "table/TableLinks.h"
#include "wire/Codec.h"

namespace {

using lobby::GameMode;
using lobby::GameSpeed;
using lobby::GameType;

constexpr engine::Vec2 LAYOUT{1080, 1920};
// Room codes carry a position in this list, not an amount: position 3 means a small blind of 100
// and 12 means 100,000. With 14 entries, 13 is the last valid position.
const std::vector<float> BLINDS = {10, 25, 50, 100, 250, 500, 1000, 2500, 5000, 10000, 25000, 50000, 100000, 250000};

// Passes a client's frames to the service and back. While `refusal` is set it answers each room
// creation itself with that failure, as the service does when it refuses one for a reason other
// than a taken name; it counts the creations asked for either way. While `unreachable` is set
// every connection fails to open with that reason, as with a service that is not there.
class CreationGate final : public platform::RoomClientTransport {
public:
    explicit CreationGate(std::unique_ptr<platform::RoomClientTransport> service) : service_(std::move(service)) {}

    std::optional<wire::OperationFailed> refusal;
    std::optional<std::string> unreachable;
    int creationsAsked = 0;
    int opensAsked = 0;

    // A failed open is queued, not reported on the spot, so the client hears of it from Poll, just
    // as it hears of real transport events.
    void Open() override {
        ++opensAsked;
        if (unreachable) {
            answers_.push_back(*unreachable);
            // Keeps the position of the answer just pushed, so Poll can tell a closed connection
            // from a frame; it has to follow the push.
            failedOpens_.push_back(answers_.size() - 1);
            return;
        }
        service_->Open();
    }
    void Close() override { service_->Close(); }
    void SetBackgroundKeepAlive(platform::BackgroundKeepAlive keepAlive) override {
        service_->SetBackgroundKeepAlive(std::move(keepAlive));
    }
    // One frame may hold several messages. A frame that does not decode, or holds no creation,
    // goes on unchanged; otherwise it is rebuilt message by message, so a refused creation can be
    // taken out while its neighbours still reach the service in their order.
    void Send(std::string frame) override {
        auto messages = wire::DecodeClientFrame(frame);
        const auto isCreation = [](const wire::ClientMessage& m) { return std::holds_alternative<wire::CreateRoom>(m); };
        if (!messages.ok() || std::none_of(messages->begin(), messages->end(), isCreation)) {
            service_->Send(std::move(frame));
            return;
        }
        std::string passed;
        for (const wire::ClientMessage& message : *messages) {
            if (isCreation(message)) {
                ++creationsAsked;
                if (refusal) {
                    // Encoded like a real service message, so the client handles the refusal
                    // through its normal decoding.
                    answers_.push_back(wire::EncodeFrame(wire::ServerMessage{*refusal}));
                    continue;
                }
            }
            wire::AppendMessage(passed, message);
        }
        // A frame that held nothing but refused creations leaves no bytes, and then nothing is
        // sent.
        if (!passed.empty()) service_->Send(std::move(passed));
    }
    // Service events come first, then the gate's own answers in the order they were queued. Texts
    // are moved out, and both lists are cleared together because failedOpens_ holds positions in
    // answers_.
    void Poll(std::vector<platform::TransportEvent>& out) override {
        service_->Poll(out);
        for (std::size_t i = 0; i < answers_.size(); ++i) {
            const bool failedOpen = std::find(failedOpens_.begin(), failedOpens_.end(), i) != failedOpens_.end();
            if (failedOpen) {
                out.push_back({platform::TransportEventKind::CLOSED, std::move(answers_[i]),
                               platform::TransportCloseKind::CONNECT_FAILED});
            } else {
                out.push_back({platform::TransportEventKind::FRAME, std::move(answers_[i])});
            }
        }
        answers_.clear();
        failedOpens_.clear();
    }

private:
    std::unique_ptr<platform::RoomClientTransport> service_;
    std::vector<std::string> answers_;
    // Which of the answers are the ends of connections that never opened.
    std::vector<std::size_t> failedOpens_;
};

// One simulated player. The struct owns the client; the other pointers refer to objects held by
// the loop, the client or the app's nodes. Since the app's behaviours and frame service refer to
// the client, the app has to be removed before the Peer is destroyed.
struct Peer {
    engine::App* app = nullptr;
    CreationGate* gate = nullptr;  // owned by the client
    std::unique_ptr<platform::RoomClient> client;
    net::RoomManager* session = nullptr;
    lobby::PlayerSelection* selection = nullptr;
    lobby::UI_Global* overlays = nullptr;
    table::MemoryProfile* profile = nullptr;
    // Filled by the session's onJoinRoomFailed callback in order of arrival, so its size also
    // shows how many times a failure was reported.
    std::vector<std::string> joinErrors;

    const platform::Room* Room() const { return client->CurrentRoom(); }
    // Outside a room this gives an empty string, which lets tests compare names without a null
    // check.
    std::string RoomName() const { return Room() ? Room()->name : std::string(); }
    // Needs both halves, because joining the room and loading the table screen need not finish in
    // the same frame.
    bool AtTable() const { return client->InRoom() && app->CurrentScreen() == "GameScene"; }
    // Waits for the lobby as well as the screen, so that the next request is not made while the
    // client is still on its way back.
    bool BackInLobby() const { return app->CurrentScreen() == "Home" && client->InLobby() && !client->InRoom(); }
};

class RoomSessionTest : public ::testing::Test {
protected:
    RoomSessionTest() : server_(ServerOptions()) {}

    // The service must be started before its port is read: port 0 lets the system pick a free one.
    // The log level drops to INFO so the capturing sink also receives lines below WARNING.
    void SetUp() override {
        ASSERT_TRUE(server_.Start().ok());
        address_ = {"127.0.0.1", server_.Port(), "/rooms"};
        engine::Log::AddSink(log_);
        engine::Log::SetMinimumLevel(engine::LogLevel::INFO);
    }
    // Order matters here. Connections are closed and their last reports delivered while the apps
    // still exist; then the apps go, and with them the behaviours and frame services that point at
    // the clients; the clients themselves are destroyed last.
    void TearDown() override {
        for (auto& peer : peers_) {
            if (peer->client->IsConnected()) peer->client->Disconnect().ok();
            peer->client->DispatchReports();
        }
        for (auto& peer : peers_) loop_.RemoveApp(*peer->app);
        peers_.clear();
        engine::Log::RemoveSink(log_);
        engine::Log::SetMinimumLevel(engine::LogLevel::WARNING);
    }

    // Static because the constructor calls it while initialising server_, before the other members
    // exist.
    static server::NetworkServerOptions ServerOptions() {
        server::NetworkServerOptions options;
        options.host = "127.0.0.1";
        options.port = 0;
        options.threads = 1;
        return options;
    }

    // A connected app in the lobby. Apps with the same seed make the same room codes. With
    // `unreachable`, an app whose connections fail to open for that reason, not waited for.
    Peer& AddPeer(const std::string& name, std::uint64_t seed = 0, std::optional<std::string> unreachable = {}) {
        auto peer = std::make_unique<Peer>();
        // A seed of 0 means "pick a new one": the counter starts at 1000, so the first such app
        // gets 1001 and the next 1002, and their room codes differ.
        peer->app = &loop_.AddApp(name, {.seed = seed == 0 ? ++seeds_ : seed, .prefs = nullptr, .calendar = nullptr});
        // Stays in force for the rest of the function, so the nodes, screens and session below are
        // built with this app current.
        engine::AppScope scope(*peer->app);
        platform::RoomClientSettings settings;
        // Client time comes from the loop, so it follows the same clock as the frames.
        settings.now = [this] { return loop_.Time(); };
        auto gate = std::make_unique<CreationGate>(connector_.CreateTransport(address_));
        // The plain pointer is taken before ownership moves into the client; afterwards it is the
        // test's one way to reach the gate.
        peer->gate = gate.get();
        // Set before the client exists, so that even its first attempt to connect fails.
        gate->unreachable = unreachable;
        peer->client = std::make_unique<platform::RoomClient>(std::move(gate), settings);
        platform::RoomClient* client = peer->client.get();
        // Delivers the client's queued reports during the app's frames. Without it nothing in the
        // fixture would hand them out before TearDown, and waits for the lobby could not end.
        peer->app->AddFrameService([client] { client->DispatchReports(); });
        peer->selection = &peer->app->CreateRoot("PlayerSelection").AddBehaviour<lobby::PlayerSelection>();
        // The session looks up a room code's blind position in this table; the size also decides
        // which positions are refused.
        peer->selection->selection_Normal.smallBlinds = BLINDS;
        peer->profile = &peer->app->CreateRoot("Profile").AddBehaviour<table::MemoryProfile>();
        peer->profile->playerName = name;
        peer->overlays = &lobby::UI_Global::Create(*peer->app, LAYOUT);
        lobby::LoadingView::Create(*peer->app, LAYOUT);
        // The table screen itself is not under test: its message layer alone stands in for it.
        peer->app->RegisterScreen("GameScene", [client](engine::App& a) {
            a.CreateRoot("NetworkManager").AddBehaviour<net::NetworkManager>(*client);
            a.CreateRoot("GameScene");
        });
        peer->app->RegisterScreen("Home", [](engine::App& a) { a.CreateRoot("Home"); });
        peer->app->LoadScreenNow("Home");
        // Added last, when the selection, profile and overlays that its calls act on are already
        // in place.
        peer->session = &peer->app->CreateRoot("RoomManager").AddBehaviour<net::RoomManager>(*client, name);
        Peer* raw = peer.get();
        // Capturing the raw pointer is sound although the unique_ptr moves on the next line: the
        // Peer itself stays where it is. For the same reason, references returned by AddPeer
        // survive later growth of peers_.
        peer->session->onJoinRoomFailed = [raw](const std::string& message) { raw->joinErrors.push_back(message); };
        peers_.push_back(std::move(peer));
        // Waiting for the lobby here would use up the full time limit and then fail.
        if (unreachable) return *raw;
        EXPECT_TRUE(RunUntil([raw] { return raw->client->InLobby(); })) << name << " never reached the lobby";
        return *raw;
    }

    // Keeps the dependent fields in step with the blind position: 2 gives a small blind of 50 and
    // a buy-in of 200 times that, 10,000. The position is not checked, so it must lie within
    // BLINDS.
    static void Choose(Peer& peer, GameType type, GameMode mode, int blindIndex, int seats, bool isPrivate = false,
                       GameSpeed speed = GameSpeed::NORMAL) {
        lobby::PlayerSelection& s = *peer.selection;
        s.isPrivateTable = isPrivate;
        s.gameType = type;
        s.gameMode = mode;
        s.gameSpeed = speed;
        s.smallBlindIndex = blindIndex;
        s.smallBlind = BLINDS[static_cast<std::size_t>(blindIndex)];
        s.buyInAmount = 200 * s.smallBlind;
        s.maxPlayers = seats;
    }

    // Work an app's controllers do outside its frames runs with that app current.
    static void As(Peer& peer, const std::function<void()>& work) {
        engine::AppScope scope(*peer.app);
        work();
    }

    // Tests the condition before each step, so one that already holds costs no frame, and once
    // more after the deadline, so a change in the last step still counts. A step advances all the
    // apps in the loop, which lets peers react to one another; the short sleep leaves time for the
    // service's own thread.
    bool RunUntil(const std::function<bool()>& done, double seconds = 15) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            loop_.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // The condition cannot come true, so this runs for the whole time. Tests use it before
    // asserting that something did not happen, such as a second request or a late screen change.
    void Settle(double seconds = 0.3) {
        RunUntil([] { return false; }, seconds);
    }

    // Declared first and therefore destroyed last, after the loop and connector that work against
    // it.
    server::NetworkServer server_;
    platform::RoomClientWebSocket connector_;
    platform::RoomClientAddress address_;
    // Real time is needed because the service answers over a socket at its own pace, which
    // stepping a simulated clock would not wait for.
    engine::Loop loop_{engine::ClockMode::REAL};
    std::vector<std::unique_ptr<Peer>> peers_;
    std::uint64_t seeds_ = 1000;
    std::shared_ptr<engine::CaptureLogSink> log_ = std::make_shared<engine::CaptureLogSink>();
};

TEST_F(RoomSessionTest, RandomMatchMeetsTheRoomOfTheSameTypeModeAndBlindButNeverAPrivateOne) {
    Peer& privateHost = AddPeer("Priya");
    Choose(privateHost, GameType::TEXASHOLDEM, GameMode::NORMAL, 2, 5, true);
    As(privateHost, [&] { privateHost.session->CreateRoom(); });
    ASSERT_TRUE(RunUntil([&] { return privateHost.AtTable(); }));
    EXPECT_FALSE(privateHost.Room()->isVisible);

    // The same choice by random match does not find the private room: it opens a public one.
    Peer& host = AddPeer("Hana");
    Choose(host, GameType::TEXASHOLDEM, GameMode::NORMAL, 2, 5);
    As(host, [&] { host.session->JoinOrCreateRoom(); });
    ASSERT_TRUE(RunUntil([&] { return host.AtTable(); }));
    EXPECT_NE(host.RoomName(), privateHost.RoomName());
    EXPECT_TRUE(host.client->IsMasterClient());
    const std::string code = host.RoomName();
    ASSERT_EQ(code.size(), 14u);
    // Reads as public, game type 0, mode 0, speed 0, blind position 02 and 5 seats; the random
    // part starts after these seven digits.
    EXPECT_EQ(code.substr(0, 7), "0000025");
    EXPECT_EQ(code[10], '-');
    // The creator writes the turn properties.
    EXPECT_TRUE(RunUntil([&] { return host.Room()->customProperties.count("CURRENT_TURN_INDEX") > 0; }));

    // A nine-seat choice with the same type, mode and blind sits down at the five-seat room.
    Peer& guest = AddPeer("Gus");
    Choose(guest, GameType::TEXASHOLDEM, GameMode::NORMAL, 2, 9);
    As(guest, [&] { guest.session->JoinOrCreateRoom(); });
    ASSERT_TRUE(RunUntil([&] { return guest.AtTable(); }));
    EXPECT_EQ(guest.RoomName(), code);
    // The guest asked for nine seats, so a five here shows that the joined room overwrote the
    // guest's own choice.
    EXPECT_EQ(guest.selection->maxPlayers, 5);

    // Another game type or another blind opens a room of its own.
    struct Case {
        const char* name;
        GameType type;
        int blindIndex;
    };
    for (const Case& c : {Case{"Otto", GameType::OMAHAHOLDEM, 2}, Case{"Bea", GameType::TEXASHOLDEM, 3}}) {
        Peer& other = AddPeer(c.name);
        Choose(other, c.type, GameMode::NORMAL, c.blindIndex, 5);
        As(other, [&] { other.session->JoinOrCreateRoom(); });
        ASSERT_TRUE(RunUntil([&] { return other.AtTable(); })) << c.name;
        EXPECT_NE(other.RoomName(), code) << c.name;
        // Being master of the room shows that this peer opened it and did not join someone else's.
        EXPECT_TRUE(other.client->IsMasterClient()) << c.name;
    }
}

TEST_F(RoomSessionTest, AServiceThatCannotBeReachedIsShownWithWhyWhileConnectingGoesOnUntilItIsReached) {
    // Just a text for the gate to hand back: the address in it is not contacted, and the real
    // service keeps running throughout.
    const std::string why = "cannot reach the room service at 127.0.0.1:9: Connection refused";
    Peer& peer = AddPeer("Una", 0, why);
    EXPECT_TRUE(peer.overlays->IsLoaderShown());
    EXPECT_EQ(peer.overlays->LoaderMessage(), "Connecting to server...");
    EXPECT_TRUE(peer.session->ConnectionProblem().empty());

    // A few seconds on, the loader gives way to the reason, so that the home screen can be used.
    ASSERT_TRUE(RunUntil([&] { return !peer.session->ConnectionProblem().empty(); }, 60));
    // The shown text is built from the raw reason by raising its first letter and adding a closing
    // sentence, while LastConnectFailure keeps the reason word for word.
    EXPECT_EQ(peer.session->ConnectionProblem(),
              "Cannot reach the room service at 127.0.0.1:9: Connection refused. Still trying to connect...");
    EXPECT_EQ(peer.session->LastConnectFailure(), why);
    EXPECT_GE(peer.session->SecondsWithoutLobby(), net::RoomManager::UNREACHABLE_NOTICE_SECONDS);
    EXPECT_FALSE(peer.overlays->IsLoaderShown());

    // Connecting goes on behind the message; no retry puts the loader back over the screen.
    const int opens = peer.gate->opensAsked;
    // Asks for two more opens, so at least one complete failed retry lies behind the checks that
    // follow.
    ASSERT_TRUE(RunUntil([&] { return peer.gate->opensAsked >= opens + 2; }, 60));
    EXPECT_FALSE(peer.overlays->IsLoaderShown());
    EXPECT_FALSE(peer.session->ConnectionProblem().empty());
    EXPECT_FALSE(peer.client->InLobby());

    // Once the service answers, the lobby is joined, the message goes and a table can be had.
    peer.gate->unreachable.reset();
    ASSERT_TRUE(RunUntil([&] { return peer.client->InLobby(); }, 60));
    // The client can be in the lobby before the session has dealt with that report; a few more
    // frames let it clear its state.
    Settle(0.1);
    EXPECT_TRUE(peer.session->ConnectionProblem().empty());
    EXPECT_TRUE(peer.session->LastConnectFailure().empty());
    EXPECT_EQ(peer.session->SecondsWithoutLobby(), 0);
    EXPECT_FALSE(peer.overlays->IsLoaderShown());
    Choose(peer, GameType::TEXASHOLDEM, GameMode::NORMAL, 2, 5);
    As(peer, [&] { peer.session->JoinOrCreateRoom(); });
    EXPECT_TRUE(RunUntil([&] { return peer.AtTable(); }));
}

TEST_F(RoomSessionTest, ARoomCodeRebuildsTheTableChoiceOnTheJoiningSide) {
    Peer& host = AddPeer("Hana");
    // These settings differ from the joining peer's below in all respects, so none of the later
    // matches can come from values the friend already had.
    Choose(host, GameType::OMAHAHOLDEM, GameMode::SITNGO, 12, 9, true, GameSpeed::FAST);
    As(host, [&] { host.session->CreateRoom(); });
    ASSERT_TRUE(RunUntil([&] { return host.AtTable(); }));
    const std::string code = host.RoomName();
    ASSERT_EQ(code.size(), 14u);
    EXPECT_EQ(code.substr(0, 7), "1111129");

    Peer& friendPeer = AddPeer("Fred");
    Choose(friendPeer, GameType::TEXASHOLDEM, GameMode::NORMAL, 0, 5);
    As(friendPeer, [&] { friendPeer.session->JoinRoom(code); });
    ASSERT_TRUE(RunUntil([&] { return friendPeer.AtTable(); }));
    const lobby::PlayerSelection& s = *friendPeer.selection;
    EXPECT_EQ(friendPeer.RoomName(), code);
    EXPECT_TRUE(s.isPrivateTable);
    EXPECT_EQ(s.gameType, GameType::OMAHAHOLDEM);
    EXPECT_EQ(s.gameMode, GameMode::SITNGO);
    EXPECT_EQ(s.gameSpeed, GameSpeed::FAST);
    EXPECT_EQ(s.smallBlindIndex, 12);
    // Position 12 looked up in the joining side's own blind table; 200 times this amount gives the
    // buy-in of 20,000,000 checked next.
    EXPECT_EQ(s.smallBlind, 100000);
    // A tournament seat plays with chips of its own, whatever the player's chips (100,000 here).
    EXPECT_EQ(s.buyInAmount, 20000000);
    EXPECT_EQ(s.maxPlayers, 9);
}

TEST_F(RoomSessionTest, MalformedCodesAreRefusedWithAMessageAndAnUnknownRoomShowsTheServicesMessage) {
    Peer& peer = AddPeer("Mia");
    struct Case {
        const char* code;
        const char* why;
    };
    // Apart from the two length cases, a row spoils one field of the prefix. In 1000145482-917 the
    // blind digits are 14, one past the last position of 13; in 1300035482-917 the second digit is
    // a game type that does not exist.
    const Case refused[] = {
        {"", "empty"},
        {"100003", "six characters"},
        {"10a0035482-917", "a letter among the first seven"},
        {" 000035482-917", "a space among the first seven"},
        {"1000145482-917", "a blind position past the table (14 entries)"},
        {"1000995482-917", "blind position 99"},
        {"1300035482-917", "game type 3"},
        {"1030035482-917", "game mode 3"},
        {"1002035482-917", "game speed 2"},
    };
    for (const Case& c : refused) {
        peer.joinErrors.clear();
        lobby::LoadingView* loading = nullptr;
        As(peer, [&] {
            loading = lobby::LoadingView::Instance();
            // Raised before the join, so that finding it hidden afterwards proves the refusal
            // itself took it down.
            loading->SetLoadingScreen(true);
            peer.session->JoinRoom(c.code);
        });
        // Checked with no frame in between: a malformed code is refused inside JoinRoom, before
        // the service is involved.
        ASSERT_EQ(peer.joinErrors.size(), 1u) << c.why;
        EXPECT_FALSE(peer.joinErrors[0].empty()) << c.why;
        EXPECT_FALSE(loading->IsShown()) << c.why;
        // A request on its way would have moved the client out of this state, so it doubles as
        // proof that nothing was sent.
        EXPECT_EQ(peer.client->State(), platform::ClientState::CONNECTED) << c.why << ": a request went out";
    }

    // A well-formed code of a room that does not exist reaches the service, whose message shows.
    peer.joinErrors.clear();
    As(peer, [&] { peer.session->JoinRoom("0000025123-456"); });
    ASSERT_TRUE(RunUntil([&] { return !peer.joinErrors.empty(); }));
    EXPECT_EQ(peer.joinErrors[0], "This room does not exist.");
    EXPECT_TRUE(log_->Contains(" - FAILED TO Join Room : "));
    // Leaves time for a stray screen load or a returning loader to show up before their absence is
    // checked.
    Settle();
    EXPECT_EQ(peer.app->CurrentScreen(), "Home");
    EXPECT_TRUE(peer.client->InLobby());
    EXPECT_FALSE(peer.overlays->IsLoaderShown());
}

TEST_F(RoomSessionTest, ATakenNameIsRetriedWithAFewFreshCodesAndThenTheServicesMessageShows) {
    // Apps seeded alike draw the same codes in the same order: each one finds the codes of the
    // ones before it taken, and the one after the last retry finds them all taken.
    std::vector<Peer*> hosts;
    // Makes CREATE_RETRIES + 2 apps: enough hosts to occupy the first CREATE_RETRIES + 1 codes of
    // the shared sequence, and one more to run out of attempts.
    for (int i = 0; i <= net::RoomManager::CREATE_RETRIES + 1; ++i) {
        Peer& host = AddPeer("Host" + std::to_string(i), 77);
        Choose(host, GameType::TEXASHOLDEM, GameMode::NORMAL, 2, 5, true);
        hosts.push_back(&host);
    }
    Peer& unlucky = *hosts.back();
    hosts.pop_back();
    for (Peer* host : hosts) {
        As(*host, [&] { host->session->CreateRoom(); });
        ASSERT_TRUE(RunUntil([&] { return host->AtTable(); })) << host->app->Name();
        EXPECT_TRUE(host->client->IsMasterClient()) << host->app->Name();
        // A retry draws new random numbers but keeps the seven digits of the choice.
        EXPECT_EQ(host->RoomName().substr(0, 7), hosts[0]->RoomName().substr(0, 7)) << host->app->Name();
    }
    EXPECT_TRUE(log_->Contains("creating the room failed"));
    // The last host to succeed finds CREATE_RETRIES codes taken and gets its room with the final
    // attempt, which pins the limit from the succeeding side.
    EXPECT_EQ(hosts.back()->gate->creationsAsked, net::RoomManager::CREATE_RETRIES + 1);

    As(unlucky, [&] { unlucky.session->CreateRoom(); });
    ASSERT_TRUE(RunUntil([&] { return !unlucky.joinErrors.empty(); }));
    Settle();
    // One first attempt plus the retries, counted after settling so that an attempt too many would
    // show.
    EXPECT_EQ(unlucky.gate->creationsAsked, net::RoomManager::CREATE_RETRIES + 1);
    EXPECT_EQ(unlucky.joinErrors, std::vector<std::string>{"A room with this name already exists."});
    EXPECT_EQ(unlucky.session->HomeMessage(), "A room with this name already exists.");
    EXPECT_EQ(unlucky.app->CurrentScreen(), "Home");
    EXPECT_TRUE(unlucky.client->InLobby());
}

TEST_F(RoomSessionTest, ACreationRefusedForAnotherReasonIsNotAskedAgainAndItsMessageShows) {
    struct Case {
        const char* name;
        // A pointer to the session's method lets both ways of reaching a creation run through the
        // same checks.
        void (net::RoomManager::*ask)();
    };
    const Case cases[] = {
        {"private table", &net::RoomManager::CreateRoom},
        {"random match that finds no room", &net::RoomManager::JoinOrCreateRoom},
    };
    Peer& peer = AddPeer("Ida");
    const std::string why = "Rooms cannot be opened right now.";
    for (const Case& c : cases) {
        peer.joinErrors.clear();
        // The same peer serves both rows, so counts and messages left by the previous one are
        // cleared first.
        peer.gate->creationsAsked = 0;
        peer.gate->refusal = wire::OperationFailed{wire::Operation::CREATE_ROOM, wire::ReturnCode::NOT_ALLOWED, why};
        // The private flag is set just for the direct creation; the random match has to look for a
        // public room before it creates one.
        Choose(peer, GameType::OMAHAHOLDEM, GameMode::NORMAL, 1, 5, c.ask == &net::RoomManager::CreateRoom);
        As(peer, [&] { (peer.session->*c.ask)(); });
        ASSERT_TRUE(RunUntil([&] { return !peer.joinErrors.empty(); })) << c.name;
        Settle();
        // The first error may arrive before a mistaken retry would, which is why the count is read
        // after Settle.
        EXPECT_EQ(peer.gate->creationsAsked, 1) << c.name;
        EXPECT_EQ(peer.joinErrors, std::vector<std::string>{why}) << c.name;
        EXPECT_EQ(peer.session->HomeMessage(), why) << c.name;
        EXPECT_FALSE(peer.overlays->IsLoaderShown()) << c.name;
        EXPECT_EQ(peer.app->CurrentScreen(), "Home") << c.name;
        EXPECT_TRUE(peer.client->InLobby()) << c.name;

        // The home screen stays usable: once the service takes creations again, the same asks
        // reach a table.
        peer.gate->refusal.reset();
        As(peer, [&] { (peer.session->*c.ask)(); });
        ASSERT_TRUE(RunUntil([&] { return peer.AtTable(); })) << c.name;
        // A successful join has to clear the earlier refusal, or the home screen would show it
        // again later.
        EXPECT_TRUE(peer.session->HomeMessage().empty()) << c.name;
        As(peer, [&] { peer.session->LeaveRoom(); });
        // The next row starts with this same peer and needs it back in the lobby, out of the room.
        ASSERT_TRUE(RunUntil([&] { return peer.BackInLobby(); })) << c.name;
    }
}

TEST_F(RoomSessionTest, AJoinByCodeBuysInWithNoMoreThanTheChipsAndNeedsTheTablesMinimum) {
    // Small blind 100: the buy-in runs from 4,000 to 20,000.
    Peer& host = AddPeer("Hana");
    // Nine seats hold the host and the three guests who are let in, so a refusal below cannot come
    // from a full table.
    Choose(host, GameType::TEXASHOLDEM, GameMode::NORMAL, 3, 9, true);
    As(host, [&] { host.session->CreateRoom(); });
    ASSERT_TRUE(RunUntil([&] { return host.AtTable(); }));
    const std::string code = host.RoomName();

    struct Case {
        const char* name;
        float chips;
        float buyIn;  // 0: the join is refused
    };
    // The limits are 40 and 200 small blinds. A million chips is cut to the 20,000 maximum, 12,000
    // lies between the limits and is used whole, 4,000 just qualifies, and 3,999.5 misses by half
    // a chip.
    const Case cases[] = {
        {"Rich", 1000000, 20000},
        {"Middling", 12000, 12000},
        {"Minimal", 4000, 4000},
        {"Short", 3999.5f, 0},
        {"Broke", 0, 0},
    };
    for (const Case& c : cases) {
        Peer& guest = AddPeer(c.name);
        // Has to come before the join, which works out the buy-in from the chips held at that
        // moment.
        guest.profile->chips = c.chips;
        As(guest, [&] { guest.session->JoinRoom(code); });
        if (c.buyIn > 0) {
            ASSERT_TRUE(RunUntil([&] { return guest.AtTable(); })) << c.name;
            EXPECT_EQ(guest.selection->buyInAmount, c.buyIn) << c.name;
        } else {
            // No frames run before this check, because a guest with too few chips is turned away
            // within JoinRoom.
            EXPECT_EQ(guest.joinErrors, std::vector<std::string>{"You need at least $4000 chips for this table."})
                << c.name;
            EXPECT_EQ(guest.session->HomeMessage(), guest.joinErrors.front()) << c.name;
            EXPECT_EQ(guest.client->State(), platform::ClientState::CONNECTED) << c.name << ": a request went out";
            Settle(0.1);
            EXPECT_EQ(guest.app->CurrentScreen(), "Home") << c.name;
        }
        // Sitting down takes nothing from the chips: the table takes each bet as it is paid.
        EXPECT_EQ(guest.profile->chips, c.chips) << c.name;
    }
}

TEST_F(RoomSessionTest, EachWayOfLeavingLandsOnTheHomeScreenConnectedToTheLobby) {
    struct Case {
        const char* name;
        void (net::RoomManager::*leave)();
        const char* panel;  // the overlay that greets the player at home, if any
    };
    const Case cases[] = {
        {"chosen", &net::RoomManager::LeaveRoom, nullptr},
        {"no balance", &net::RoomManager::LeaveRoom_NoBalance, "Panel_OutOfChips"},
        {"room empty", &net::RoomManager::LeaveRoom_RoomEmpty, "Panel_RoomEmpty"},
    };
    Peer& peer = AddPeer("Lea");
    for (const Case& c : cases) {
        Choose(peer, GameType::TEXASHOLDEM, GameMode::NORMAL, 1, 5);
        As(peer, [&] { peer.session->JoinOrCreateRoom(); });
        ASSERT_TRUE(RunUntil([&] { return peer.AtTable(); })) << c.name;
        // Instance is asked for with this peer's app current. The message layer exists while the
        // table screen is loaded and is expected to be gone after leaving.
        As(peer, [&] { EXPECT_NE(net::NetworkManager::Instance(), nullptr); });
        As(peer, [&] { (peer.session->*c.leave)(); });
        ASSERT_TRUE(RunUntil([&] { return peer.BackInLobby(); })) << c.name;
        As(peer, [&] { EXPECT_EQ(net::NetworkManager::Instance(), nullptr) << c.name; });
        // Both panels are looked at whichever way the player left, so showing the wrong one fails
        // as well. Hiding them afterwards keeps one row's panel from being taken for the next
        // one's.
        for (engine::Node* panel : {peer.overlays->Panel_OutOfChips, peer.overlays->Panel_RoomEmpty}) {
            const bool expected = c.panel != nullptr && panel->name == c.panel;
            EXPECT_EQ(panel->ActiveSelf(), expected) << c.name << ": " << panel->name;
            panel->SetActive(false);
        }
    }
}

TEST_F(RoomSessionTest, ASitAndGoRoomStopsTakingJoinsAtFivePeers) {
    std::vector<Peer*> table;
    // Peers arrive one by one, each seated before the next asks. If they asked together, several
    // might find no room and open their own.
    for (const char* name : {"P1", "P2", "P3", "P4", "P5", "P6"}) {
        Peer& peer = AddPeer(name);
        Choose(peer, GameType::TEXASHOLDEM, GameMode::SITNGO, 1, 5);
        As(peer, [&] { peer.session->JoinOrCreateRoom(); });
        ASSERT_TRUE(RunUntil([&] { return peer.AtTable(); })) << name;
        table.push_back(&peer);
    }
    const std::string room = table[0]->RoomName();
    for (int i = 1; i < 5; ++i) EXPECT_EQ(table[static_cast<std::size_t>(i)]->RoomName(), room);
    // The first peer learns of the closing through its own copy of the room, which may lag, hence
    // the wait.
    EXPECT_TRUE(RunUntil([&] { return !table[0]->Room()->isOpen; }));
    // The sixth found the room closed and opened the next one.
    EXPECT_NE(table[5]->RoomName(), room);
    EXPECT_TRUE(table[5]->client->IsMasterClient());
}

TEST_F(RoomSessionTest, WhenEveryPeerIsInTheBackgroundTheRoomEndsForEveryone) {
    Peer& host = AddPeer("Hana");
    Peer& guest = AddPeer("Gus");
    for (Peer* peer : {&host, &guest}) {
        Choose(*peer, GameType::TEXASHOLDEM, GameMode::NORMAL, 4, 5);
        // The second random match makes the same choice as the first, so it lands in the room the
        // host has just opened.
        As(*peer, [&] { peer->session->JoinOrCreateRoom(); });
        ASSERT_TRUE(RunUntil([&] { return peer->AtTable(); }));
    }
    ASSERT_EQ(guest.RoomName(), host.RoomName());
    const std::string paused(net::STATIC_STRINGS::PLAYER_PROPERTIES::IS_APPLICATION_PAUSED);

    // One peer still in front: the room goes on.
    host.client->SetLocalPlayerProperties({{paused, true}}).ok();
    // The guest's session judges by the guest's own view of the room, so the host's property has
    // to arrive there before the question means anything.
    ASSERT_TRUE(RunUntil([&] {
        const platform::RoomPlayer* seen = guest.client->FindPlayer(host.client->LocalPlayer().actorNumber);
        return seen != nullptr && seen->customProperties.count(paused) > 0;
    }));
    // Starts as true so that the false expected below must come from the call and not from the
    // initial value.
    bool ended = true;
    As(guest, [&] { ended = guest.session->IsAllPlayerMinimized(); });
    EXPECT_FALSE(ended);

    // Both in the background: the first to come back ends the room, and both leave it. The
    // table's message layer asks through the hook the session wired when the table screen loaded.
    guest.client->SetLocalPlayerProperties({{paused, true}}).ok();
    As(guest, [&] {
        auto* network = net::NetworkManager::Instance();
        // A failed assertion here returns from the lambda alone. The test then goes on with ended
        // still false from the earlier check, so the expectation after the lambda fails too.
        ASSERT_TRUE(network != nullptr && network->isAllPlayerMinimized);
        ended = network->isAllPlayerMinimized();
    });
    EXPECT_TRUE(ended);
    // The guest alone asked, yet the host must also end up at home with the room-empty panel
    // showing.
    for (Peer* peer : {&host, &guest}) {
        ASSERT_TRUE(RunUntil([&] { return peer->BackInLobby(); })) << peer->app->Name();
        EXPECT_TRUE(peer->overlays->Panel_RoomEmpty->ActiveSelf()) << peer->app->Name();
    }
}

}  // namespace
