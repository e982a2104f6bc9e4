#include "net/NetworkManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "cards/CardsManager.h"
#include "engine/App.h"
#include "engine/Assert.h"
#include "engine/Log.h"
#include "lobby/CashBuyIn.h"
#include "lobby/PlayerSelection.h"
#include "net/DataManager_LOCAL.h"
#include "net/GameData.h"
#include "net/NumberText.h"
#include "net/PlayerData.h"
#include "net/PropertyText.h"
#include "net/STATIC_STRINGS.h"
#include "net/TableCalls.h"
#include "table/GameManager.h"
#include "table/HandRules.h"
#include "table/PlayersManager.h"
#include "table/TableLinks.h"
#include "table/TableView.h"
#include "table/TournamentBank.h"
#include "table/TurnTimer.h"

namespace net {
namespace {

using platform::CallTarget;
using platform::RemoteCall;
using platform::Value;
using table::GameManager;
using table::MoveType;
using table::PlayersManager;

constexpr std::string_view kLog = "net";
constexpr std::string_view kPaused = STATIC_STRINGS::PLAYER_PROPERTIES::IS_APPLICATION_PAUSED;
constexpr std::string_view kActive = STATIC_STRINGS::PLAYER_PROPERTIES::IS_ACTIVE;
constexpr std::string_view kSeat = STATIC_STRINGS::PLAYER_PROPERTIES::SEAT_INDEX;
constexpr std::string_view kTurnIndex = STATIC_STRINGS::ROOM_PROPERTIES::CURRENT_TURN_INDEX;
constexpr std::string_view kElapsedTurnTime = STATIC_STRINGS::ROOM_PROPERTIES::ELAPSED_TURN_TIME;
// Set by the room service alone on the rooms the house deals.
constexpr std::string_view kHouseDealer = "HOUSE_DEALER";
// The house dealer's list of seat holders: "actor:seat" pairs joined by ','.
constexpr std::string_view kSeatHolders = "SEAT_HOLDERS";

GameManager* Game() { return GameManager::Instance(); }
table::TableView& View() { return table::TableView::Current(); }
PlayersManager* Players() { return PlayersManager::Instance(); }

bool ValidSeat(int seatIndex) {
    auto* players = Players();
    return players != nullptr && seatIndex >= 0 && seatIndex < players->SeatCount();
}

using FeeRecord = table::TournamentBank::FeeRecord;
using FeeStanding = table::TournamentBank::FeeStanding;

// The tournament fee the device keeps beside the table to reconnect to. A record that does not
// read (a standing of another text, a fee that is no amount) counts as none: the next seat is
// charged afresh rather than a guess resumed or paid back.
FeeRecord RecordedFee(const DataManager_LOCAL& local) {
    using Keys = STATIC_STRINGS::LOCAL_DATA;
    const std::string name = local.GetData_String(Keys::RECONNECTION_FEE_STANDING);
    const auto standing = table::TournamentBank::FeeStandingFromName(name);
    const float fee = local.GetData_Float(Keys::RECONNECTION_FEE);
    if (!standing || (*standing != FeeStanding::NONE && !(std::isfinite(fee) && fee >= 0))) {
        engine::Log::Warning(kLog, "the recorded tournament fee does not read (\"" + name + "\", " +
                                       std::to_string(fee) + "): it is not taken into account");
        return {};
    }
    return {*standing, *standing == FeeStanding::NONE ? 0.0f : fee};
}

// Written each time the seat's fee changes standing. The table screen may be ending, with this
// controller gone already: only the app-wide local data is reached.
void RecordFee(const FeeRecord& record) {
    using Keys = STATIC_STRINGS::LOCAL_DATA;
    auto* local = DataManager_LOCAL::Instance();
    if (local == nullptr) return;
    local->SetData_Float(Keys::RECONNECTION_FEE, record.fee);
    local->SetData_String(Keys::RECONNECTION_FEE_STANDING, std::string(table::TournamentBank::FeeStandingName(record.standing)));
}

}  // namespace

NetworkManager::NetworkManager(platform::RoomClient& client) : client_(&client) {}

NetworkManager::~NetworkManager() { client_->RemoveListener(this); }

bool NetworkManager::HouseDealt() const {
    if (isHouseDealer) return true;
    const platform::Room* room = client_->CurrentRoom();
    return room != nullptr && ReadFlag(room->customProperties, kHouseDealer);
}

void NetworkManager::Awake() {
    client_->AddListener(this);
    currentMaster_ = client_->MasterClientActorNumber();
    if (isHouseDealer) knowsTable_ = true;
    if (HouseDealt()) {
        // The seats' holders are the dealer's word alone.
        if (const platform::Room* room = client_->CurrentRoom()) ReadSeatHolders(room->customProperties);
        return;
    }
    // The seats the peers already in the room published before this one came.
    if (const platform::Room* room = client_->CurrentRoom()) {
        for (const auto& player : room->players) {
            if (player.actorNumber == client_->LocalPlayer().actorNumber) continue;
            if (const auto seat = ReadInt(player.customProperties, kSeat); seat && *seat >= 0) {
                seatOfActor_[player.actorNumber] = *seat;
            }
        }
    }
}

void NetworkManager::OnDestroy() {
    client_->RemoveListener(this);
    *alive_ = false;
    // The table ends: every player's chips go back to their record.
    if (isHouseDealer) {
        RefundAnUnfinishedTournament();
        UndoTheUnfinishedHand();
        CashOutEveryone();
    }
    // Tips that never left the seat (the table was left before they came back) cost nothing.
    if (auto* profile = table::ProfileLink::Instance(); profile != nullptr && tipsUncharged_ > 0) {
        profile->UpdateChips(table::DEALER_TIP * static_cast<float>(tipsUncharged_));
    }
    tipsUncharged_ = 0;
}

// ---- The call table ----

namespace {

// The call whose arguments a receiver takes.
template <typename Call>
Call ArgumentsOf(void (NetworkManager::*)(const RemoteCall&, const Call&));

}  // namespace

template <auto Handler>
std::pair<std::string_view, NetworkManager::CallSpec> NetworkManager::ReceivedBy() {
    using Call = decltype(ArgumentsOf(Handler));
    return {Call::INFO.name, CallSpec{&NetworkManager::Receive<Handler>, &Call::INFO}};
}

const std::map<std::string_view, NetworkManager::CallSpec, std::less<>>& NetworkManager::Calls() {
    // Each receiver answers the call whose arguments it takes; the call's name and rules are its
    // declaration's.
    static const std::map<std::string_view, CallSpec, std::less<>> receivers = [] {
        std::map<std::string_view, CallSpec, std::less<>> entries{
            ReceivedBy<&NetworkManager::RPC_NotifyMasterClient_MyPlayerJoinedRoom>(),
            ReceivedBy<&NetworkManager::RPC_AssignSeatIndexToPlayer>(),
            ReceivedBy<&NetworkManager::RPC_SendMyPlayerInfo>(),
            ReceivedBy<&NetworkManager::RPC_RequestPlayerData>(),
            ReceivedBy<&NetworkManager::RPC_RequestGameData>(),
            ReceivedBy<&NetworkManager::RPC_SendGameData>(),
            ReceivedBy<&NetworkManager::RPC_UpdateBalanceOnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_InitializeRoundOnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_ResetRoundOnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_SetPlayerActivateStatusOnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_SendBlindsIndexOnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_SetCardInfo>(),
            ReceivedBy<&NetworkManager::RPC_StartRoundOnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_Request_MakeMoveOnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_MakeMoveOnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_NextTurnOnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_CycleOverOnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_OpenCommunityCardOverNetwork>(),
            ReceivedBy<&NetworkManager::RPC_EndRound_SinglePlayerNotFoldedOnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_EndRound_AllPlayersAllInOnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_EndRound_RoundOverIfCycleEndsAfterRiver>(),
            ReceivedBy<&NetworkManager::RPC_CollectAllBetAmountsToMainPot_OnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_CreateSidePotsForAllInPlayers_OnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_NewBettingRound_OnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_CreateChatMessage_OnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_TipEffect_OnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_PlayEmoji_OnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_SetTarget_Spinner_SpinNWin_OnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_SpinStopped_OnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_IncrementBlindsOnNetwork>(),
            ReceivedBy<&NetworkManager::RPC_CommitDeck>(),
            ReceivedBy<&NetworkManager::RPC_RevealDeck>(),
        };
        POKER_ASSERT(entries.size() == calls::AllCallInfos().size(), "every table call has one receiver");
        return entries;
    }();
    return receivers;
}

template <auto Handler>
void NetworkManager::Receive(const RemoteCall& call) {
    using Call = decltype(ArgumentsOf(Handler));
    auto arguments = calls::Decode<Call>(call);
    if (!arguments.ok()) return Drop(call, arguments.error());
    // Any step of a hand from the master means the table runs: a peer that joined late (and may
    // become master) must not start a second sequence of hands from its start check.
    if (Call::INFO.handFlow && FromMaster(call)) {
        if (auto* game = Game()) game->isTableStarted = true;
    }
    engine::Log::Debug(kLog, call.name + " from player " + std::to_string(call.senderActorNumber));
    (this->*Handler)(call, *arguments);
}

void NetworkManager::OnRemoteCall(const RemoteCall& call) {
    if (call.target == CallTarget::ALL_VIA_SERVER && call.senderActorNumber == client_->LocalPlayer().actorNumber &&
        viaServerInFlight_ > 0) {
        --viaServerInFlight_;
    }
    const auto& receivers = Calls();
    const auto it = receivers.find(call.name);
    if (it == receivers.end()) {
        Drop(call, "unknown call");
        return;
    }
    if (it->second.info->seatedOnly && myAbsoluteIndex == -1 && !isHouseDealer) return;
    engine::AppScope scope(app());
    (this->*(it->second.receive))(call);
}

template <typename Call>
void NetworkManager::Send(const Call& call) {
    static_assert(Call::INFO.target != CallTarget::PLAYER, "a call to one peer is sent with SendTo");
    SendEncoded(Call::INFO.target, Call::INFO.name, calls::Encode(call));
}

template <typename Call>
void NetworkManager::SendTo(int actorNumber, const Call& call) {
    static_assert(Call::INFO.target == CallTarget::PLAYER || Call::INFO.alsoToOnePeer, "the call goes to no one peer");
    SendEncodedTo(actorNumber, Call::INFO.name, calls::Encode(call));
}

void NetworkManager::SendEncoded(CallTarget target, std::string_view name, std::vector<Value> arguments) {
    if (!client_->InRoom()) return;
    auto status = client_->Call(target, name, std::move(arguments));
    if (!status.ok()) {
        engine::Log::Warning(kLog, std::string(name) + " was not sent: " + status.error());
    } else if (target == CallTarget::ALL_VIA_SERVER) {
        ++viaServerInFlight_;
    }
}

void NetworkManager::SendEncodedTo(int actorNumber, std::string_view name, std::vector<Value> arguments) {
    if (!client_->InRoom() || actorNumber == 0) return;
    auto status = client_->CallPlayer(actorNumber, name, std::move(arguments));
    if (!status.ok()) engine::Log::Warning(kLog, std::string(name) + " was not sent: " + status.error());
}

void NetworkManager::Drop(const RemoteCall& call, std::string_view why) {
    ++droppedCalls;
    engine::Log::Warning(kLog, "dropped " + call.name + " from player " + std::to_string(call.senderActorNumber) +
                                   ": " + std::string(why));
}

bool NetworkManager::FromMaster(const RemoteCall& call) const {
    return call.senderActorNumber != 0 && call.senderActorNumber == client_->MasterClientActorNumber();
}

int NetworkManager::SeatHolder(int seatIndex) const {
    for (const auto& [actor, seat] : seatOfActor_) {
        if (seat == seatIndex) return actor;
    }
    return 0;
}

bool NetworkManager::MaySpeakForSeat(const RemoteCall& call, int seatIndex) const {
    if (FromMaster(call)) return true;
    if (HouseDealt()) {
        const auto it = seatOfActor_.find(call.senderActorNumber);
        return it != seatOfActor_.end() && it->second == seatIndex;
    }
    // The previous master still speaks for the computer seats for a moment after a hand-over:
    // a payment it applied just before the switch sends its balance just after.
    if (call.senderActorNumber == previousMaster_ && app().Time() < previousMasterUntil_) {
        const table::Player* seat = Players()->GetPlayer(seatIndex);
        if (seat != nullptr && seat->isBot) return true;
    }
    // The master that ended the hand pays its computer seats in its own settling, which can run
    // on well after the role moved on; until the next hand's reset their balances are its.
    if (call.senderActorNumber == settlingMaster_) {
        const table::Player* seat = Players()->GetPlayer(seatIndex);
        if (seat != nullptr && seat->isBot) return true;
    }
    const auto it = seatOfActor_.find(call.senderActorNumber);
    return it != seatOfActor_.end() && it->second == seatIndex;
}

int NetworkManager::MyRoomPlayerIndex() const {
    const platform::Room* room = client_->CurrentRoom();
    if (room == nullptr) return 0;
    const int me = client_->LocalPlayer().actorNumber;
    for (std::size_t i = 0; i < room->players.size(); ++i) {
        if (room->players[i].actorNumber == me) return static_cast<int>(i);
    }
    return 0;
}

int NetworkManager::ActorAtPosition(int roomPlayerIndex) const {
    const platform::Room* room = client_->CurrentRoom();
    if (room == nullptr || roomPlayerIndex < 0 || roomPlayerIndex >= static_cast<int>(room->players.size())) return 0;
    return room->players[static_cast<std::size_t>(roomPlayerIndex)].actorNumber;
}

// ---- Player properties ----

void NetworkManager::PublishMyProperties() {
    platform::Properties properties{{std::string(kPaused), isApplicationPaused}, {std::string(kActive), isActive}};
    if (seatIndexProperty != -1) properties.emplace(std::string(kSeat), static_cast<std::int32_t>(seatIndexProperty));
    auto status = client_->SetLocalPlayerProperties(std::move(properties));
    if (!status.ok()) engine::Log::Warning(kLog, "player properties were not published: " + status.error());
}

void NetworkManager::OnPlayerPropertiesChanged(const platform::RoomPlayer& player,
                                               const platform::PlayerPropertiesChange& change) {
    if (player.actorNumber == client_->LocalPlayer().actorNumber) return;
    if (FindProperty(change.changes, kSeat) == nullptr) return;
    if (HouseDealt()) {
        // The dealer alone says who sits where; a claim that is not the seat it gave is refused.
        const auto seat = ReadInt(player.customProperties, kSeat);
        const auto own = seatOfActor_.find(player.actorNumber);
        if (isHouseDealer && seat && *seat != -1 && (own == seatOfActor_.end() || own->second != *seat)) {
            ++refusedSeatClaims;
            engine::Log::Warning(kLog, "player " + std::to_string(player.actorNumber) + " claims seat " +
                                           std::to_string(*seat) + ", which is not theirs");
        }
        return;
    }
    const auto seat = ReadInt(player.customProperties, kSeat);
    if (!seat || !ValidSeat(*seat)) return;
    // A seat has one holder, the actor the master seated there: a claim of a seat that another
    // actor in the room holds, or that differs from the seat this master gave, is ignored.
    const int holder = SeatHolder(*seat);
    const auto own = seatOfActor_.find(player.actorNumber);
    const bool heldByAnother = holder != 0 && holder != player.actorNumber && client_->FindPlayer(holder) != nullptr;
    const bool notTheSeatGiven = IsMasterClient() && own != seatOfActor_.end() && own->second != *seat;
    if (heldByAnother || notTheSeatGiven) {
        ++refusedSeatClaims;
        engine::Log::Warning(kLog, "player " + std::to_string(player.actorNumber) + " claims seat " +
                                       std::to_string(*seat) + ", which is not theirs");
        return;
    }
    if (holder != 0 && holder != player.actorNumber) seatOfActor_.erase(holder);
    seatOfActor_[player.actorNumber] = *seat;
}

void NetworkManager::OnRoomPropertiesChanged(const platform::RoomPropertiesChange& change) {
    if (isHouseDealer || !HouseDealt() || FindProperty(change.changes, kSeatHolders) == nullptr) return;
    if (const platform::Room* room = client_->CurrentRoom()) ReadSeatHolders(room->customProperties);
}

void NetworkManager::PublishSeatHolders() {
    std::string text;
    for (const auto& [actor, seat] : seatOfActor_) {
        if (!text.empty()) text += ',';
        text += std::to_string(actor) + ':' + std::to_string(seat);
    }
    client_->SetRoomProperties({{std::string(kSeatHolders), text}}).ok();
}

void NetworkManager::ReadSeatHolders(const platform::Properties& roomProperties) {
    const auto found = roomProperties.find(std::string(kSeatHolders));
    if (found == roomProperties.end()) return;
    const auto* text = std::get_if<std::string>(&found->second);
    if (text == nullptr) return;
    std::map<int, int> holders;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view pair = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t colon = pair.find(':');
        if (colon == std::string_view::npos) return;
        int actor = 0;
        int seat = 0;
        const auto a = std::from_chars(pair.data(), pair.data() + colon, actor);
        const auto s = std::from_chars(pair.data() + colon + 1, pair.data() + pair.size(), seat);
        if (a.ec != std::errc() || s.ec != std::errc() || a.ptr != pair.data() + colon ||
            s.ptr != pair.data() + pair.size() || actor <= 0 || seat < 0) {
            return;
        }
        holders[actor] = seat;
    }
    // Only the local seat is this peer's own word: it keeps it whatever the list says.
    const int me = client_->LocalPlayer().actorNumber;
    if (myAbsoluteIndex != -1) holders[me] = myAbsoluteIndex;
    seatOfActor_ = std::move(holders);
}

