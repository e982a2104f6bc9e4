#pragma once

#include <cassert>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cards/CardsData.h"
#include "cards/DeckCommitment.h"
#include "engine/Controller.h"
#include "engine/Routine.h"
#include "net/HouseBank.h"
#include "net/PlayerData.h"
#include "net/TableCalls.h"
#include "platform/RoomClient.h"
#include "table/TableNetwork.h"
#include "table/TableTypes.h"
#include "table/TournamentBank.h"

namespace net {

// The table's message layer: every step of a hand travels as a named remote call of the room
// service, and each receiver runs the table operation of the same meaning. The master client
// decides; the other peers ask it and mirror what it announces.
//
// Receivers check the sender the room service stamped on each call: a call that names a seat is
// accepted only from the peer seated there or from the master, and the master's own
// announcements only from the master.
class NetworkManager : public table::TableNetwork, public platform::RoomClientListener {
public:
    explicit NetworkManager(platform::RoomClient& client);
    ~NetworkManager() override;

    // The app's message layer, or null before one is created.
    // The room session is the table's one message layer, so the table's instance is this one.
    static NetworkManager* Instance() {
        TableNetwork* network = TableNetwork::Instance();
        assert(network == nullptr || dynamic_cast<NetworkManager*>(network) != nullptr);
        return static_cast<NetworkManager*>(network);
    }

    // This app is the house dealer of its room: the master for the room's whole life, with no
    // seat; it keeps every seat's chips and sends each player only the cards that player may see.
    bool isHouseDealer = false;
    // Where the house dealer keeps the players' chips; none: every player's buy-in is granted at
    // the table alone (within its limits).
    HouseBank* houseBank = nullptr;
    // House dealer of a spin-and-win table: the wheel's multiplier once it has picked it.
    float wheelMultiplier = 0;
    // The house deals this table (the room says so): its master alone speaks for the seats, their
    // holders, the cards and the chips.
    bool HouseDealt() const override;

    // The local peer's own published live player properties.
    bool isApplicationPaused = false;
    bool isActive = false;
    int seatIndexProperty = -1;

    platform::RoomClient& Client() const { return *client_; }
    // Whether this peer takes the master's decisions now. A master that has asked the service to
    // hand its role over takes none: they would reach the others after the switch and be refused,
    // while the new master already takes them up. If the switch is not confirmed in time, this
    // peer goes on as master.
    bool IsMasterClient() const override { return client_->IsMasterClient() && !handingOver_; }
    bool IsRoomMaster() const override { return client_->IsMasterClient(); }

    void Awake() override;
    void OnDestroy() override;
    void OnApplicationFocus(bool hasFocus) override;

    // Sending operations; each sends the call of the same name with the "RPC_" prefix.
    void NotifyMasterClient_MyPlayerJoinedRoom() override;
    void SendMyPlayerDataToAll(int playerIndex, int roomPlayerIndex);
    void RequestPlayerData();
    void RequestGameData();
    void UpdateBalanceOnNetwork(int playerIndex, float balance) override;
    void InitializeRoundOnNetwork();
    void ResetRoundOnNetwork() override;
    void SetActiveStatusForAllPlayersOnNetwork() override;
    void SetNextBlindsIndexOnNetwork() override;
    // The dealing master's commitment to the hand's deck, sent just before the deal.
    void CommitDeck(const std::string& commitment);
    void SetCardInfo(const std::string& cardsData_json);
    void RevealDeckOnNetwork() override;
    void StartRoundOnNetwork() override;
    void Request_MakeMoveOnNetwork(int turnIndex, table::MoveType moveType, float amount) override;
    void NextTurnOnNetwork(float waitTime) override;
    void CycleOverOnNetwork() override;
    void OpenCommunityCardOverNetwork() override;
    void EndRound_SinglePlayerNotFoldedOnNetwork(int winningPlayerIndex) override;
    void EndRound_AllPlayersAllInOnNetwork() override;
    void EndRound_RoundOverIfCycleEndsAfterRiver() override;
    void CollectAllBetAmountsToMainPot_OnNetwork() override;
    void CreateSidePotsForAllInPlayers_OnNetwork() override;
    void NewBettingRound_OnNetwork() override;
    void CreateChatMessage_OnNetwork(const std::string& message);
    // A tip to the dealer from a seat. The local seat's tip is charged here: the profile at once,
    // the seat when the tip comes back from the service.
    void TipEffect_OnNetwork(int playerIndex);
    void PlayEmoji_OnNetwork(int emojiIndex);
    void SetTarget_Spinner_SpinNWin_OnNetwork(int target);
    void SpinStopped_OnNetwork();
    void IncrementBlindsOnNetwork(float smallBlindValue);

