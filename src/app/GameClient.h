#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/CloudDatabase.h"
#include "account/PlayerProfile.h"
#include "account/PlayerSettings.h"
#include "app/ClientOptions.h"
#include "engine/App.h"
#include "engine/Loop.h"
#include "engine/Random.h"
#include "engine/Result.h"
#include "lobby/LobbyContent.h"
#include "net/RoomManager.h"
#include "platform/AccountsClient.h"
#include "platform/RoomClient.h"
#include "platform/RoomClientWebSocket.h"
#include "render/Frontend.h"
#include "server/daemon/ServerDaemon.h"
#include "server/rooms/InProcessRoomNetwork.h"
#include "table/GameManager.h"
#include "table/HandHistoryRecorder.h"
#include "table/TableLinks.h"
#include "table_ui/TableScreen.h"

namespace app {

// Quick play sits at the cash table of this small blind, with a buy-in of BUY_IN_BLINDS of them.
inline constexpr float QUICK_PLAY_SMALL_BLIND = 50;
inline constexpr float BUY_IN_BLINDS = 200;
// A headless run that has not reached the room service's lobby for this long (on the loop's
// clock) gives up with an error: nobody is there to see the home screen's message.
inline constexpr double HEADLESS_LOBBY_WAIT_SECONDS = 10;

enum class FrameDraw { DRAW, SKIP };

// What frames have cost so far, in CPU-side wall time.
struct FrameStats {
    std::uint64_t frames = 0;
    std::uint64_t drawn = 0;
    double stepSeconds = 0;    // input, the loop's step (network, routines, updates, tweens)
    double effectSeconds = 0;  // particles and sounds
    double drawSeconds = 0;    // building and submitting the picture
    double worstFrameSeconds = 0;
    std::string Summary() const;
};

// The hands the local seat has played to their end, as the --hands summary reports them.
struct PlayedHands {
    // Hands that count: the local seat was dealt in, with enough other people beside it.
    int hands = 0;
    // Every hand this peer saw settled, counted or not.
    int handsSeen = 0;
    std::string room;
    int seat = -1;
    // The other people (not computer players) dealt in beside the local seat in the counted
    // hands, in the order first seen.
    std::vector<std::string> humans;
    // The most computer players dealt into one counted hand.
    int computerPlayers = 0;
    // One line of JSON, for scripts and tests.
    std::string SummaryJson(const std::string& playerName) const;
};

// Keeps PlayedHands up to date from the table's hand reports.
class HandTally final : public table::TableObserver {
public:
    explicit HandTally(int withHumans) : withHumans_(withHumans) {}
    // The room the hands are played in is read from this client.
    void SetClient(platform::RoomClient& client) { client_ = &client; }
    void OnHandStart() override;
    void OnHandSettled(float removed) override;
    const PlayedHands& Played() const { return played_; }

private:
    // Who the current hand was dealt to, taken when it starts.
    struct Deal {
        bool mine = false;
        int seat = -1;
        std::vector<std::string> humans;
        int computerPlayers = 0;
        std::string room;
    };
    platform::RoomClient* client_ = nullptr;
    int withHumans_ = 0;
    Deal deal_;
    PlayedHands played_;
};

// Where the room service runs.
enum class RoomServiceKind {
    // Inside this process with no sockets, on the loop's clock (headless, virtual time).
    IN_PROCESS,
    // Inside this process on a loopback port, reached over WebSocket like a real server.
    EMBEDDED,
    // A poker-server elsewhere, over WebSocket.
    REMOTE,
};

// The whole client in one object: the loop (the real clock in a window, the virtual clock
// headless), the app with the controllers kept across screens, the room service running
// inside the process, the room client, the two screens ("Home" and "GameScene") and the
// frontend that shows them.
class GameClient {
public:
    static engine::Result<std::unique_ptr<GameClient>> Create(const ClientOptions& options);
    ~GameClient();
    GameClient(const GameClient&) = delete;
    GameClient& operator=(const GameClient&) = delete;

    // One frame: the player's input, the loop's step, particles and sounds, and (unless
    // skipped) the picture. False once the player closed the window or chose quit.
    bool Frame(FrameDraw draw = FrameDraw::DRAW);
    // Runs the client as its options say until the player quits (window), or until the
    // screenshot is written (headless). Returns the process exit code.
    int Run();