void NetworkManager::OnMasterClientSwitched(const platform::RoomPlayer& newMaster) {
    handingOver_ = false;
    // The peers whose requests were held ask the new master again.
    heldRequests_.clear();
    previousMaster_ = currentMaster_;
    previousMasterUntil_ = app().Time() + 3.0;
    currentMaster_ = newMaster.actorNumber;
    const int me = client_->LocalPlayer().actorNumber;
    if (newMaster.actorNumber != me) {
        if (app().CurrentScreen() != "GameScene") return;
        engine::AppScope scope(app());
        if (myAbsoluteIndex == -1) {
            // The announcement went to a master that is gone or was handing its role over, and
            // no seat came back from it: the new master seats this peer.
            NotifyMasterClient_MyPlayerJoinedRoom();
        } else if (!knowsTable_) {
            // The previous master had no time to answer for the other seats and the hand.
            RequestPlayerData();
            RequestGameData();
        }
        return;
    }
    engine::AppScope scope(app());
    // What the previous master relayed for this turn and nobody applied does not count.
    moveRelayedThisTurn_ = moveAppliedThisTurn_;
    if (myAbsoluteIndex == -1 || (!knowsTable_ && !gaveRoleBack_)) {
        // This peer became master before it learnt the table: the master that was to seat it, or
        // to answer for the other seats and the hand, handed its role over or went away first.
        // A peer that knows the table takes the role: for a seated peer the master it came from
        // when that one is still here (once), else a seated peer. With none left, the table is
        // new from here, and an unseated peer seats itself and starts it as the creator would.
        int to = 0;
        if (myAbsoluteIndex != -1 && previousMaster_ != me && client_->FindPlayer(previousMaster_) != nullptr) {
            to = previousMaster_;
        } else if (const platform::Room* room = client_->CurrentRoom()) {
            for (const auto& player : room->players) {
                if (player.actorNumber != me && ReadInt(player.customProperties, kSeat)) {
                    to = player.actorNumber;
                    break;
                }
            }
        }
        if (to != 0) {
            if (myAbsoluteIndex != -1) gaveRoleBack_ = true;
            HandMasterTo(to);
            return;
        }
        if (app().CurrentScreen() != "GameScene") return;
        if (myAbsoluteIndex != -1) {
            if (auto* game = Game()) game->TakeOverAsMaster();
            PayForAGoneSettlingMaster();
            return;
        }
        if (auto* game = Game()) {
            // Whatever this peer heard of a running hand belonged to a table nobody else is left
            // at: it starts from an empty table.
            game->isRoundInProgress = false;
            game->isWaitingBeforeNextRound = false;
            game->isTableStarted = false;
            game->isCardsDistributed = false;
        }
        NotifyMasterClient_MyPlayerJoinedRoom();
        return;
    }
    if (auto* game = Game()) game->TakeOverAsMaster();
    PayForAGoneSettlingMaster();
}

void NetworkManager::OnPlayerLeft(const platform::RoomPlayer& player, platform::LeaveCause) {
    // The seat of a player who goes away is free again, even when it left before it published
    // its seat index: the seat this peer knows it holds counts as well as the published one.
    std::optional<int> seat = ReadInt(player.customProperties, kSeat);
    if (const auto known = seatOfActor_.find(player.actorNumber); known != seatOfActor_.end()) {
        if (!seat || *seat < 0) seat = known->second;
        seatOfActor_.erase(known);
    }
    // The seat's next holder speaks for its balance afresh.
    if (seat) balanceFromHolder_.erase(*seat);
    engine::AppScope scope(app());
    if (isHouseDealer) {
        if (seat && buyerOfSeat_.contains(*seat)) {
            table::Player* held = ValidSeat(*seat) ? Players()->GetPlayer(*seat) : nullptr;
            auto* game = Game();
            // Chips of a seat in the hand are the hand's until it is reset; the rest leaves now.
            // A hand being started counts already: its blind moves may be on their way back from
            // the service, and every copy must pay them from the same balance.
            if (held != nullptr && game != nullptr && held->isActive) {
                leftDuringHand_[*seat] = buyerOfSeat_.at(*seat);
            } else {
                CashOut(*seat);
            }
        }
        if (seat) {
            boughtIn_.erase(*seat);
            awaitingBuyIn_.erase(*seat);
        }
        PublishSeatHolders();
        PayTheWinnerIfDecided();
    }
    PayForAGoneSettlingMaster();
    if (!seat || !ValidSeat(*seat)) return;
    if (table::Player* p = Players()->GetPlayer(*seat); p != nullptr && !p->isBot) p->isOccupied = false;
    // A tournament that has not begun takes another player in the place of one who left it: the
    // room, closed when the table filled, opens again.
    const auto* selection = lobby::PlayerSelection::Instance();
    const auto* bank = table::TournamentBank::Instance();
    if (IsMasterClient() && selection != nullptr && selection->gameMode != lobby::GameMode::NORMAL &&
        bank != nullptr && !bank->IsStarted() && Players()->GetFreeSeats() > 0) {
        client_->SetRoomIsOpen(true).ok();
    }
}