    // Master only: turns a seat into a computer seat.
    void ApplyBot(int seatIndex, float balance, int avatarIndex);
    // The hand-over of the master role when this app loses focus.
    void SetNextPlayerAsMasterClient();

    // Hooks for screen parts that live elsewhere (chat, emoji, the spin wheel, the blind
    // countdown, the room session); each is optional.
    std::function<void(const std::string&)> onChatMessage;
    std::function<void(int playerIndex, int emojiIndex)> onEmoji;
    std::function<void(int target)> onSpinTarget;
    std::function<void()> onStartIncrementBlindTimer;
    std::function<void(float smallBlind)> onBlindsIncremented;
    std::function<bool()> isAllPlayerMinimized;
    std::function<void(int playerIndex)> onTipEffect;
    // The spin-and-win start: the master picks the wheel result.
    std::function<void()> onSpinWheel;
    // Called when the master finds no free seat for this peer (the room filled up meanwhile).
    std::function<void()> onNoSeatAvailable;

    // Every peer calls this when the turn passes to the next seat: the master then relays one
    // move for the new turn, even one pressed in the second before its clock starts.
    void TurnStarted() override;
    // The master's start check, run after each seat assignment (and by a new master that has
    // seen no hand yet).
    void StartRoundIfNotInProgress() override;

    // Whether another peer in the room has published that it takes part in the table's hands
    // ("IS_ACTIVE", set from the first start message on): the table has started.
    bool AnotherPeerIsActive() const override;

    // The room's open flag and the turn's room properties ("CURRENT_TURN_INDEX",
    // "ELAPSED_TURN_TIME"), which a peer back in the foreground reads.
    void SetRoomIsOpen(bool isOpen) override;
    void PublishTurn(int turnIndex) override;
    void PublishElapsedTurnTime(int seconds) override;

    // The player-list position of the local peer; 0 when it is not found.
    int MyRoomPlayerIndex() const;
    // The actor number of the peer known to hold a seat, or 0.
    int SeatHolder(int seatIndex) const;

    // platform::RoomClientListener
    void OnRemoteCall(const platform::RemoteCall& call) override;
    void OnPlayerPropertiesChanged(const platform::RoomPlayer& player,
                                   const platform::PlayerPropertiesChange& change) override;
    void OnPlayerLeft(const platform::RoomPlayer& player, platform::LeaveCause cause) override;
    void OnMasterClientSwitched(const platform::RoomPlayer& newMaster) override;
    void OnRoomPropertiesChanged(const platform::RoomPropertiesChange& change) override;

    // Chips the local player has tipped the dealer at this table, counted when each tip took
    // its place among the moves and left the seat.
    float tipsCharged = 0;
    // Calls dropped by the checks, for tests and the simulator.
    int droppedCalls = 0;
    // Published seat indices that were not the publisher's seat.
    int refusedSeatClaims = 0;
    // What a house dealer refused of the players: balances they announced, and moves or blinds
    // out of turn or beyond their chips (each is counted in droppedCalls as well).
    int refusedBalanceClaims = 0;
    int refusedMoves = 0;
    // What this peer made of the decks of the hands it took part in (cards/DeckCommitment.h), and
    // its verdict on the last one.
    int decksVerified = 0;
    int decksNotVerified = 0;
    int decksNotVerifiable = 0;
    cards::DeckCheck lastDeckCheck;

    // The deal record as the player at `seat` may see it (-1 marks a card it may not): its own
    // hole cards, the first `boardCards` community cards and, with `showdown`, the hole cards of
    // every seat still in the hand.
    static cards::CardsData VisibleTo(const cards::CardsData& deal, int seat, int boardCards, bool showdown,
                                      const std::vector<bool>& inHand);

private:
    // A call's entry: it decodes the call's arguments as declared and runs the receiver.
    using Receiver = void (NetworkManager::*)(const platform::RemoteCall&);
    struct CallSpec {
        Receiver receive;
        const calls::CallInfo* info;
    };
    // The receiver of every table call, by the call's name.
    static const std::map<std::string_view, CallSpec, std::less<>>& Calls();
    // The entry of the call that `Handler` takes the arguments of.
    template <auto Handler>
    static std::pair<std::string_view, CallSpec> ReceivedBy();
    template <auto Handler>
    void Receive(const platform::RemoteCall& call);

