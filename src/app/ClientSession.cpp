/*
 * Takes the player from connection to lobby to table as a chain of listener callbacks. Setup
 * registers the listener and connects; OnConnected asks for the lobby, and OnJoinedLobby starts
 * the table search if wantTable_ is set. That flag carries a quick-play request across the waits
 * and is cleared once a room is joined or the attempt is given up. Stakes and seats travel in the
 * shared PlayerSelection, which QuickPlay fills and the room requests read back.
 */
#include "app/ClientSession.h"

#include <cstdio>

#include "engine/Log.h"
#include "lobby/PlayerSelection.h"

namespace app {
namespace {

constexpr const char* LOG = "session";

}  // namespace

void ClientSession::Setup(platform::RoomClient& client, std::string nickname) {
    client_ = &client;
    nickname_ = std::move(nickname);
    // Registered before Connect, so that no report of the connection can arrive without a
    // listener. The session keeps only a plain pointer and does not own the client.
    client_->AddListener(this);
    Connect();
}

// Unregistering stops the client from calling into a destroyed session.
void ClientSession::OnDestroy() {
    if (client_ != nullptr) client_->RemoveListener(this);
    client_ = nullptr;
}

void ClientSession::SetStatus(std::string status) {
    status_ = std::move(status);
    if (onChanged) onChanged();
}

void ClientSession::Connect() {
    // Any state but DISCONNECTED means an attempt or a connection already exists, so a late retry
    // timer does nothing here.
    if (client_ == nullptr || client_->State() != platform::ClientState::DISCONNECTED) return;
    engine::Log::Info(LOG, "Connecting To Server");
    SetStatus("Connecting to server...");
    auto connected = client_->Connect({.gameVersion = GAME_VERSION, .nickname = nickname_});
    if (!connected.ok()) {
        engine::Log::Warning(LOG, "cannot connect: " + connected.error());
        SetStatus("Cannot reach the server.");
    }
}

void ClientSession::QuickPlay(lobby::GameType gameType, int seats) {
    auto* selection = lobby::PlayerSelection::Instance();
    if (selection == nullptr || client_ == nullptr) return;
    selection->isPrivateTable = false;
    selection->gameType = gameType;
    selection->gameMode = lobby::GameMode::NORMAL;
    selection->gameSpeed = lobby::GameSpeed::NORMAL;
    selection->smallBlindIndex = 0;
    selection->smallBlind = QUICK_PLAY_SMALL_BLIND;
    // 200 blinds of 50 give a buy-in of 10000.
    selection->buyInAmount = BUY_IN_BLINDS * QUICK_PLAY_SMALL_BLIND;
    selection->maxPlayers = seats;
    homeMessage_.clear();
    // Set before the lobby check: when the lobby is not joined yet, OnJoinedLobby finds the flag
    // and starts the search then.
    wantTable_ = true;
    if (client_->InLobby()) {
        JoinOrCreate();
    } else {
        Connect();
    }
}

void ClientSession::JoinOrCreate() {
    auto* selection = lobby::PlayerSelection::Instance();
    if (selection == nullptr) return;
    SetStatus("Joining room...");
    const platform::Properties expected = {
        {"GAME_TYPE", std::string(lobby::GameTypeName(selection->gameType))},
        {"GAME_MODE", std::string(lobby::GameModeName(selection->gameMode))},
        {"smallBlind", selection->smallBlind}};
    auto joined = client_->JoinRandomRoom(expected);
    // A search refused at once opens a new room here; one that fails later does the same through
    // OnJoinRandomFailed.
    if (!joined.ok()) Create();
}

std::string ClientSession::FreshRoomCode() {
    auto* selection = lobby::PlayerSelection::Instance();
    engine::Random& random = app().GetRandom();
    char code[32];
    // The digits are private flag, type, mode, speed, two for the blind index, seats, then two
    // random numbers. A public table with zeros for the choices, 5 seats and draws of 123 and 456
    // becomes "0000005123-456".
    std::snprintf(code, sizeof code, "%d%d%d%d%02d%d%03d-%03d", selection->isPrivateTable ? 1 : 0,
                  static_cast<int>(selection->gameType), static_cast<int>(selection->gameMode),
                  static_cast<int>(selection->gameSpeed), static_cast<int>(selection->smallBlindIndex % 100),
                  static_cast<int>(selection->maxPlayers % 10), random.Range(100, 999), random.Range(100, 999));
    return code;
}

void ClientSession::Create() {
    auto* selection = lobby::PlayerSelection::Instance();
    if (selection == nullptr || client_ == nullptr) return;
    platform::RoomOptions options;
    options.isOpen = true;
    options.isVisible = !selection->isPrivateTable;
    options.maxPlayers = selection->maxPlayers;
    options.customProperties = {{"GAME_TYPE", std::string(lobby::GameTypeName(selection->gameType))},
                                {"GAME_MODE", std::string(lobby::GameModeName(selection->gameMode))},
                                {"smallBlind", selection->smallBlind}};
    // These keys and the values above must agree with the filter in JoinOrCreate, or quick-play
    // searches would miss the rooms made here.
    options.lobbyProperties = {"GAME_TYPE", "GAME_MODE", "smallBlind"};
    auto created = client_->CreateRoom(FreshRoomCode(), options);
    if (!created.ok()) {
        engine::Log::Warning(LOG, "cannot create a room: " + created.error());
        wantTable_ = false;
        SetStatus("Cannot open a table: " + created.error());
    }
}

void ClientSession::OnConnected() {
    engine::Log::Info(LOG, nickname_ + " Connected Successfuly");
    client_->JoinLobby().ok();
}

void ClientSession::OnJoinedLobby() {
    engine::Log::Info(LOG, "Joined Lobby");
    SetStatus("");
    if (wantTable_ && !client_->InRoom()) JoinOrCreate();
}

void ClientSession::OnJoinRandomFailed(const platform::OperationFailure&) { Create(); }

void ClientSession::OnCreateRoomFailed(const platform::OperationFailure& failure) {
    engine::Log::Info(LOG, "creating the room failed (" + failure.message + "); trying a new code");
    // Create builds a new code on each call, so the retry draws its random part again.
    Create();
}

void ClientSession::OnJoinRoomFailed(const platform::OperationFailure& failure) {
    // Dropping the request keeps the next lobby join from starting a search.
    wantTable_ = false;
    SetStatus(failure.message);
}

void ClientSession::OnJoinedRoom() {
    wantTable_ = false;
    ++tablesJoined_;
    if (auto* selection = lobby::PlayerSelection::Instance(); selection && client_->CurrentRoom()) {
        // The search does not filter on seats, so a matched room may differ from the number asked
        // for; the room's own count wins.
        selection->maxPlayers = client_->CurrentRoom()->maxPlayers;
    }
    SetStatus("");
    app().LoadScreen("GameScene");
}

void ClientSession::OnLeftRoom() {
    leaving_ = false;
    if (!client_->InLobby()) client_->JoinLobby().ok();
}

void ClientSession::OnDisconnected(const platform::Disconnection& disconnection) {
    engine::Log::Info(LOG, "disconnected: " + disconnection.message);
    if (app().CurrentScreen() == "GameScene") {
        homeMessage_ = "The connection to the table was lost.";
        app().LoadScreen("Home");
    }
    if (disconnection.cause == platform::DisconnectCause::CONNECT_FAILED) {
        // The service is not there at all: ask again each second rather than every frame.
        SetStatus("Cannot reach the server. Trying again...");
        // wantTable_ is left as it is, so a pending quick-play request resumes once the lobby is
        // reached.
        Invoke(RETRY_SECONDS, [this] { Connect(); });
        return;
    }
    Connect();
}

void ClientSession::Leave(std::string message) {
    homeMessage_ = std::move(message);
    if (client_ != nullptr && client_->InRoom()) {
        leaving_ = true;
        client_->LeaveRoom().ok();
    }
    app().LoadScreen("Home");
    // homeMessage_ was changed without SetStatus, so the listeners are told here.
    if (onChanged) onChanged();
}

void ClientSession::LeaveRoom() { Leave(""); }
void ClientSession::LeaveRoom_NoBalance() { Leave("You do not have enough chips left for this table."); }
void ClientSession::LeaveRoom_RoomEmpty() { Leave("The table was closed because every player had left."); }
void ClientSession::LeaveRoom_TableFull() { Leave("That table is full."); }

}  // namespace app