void NetworkManager::PayForAGoneSettlingMaster() {
    if (settlingMaster_ == 0 || settlingMaster_ == client_->LocalPlayer().actorNumber || !IsMasterClient()) return;
    if (client_->FindPlayer(settlingMaster_) != nullptr) return;
    if (auto* game = Game()) game->TakeOverComputerSeatPayments();
}

// ---- 1, 2: seating ----

void NetworkManager::NotifyMasterClient_MyPlayerJoinedRoom() {
    // The house dealer takes no seat.
    if (isHouseDealer) return;
    Send(calls::NotifyMasterClient_MyPlayerJoinedRoom{MyRoomPlayerIndex()});
}

void NetworkManager::RPC_NotifyMasterClient_MyPlayerJoinedRoom(const RemoteCall& call,
                                                               const calls::NotifyMasterClient_MyPlayerJoinedRoom&) {
    if (HoldWhileHandingOver(call)) return;
    if (!IsMasterClient()) return;
    auto* players = Players();
    const int actor = call.senderActorNumber;
    int seat = -1;
    if (const auto known = seatOfActor_.find(actor); known != seatOfActor_.end()) {
        // A peer that announces itself again keeps the seat it was given.
        seat = known->second;
    } else if (const int returning = ReturningSeat(actor); returning != -1) {
        seat = returning;
    } else if (const table::Player* first = players->GetPlayer(0);
               actor == client_->LocalPlayer().actorNumber &&
               (first == nullptr || (!first->isOccupied && !first->isActive))) {
        // The master seats itself at seat 0: the room's creator always, a later master when
        // seat 0 is free.
        seat = 0;
    } else if (players->GetFreeSeats() > 0) {
        seat = players->GetNextUnoccupiedPlayerIndex();
    }
    if (seat == -1) {
        // The room filled up after this peer joined: it is not given an occupied seat.
        engine::Log::Info(kLog, "no free seat for player " + std::to_string(actor));
        SendTo(actor, calls::AssignSeatIndexToPlayer{calls::NO_SEAT});
        return;
    }
    seatOfActor_[actor] = seat;
    if (actor == client_->LocalPlayer().actorNumber) knowsTable_ = true;
    if (isHouseDealer) PublishSeatHolders();
    SendTo(actor, calls::AssignSeatIndexToPlayer{seat});
    players->SetPlayerOccupied(seat, true);
    // The seat is a player's now, whatever computer player sat there before: the records this
    // master sends of it until the holder's own arrives must not make it a computer seat again.
    players->SetPlayerBot(seat, false);
    if (players->GetFreeSeats() == 0) client_->SetRoomIsOpen(false).ok();
    StartRoundIfNotInProgress();
}

int NetworkManager::ReturningSeat(int actor) const {
    const platform::RoomPlayer* player = client_->FindPlayer(actor);
    if (player == nullptr) return -1;
    const auto seat = ReadInt(player->customProperties, STATIC_STRINGS::PLAYER_PROPERTIES::RECONNECTION_SEAT_INDEX);
    if (!seat || !ValidSeat(*seat)) return -1;
    // Only a seat nobody holds now: not a player in the room, not a computer player.
    const table::Player* held = Players()->GetPlayer(*seat);
    if (held == nullptr || held->isOccupied) return -1;
    if (const int holder = SeatHolder(*seat); holder != 0 && client_->FindPlayer(holder) != nullptr) return -1;
    // At the house's table the seat's chips are still the hand's, to be paid to the player who
    // left it at the reset: the player takes another seat and their chips come after that payout.
    if (leftDuringHand_.contains(*seat)) return -1;
    return *seat;
}

std::optional<table::TournamentBank::FeeRecord> NetworkManager::SettleRecordedFee(int seat, bool paysFee) {
    auto* local = DataManager_LOCAL::Instance();
    const auto* bank = table::TournamentBank::Instance();
    const platform::Room* room = client_->CurrentRoom();
    // A bank that holds a fee already (the seat given again at this table screen) owns the record.
    if (local == nullptr || room == nullptr || (bank != nullptr && bank->HoldsEntry())) return std::nullopt;
    const FeeRecord recorded = RecordedFee(*local);
    if (recorded.standing == FeeStanding::NONE) {
        // A record that did not read is dropped, not read again at every seat.
        if (!local->GetData_String(STATIC_STRINGS::LOCAL_DATA::RECONNECTION_FEE_STANDING).empty()) RecordFee({});
        return std::nullopt;
    }
    // The record outlived the table screen that held the fee: the app ended before it could
    // settle it. The same seat of the same table given back is the same entry.
    if (paysFee && local->GetData_String(STATIC_STRINGS::LOCAL_DATA::RECONNECTION_ROOM) == room->name &&
        local->GetReconnectionSeatIndex() == seat) {
        return recorded;
    }
    // Any other seat: the recorded one went with the connection. A fee of a tournament that had
    // not begun goes back, once; a spent one is only forgotten.
    if (recorded.standing == FeeStanding::ENTERED) {
        if (auto* profile = table::ProfileLink::Instance()) profile->UpdateChips(recorded.fee);
        engine::Log::Info(kLog, "the tournament fee " + std::to_string(recorded.fee) +
                                    " of a seat lost with the app is refunded");
    }
    RecordFee({});
    return std::nullopt;
}

void NetworkManager::RPC_AssignSeatIndexToPlayer(const RemoteCall& call,
                                                 const calls::AssignSeatIndexToPlayer& arguments) {
    if (!FromMaster(call)) return Drop(call, "not a seat assignment from the master");
    const int seat = arguments.seatIndex;
    if (seat == calls::NO_SEAT) {
        engine::Log::Info(kLog, "the table is full");
        if (onNoSeatAvailable) onNoSeatAvailable();
        return;
    }
    if (!ValidSeat(seat)) return Drop(call, "seat out of range");
    auto* players = Players();
    myAbsoluteIndex = seat;
    seatOfActor_[client_->LocalPlayer().actorNumber] = seat;
    players->SetPlayerList(seat);
    isApplicationPaused = false;
    isActive = false;
    seatIndexProperty = seat;
    PublishMyProperties();
    // A tournament's entry fee is taken with the seat, and only then: a player turned away, or
    // whose join failed, paid nothing. At a table the house deals, the dealer takes it from the
    // player's record.
    auto* selection = lobby::PlayerSelection::Instance();
    auto* bank = table::TournamentBank::Instance();
    const bool paysFee = selection != nullptr && selection->gameMode != lobby::GameMode::NORMAL && !HouseDealt();
    const std::optional<FeeRecord> resumed = SettleRecordedFee(seat, paysFee);
    // The seat's tournament chips are the fee its player paid.
    if (resumed) selection->buyInAmount = resumed->fee;
    // The table to come back to should the connection be lost; a chosen leave clears it.
    if (auto* local = DataManager_LOCAL::Instance(); local != nullptr && client_->CurrentRoom() != nullptr) {
        local->SetData_String(STATIC_STRINGS::LOCAL_DATA::RECONNECTION_ROOM, client_->CurrentRoom()->name);
        local->SetData_Int(STATIC_STRINGS::LOCAL_DATA::RECONNECTION_SEAT_INDEX, seat);
    }

    // Seat records that came before the seat list was arranged are applied now.
    auto pending = std::move(pendingSeatRecords_);
    pendingSeatRecords_.clear();
    for (const auto& [record, source] : pending) ApplySeatRecord(record, source);

    table::Player* mine = players->GetMyPlayer();
    auto* profile = table::ProfileLink::Instance();
    // The seat carries the name the room knows this player by: the service makes names unique in
    // a room, so two players who chose one name are told apart at the table and in the chat.
    const std::string& roomName = client_->LocalPlayer().nickname;
    mine->SetPlayerName(!roomName.empty() ? roomName : profile ? profile->GetPlayerName() : std::string("Player"));
    mine->SetBalance(selection ? selection->buyInAmount : 0);
    mine->SetAvatarIndex(profile ? profile->GetAvatarIndex() : 0);
    // A seat a computer player once held keeps that flag until its new holder says otherwise.
    mine->isBot = false;
    mine->Set_IsOccupied(true);
    mine->ActivateOccupiedObjects();
    if (paysFee && bank != nullptr) {
        bank->onFeeRecorded = RecordFee;
        if (resumed) {
            bank->ResumeBuyIn(seat, *resumed);
        } else {
            bank->TakeBuyIn(seat, selection->buyInAmount);
        }
    }
    SendMyPlayerDataToAll(myAbsoluteIndex, -1);
    RequestPlayerData();
    RequestGameData();
}

// ---- 3, 4: seat records ----

namespace {
PlayerData RecordOf(const table::Player& seat) {
    PlayerData data;
    data.playerIndex = seat.seatIndex;
    data.playerName = seat.playerName;
    data.playerBalance = seat.balance;
    data.avatarIndex = seat.avatarIndex;
    data.isOccupied = seat.isOccupied;
    data.isActive = seat.isActive;
    data.isBot = seat.isBot;
    data.betAmountInCurrentHand = seat.betAmountInCurrentRound;
    data.isFolded = seat.isFolded;
    data.isAllIn = seat.isAllIn;
    data.sidePot = seat.sidePot;
    data.contributedInHand = seat.contributedInHand;
    return data;
}
}  // namespace

void NetworkManager::SendMyPlayerDataToAll(int playerIndex, int roomPlayerIndex) {
    if (myAbsoluteIndex == -1 && !isHouseDealer) return;
    const table::Player* seat = Players()->GetPlayer(playerIndex);
    if (seat == nullptr) return;
    std::string json = RecordOf(*seat).ToJson();
    if (roomPlayerIndex == -1) {
        Send(calls::SendMyPlayerInfo{std::move(json)});
    } else {
        SendTo(ActorAtPosition(roomPlayerIndex), calls::SendMyPlayerInfo{std::move(json)});
    }
}

void NetworkManager::SendSeatRecordTo(int playerIndex, int actorNumber) {
    const table::Player* seat = Players()->GetPlayer(playerIndex);
    if (seat == nullptr) return;
    SendTo(actorNumber, calls::SendMyPlayerInfo{RecordOf(*seat).ToJson()});
}