    engine::Loop& GetLoop() { return loop_; }
    engine::App& GetApp() { return *app_; }
    render::Frontend& GetFrontend() { return *frontend_; }
    net::RoomManager& Session() { return *session_; }
    platform::RoomClient& Client() { return *client_; }
    account::PLAYER_PROFILE& Profile() { return *profile_; }
    account::CloudDatabase& Cloud() { return *cloud_; }
    // The accounts and records API the client talks to: the embedded service's or the remote
    // server's; null on the virtual clock, where the player is a guest.
    platform::AccountsClient* Accounts() { return accounts_.get(); }
    const FrameStats& Stats() const { return stats_; }
    RoomServiceKind ServiceKind() const { return serviceKind_; }
    // The embedded service's address, when there is one.
    std::string EmbeddedAddress() const;
    // Starts a cash table of `seats` for the game type, as soon as the lobby is joined.
    void StartQuickPlay(lobby::GameType gameType, int seats);
    // Opens a private cash table that friends join by its room code.
    void StartPrivateTable(lobby::GameType gameType, int seats);
    // Joins a friend's table by its room code.
    void JoinByCode(const std::string& roomCode);
    const PlayedHands& Played() const { return tally_.Played(); }
    // Why a headless run cannot go on: a join or creation refused, no lobby for
    // HEADLESS_LOBBY_WAIT_SECONDS, or the table left with hands still to play. Empty while it can.
    std::string HeadlessFailure() const;
    // Leaves the room and the service cleanly before the process ends.
    void Disconnect();
    // The room service inside the process (IN_PROCESS): more peers can be joined to it, on the
    // same clock, for benchmarks and tests.
    server::InProcessRoomNetwork& InProcessNetwork() { return network_; }
    const table_ui::TableContent& Content() const { return content_; }

private:
    explicit GameClient(const ClientOptions& options);
    engine::Status Start();
    int RunWindow();
    int RunHeadless();
    bool HandsDone() const;
    // With --hands: one line on standard error for each hand played since the last call.
    void ReportPlayedHands();
    // Headless, the run's end on a failure: its error line, and the exit code.
    int FailHeadless(const std::string& failure) const;

    engine::Result<std::unique_ptr<platform::RoomClientTransport>> MakeTransport();
    // The accounts and records API of the room service's server, when it has one.
    engine::Status MakeAccounts();
    // Puts the record in the profile: the device's guest record at once, unless the sign-in
    // screen does it.
    void SignInAtStart();
    bool StartsAtSignIn() const;
    void TopUpPracticeChips();
    void ChooseCashTable(lobby::GameType gameType, int seats, bool isPrivate);
    static void ShowRoomCode(engine::App& a, const platform::RoomClient& roomClient);
    // The desktop's share sheet: puts `text` on the clipboard, true when it is there; `what`
    // names the share in the warning when it is not.
    bool ShareToClipboard(const std::string& what, const std::string& text);
    // The hand histories of the table the screen shows go to that room's file.
    void RecordHandHistories(table::GameManager& game, const platform::RoomClient& roomClient);
    // Asks for a table now when the lobby is joined, otherwise as soon as it is.
    void WhenInLobby(std::function<void()> ask);

    ClientOptions options_;
    RoomServiceKind serviceKind_;
    engine::Loop loop_;
    server::InProcessRoomNetwork network_;
    // Declared before the client, so that they outlive its transport.
    std::unique_ptr<server::ServerDaemon> daemon_;
    std::unique_ptr<platform::RoomClientWebSocket> connector_;
    // Destroyed before the app it posts to (see the destructor).
    std::unique_ptr<platform::AccountsClient> accounts_;
    engine::Random dealRandom_;
    table_ui::TableContent content_;
    std::unique_ptr<render::Frontend> frontend_;
    std::unique_ptr<platform::RoomClient> client_;
    HandTally tally_{options_.withHumans};
    std::optional<table::HandHistoryRecorder> handHistory_;
    engine::App* app_ = nullptr;
    FrameStats stats_;
    bool prewarmed_ = false;
    int handsReported_ = 0;
    net::RoomManager* session_ = nullptr;
    lobby::LobbyContent lobbyContent_;
    // A table asked for before the lobby was joined; it is asked for once the lobby is.
    std::function<void()> pendingTable_;
    account::PLAYER_PROFILE* profile_ = nullptr;
    account::CloudDatabase* cloud_ = nullptr;
};

// The client program: builds the client for the options and runs it.
int RunClient(const ClientOptions& options);

}  // namespace app