    void SendSeatRecordTo(int playerIndex, int actorNumber);
    // House dealer: sends every player its own view of the deal (VisibleTo) and applies the whole
    // record here.
    void SendDealToEachPlayer(int boardCards, bool showdown);
    // House dealer: publishes who holds which seat ("SEAT_HOLDERS"), the players' one source for it.
    void PublishSeatHolders();
    // A player: takes the holders the house dealer published.
    void ReadSeatHolders(const platform::Properties& roomProperties);
    // House dealer: the seat record of a holder gives its name and avatar, and the first one the
    // buy-in it asks for; the balance is the dealer's.
    void TakeHoldersRecord(int seat, const PlayerData& record);
    // Who sent a seat record: the master about another's seat, the seat's holder, or the
    // master about its own seat (both at once).
    enum class SeatRecordSource { MASTER, HOLDER, MASTER_HOLDER };
    void ApplySeatRecord(const PlayerData& record, SeatRecordSource source);
    // Sends a call to its declared target; SendTo sends one to a single peer.
    template <typename Call>
    void Send(const Call& call);
    template <typename Call>
    void SendTo(int actorNumber, const Call& call);
    void SendEncoded(platform::CallTarget target, std::string_view name, std::vector<platform::Value> arguments);
    void SendEncodedTo(int actorNumber, std::string_view name, std::vector<platform::Value> arguments);
    int ActorAtPosition(int roomPlayerIndex) const;
    bool FromMaster(const platform::RemoteCall& call) const;
    bool MaySpeakForSeat(const platform::RemoteCall& call, int seatIndex) const;
    void Drop(const platform::RemoteCall& call, std::string_view why);
    void PublishMyProperties();
    // New blind seats: their blinds are owed.
    void BlindsAnnounced();
    // The master that began the settling of the hand is gone: this master pays its computer
    // seats.
    void PayForAGoneSettlingMaster();
    engine::Routine NextTurnAfter(float waitTime);
    // Takes the tips of the local seat that came back from the service off its balance once no
    // move of the seat is on its way, then sends the moves held meanwhile.
    engine::Routine ChargeTipsInOrder();
    void AddBotsAndStart();
    void RegainFocus();
    // The master's answers to a joiner's requests for the seats and the hand.
    enum class Answer { SEAT_RECORDS, SNAPSHOT };
    engine::Routine AnswerOnceCaughtUp(int requester, Answer answer);
    void SendSeatRecords(int requester);
    void SendSnapshot(int requester);
    // Asks the service to make another peer master; see IsMasterClient.
    void HandMasterTo(int actorNumber);
    engine::Routine HandOverExpiry(int attempt);
    // Keeps a request for a seat, the seats or the hand that reaches this peer while it hands
    // the master role over; true when it was kept.
    bool HoldWhileHandingOver(const platform::RemoteCall& call);

    // The current hand's deck as this peer learned of it; cleared by the next hand's reset.
    struct DeckWatch {
        bool committed = false;
        std::string commitment;
        int handNumber = 0;
        // The hand's deal reached this peer, and whether a commitment came before it (without
        // one, the peer came in during the hand).
        bool dealSeen = false;
        bool dealtWithoutCommitment = false;
        bool checked = false;
    };
    // Takes down, logs and reports the verdict on the current hand's deck.
    void DeckChecked(const cards::DeckCheck& check, const std::vector<std::string>& revealed, const std::string& salt);