void NetworkManager::RPC_SendMyPlayerInfo(const RemoteCall& call, const calls::SendMyPlayerInfo& arguments) {
    auto parsed = PlayerData::FromJson(arguments.playerData_json);
    if (!parsed.ok()) return Drop(call, parsed.error());
    PlayerData record = std::move(parsed.value());
    const int seat = record.playerIndex;
    if (seat < 0 || seat >= Players()->SeatCount()) return Drop(call, "seat out of range");
    if (HouseDealt() && !FromMaster(call)) {
        // Only the dealer's records stand; the dealer takes a holder's name, avatar and buy-in.
        if (!isHouseDealer) return;
        if (!MaySpeakForSeat(call, seat)) return Drop(call, "seat " + std::to_string(seat) + " is not the sender's");
        return TakeHoldersRecord(seat, record);
    }
    if (!FromMaster(call)) {
        const int holder = SeatHolder(seat);
        const auto own = seatOfActor_.find(call.senderActorNumber);
        const bool holdsOther = own != seatOfActor_.end() && own->second != seat;
        // A joiner's first record can come before its published seat index: it is taken when the
        // sender holds no other seat and nobody else is known to hold this one.
        if (holdsOther || (holder != 0 && holder != call.senderActorNumber)) {
            return Drop(call, "seat " + std::to_string(seat) + " is not the sender's");
        }
        if (holder == 0) {
            const table::Player* current = Players()->GetPlayer(seat);
            if (current != nullptr && current->isOccupied && current->isBot) {
                return Drop(call, "seat " + std::to_string(seat) + " is a computer player's");
            }
            seatOfActor_[call.senderActorNumber] = seat;
        }
        // Only the master plays computer seats; a peer's own seat is never one.
        record.isBot = false;
    }
    const bool holder = SeatHolder(seat) == call.senderActorNumber;
    const auto source = !FromMaster(call) ? SeatRecordSource::HOLDER
                        : holder          ? SeatRecordSource::MASTER_HOLDER
                                          : SeatRecordSource::MASTER;
    if (myAbsoluteIndex == -1) {
        pendingSeatRecords_.push_back({std::move(record), source});
        return;
    }
    ApplySeatRecord(record, source);
}

void NetworkManager::TakeHoldersRecord(int seatIndex, const PlayerData& record) {
    table::Player* seat = Players()->GetPlayer(seatIndex);
    if (seat == nullptr) return;
    seat->SetPlayerName(record.playerName);
    seat->SetAvatarIndex(record.avatarIndex);
    seat->isBot = false;
    seat->Set_IsOccupied(true);
    seat->ActivateOccupiedObjects();
    if (!boughtIn_.contains(seatIndex)) {
        // The buy-in the player asks for, within the table's limits, from the player's record.
        boughtIn_.insert(seatIndex);
        const float smallBlind = Game()->tableInfo.smallBlindAmount;
        const float wanted = std::clamp(std::isfinite(record.playerBalance) ? record.playerBalance : 0.0f, 0.0f,
                                        lobby::GetMaximumBuyIn(smallBlind));
        const int actor = SeatHolder(seatIndex);
        buyerOfSeat_[seatIndex] = actor;
        if (houseBank == nullptr) {
            seat->SetBalance(wanted);
            buyInOfSeat_[seatIndex] = wanted;
        } else {
            seat->SetBalance(0);
            awaitingBuyIn_.insert(seatIndex);
            houseBank->BuyIn(actor, wanted, [this, alive = alive_, seatIndex, actor](float granted) {
                if (!*alive) return;
                engine::AppScope scope(app());
                awaitingBuyIn_.erase(seatIndex);
                table::Player* bought = Players()->GetPlayer(seatIndex);
                if (bought == nullptr || SeatHolder(seatIndex) != actor) return;
                bought->SetBalance(std::max(0.0f, granted));
                buyInOfSeat_[seatIndex] = std::max(0.0f, granted);
                // Chips that came after the hand began are not the hand's.
                heldAtReset_.erase(seatIndex);
                SendMyPlayerDataToAll(seatIndex, -1);
            });
            // The last entrant's record may come after the tournament began on its arrival: its
            // fee is spent as the others' were.
            if (tournamentStarted_) houseBank->Spend(actor);
        }
    } else if (record.playerBalance != seat->balance) {
        ++refusedBalanceClaims;
    }
    seat->balanceFromMastersWord = true;
    SendMyPlayerDataToAll(seatIndex, -1);
}

void NetworkManager::ApplySeatRecord(const PlayerData& record, SeatRecordSource source) {
    table::Player* seat = Players()->GetPlayer(record.playerIndex);
    if (seat == nullptr) return;
    if (HouseDealt() && !isHouseDealer) {
        // The dealer keeps the local seat's chips as well as every other seat's.
        if (record.playerIndex == myAbsoluteIndex) {
            seat->SetBalance(record.playerBalance);
            seat->balanceFromMastersWord = true;
            return;
        }
    }
    // This peer owns its own seat; nobody else's record of it is newer.
    if (record.playerIndex == myAbsoluteIndex) return;
    seat->SetPlayerName(record.playerName);
    seat->SetAvatarIndex(record.avatarIndex);
    seat->Set_IsOccupied(record.isOccupied);
    seat->ActivateOccupiedObjects();
    // A seat a player holds is no computer seat, whatever an older record of the master says.
    seat->isBot = record.isBot && SeatHolder(record.playerIndex) == 0;
    const bool fromMaster = source != SeatRecordSource::HOLDER;
    // A seat's balance comes from its owner: its holder, or the master for a computer player.
    // Until the holder's own word on it arrives, the master's copy stands in for it: a holder
    // that goes away before answering leaves no seat of the running hand without its chips.
    const bool ownersWord = source != SeatRecordSource::MASTER || seat->BalanceKeptByMaster();
    if (ownersWord || SeatHolder(record.playerIndex) == 0 || !balanceFromHolder_.contains(record.playerIndex)) {
        seat->SetBalance(record.playerBalance);
        if (seat->BalanceKeptByMaster() && source != SeatRecordSource::HOLDER) {
            seat->balanceFromMastersWord = true;
            Game()->OnComputerSeatBalanceFromPayer(record.playerIndex);
        }
    }
    if (ownersWord) balanceFromHolder_.insert(record.playerIndex);
    if (fromMaster) {
        seat->isActive = record.isActive;
        seat->betAmountInCurrentRound = record.betAmountInCurrentHand;
        seat->isFolded = record.isFolded;
        seat->isAllIn = record.isAllIn;
        seat->sidePot = record.sidePot;
        seat->contributedInHand = record.contributedInHand;
    }
}

void NetworkManager::RequestPlayerData() { Send(calls::RequestPlayerData{MyRoomPlayerIndex()}); }

void NetworkManager::RPC_RequestPlayerData(const RemoteCall& call, const calls::RequestPlayerData&) {
    const int requester = call.senderActorNumber;
    // The answer goes to the peer the service names as the sender, whatever position it gave.
    if (requester == client_->LocalPlayer().actorNumber) return;
    if (client_->IsMasterClient() && handingOver_) SendSeatRecordTo(myAbsoluteIndex, requester);
    if (HoldWhileHandingOver(call)) return;
    if (IsMasterClient() && viaServerInFlight_ > 0) {
        StartRoutine(AnswerOnceCaughtUp(requester, Answer::SEAT_RECORDS));
        return;
    }
    SendSeatRecords(requester);
}

engine::Routine NetworkManager::AnswerOnceCaughtUp(int requester, Answer answer) {
    // A step this master sent through the service is not in its copy of the table until it comes
    // back, yet it reaches the requester before an answer sent now: the answer would put the
    // requester's copy back to before the step. The answer waits for the master's own steps to
    // come back (for a moment at most, should one be lost with a connection).
    const double until = app().Time() + 2.0;
    co_await engine::WaitUntil([this, until] { return viaServerInFlight_ == 0 || app().Time() >= until; });
    if (!client_->InRoom() || client_->FindPlayer(requester) == nullptr) co_return;
    if (answer == Answer::SEAT_RECORDS) {
        SendSeatRecords(requester);
    } else if (IsMasterClient()) {
        SendSnapshot(requester);
    }
}

void NetworkManager::SendSeatRecords(int requester) {
    SendSeatRecordTo(myAbsoluteIndex, requester);
    if (!IsMasterClient()) return;
    // The master answers for every other seat as well. Its records come in the same order as its
    // steps of the hand (and after the steps it has sent), so the joiner's copy of each seat's
    // hand state (active, folded, all-in, bet) cannot be overwritten by an older record that
    // crossed a reset on the way; the holders' own records carry the balances, which their peers
    // own.
    const auto it = seatOfActor_.find(requester);
    const int requesterSeat = it == seatOfActor_.end() ? -1 : it->second;
    for (const table::Player* seat : Players()->GetPlayerList()) {
        if (seat == nullptr || seat->seatIndex == myAbsoluteIndex) continue;
        // A house dealer keeps the requester's own chips too; otherwise its holder does.
        if (seat->seatIndex == requesterSeat && !isHouseDealer) continue;
        if (seat->isOccupied || seat->isActive) SendSeatRecordTo(seat->seatIndex, requester);
    }
}

// ---- 5, 6: the hand snapshot ----

void NetworkManager::RequestGameData() { Send(calls::RequestGameData{MyRoomPlayerIndex()}); }

void NetworkManager::RPC_RequestGameData(const RemoteCall& call, const calls::RequestGameData&) {
    if (HoldWhileHandingOver(call)) return;
    if (!IsMasterClient()) return;
    if (viaServerInFlight_ > 0) {
        StartRoutine(AnswerOnceCaughtUp(call.senderActorNumber, Answer::SNAPSHOT));
        return;
    }
    SendSnapshot(call.senderActorNumber);
}

void NetworkManager::SendSnapshot(int requester) {
    auto* game = Game();
    auto* cardsManager = cards::CardsManager::Instance();
    std::string deal = cardsManager ? cardsManager->cardsData.ToJson() : std::string("{}");
    if (isHouseDealer && cardsManager != nullptr) {
        // The requester sees what a player of its seat (or of none) may see of the hand so far.
        const auto it = seatOfActor_.find(requester);
        const int seat = it == seatOfActor_.end() ? -1 : it->second;
        std::vector<bool> inHand;
        for (const table::Player* p : Players()->GetPlayerList()) inHand.push_back(p && p->isActive && !p->isFolded);
        const int opened = static_cast<int>(game->communityCardsRound) == 0 ? 0
                           : std::min(5, 2 + static_cast<int>(game->communityCardsRound));
        deal = VisibleTo(cardsManager->cardsData, seat, opened, false, inHand).ToJson();
    }
    const GameData data(static_cast<std::int32_t>(game->communityCardsRound), game->smallBlindIndex,
                        game->bigBlindIndex, game->currentTurnIndex, game->cycleOverIndex, game->cycleOverIndexStreak,
                        game->isCardsDistributed, game->isRoundInProgress, game->PotWithBetsBeingCollected(),
                        std::move(deal));
    SendTo(requester, calls::SendGameData{data.ToJson()});
}

