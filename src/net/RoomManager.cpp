#include "net/RoomManager.h"

#include <string_view>
#include <utility>

#include "engine/Log.h"
#include "lobby/CashBuyIn.h"
#include "lobby/PlayerSelection.h"
#include "lobby/UI_Global.h"
#include "net/DataManager_LOCAL.h"
#include "net/NetworkManager.h"
#include "net/PropertyText.h"
#include "net/RoomCode.h"
#include "net/STATIC_STRINGS.h"
#include "table/PlayersManager.h"
#include "table/TableLinks.h"

namespace net {
namespace {

constexpr std::string_view LOG = "session";
// WriteTableDescription fills these three keys; they serve both as the filter of a random match
// and as the lobby properties of a created room, so the two uses must keep the same texts.
constexpr const char* GAME_TYPE = "GAME_TYPE";
constexpr const char* GAME_MODE = "GAME_MODE";
constexpr const char* SMALL_BLIND = "smallBlind";

// The buy-in of a table reached by its code. A cash table takes every bet from the player's
// chips: its buy-in is the maximum, lowered to the chips, and refused when the chips do not
// reach the table's minimum. A tournament seat plays with chips of its own, and a peer without a
// profile has no chips to take bets from: both sit down with the maximum.
engine::Result<float> BuyInByCode(lobby::GameMode mode, float smallBlind) {
    const table::ProfileLink* profile = table::ProfileLink::Instance();
    if (mode != lobby::GameMode::NORMAL || profile == nullptr) return lobby::GetMaximumBuyIn(smallBlind);
    const float minimum = lobby::GetMinimumBuyIn(smallBlind);
    // Written as a negated >= so that a chip count that is not a number is refused too; a plain <
    // would let it pass.
    if (!(profile->GetChips() >= minimum)) {
        return engine::Fail("You need at least " + STATIC_STRINGS::GetFormattedValue(minimum) + " chips for this table.");
    }
    // For example, with a minimum of 400 and a maximum of 2000, 300 chips are refused above, 1500
    // chips give a buy-in of 1500, and 5000 chips give 2000.
    return lobby::BuyInAtMaximum(smallBlind, profile->GetChips());
}

}  // namespace

// Only a pointer to the client is kept, so the client must outlive this object up to and including
// OnDestroy, which still calls it.
RoomManager::RoomManager(platform::RoomClient& client, std::string nickname)
    : client_(&client), nickname_(std::move(nickname)) {}

void RoomManager::Awake() {
    // The keys exist from the start with a placeholder text. WriteTableDescription replaces the
    // values once a PlayerSelection is there to read.
    roomProperties = {{GAME_TYPE, std::string(PLACEHOLDER)},
                      {GAME_MODE, std::string(PLACEHOLDER)},
                      {SMALL_BLIND, std::string(PLACEHOLDER)}};
    client_->AddListener(this);
    // The table screen's message layer asks this session for the room-empty check; it is wired
    // each time the table screen is built. The listener looks the session up when it runs, so it
    // stays harmless once the session is gone.
    app().AddScreenLoadedListener([](const std::string& screen) {
        if (auto* session = dynamic_cast<RoomManager*>(table::TableSession::Instance())) session->OnScreenLoaded(screen);
    });
    ShowLoader(true, "Connecting to server...");
}

void RoomManager::Start() { ConnectToServer(); }

void RoomManager::Update(float) {
    // Only in the lobby with nothing asked of the service: a join in flight goes on as it began.
    if (identity_.currentAccount && client_->State() == platform::ClientState::CONNECTED && client_->InLobby() &&
        !leaving_ && !ConnectedAsCurrentAccount()) {
        // Signed in or out since connecting: the service must know the connection as the new account.
        engine::Log::Info(LOG, "the account changed: connecting to the room service again");
        (void)client_->Disconnect();
        return;
    }
    if (leftHouseTable_ && client_->InLobby() && !client_->InRoom()) {
        leftHouseTable_ = false;
        if (onLeftHouseTable) onLeftHouseTable();
    }
    if (client_->InLobby() || client_->InRoom()) {
        offlineSince_.reset();
        secondsWithoutLobby_ = 0;
        connectionProblem_.clear();
        return;
    }
    const double now = app().Time();
    if (!offlineSince_) offlineSince_ = now;
    secondsWithoutLobby_ = now - *offlineSince_;
    if (!connectionProblem_.empty() || secondsWithoutLobby_ < UNREACHABLE_NOTICE_SECONDS) return;
    std::string reason = lastConnectFailure_.empty() ? std::string("The room service does not answer") : lastConnectFailure_;
    if (reason[0] >= 'a' && reason[0] <= 'z') reason[0] = static_cast<char>(reason[0] - 'a' + 'A');
    connectionProblem_ = reason + ". Still trying to connect...";
    engine::Log::Info(LOG, "no lobby yet: " + connectionProblem_);
    // Connecting goes on in the background; the loader would keep the home screen from the player.
    ShowLoader(false, "");
}

void RoomManager::OnDestroy() { client_->RemoveListener(this); }

void RoomManager::OnScreenLoaded(const std::string& screen) {
    if (screen != "GameScene") return;
    if (auto* network = NetworkManager::Instance()) {
        // Captures nothing and finds the session when called, so the network manager holds no
        // pointer to this object. Without a session the answer is false, and the room is not taken
        // for empty.
        network->isAllPlayerMinimized = [] {
            auto* session = dynamic_cast<RoomManager*>(table::TableSession::Instance());
            return session != nullptr && session->IsAllPlayerMinimized();
        };
    }
}

void RoomManager::ShowLoader(bool shown, std::string message) {
    if (auto* overlays = lobby::UI_Global::Instance()) overlays->SetActiveLoaderPanel(shown, std::move(message));
}

// ---- Connection ----

void RoomManager::ConnectToServer() {
    if (client_->State() != platform::ClientState::DISCONNECTED || tokenPending_) return;
    engine::Log::Info(LOG, "Connecting To Server");
    connectingAs_ = identity_.currentAccount ? identity_.currentAccount() : std::string();
    if (connectingAs_.empty() || !identity_.accessToken || connectingAs_ == refusedAccount_) return ConnectWithToken({});
    tokenPending_ = true;
    const bool renew = std::exchange(renewToken_, false);
    renewedLast_ = renew;
    identity_.accessToken(renew, [this, alive = std::weak_ptr<int>(alive_)](std::string token) {
        if (alive.expired()) return;
        tokenPending_ = false;
        // Without a token the player still plays, as a guest of the room service.
        if (token.empty()) engine::Log::Warning(LOG, "no access token for the room service: connecting as a guest");
        ConnectWithToken(std::move(token));
    });
}

void RoomManager::ConnectWithToken(std::string accessToken) {
    if (client_->State() != platform::ClientState::DISCONNECTED) return;
    auto connected =
        client_->Connect({.gameVersion = GAME_VERSION, .nickname = nickname_, .accessToken = std::move(accessToken)});
    if (!connected.ok()) {
        engine::Log::Warning(LOG, "cannot connect: " + connected.error());
        lastConnectFailure_ = connected.error();
    }
}

void RoomManager::OnConnected() {
    engine::Log::Info(LOG, nickname_ + " Connected Successfuly");
    auto joined = client_->JoinLobby();
    if (!joined.ok()) engine::Log::Warning(LOG, "cannot join the lobby: " + joined.error());
}

void RoomManager::OnJoinedLobby() {
    engine::Log::Info(LOG, "Joined Lobby");
    // Update also clears connectionProblem_, but this reason is dropped only here. Kept any
    // longer, it would turn up in the notice of a later outage with another cause.
    lastConnectFailure_.clear();
    connectionProblem_.clear();
    ShowLoader(false, "");
}

void RoomManager::OnDisconnected(const platform::Disconnection& disconnection) {
    engine::Log::Info(LOG, "disconnected (" + std::string(platform::DisconnectCauseName(disconnection.cause)) +
                               "): " + disconnection.message);
    if (!leaving_ && app().CurrentScreen() == "GameScene") {
        // The room went with the connection: the table cannot go on.
        DiscardTable();
        homeMessage_ = "The connection to the table was lost.";
        app().LoadScreen("Home");
    }
    leaving_ = false;
    // The token expired or was revoked: the next connection asks for a fresh one.
    if (disconnection.cause == platform::DisconnectCause::UNAUTHORIZED) {
        if (renewedLast_) {
            engine::Log::Warning(LOG, "the room service refused a fresh access token too: connecting as a guest");
            refusedAccount_ = connectingAs_;
        }
        renewToken_ = true;
    }
    if (disconnection.cause == platform::DisconnectCause::CONNECT_FAILED) {
        lastConnectFailure_ = disconnection.message.empty() ? "the room service cannot be reached" : disconnection.message;
        // Once the problem is on screen, the retries go on behind it.
        if (connectionProblem_.empty()) ShowLoader(true, "Connecting to server...");
        Invoke(UNREACHABLE_RETRY_SECONDS, [this] { ConnectToServer(); });
        return;
    }
    ConnectToServer();
}

// ---- Finding a room ----

void RoomManager::WriteTableDescription() {
    auto* selection = lobby::PlayerSelection::Instance();
    if (selection == nullptr) return;
    roomProperties[GAME_TYPE] = std::string(lobby::GameTypeName(selection->gameType));
    roomProperties[GAME_MODE] = std::string(lobby::GameModeName(selection->gameMode));
    // Random matching compares the blind's amount, while a room code carries its position in the
    // blinds table.
    roomProperties[SMALL_BLIND] = selection->smallBlind;
}

// Asks for a random match and creates nothing itself. When no room matches, OnJoinRandomFailed
// goes on to CreateRoom; when one does, OnJoinedRoom opens the table.
void RoomManager::JoinOrCreateRoom() {
    homeMessage_.clear();
    ShowLoader(true, "Joining room...");
    WriteTableDescription();
    // Matching ignores the room's size: players choosing five and nine seats meet in one room.
    auto joined = client_->JoinRandomRoom(roomProperties, 0);
    if (!joined.ok()) {
        engine::Log::Warning(LOG, "cannot ask for a random match: " + joined.error());
        FailJoin("The table could not be reached: " + joined.error());
    }
}

// The failure code is logged nowhere and decides nothing: whatever stopped the match, a room is
// created next.
void RoomManager::OnJoinRandomFailed(const platform::OperationFailure& failure) {
    engine::Log::Info(LOG, "no room matched (" + failure.message + "): creating one");
    CreateRoom();
}

// The retry count is filled here and not in AskToCreateRoom, which each retry calls again; filled
// there, it would never run out. With CREATE_RETRIES at 3, at most four codes are tried.
void RoomManager::CreateRoom() {
    homeMessage_.clear();
    createRetriesLeft_ = CREATE_RETRIES;
    AskToCreateRoom();
}

void RoomManager::AskToCreateRoom() {
    auto* selection = lobby::PlayerSelection::Instance();
    if (selection == nullptr) return;
    WriteTableDescription();
    platform::RoomOptions options;
    options.isOpen = true;
    options.isVisible = !selection->isPrivateTable;
    options.maxPlayers = static_cast<std::uint8_t>(selection->maxPlayers);
    options.customProperties = roomProperties;
    // These are the same keys that JoinOrCreateRoom matches on; a key added to roomProperties for
    // matching belongs in this list too.
    options.lobbyProperties = {GAME_TYPE, GAME_MODE, SMALL_BLIND};
    RoomCodeChoice choice;
    choice.isPrivateTable = selection->isPrivateTable;
    choice.gameType = selection->gameType;
    choice.gameMode = selection->gameMode;
    choice.gameSpeed = selection->gameSpeed;
    // MakeRoomCode has two digits for the blind's position and one for the seats, and the
    // remainders keep both within that width. Positions up to 99 and seat counts up to 9 pass
    // unchanged, so position 7 with 5 seats stays 7 and 5.
    choice.smallBlindIndex = selection->smallBlindIndex % 100;
    choice.maxPlayers = selection->maxPlayers % 10;
    auto created = client_->CreateRoom(MakeRoomCode(choice, app().GetRandom()), std::move(options));
    if (!created.ok()) {
        engine::Log::Warning(LOG, "cannot create a room: " + created.error());
        FailJoin("The table could not be opened: " + created.error());
    }
}

void RoomManager::OnCreatedRoom() {
    // At a table the house deals the dealer, not its creator, writes the turn.
    const platform::Room* room = client_->CurrentRoom();
    if (room != nullptr && ReadFlag(room->customProperties, "HOUSE_DEALER")) return;
    UpdateRoomProperties(std::string(STATIC_STRINGS::ROOM_PROPERTIES::ELAPSED_TURN_TIME), "40");
    UpdateRoomProperties(std::string(STATIC_STRINGS::ROOM_PROPERTIES::CURRENT_TURN_INDEX), "0");
}

void RoomManager::OnCreateRoomFailed(const platform::OperationFailure& failure) {
    // Two tables drawing the same code is rare, so a few fresh codes settle a clash. Any other
    // refusal would only come back again: asking at once would loop without end.
    if (failure.code == platform::ReturnCode::NAME_TAKEN && createRetriesLeft_ > 0) {
        // Counted down before asking again, so a further clash sees the lower number even if the
        // client answers within the call.
        --createRetriesLeft_;
        engine::Log::Info(LOG, "creating the room failed (" + failure.message + "): trying a new code");
        AskToCreateRoom();
        return;
    }
    engine::Log::Warning(LOG, "creating the room failed (" + std::string(wire::ReturnCodeName(failure.code)) +
                                  "): " + failure.message);
    FailJoin(failure.message);
}

// Checks the code first and the buy-in second, and writes to PlayerSelection only when both have
// passed. A code refused at either step therefore leaves the player's earlier table choice as it
// was.
void RoomManager::JoinRoom(const std::string& roomID) {
    auto* selection = lobby::PlayerSelection::Instance();
    if (selection == nullptr) return;
    homeMessage_.clear();
    const auto& blinds = selection->selection_Normal.smallBlinds;
    auto choice = ParseRoomCode(roomID, blinds.size());
    if (!choice.ok()) {
        FailJoin(choice.error());
        return;
    }
    // The index needs no check of its own: ParseRoomCode was given the size of this same table and
    // refuses a position outside it.
    const float smallBlind = blinds[static_cast<std::size_t>(choice->smallBlindIndex)];
    auto buyIn = BuyInByCode(choice->gameMode, smallBlind);
    if (!buyIn.ok()) {
        FailJoin(buyIn.error());
        return;
    }
    selection->isPrivateTable = choice->isPrivateTable;
    selection->gameType = choice->gameType;
    selection->gameMode = choice->gameMode;
    selection->gameSpeed = choice->gameSpeed;
    selection->smallBlindIndex = choice->smallBlindIndex;
    selection->maxPlayers = choice->maxPlayers;
    selection->smallBlind = smallBlind;
    selection->buyInAmount = *buyIn;
    // The whole text names the room, but ParseRoomCode reads only its first seven characters. A
    // code with a wrong tail therefore gets this far, and the refusal comes back through
    // OnJoinRoomFailed.
    auto joined = client_->JoinRoom(roomID);
    if (!joined.ok()) FailJoin("The table could not be reached: " + joined.error());
}

void RoomManager::Reconnect() {
    isReconnecting = true;
    auto* local = DataManager_LOCAL::Instance();
    const std::string room = local ? local->GetData_String(STATIC_STRINGS::LOCAL_DATA::RECONNECTION_ROOM) : "";
    if (room.empty()) {
        FailJoin("There is no table to go back to.");
        return;
    }
    // An app started again since knows nothing of the table it lost: the room's code tells it, as
    // for a join by code.
    if (room != choiceRoom_) return JoinRoom(room);
    auto joined = client_->JoinRoom(room);
    if (!joined.ok()) FailJoin("The table could not be reached: " + joined.error());
}

void RoomManager::OnJoinRoomFailed(const platform::OperationFailure& failure) {
    engine::Log::Info(LOG, std::to_string(static_cast<int>(failure.code)) + " - FAILED TO Join Room : " + failure.message);
    // A table that is gone, or closed to newcomers for good (a tournament under way), is no
    // table to go back to: the entry goes, so the way back is not offered again. A fee recorded
    // beside it stays, for the next seat to settle.
    const bool forGood = failure.code == platform::ReturnCode::ROOM_NOT_FOUND || failure.code == platform::ReturnCode::ROOM_CLOSED;
    if (auto* local = DataManager_LOCAL::Instance(); isReconnecting && forGood && local != nullptr) {
        local->SetData_String(STATIC_STRINGS::LOCAL_DATA::RECONNECTION_ROOM, "");
        local->SetData_Int(STATIC_STRINGS::LOCAL_DATA::RECONNECTION_SEAT_INDEX, -1);
    }
    FailJoin(failure.message);
}

void RoomManager::FailJoin(const std::string& message) {
    isReconnecting = false;
    ShowLoader(false, "");
    if (onJoinRoomFailed) onJoinRoomFailed(message);
    homeMessage_ = message;
    lastJoinFailure_ = message;
    ++joinFailures_;
    if (auto* loading = lobby::LoadingView::Instance()) loading->SetLoadingScreen(false);
}

void RoomManager::OnJoinedRoom() {
    const platform::Room* room = client_->CurrentRoom();
    if (room == nullptr) return;
    ++roomsJoined_;
    choiceRoom_ = room->name;
    // Every peer of a room lays out the room's seats, whatever it chose itself.
    if (auto* selection = lobby::PlayerSelection::Instance()) selection->maxPlayers = room->maxPlayers;
    // A player back at the table it lost asks the master for its seat again. The property goes
    // out before the table screen announces the player, so the master has it when it seats it.
    if (auto* local = DataManager_LOCAL::Instance(); isReconnecting && local != nullptr) {
        const std::int32_t seat = local->GetReconnectionSeatIndex();
        if (seat >= 0 && room->name == local->GetData_String(STATIC_STRINGS::LOCAL_DATA::RECONNECTION_ROOM)) {
            auto asked = client_->SetLocalPlayerProperties(
                {{std::string(STATIC_STRINGS::PLAYER_PROPERTIES::RECONNECTION_SEAT_INDEX), seat}});
            if (!asked.ok()) engine::Log::Warning(LOG, "the seat to return to was not asked for: " + asked.error());
        }
    }
    isReconnecting = false;
    ShowLoader(false, "");
    app().LoadScreen("GameScene");
}

// ---- In the room ----

void RoomManager::OnPlayerEntered(const platform::RoomPlayer&) {
    // Only the master client goes on, so the peers of a room do not all send the same request to
    // close it.
    if (!client_->IsMasterClient()) return;
    const platform::Room* room = client_->CurrentRoom();
    auto* selection = lobby::PlayerSelection::Instance();
    if (room == nullptr || selection == nullptr) return;
    const int peers = static_cast<int>(room->players.size());
    // A SITNGO room closes when it lists five peers and a SPINNWIN room when it lists three. A
    // NORMAL table fits neither case, so this method leaves it open however many sit down.
    const bool full = (selection->gameMode == lobby::GameMode::SITNGO && peers == SITNGO_PEERS) ||
                      (selection->gameMode == lobby::GameMode::SPINNWIN && peers == SPINNWIN_PEERS);
    if (full) client_->SetRoomIsOpen(false).ok();
}

void RoomManager::OnMasterClientSwitched(const platform::RoomPlayer&) { engine::Log::Info(LOG, "MasterClientSwitched"); }

void RoomManager::OnRoomPropertiesChanged(const platform::RoomPropertiesChange& change) {
    constexpr std::string_view ACTIVE = STATIC_STRINGS::ROOM_PROPERTIES::IS_ROOM_ACTIVE;
    const wire::Value* value = FindProperty(change.changes, ACTIVE);
    // A change without this key concerns some other property and says nothing about the room being
    // active. While leaving_ is set, the change is ignored so that it cannot start a second leave.
    if (value == nullptr || leaving_) return;
    // IsAllPlayerMinimized writes false under this key, so a peer told of that change leaves
    // through here.
    if (!ReadFlag(change.changes, ACTIVE)) LeaveRoom_RoomEmpty();
}

void RoomManager::UpdateRoomProperties(const std::string& key, const std::string& value) {
    auto status = client_->SetRoomProperties({{key, value}});
    if (!status.ok()) engine::Log::Warning(LOG, "room property " + key + " not written: " + status.error());
}

bool RoomManager::IsAllPlayerMinimized() {
    const platform::Room* room = client_->CurrentRoom();
    if (room == nullptr) return false;
    int paused = 0;
    for (const platform::RoomPlayer& player : room->players) {
        // The local copy of this peer's own properties is the freshest.
        const auto& properties = player.actorNumber == client_->LocalPlayer().actorNumber
                                     ? client_->LocalPlayer().customProperties
                                     : player.customProperties;
        if (ReadFlag(properties, STATIC_STRINGS::PLAYER_PROPERTIES::IS_APPLICATION_PAUSED)) ++paused;
    }
    auto* players = table::PlayersManager::Instance();
    const int bots = players ? players->GetTotalBotCount() : 0;
    // With four peers, three paused give 3 < 4 and the room goes on; four paused close it, unless
    // a bot still sits. A missing PlayersManager counts as no bots.
    if (paused < static_cast<int>(room->players.size()) || bots != 0) return false;
    // Written directly and not through UpdateRoomProperties, which sends texts, because this flag
    // is a bool.
    auto status = client_->SetRoomProperties({{std::string(STATIC_STRINGS::ROOM_PROPERTIES::IS_ROOM_ACTIVE), false}});
    if (!status.ok()) engine::Log::Warning(LOG, "the room could not be closed: " + status.error());
    // True even when the write was refused: the answer describes the peers, not the outcome of the
    // write.
    return true;
}

void RoomManager::OnClick_SetMiniMumPlayers(int value) {
    // The field holds eight bits, so the value must lie between 0 and 255 to be stored unchanged;
    // the label shows it as given.
    minimumPlayerRequiredToStart = static_cast<std::uint8_t>(value);
    if (text_minimumPlayers != nullptr) text_minimumPlayers->text = "Minimum Players : " + std::to_string(value);
}

// ---- Leaving ----

void RoomManager::DiscardTable() {
    // Both callers do this before loading the home screen. Without a NetworkManager there is no
    // table to take down.
    if (auto* network = NetworkManager::Instance()) network->node().Destroy();
}

void RoomManager::Leave(std::string homeMessage) {
    engine::Log::Info(LOG, "left");
    // A table left on purpose (or sent away from) is not offered to reconnect to.
    // A tournament fee still held goes back when the table screen ends, as after any other way out.
    if (auto* local = DataManager_LOCAL::Instance()) local->ClearReconnection();
    homeMessage_ = std::move(homeMessage);
    leaving_ = true;
    const platform::Room* room = client_->CurrentRoom();
    if (room != nullptr && ReadFlag(room->customProperties, "HOUSE_DEALER")) leftHouseTable_ = true;
    if (client_->InRoom()) client_->LeaveRoom().ok();
    DiscardTable();
    // The disconnection is taken up again at once, which brings the player back to the lobby.
    if (client_->State() != platform::ClientState::DISCONNECTED) {
        client_->Disconnect().ok();
    } else {
        leaving_ = false;
        ConnectToServer();
    }
    app().LoadScreen("Home");
}

void RoomManager::LeaveRoom() { Leave(""); }

// The panel gives the reason, so Leave gets an empty text, which also wipes the message of an
// earlier attempt. LeaveRoom_NoBalance works the same way, whereas LeaveRoom_TableFull has no
// panel and passes its reason as the home message.
void RoomManager::LeaveRoom_RoomEmpty() {
    engine::Log::Info(LOG, "Left 1");
    if (auto* overlays = lobby::UI_Global::Instance()) overlays->ShowPanel_RoomEmpty();
    Leave("");
}

void RoomManager::LeaveRoom_NoBalance() {
    engine::Log::Info(LOG, "Left 2");
    if (auto* overlays = lobby::UI_Global::Instance()) overlays->ShowPanel_OutofChips();
    Leave("");
}

void RoomManager::LeaveRoom_TableFull() { Leave("That table is full."); }

void RoomManager::HideLoadingScreen() {
    if (auto* loading = lobby::LoadingView::Instance()) loading->SetLoadingScreen(false);
}

}  // namespace net