    // The receivers, each given its call's arguments once they decoded as declared.
    void RPC_NotifyMasterClient_MyPlayerJoinedRoom(const platform::RemoteCall& call,
                                                   const calls::NotifyMasterClient_MyPlayerJoinedRoom& arguments);
    // The seat a returning player asks for ("RECONNECTION_SEAT_INDEX"), when it is free; -1
    // otherwise.
    int ReturningSeat(int actor) const;
    // Settles the tournament fee the device recorded beside the table to reconnect to, before
    // `seat` of this room replaces that entry: a fee of this very seat (the app ended while it
    // was held) is given back to resume when the seat pays one (`paysFee`); any other recorded
    // fee is refunded if its tournament had not begun, and forgotten.
    std::optional<table::TournamentBank::FeeRecord> SettleRecordedFee(int seat, bool paysFee);
    void RPC_AssignSeatIndexToPlayer(const platform::RemoteCall& call, const calls::AssignSeatIndexToPlayer& arguments);
    void RPC_SendMyPlayerInfo(const platform::RemoteCall& call, const calls::SendMyPlayerInfo& arguments);
    void RPC_RequestPlayerData(const platform::RemoteCall& call, const calls::RequestPlayerData& arguments);
    void RPC_RequestGameData(const platform::RemoteCall& call, const calls::RequestGameData& arguments);
    void RPC_SendGameData(const platform::RemoteCall& call, const calls::SendGameData& arguments);
    void RPC_UpdateBalanceOnNetwork(const platform::RemoteCall& call, const calls::UpdateBalanceOnNetwork& arguments);
    void RPC_InitializeRoundOnNetwork(const platform::RemoteCall& call,
                                      const calls::InitializeRoundOnNetwork& arguments);
    void RPC_ResetRoundOnNetwork(const platform::RemoteCall& call, const calls::ResetRoundOnNetwork& arguments);
    void RPC_SetPlayerActivateStatusOnNetwork(const platform::RemoteCall& call,
                                              const calls::SetPlayerActivateStatusOnNetwork& arguments);
    void RPC_SendBlindsIndexOnNetwork(const platform::RemoteCall& call,
                                      const calls::SendBlindsIndexOnNetwork& arguments);
    void RPC_SetCardInfo(const platform::RemoteCall& call, const calls::SetCardInfo& arguments);
    void RPC_CommitDeck(const platform::RemoteCall& call, const calls::CommitDeck& arguments);
    void RPC_RevealDeck(const platform::RemoteCall& call, const calls::RevealDeck& arguments);
    void RPC_StartRoundOnNetwork(const platform::RemoteCall& call, const calls::StartRoundOnNetwork& arguments);
    void RPC_Request_MakeMoveOnNetwork(const platform::RemoteCall& call,
                                       const calls::Request_MakeMoveOnNetwork& arguments);
    void RPC_MakeMoveOnNetwork(const platform::RemoteCall& call, const calls::MakeMoveOnNetwork& arguments);
    void RPC_NextTurnOnNetwork(const platform::RemoteCall& call, const calls::NextTurnOnNetwork& arguments);
    void RPC_CycleOverOnNetwork(const platform::RemoteCall& call, const calls::CycleOverOnNetwork& arguments);
    void RPC_OpenCommunityCardOverNetwork(const platform::RemoteCall& call,
                                          const calls::OpenCommunityCardOverNetwork& arguments);
    void RPC_EndRound_SinglePlayerNotFoldedOnNetwork(const platform::RemoteCall& call,
                                                     const calls::EndRound_SinglePlayerNotFoldedOnNetwork& arguments);
    void RPC_EndRound_AllPlayersAllInOnNetwork(const platform::RemoteCall& call,
                                               const calls::EndRound_AllPlayersAllInOnNetwork& arguments);
    void RPC_EndRound_RoundOverIfCycleEndsAfterRiver(const platform::RemoteCall& call,
                                                     const calls::EndRound_RoundOverIfCycleEndsAfterRiver& arguments);
    void RPC_CollectAllBetAmountsToMainPot_OnNetwork(const platform::RemoteCall& call,
                                                     const calls::CollectAllBetAmountsToMainPot_OnNetwork& arguments);
    void RPC_CreateSidePotsForAllInPlayers_OnNetwork(const platform::RemoteCall& call,
                                                     const calls::CreateSidePotsForAllInPlayers_OnNetwork& arguments);
    void RPC_NewBettingRound_OnNetwork(const platform::RemoteCall& call,
                                       const calls::NewBettingRound_OnNetwork& arguments);
    void RPC_CreateChatMessage_OnNetwork(const platform::RemoteCall& call,
                                         const calls::CreateChatMessage_OnNetwork& arguments);
    void RPC_TipEffect_OnNetwork(const platform::RemoteCall& call, const calls::TipEffect_OnNetwork& arguments);
    void RPC_PlayEmoji_OnNetwork(const platform::RemoteCall& call, const calls::PlayEmoji_OnNetwork& arguments);
    void RPC_SetTarget_Spinner_SpinNWin_OnNetwork(const platform::RemoteCall& call,
                                                  const calls::SetTarget_Spinner_SpinNWin_OnNetwork& arguments);
    void RPC_SpinStopped_OnNetwork(const platform::RemoteCall& call, const calls::SpinStopped_OnNetwork& arguments);
    void RPC_IncrementBlindsOnNetwork(const platform::RemoteCall& call,
                                      const calls::IncrementBlindsOnNetwork& arguments);