void NetworkManager::RPC_SendGameData(const RemoteCall& call, const calls::SendGameData& arguments) {
    if (!FromMaster(call)) return Drop(call, "not a snapshot from the master");
    auto parsed = GameData::FromJson(arguments.gameData_json);
    if (!parsed.ok()) return Drop(call, parsed.error());
    const GameData& data = *parsed;
    // The turn, the blinds and the end of the betting round are seats of this table: the steps of
    // the hand that follow walk the seat list from them.
    if (!ValidSeat(data.smallBlindIndex) || !ValidSeat(data.bigBlindIndex) || !ValidSeat(data.currentTurnIndex) ||
        !ValidSeat(data.cycleOverIndex)) {
        return Drop(call, "a snapshot with seats out of range");
    }
    if (call.senderActorNumber != client_->LocalPlayer().actorNumber) knowsTable_ = true;
    // A hand that is over but not yet reset is being settled by the master that answered (the
    // end of the hand came before this peer arrived): the computer seats' winnings are its.
    if (!data.isRoundInProgress && data.isCardsDistributed) settlingMaster_ = call.senderActorNumber;
    auto* game = Game();
    game->communityCardsRound = static_cast<table::CommunityCardsRound>(std::clamp(data.communityCardsRound, 0, 3));
    game->smallBlindIndex = data.smallBlindIndex;
    game->bigBlindIndex = data.bigBlindIndex;
    game->currentTurnIndex = data.currentTurnIndex;
    game->cycleOverIndex = data.cycleOverIndex;
    game->cycleOverIndexStreak = data.cycleOverIndexStreak;
    game->isCardsDistributed = data.isCardsDistributed;
    game->isRoundInProgress = data.isRoundInProgress;
    if (data.isRoundInProgress || data.isCardsDistributed) game->isTableStarted = true;
    game->SetPotFromSnapshot(data.potAmount);
    // The hand's deck was committed to before this peer came: its reveal cannot be checked here.
    if (data.isCardsDistributed) {
        deckWatch_.dealSeen = true;
        if (!deckWatch_.committed) deckWatch_.dealtWithoutCommitment = true;
    }
    if (data.isCardsDistributed) {
        if (auto* cardsManager = cards::CardsManager::Instance()) {
            if (cardsManager->SetCardsInfo(data.cardsData).ok()) cardsManager->SetCommunityCards();
        }
    }
}

// ---- 7: balances ----

void NetworkManager::UpdateBalanceOnNetwork(int playerIndex, float balance) {
    Send(calls::UpdateBalanceOnNetwork{playerIndex, balance});
}

void NetworkManager::RPC_UpdateBalanceOnNetwork(const RemoteCall& call,
                                                const calls::UpdateBalanceOnNetwork& arguments) {
    const int seat = arguments.playerIndex;
    const float balance = arguments.balance;
    if (!ValidSeat(seat)) return Drop(call, "seat out of range");
    if (HouseDealt() && !FromMaster(call)) {
        // The dealer keeps every seat's chips: a balance a player announces changes nothing.
        if (isHouseDealer) ++refusedBalanceClaims;
        return Drop(call, "a balance from a player at a table the house deals");
    }
    if (!MaySpeakForSeat(call, seat)) return Drop(call, "seat " + std::to_string(seat) + " is not the sender's");
    table::Player* player = Players()->GetPlayer(seat);
    player->SetBalance(balance);
    if (!player->BalanceKeptByMaster() && SeatHolder(seat) == call.senderActorNumber) balanceFromHolder_.insert(seat);
    if (player->BalanceKeptByMaster()) player->balanceFromMastersWord = true;
    if (player->BalanceKeptByMaster() && call.senderActorNumber != client_->LocalPlayer().actorNumber) {
        Game()->OnComputerSeatBalanceFromPayer(seat);
    }
    // A computer seat's balance from a former master (its settling that ran on past the switch):
    // the master passes it on, for the peers that arrived since and take it from the master only.
    if (player->isBot && !FromMaster(call) && IsMasterClient()) UpdateBalanceOnNetwork(seat, balance);
}

// ---- 8 to 13: the hand's start ----

void NetworkManager::InitializeRoundOnNetwork() { Send(calls::InitializeRoundOnNetwork{}); }

void NetworkManager::RPC_InitializeRoundOnNetwork(const RemoteCall& call, const calls::InitializeRoundOnNetwork&) {
    if (!FromMaster(call)) return Drop(call, "only the master starts a table");
    isActive = true;
    PublishMyProperties();
    // Both tournaments raise their blinds on the countdown from the first hand on.
    auto* selection = lobby::PlayerSelection::Instance();
    if (selection && selection->gameMode != lobby::GameMode::NORMAL) {
        if (auto* bank = table::TournamentBank::Instance()) bank->TournamentStarted();
        if (onStartIncrementBlindTimer) onStartIncrementBlindTimer();
        if (isHouseDealer && !tournamentStarted_) {
            // The entry fees are spent: the table's chips are the tournament's from here on.
            tournamentStarted_ = true;
            if (houseBank != nullptr) {
                for (const auto& [seat, actor] : buyerOfSeat_) houseBank->Spend(actor);
            }
        }
    }
    View().HideMessageDialog();
    Game()->isTableStarted = true;
    Game()->WaitAndStartRound();
}

void NetworkManager::ResetRoundOnNetwork() {
    if (IsMasterClient()) Send(calls::ResetRoundOnNetwork{});
}

void NetworkManager::CashOut(int seat) {
    const auto buyer = buyerOfSeat_.find(seat);
    if (buyer == buyerOfSeat_.end()) return;
    table::Player* held = ValidSeat(seat) ? Players()->GetPlayer(seat) : nullptr;
    const float balance = held != nullptr ? held->balance : 0.0f;
    // A begun tournament's chips are not money: who leaves it gives the fee up.
    if (houseBank != nullptr) {
        if (tournamentStarted_) {
            houseBank->Forfeit(buyer->second);
        } else {
            houseBank->CashOut(buyer->second, balance);
        }
    }
    buyInOfSeat_.erase(seat);
    heldAtReset_.erase(seat);
    engine::Log::Info(kLog, "player " + std::to_string(buyer->second) + " leaves seat " + std::to_string(seat) +
                                " with " + std::to_string(balance));
    buyerOfSeat_.erase(buyer);
    leftDuringHand_.erase(seat);
    if (held != nullptr && SeatHolder(seat) == 0) {
        // The chips left with their player: the seat is empty, on every copy.
        held->SetBalance(0);
        held->isOccupied = false;
        UpdateBalanceOnNetwork(seat, 0);
    }
}

void NetworkManager::PayTheWinnerIfDecided() {
    auto* selection = lobby::PlayerSelection::Instance();
    if (!isHouseDealer || !tournamentStarted_ || prizePaid_ || selection == nullptr ||
        selection->gameMode == lobby::GameMode::NORMAL) {
        return;
    }
    int winner = -1;
    int withChips = 0;
    for (const auto& [seat, actor] : buyerOfSeat_) {
        const table::Player* held = Players()->GetPlayer(seat);
        if (held == nullptr || held->balance <= 0 || SeatHolder(seat) != actor) continue;
        ++withChips;
        winner = seat;
    }
    if (withChips != 1) return;
    prizePaid_ = true;
    const float buyIn = buyInOfSeat_.contains(winner) ? buyInOfSeat_.at(winner) : 0.0f;
    const float prize = selection->gameMode == lobby::GameMode::SITNGO ? 2.5f * buyIn : wheelMultiplier * buyIn;
    const platform::Room* room = client_->CurrentRoom();
    engine::Log::Info(kLog, "seat " + std::to_string(winner) + " wins the tournament: " + std::to_string(prize));
    if (houseBank != nullptr && prize > 0) {
        houseBank->PayPrize(buyerOfSeat_.at(winner), prize, (room ? room->name : std::string()) + ":prize");
    }
}

void NetworkManager::RefundAnUnfinishedTournament() {
    if (houseBank == nullptr || !tournamentStarted_ || prizePaid_) return;
    for (const auto& [seat, actor] : buyerOfSeat_) {
        if (leftDuringHand_.contains(seat) || SeatHolder(seat) != actor) continue;
        engine::Log::Info(kLog, "the tournament ends without a winner: player " + std::to_string(actor) +
                                    " gets the entry fee back");
        houseBank->RefundFee(actor);
    }
}

void NetworkManager::UndoTheUnfinishedHand() {
    const table::GameManager* game = Game();
    if (game == nullptr || !game->SawTheHandStart()) return;
    for (const auto& [seat, atReset] : heldAtReset_) {
        const auto buyer = buyerOfSeat_.find(seat);
        if (leftDuringHand_.contains(seat) || buyer == buyerOfSeat_.end() || buyer->second != atReset.first) continue;
        table::Player* held = ValidSeat(seat) ? Players()->GetPlayer(seat) : nullptr;
        if (held == nullptr || held->balance == atReset.second) continue;
        engine::Log::Info(kLog, "the table ends during a hand: seat " + std::to_string(seat) + " gets back the " +
                                    std::to_string(atReset.second) + " it held when the hand began");
        held->SetBalance(atReset.second);
    }
}

void NetworkManager::CashOutEveryone() {
    std::vector<int> seats;
    for (const auto& [seat, actor] : buyerOfSeat_) seats.push_back(seat);
    for (const int seat : seats) CashOut(seat);
}

void NetworkManager::RPC_ResetRoundOnNetwork(const RemoteCall& call, const calls::ResetRoundOnNetwork&) {
    if (!FromMaster(call)) return Drop(call, "only the master resets the table");
    if (isHouseDealer) {
        // The last hand is settled: who left during it takes their chips now, and the bank
        // records what every other player holds.
        std::vector<int> gone;
        for (const auto& [seat, actor] : leftDuringHand_) gone.push_back(seat);
        for (const int seat : gone) CashOut(seat);
        heldAtReset_.clear();
        if (houseBank != nullptr && !tournamentStarted_) {
            for (const auto& [seat, actor] : buyerOfSeat_) {
                const table::Player* held = Players()->GetPlayer(seat);
                if (held == nullptr) continue;
                houseBank->Update(actor, held->balance);
                heldAtReset_[seat] = {actor, held->balance};
            }
        }
        PayTheWinnerIfDecided();
    }
    settlingMaster_ = 0;
    // A hand whose master committed to a deck and never showed it (the role moved on during the
    // hand, say) cannot be checked.
    if (deckWatch_.committed && !deckWatch_.checked) {
        DeckChecked({cards::DeckVerdict::NOT_VERIFIABLE, "the deck was not revealed"}, {}, "");
    }
    deckWatch_ = {};
    Game()->Reset();
}

void NetworkManager::SetActiveStatusForAllPlayersOnNetwork() {
    auto* players = Players();
    for (int i = 0; i < players->SeatCount(); ++i) {
        const table::Player* seat = players->GetPlayer(i);
        // A seat whose buy-in the bank has not answered yet sits the hand out.
        Send(calls::SetPlayerActivateStatusOnNetwork{i, seat != nullptr && seat->isOccupied && !awaitingBuyIn_.contains(i)});
    }
}

void NetworkManager::RPC_SetPlayerActivateStatusOnNetwork(const RemoteCall& call,
                                                          const calls::SetPlayerActivateStatusOnNetwork& arguments) {
    if (!FromMaster(call) || !ValidSeat(arguments.seatIndex)) return Drop(call, "not a seat status from the master");
    table::Player* p = Players()->GetPlayer(arguments.seatIndex);
    p->isActive = arguments.value;
    p->ActivateOccupiedObjects();
}

void NetworkManager::SetNextBlindsIndexOnNetwork() {
    auto* game = Game();
    game->SetNextBlindsIndex();
    Send(calls::SendBlindsIndexOnNetwork{game->smallBlindIndex, game->bigBlindIndex});
}

void NetworkManager::RPC_SendBlindsIndexOnNetwork(const RemoteCall& call,
                                                  const calls::SendBlindsIndexOnNetwork& arguments) {
    const int small = arguments.smallBlindIndex;
    const int big = arguments.bigBlindIndex;
    if (!FromMaster(call) || !ValidSeat(small) || !ValidSeat(big)) return Drop(call, "not blind seats from the master");
    BlindsAnnounced();
    Game()->OnBlindsIndex(small, big);
}

void NetworkManager::CommitDeck(const std::string& commitment) {
    committedHandNumber_ = Game() != nullptr ? Game()->handsSettled + 1 : 0;
    Send(calls::CommitDeck{commitment, committedHandNumber_});
}

void NetworkManager::RPC_CommitDeck(const RemoteCall& call, const calls::CommitDeck& arguments) {
    if (!FromMaster(call)) return Drop(call, "a deck commitment not from the master");
    if (!cards::IsCommitmentText(arguments.commitment))
        return Drop(call, "a deck commitment that is not 64 hex digits");
    if (deckWatch_.committed) return Drop(call, "a second deck commitment in one hand");
    deckWatch_.committed = true;
    deckWatch_.commitment = arguments.commitment;
    deckWatch_.handNumber = arguments.handNumber;
    if (auto* game = Game(); game != nullptr && game->observer) game->observer->OnDeckCommitted(arguments.commitment);
}

void NetworkManager::RevealDeckOnNetwork() {
    auto* cardsManager = cards::CardsManager::Instance();
    const cards::CommittedDeck* deck = cardsManager != nullptr ? cardsManager->DealtDeck() : nullptr;
    // A master that took the role over during the hand has no deck of it to show.
    if (deck == nullptr || !IsMasterClient()) return;
    Send(calls::RevealDeck{committedHandNumber_, cards::DeckText(deck->deck), cards::SaltText(deck->salt)});
}

void NetworkManager::RPC_RevealDeck(const RemoteCall& call, const calls::RevealDeck& arguments) {
    if (!FromMaster(call)) return Drop(call, "a deck reveal not from the master");
    if (deckWatch_.checked) return Drop(call, "a second deck reveal in one hand");
    if (!deckWatch_.committed) {
        if (!deckWatch_.dealtWithoutCommitment) return Drop(call, "a deck reveal without a commitment");
        return DeckChecked({cards::DeckVerdict::NOT_VERIFIABLE, "no commitment was seen for this hand"}, {}, "");
    }
    if (arguments.handNumber != deckWatch_.handNumber) {
        return Drop(call, "a deck reveal for hand " + std::to_string(arguments.handNumber) +
                              " after the commitment for hand " + std::to_string(deckWatch_.handNumber));
    }
    auto deck = cards::ParseDeck(arguments.deck);
    auto salt = cards::ParseSalt(arguments.salt);
    if (!deck.ok() || !salt.ok()) {
        const std::string why = !deck.ok() ? deck.error() : salt.error();
        Drop(call, "a malformed deck reveal: " + why);
        // The master owed a deck that can be checked: this hand's is not.
        return DeckChecked({cards::DeckVerdict::NOT_VERIFIED, "the reveal cannot be read: " + why}, {}, "");
    }
    auto* cardsManager = cards::CardsManager::Instance();
    if (cardsManager == nullptr) return;
    // Without the deal there is nothing of this hand to hold against the deck.
    if (!deckWatch_.dealSeen) {
        return DeckChecked({cards::DeckVerdict::NOT_VERIFIABLE, "no deal was seen for this hand"}, {}, "");
    }
    // Only the cards this peer was shown are in its record; the others are NO_CARD and unchecked.
    const cards::DeckCheck check = cards::CheckDeck(deckWatch_.commitment, *deck, *salt, cardsManager->cardsData,
                                                    cardsManager->cardsToBeDistributed);
    std::vector<std::string> revealed;
    for (const std::int32_t card : *deck) revealed.push_back(cards::CardText(cards::Card::FromIndex(card)));
    DeckChecked(check, revealed, arguments.salt);
}

void NetworkManager::DeckChecked(const cards::DeckCheck& check, const std::vector<std::string>& revealed,
                                 const std::string& salt) {
    deckWatch_.checked = true;
    lastDeckCheck = check;
    switch (check.verdict) {
        case cards::DeckVerdict::VERIFIED:
            ++decksVerified;
            engine::Log::Info(kLog, "deck verified");
            break;
        case cards::DeckVerdict::NOT_VERIFIED:
            ++decksNotVerified;
            engine::Log::Warning(kLog, "deck not verified: " + check.reason);
            break;
        case cards::DeckVerdict::NOT_VERIFIABLE:
            ++decksNotVerifiable;
            engine::Log::Info(kLog, "deck not verifiable: " + check.reason);
            break;
    }
    if (auto* game = Game(); game != nullptr && game->observer) game->observer->OnDeckChecked(check, revealed, salt);
}

void NetworkManager::SetCardInfo(const std::string& cardsData_json) {
    if (isHouseDealer) return SendDealToEachPlayer(0, false);
    Send(calls::SetCardInfo{cardsData_json});
}

cards::CardsData NetworkManager::VisibleTo(const cards::CardsData& deal, int seat, int boardCards, bool showdown,
                                           const std::vector<bool>& inHand) {
    cards::CardsData visible;
    for (std::size_t i = 0; i < visible.playersCardInfo.size(); ++i) {
        const bool shown = showdown && i < inHand.size() && inHand[i];
        if (static_cast<int>(i) == seat || shown) visible.playersCardInfo[i] = deal.playersCardInfo[i];
    }
    for (int i = 0; i < std::clamp(boardCards, 0, cards::RECORD_COMMUNITY_SLOTS); ++i) {
        visible.communityCardsIndices[static_cast<std::size_t>(i)] = deal.communityCardsIndices[static_cast<std::size_t>(i)];
    }
    return visible;
}

void NetworkManager::SendDealToEachPlayer(int boardCards, bool showdown) {
    auto* cardsManager = cards::CardsManager::Instance();
    const platform::Room* room = client_->CurrentRoom();
    if (cardsManager == nullptr || room == nullptr) return;
    std::vector<bool> inHand;
    for (const table::Player* p : Players()->GetPlayerList()) inHand.push_back(p && p->isActive && !p->isFolded);
    const int me = client_->LocalPlayer().actorNumber;
    for (const auto& player : room->players) {
        if (player.actorNumber == me) continue;
        const auto it = seatOfActor_.find(player.actorNumber);
        const int seat = it == seatOfActor_.end() ? -1 : it->second;
        SendTo(player.actorNumber,
               calls::SetCardInfo{VisibleTo(cardsManager->cardsData, seat, boardCards, showdown, inHand).ToJson()});
    }
    // The dealer's own copy holds the whole deal; it applies it once, with the first record.
    if (boardCards == 0 && !showdown) SendTo(me, calls::SetCardInfo{cardsManager->cardsData.ToJson()});
}

void NetworkManager::RPC_SetCardInfo(const RemoteCall& call, const calls::SetCardInfo& arguments) {
    if (!FromMaster(call)) return Drop(call, "not a deal from the master");
    auto* cardsManager = cards::CardsManager::Instance();
    if (cardsManager == nullptr) return;
    auto* game = Game();
    // At a table the house deals, the cards a player may see come street by street: a record
    // after the deal fills in what is newly shown and deals nothing again.
    const bool more = HouseDealt() && game->isCardsDistributed;
    game->isCardsDistributed = true;
    deckWatch_.dealSeen = true;
    if (!deckWatch_.committed) deckWatch_.dealtWithoutCommitment = true;
    if (cardsManager->SetCardsInfo(arguments.cardsData_json).ok()) cardsManager->SetCommunityCards();
    if (more) return;
    game->OnCardsDealt();
    if (game->observer) game->observer->OnDeal();
}

void NetworkManager::StartRoundOnNetwork() { Send(calls::StartRoundOnNetwork{}); }

void NetworkManager::RPC_StartRoundOnNetwork(const RemoteCall& call, const calls::StartRoundOnNetwork&) {
    if (!FromMaster(call)) return Drop(call, "only the master starts a hand");
    Game()->StartRound();
}

// ---- 14, 15: moves ----

void NetworkManager::Request_MakeMoveOnNetwork(int turnIndex, MoveType moveType, float amount) {
    if (turnIndex == myAbsoluteIndex && myAbsoluteIndex != -1) {
        // A move of the local seat waits for the seat's tips to be taken, so that every copy
        // pays it from the balance the tips left.
        if (tipsUncharged_ > 0) {
            heldOwnMoves_.push_back({turnIndex, moveType, amount});
            return;
        }
        ownMoveAwaitedUntil_ = app().Time() + 3.0;
    }
    Send(calls::Request_MakeMoveOnNetwork{turnIndex, moveType, amount});
}

void NetworkManager::RPC_Request_MakeMoveOnNetwork(const RemoteCall& call,
                                                   const calls::Request_MakeMoveOnNetwork& arguments) {
    // After asking the service to hand the role over, a relay would reach the others after the
    // switch and be refused by all of them; the new master's clock takes care of the turn.
    if (client_->IsMasterClient() && handingOver_) return Drop(call, "the master role is being handed over");
    if (!IsMasterClient()) return;
    const int seat = arguments.turnIndex;
    if (!ValidSeat(seat)) return Drop(call, "seat out of range");
    if (!MaySpeakForSeat(call, seat)) {
        if (isHouseDealer) ++refusedMoves;
        return Drop(call, "seat " + std::to_string(seat) + " is not the sender's");
    }
    auto* game = Game();
    const table::HandState hand = game->Hand();
    const MoveType move = arguments.moveType;
    table::rules::MoveCheck check;
    if (move == MoveType::SMALL_BLIND || move == MoveType::BIG_BLIND) {
        // A blind is posted once per hand, by the blind seat; a second request (or one this
        // master relayed already and has not seen come back) is dropped.
        const bool relayed = move == MoveType::SMALL_BLIND ? smallBlindRelayed_ : bigBlindRelayed_;
        check = table::rules::CheckBlind(hand, seat, move);
        if (check.ok && relayed) check = {false, MoveType::NONE, 0, "the blind is posted already"};
        if (!check.ok) {
            if (isHouseDealer) ++refusedMoves;
            return Drop(call, check.reason);
        }
        (move == MoveType::SMALL_BLIND ? smallBlindRelayed_ : bigBlindRelayed_) = true;
    } else {
        // One move per turn, by the seat whose turn it is: a late timeout fold or a second press
        // that crosses the first on the way would otherwise end the same turn twice.
        if (!game->isRoundInProgress || seat != game->currentTurnIndex || moveRelayedThisTurn_) {
            if (isHouseDealer) ++refusedMoves;
            return Drop(call, "not seat " + std::to_string(seat) + "'s turn");
        }
        // The rules decide what the seat's chips allow: a call they do not cover is the all-in it
        // is, and a bet beyond them is refused.
        check = table::rules::CheckMove(hand, seat, move, arguments.amount);
        if (!check.ok) {
            if (isHouseDealer) ++refusedMoves;
            return Drop(call, check.reason);
        }
        moveRelayedThisTurn_ = true;
    }
    Send(calls::MakeMoveOnNetwork{seat, check.type, check.type == move ? arguments.amount : check.amount});
}