    platform::RoomClient* client_;
    // Who holds which seat, by actor number: the master records whom it seated; every peer also
    // learns holders from the published "SEAT_INDEX" and from a peer's own first seat record.
    std::map<int, int> seatOfActor_;
    // Human seats whose balance this peer has from their holder (its seat record or a balance
    // message); the master's record of the others' balances stands in until then.
    std::set<int> balanceFromHolder_;
    // Seat records that arrived before this peer had a seat and its seat list.
    std::vector<std::pair<PlayerData, SeatRecordSource>> pendingSeatRecords_;
    bool moveRelayedThisTurn_ = false;
    // The blinds of the hand this master relayed.
    bool smallBlindRelayed_ = false;
    bool bigBlindRelayed_ = false;
    bool moveAppliedThisTurn_ = false;
    // The local seat's dealer tips: pressed and not yet taken off the seat, and of those, the
    // ones the service has put in its order of calls.
    int tipsUncharged_ = 0;
    int tipsOrdered_ = 0;
    // A move of the local seat was requested and has not come back: until when it is awaited.
    double ownMoveAwaitedUntil_ = -1;
    // Moves of the local seat requested while a tip of it was not taken yet.
    std::vector<calls::Request_MakeMoveOnNetwork> heldOwnMoves_;
    // Calls this peer sent to all through the service that have not come back to it yet.
    int viaServerInFlight_ = 0;
    bool handingOver_ = false;
    int handOverAttempt_ = 0;
    std::vector<platform::RemoteCall> heldRequests_;
    // This peer knows the table as the master has it: it seated itself as master, or it applied a
    // snapshot of another master. A peer that becomes master without knowing it gives the role
    // back once (to the peer it came from) rather than run a table it has not seen.
    bool knowsTable_ = false;
    bool gaveRoleBack_ = false;
    // The master that announced the end of the current hand: it pays the computer seats of that
    // settling, even when the role moves on meanwhile.
    int settlingMaster_ = 0;
    int currentMaster_ = 0;
    // House dealer: the seats whose buy-in is asked for, those still waiting for the bank's
    // answer (they sit out until it comes), and the holder of each seat that bought in.
    std::set<int> boughtIn_;
    std::set<int> awaitingBuyIn_;
    std::map<int, int> buyerOfSeat_;
    // House dealer: players who left during a hand, by seat: they cash out once it is settled.
    std::map<int, int> leftDuringHand_;
    // House dealer of a tournament: the buy-in each seat brought, whether the tournament began
    // (the fees are spent) and whether its prize is paid.
    std::map<int, float> buyInOfSeat_;
    bool tournamentStarted_ = false;
    bool prizePaid_ = false;
    // House dealer: once a begun tournament has one player left with chips, that player is paid
    // the prize: 2.5 times their buy-in at a sit-and-go, the wheel's multiple at a spin-and-win.
    void PayTheWinnerIfDecided();
    // House dealer: pays each seat's player what the seat holds (the table ends, or they left).
    void CashOut(int seat);
    // House dealer, the table ending during a hand (the server stops, or the room is closed
    // under its players): nobody wins that hand, so each player still seated gets back what the
    // seat held when it began, as the recovery of a crashed table pays. Whoever left during the
    // hand folded by leaving: their bets stay the hand's.
    void UndoTheUnfinishedHand();
    // House dealer, a begun tournament ending before it has a winner (the server stops): each
    // player still at the table gets the entry fee back. Whoever left it gave the fee up.
    void RefundAnUnfinishedTournament();
    // House dealer at a cash table: each seat's holder and chips as the current hand began.
    std::map<int, std::pair<int, float>> heldAtReset_;
    void CashOutEveryone();
    // Goes false when this controller is destroyed: a bank answer that comes later does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int previousMaster_ = 0;
    double previousMasterUntil_ = 0;
    DeckWatch deckWatch_;
    // The hand number this peer's own last commitment carried.
    int committedHandNumber_ = 0;
};

}  // namespace net