void NetworkManager::BlindsAnnounced() {
    smallBlindRelayed_ = false;
    bigBlindRelayed_ = false;
}

void NetworkManager::TurnStarted() {
    moveRelayedThisTurn_ = false;
    moveAppliedThisTurn_ = false;
}

void NetworkManager::PublishTurn(int turnIndex) {
    // The elapsed time published for the turn before belongs to that turn: a peer coming back to
    // the foreground must not take it for the new turn's (and find its clock run out).
    client_
        ->SetRoomProperties(
            {{std::string(kTurnIndex), std::to_string(turnIndex)}, {std::string(kElapsedTurnTime), std::string("0")}})
        .ok();
}

void NetworkManager::PublishElapsedTurnTime(int seconds) {
    client_->SetRoomProperties({{std::string(kElapsedTurnTime), std::to_string(seconds)}}).ok();
}

void NetworkManager::SetRoomIsOpen(bool isOpen) { client_->SetRoomIsOpen(isOpen).ok(); }

void NetworkManager::RPC_MakeMoveOnNetwork(const RemoteCall& call, const calls::MakeMoveOnNetwork& arguments) {
    if (!FromMaster(call)) return Drop(call, "not a move from the master");
    const int seat = arguments.turnIndex;
    if (!ValidSeat(seat)) return Drop(call, "seat out of range");
    const table::Player* player = Players()->GetPlayer(seat);
    if (player->isFolded) return;
    const MoveType move = arguments.moveType;
    if (move != MoveType::SMALL_BLIND && move != MoveType::BIG_BLIND) moveAppliedThisTurn_ = true;
    if (seat == myAbsoluteIndex) ownMoveAwaitedUntil_ = -1;
    Players()->MakeMove(seat, move, arguments.amount);
}

// ---- 16 to 24: turns, streets and the end of a hand ----

void NetworkManager::NextTurnOnNetwork(float waitTime) { StartRoutine(NextTurnAfter(waitTime)); }

engine::Routine NetworkManager::NextTurnAfter(float waitTime) {
    co_await engine::Wait(waitTime);
    if (IsMasterClient()) Send(calls::NextTurnOnNetwork{});
}

void NetworkManager::RPC_NextTurnOnNetwork(const RemoteCall& call, const calls::NextTurnOnNetwork&) {
    if (!FromMaster(call)) return Drop(call, "only the master moves the turn");
    Game()->NextTurn();
}

void NetworkManager::CycleOverOnNetwork() { Send(calls::CycleOverOnNetwork{}); }

void NetworkManager::RPC_CycleOverOnNetwork(const RemoteCall& call, const calls::CycleOverOnNetwork&) {
    if (!FromMaster(call)) return Drop(call, "only the master ends a betting round");
    Game()->CycleOver();
}

void NetworkManager::OpenCommunityCardOverNetwork() {
    if (isHouseDealer) {
        // Each player learns the street's cards just before it opens.
        const int round = static_cast<int>(Game()->communityCardsRound);
        SendDealToEachPlayer(round == 0 ? 3 : std::min(5, round + 3), false);
    }
    Send(calls::OpenCommunityCardOverNetwork{});
}

void NetworkManager::RPC_OpenCommunityCardOverNetwork(const RemoteCall& call,
                                                      const calls::OpenCommunityCardOverNetwork&) {
    if (!FromMaster(call)) return Drop(call, "only the master opens a street");
    if (auto* cardsManager = cards::CardsManager::Instance()) cardsManager->OpenCommunityCards();
    Game()->OnStreetOpened();
}

void NetworkManager::EndRound_SinglePlayerNotFoldedOnNetwork(int winningPlayerIndex) {
    Send(calls::EndRound_SinglePlayerNotFoldedOnNetwork{winningPlayerIndex});
}

void NetworkManager::RPC_EndRound_SinglePlayerNotFoldedOnNetwork(
    const RemoteCall& call, const calls::EndRound_SinglePlayerNotFoldedOnNetwork& arguments) {
    const int seat = arguments.winningPlayerIndex;
    if (!FromMaster(call) || !ValidSeat(seat)) return Drop(call, "not a hand end from the master");
    settlingMaster_ = call.senderActorNumber;
    Game()->RoundOverIfSinglePlayerNotFolded(seat);
}

void NetworkManager::EndRound_AllPlayersAllInOnNetwork() {
    // The rest of the board and the hands still in it are shown.
    if (isHouseDealer) SendDealToEachPlayer(cards::RECORD_COMMUNITY_SLOTS, true);
    Send(calls::EndRound_AllPlayersAllInOnNetwork{});
}

void NetworkManager::RPC_EndRound_AllPlayersAllInOnNetwork(const RemoteCall& call,
                                                           const calls::EndRound_AllPlayersAllInOnNetwork&) {
    if (!FromMaster(call)) return Drop(call, "only the master ends a hand");
    settlingMaster_ = call.senderActorNumber;
    Game()->EndRound_AllPlayersAllIn();
}

void NetworkManager::EndRound_RoundOverIfCycleEndsAfterRiver() {
    // The showdown: the hands still in it are shown.
    if (isHouseDealer) SendDealToEachPlayer(cards::RECORD_COMMUNITY_SLOTS, true);
    Send(calls::EndRound_RoundOverIfCycleEndsAfterRiver{});
}

void NetworkManager::RPC_EndRound_RoundOverIfCycleEndsAfterRiver(
    const RemoteCall& call, const calls::EndRound_RoundOverIfCycleEndsAfterRiver&) {
    if (!FromMaster(call)) return Drop(call, "only the master ends a hand");
    settlingMaster_ = call.senderActorNumber;
    Game()->RoundOverIfCycleEndsAfterRiver();
}

void NetworkManager::CollectAllBetAmountsToMainPot_OnNetwork() {
    Send(calls::CollectAllBetAmountsToMainPot_OnNetwork{});
}

void NetworkManager::RPC_CollectAllBetAmountsToMainPot_OnNetwork(
    const RemoteCall& call, const calls::CollectAllBetAmountsToMainPot_OnNetwork&) {
    if (!FromMaster(call)) return Drop(call, "only the master collects bets");
    Game()->CollectAllBetAmountsToMainPot();
}

void NetworkManager::CreateSidePotsForAllInPlayers_OnNetwork() {
    Send(calls::CreateSidePotsForAllInPlayers_OnNetwork{});
}

void NetworkManager::RPC_CreateSidePotsForAllInPlayers_OnNetwork(
    const RemoteCall& call, const calls::CreateSidePotsForAllInPlayers_OnNetwork&) {
    if (!FromMaster(call)) return Drop(call, "only the master sets side pots");
    Players()->CreateSidePotsForAllInPlayers();
}

void NetworkManager::NewBettingRound_OnNetwork() { Send(calls::NewBettingRound_OnNetwork{}); }

void NetworkManager::RPC_NewBettingRound_OnNetwork(const RemoteCall& call, const calls::NewBettingRound_OnNetwork&) {
    if (!FromMaster(call)) return Drop(call, "only the master starts a betting round");
    Game()->NewBettingRound();
}

// ---- 25 to 27: chat, tips, emoji ----

void NetworkManager::CreateChatMessage_OnNetwork(const std::string& message) {
    Send(calls::CreateChatMessage_OnNetwork{message});
}

void NetworkManager::RPC_CreateChatMessage_OnNetwork(const RemoteCall& call,
                                                     const calls::CreateChatMessage_OnNetwork& arguments) {
    const std::string& message = arguments.message;
    // A line carries its sender's name only as text: it is shown only when that name is the
    // sender's own (its room name, or the name of the seat it holds), so that nobody can post
    // in another player's name.
    auto namedBy = [&](const std::string& name) {
        return !name.empty() && message.size() >= name.size() + 3 && message.starts_with(name) &&
               message.compare(name.size(), 3, " : ") == 0;
    };
    bool named = false;
    if (const platform::RoomPlayer* sender = client_->FindPlayer(call.senderActorNumber))
        named = namedBy(sender->nickname);
    if (!named) {
        const int seat = call.senderActorNumber == client_->LocalPlayer().actorNumber ? myAbsoluteIndex
                         : seatOfActor_.count(call.senderActorNumber) ? seatOfActor_.at(call.senderActorNumber)
                                                                       : -1;
        const table::Player* holder = ValidSeat(seat) && Players() ? Players()->GetPlayer(seat) : nullptr;
        // A seat's name names its holder only while no other seat bears it.
        const auto bearers = std::count_if(Players()->GetPlayerList().begin(), Players()->GetPlayerList().end(),
                                           [&](const table::Player* p) {
                                               return p != nullptr && holder != nullptr && p->isOccupied &&
                                                      p->playerName == holder->playerName;
                                           });
        named = holder != nullptr && bearers == 1 && namedBy(holder->playerName);
    }
    if (!named) return Drop(call, "a chat line in another player's name");
    if (onChatMessage) onChatMessage(message);
}

// The tip button has taken the tip off the local seat already. The other copies pay the seat's
// moves from the balance its owner last sent them, and a move that takes every chip the seat has
// (an all-in, a call the chips do not cover) pays what that balance holds: the tip must leave the
// seat at one point in the order of the moves for every copy, not while a move of the seat is on
// its way. So the seat keeps its chips until the tip comes back from the service and no move of
// the seat is awaited; its new balance is sent then, before any later move of the seat.
void NetworkManager::TipEffect_OnNetwork(int playerIndex) {
    if (HouseDealt()) {
        // The dealer takes the tip off the seat when it reaches it, in order with the moves.
        Send(calls::TipEffect_OnNetwork{playerIndex});
        return;
    }
    if (playerIndex == myAbsoluteIndex && myAbsoluteIndex != -1) {
        // The profile pays now; the seat pays when the tip comes back from the service, in order
        // with the seat's moves (ChargeTipsInOrder), and a tip that never comes back is refunded.
        if (auto* profile = table::ProfileLink::Instance()) profile->UpdateChips(-table::DEALER_TIP);
        ++tipsUncharged_;
    }
    Send(calls::TipEffect_OnNetwork{playerIndex});
}

void NetworkManager::RPC_TipEffect_OnNetwork(const RemoteCall& call, const calls::TipEffect_OnNetwork& arguments) {
    const int seat = arguments.playerIndex;
    if (!ValidSeat(seat) || !MaySpeakForSeat(call, seat)) return Drop(call, "not the tipper's seat");
    if (HouseDealt()) {
        if (FromMaster(call)) return;
        if (isHouseDealer) {
            table::Player* tipper = Players()->GetPlayer(seat);
            if (tipper == nullptr || tipper->balance < table::DEALER_TIP) return Drop(call, "a tip beyond the seat's chips");
            tipper->SetBalance(tipper->balance - table::DEALER_TIP);
            Game()->OnSeatChargedByMaster(seat, table::DEALER_TIP);
            UpdateBalanceOnNetwork(seat, tipper->balance);
        }
        if (onTipEffect) onTipEffect(seat);
        return;
    }
    if (call.senderActorNumber == client_->LocalPlayer().actorNumber && seat == myAbsoluteIndex &&
        tipsOrdered_ < tipsUncharged_) {
        ++tipsOrdered_;
        StartRoutine(ChargeTipsInOrder());
    }
    if (onTipEffect) onTipEffect(seat);
}

engine::Routine NetworkManager::ChargeTipsInOrder() {
    // A request the master dropped never comes back: it is awaited for a few seconds at most.
    co_await engine::WaitUntil([this] { return app().Time() >= ownMoveAwaitedUntil_; });
    table::Player* mine = myAbsoluteIndex == -1 ? nullptr : Players()->GetMyPlayer();
    for (; tipsOrdered_ > 0; --tipsOrdered_, --tipsUncharged_) {
        if (mine != nullptr && mine->balance >= table::DEALER_TIP) {
            mine->SetBalance(mine->balance - table::DEALER_TIP);
            tipsCharged += table::DEALER_TIP;
            UpdateBalanceOnNetwork(myAbsoluteIndex, mine->balance);
        } else if (auto* profile = table::ProfileLink::Instance()) {
            // The seat's chips went to the table first: the tip does not happen.
            profile->UpdateChips(table::DEALER_TIP);
        }
    }
    if (tipsUncharged_ > 0) co_return;
    auto held = std::move(heldOwnMoves_);
    heldOwnMoves_.clear();
    for (const auto& move : held) Request_MakeMoveOnNetwork(move.turnIndex, move.moveType, move.amount);
}

void NetworkManager::PlayEmoji_OnNetwork(int emojiIndex) {
    Send(calls::PlayEmoji_OnNetwork{myAbsoluteIndex, emojiIndex});
}

void NetworkManager::RPC_PlayEmoji_OnNetwork(const RemoteCall& call, const calls::PlayEmoji_OnNetwork& arguments) {
    const int seat = arguments.playerIndex;
    if (!ValidSeat(seat) || !MaySpeakForSeat(call, seat)) return Drop(call, "not the sender's seat");
    if (onEmoji) onEmoji(seat, arguments.emojiIndex);
}

// ---- 28 to 30: tournaments ----

void NetworkManager::SetTarget_Spinner_SpinNWin_OnNetwork(int target) {
    Send(calls::SetTarget_Spinner_SpinNWin_OnNetwork{target});
}

void NetworkManager::RPC_SetTarget_Spinner_SpinNWin_OnNetwork(
    const RemoteCall& call, const calls::SetTarget_Spinner_SpinNWin_OnNetwork& arguments) {
    if (!FromMaster(call)) return Drop(call, "not a wheel result");
    if (onSpinTarget) onSpinTarget(arguments.target);
}

void NetworkManager::SpinStopped_OnNetwork() { Send(calls::SpinStopped_OnNetwork{}); }

void NetworkManager::RPC_SpinStopped_OnNetwork(const RemoteCall& call, const calls::SpinStopped_OnNetwork&) {
    if (!FromMaster(call)) return Drop(call, "only the master stops the wheel");
    // The wheel starts the table once: a second stop (a master that took over during the wheel
    // after its predecessor's stop went out) starts nothing more.
    if (IsMasterClient() && !Game()->isTableStarted) InitializeRoundOnNetwork();
}

void NetworkManager::IncrementBlindsOnNetwork(float smallBlindValue) {
    Send(calls::IncrementBlindsOnNetwork{smallBlindValue});
}

void NetworkManager::RPC_IncrementBlindsOnNetwork(const RemoteCall& call,
                                                  const calls::IncrementBlindsOnNetwork& arguments) {
    if (!FromMaster(call)) return Drop(call, "not a blind rise from the master");
    const float value = arguments.smallBlindValue;
    Game()->RaiseBlinds(value);
    if (onBlindsIncremented) onBlindsIncremented(value);
}

// ---- Start check and computer players ----

void NetworkManager::StartRoundIfNotInProgress() {
    auto* game = Game();
    if (game->isRoundInProgress || game->isWaitingBeforeNextRound || game->isTableStarted) return;
    auto* selection = lobby::PlayerSelection::Instance();
    const auto mode = selection ? selection->gameMode : lobby::GameMode::NORMAL;
    const platform::Room* room = client_->CurrentRoom();
    // The house dealer is no player of the tournament.
    const std::size_t peers = room ? room->players.size() - (isHouseDealer ? 1 : 0) : 0;
    if (mode == lobby::GameMode::NORMAL) {
        AddBotsAndStart();
    } else if (mode == lobby::GameMode::SITNGO && peers == 5) {
        InitializeRoundOnNetwork();
    } else if (mode == lobby::GameMode::SPINNWIN && peers == 3 && onSpinWheel) {
        onSpinWheel();
    }
}

void NetworkManager::AddBotsAndStart() {
    auto& random = app().GetRandom();
    auto* players = Players();
    auto* selection = lobby::PlayerSelection::Instance();
    const float smallBlind = selection ? selection->smallBlind : Game()->tableInfo.smallBlindAmount;
    const int avatars = View().AvatarCount();
    const int count = random.Range(2, 4);
    for (int i = 0; i < count; ++i) {
        if (players->GetFreeSeats() == 0) break;
        const int seat = players->GetNextUnoccupiedPlayerIndex();
        const float balance = random.Range(40.0f, 100.0f) * smallBlind;
        ApplyBot(seat, balance, random.Range(0, avatars));
        // Peers seated already (this master took the role before the table started) learn of
        // the computer seat at once: later joiners ask for it, these would never hear of it.
        const platform::Room* room = client_->CurrentRoom();
        if (room != nullptr && room->players.size() > 1) SendMyPlayerDataToAll(seat, -1);
    }
    InitializeRoundOnNetwork();
}

void NetworkManager::ApplyBot(int seatIndex, float balance, int avatarIndex) {
    if (!IsMasterClient()) return;
    table::Player* seat = Players()->GetPlayer(seatIndex);
    if (seat == nullptr) return;
    seat->isBot = true;
    Players()->SetPlayerOccupied(seatIndex, true);
    seat->ActivateOccupiedObjects();
    seat->SetBalance(balance);
    seat->SetAvatarIndex(avatarIndex);
}

// ---- Focus and the master hand-over ----

void NetworkManager::OnApplicationFocus(bool hasFocus) {
    if (!client_->InRoom()) return;
    if (app().CurrentScreen() != "GameScene") return;
    if (!hasFocus) {
        if (IsMasterClient()) {
            SetNextPlayerAsMasterClient();
            client_->Flush();
        }
        isApplicationPaused = true;
        PublishMyProperties();
        View().HidePlayerControls_Active();
        return;
    }
    RegainFocus();
}

void NetworkManager::RegainFocus() {
    if (isAllPlayerMinimized && isAllPlayerMinimized()) return;
    isApplicationPaused = false;
    PublishMyProperties();
    auto* game = Game();
    const platform::Room* room = client_->CurrentRoom();
    if (game == nullptr || room == nullptr) return;
    // This client delivers the room's property changes in order with the calls, and the master
    // writes "CURRENT_TURN_INDEX" after the turn message it belongs to, so the properties are
    // never newer than this copy's turn: they can only put an older turn back. The clock's
    // elapsed time is taken from them when it is for this very turn and ahead of this copy's
    // clock (which does not count while the app is in the background).
    const auto elapsed = ReadFloat(room->customProperties, kElapsedTurnTime);
    const auto turn = ReadInt(room->customProperties, kTurnIndex);
    if (game->turnTimer) {
        table::TurnTimer& timer = *game->turnTimer;
        if (!IsMasterClient() && timer.IsShown() && turn && *turn == game->currentTurnIndex && elapsed &&
            std::isfinite(*elapsed) && *elapsed > timer.time_elapsedTurnTime) {
            timer.time_elapsedTurnTime = std::min(*elapsed, timer.time_totalTurnTime);
        }
        timer.SetTurnTimerPosition();
    }
    if (!game->isRoundInProgress || !game->isCardsDistributed) return;
    table::TableView& view = View();
    const table::Player* mine = Players()->GetMyPlayer();
    if (mine && game->currentTurnIndex == myAbsoluteIndex && mine->isActive && !mine->isFolded && !mine->isAllIn) {
        view.ShowPlayerControls_Active();
        view.HidePlayerControls_Passive();
    } else {
        view.HidePlayerControls_Active();
        view.CheckPassiveControls();
        view.ShowPlayerControls_Passive();
    }
}

void NetworkManager::SetNextPlayerAsMasterClient() {
    const platform::Room* room = client_->CurrentRoom();
    if (room == nullptr || room->players.size() <= 1 || client_->KeepAliveInBackground() <= 0) return;
    const int me = client_->LocalPlayer().actorNumber;
    auto handTo = [this](const platform::RoomPlayer& player) { HandMasterTo(player.actorNumber); };
    for (const auto& player : room->players) {
        if (player.actorNumber == me) continue;
        if (!ReadFlag(player.customProperties, kPaused) && ReadFlag(player.customProperties, kActive)) {
            return handTo(player);
        }
    }
    for (const auto& player : room->players) {
        if (player.actorNumber == me) continue;
        if (!ReadFlag(player.customProperties, kPaused)) return handTo(player);
    }
}

void NetworkManager::HandMasterTo(int actorNumber) {
    if (!client_->SetMasterClient(actorNumber).ok()) return;
    engine::Log::Info(kLog, "Master client switched");
    handingOver_ = true;
    StartRoutine(HandOverExpiry(++handOverAttempt_));
}

engine::Routine NetworkManager::HandOverExpiry(int attempt) {
    co_await engine::Wait(3);
    if (!handingOver_ || attempt != handOverAttempt_) co_return;
    // The service did not confirm the switch (the chosen peer left meanwhile): this peer goes on
    // as master and takes up what the table owes since it asked.
    handingOver_ = false;
    engine::Log::Info(kLog, "the master role stays here");
    if (!client_->IsMasterClient() || myAbsoluteIndex == -1) co_return;
    if (auto* game = Game()) game->TakeOverAsMaster();
    PayForAGoneSettlingMaster();
    auto held = std::move(heldRequests_);
    heldRequests_.clear();
    for (const RemoteCall& call : held) {
        if (client_->FindPlayer(call.senderActorNumber) != nullptr) OnRemoteCall(call);
    }
}

bool NetworkManager::HoldWhileHandingOver(const RemoteCall& call) {
    if (!client_->IsMasterClient() || !handingOver_) return false;
    // An answer now would reach the requester after the switch and be refused: the requester
    // asks the new master instead, and if the switch fails this peer answers after all.
    heldRequests_.push_back(call);
    return true;
}

bool NetworkManager::AnotherPeerIsActive() const {
    const platform::Room* room = client_->CurrentRoom();
    if (room == nullptr) return false;
    for (const auto& player : room->players) {
        if (player.actorNumber != client_->LocalPlayer().actorNumber && ReadFlag(player.customProperties, kActive)) {
            return true;
        }
    }
    return false;
}

}  // namespace net
