#pragma once

#include "engine/Controller.h"
#include "table/TableTypes.h"

namespace table {

// What the table asks of the message layer it plays over: who decides (the master client), the
// local seat, and the calls that carry each step of a hand to the other peers. Each sending
// operation sends the remote call of the same name; the receivers run the table operation of the
// same meaning. The table's session with the room service (net::NetworkManager) implements it
// and lives for the whole run of the app.
class TableNetwork : public engine::KeptController<TableNetwork> {
public:
    // The local seat index, -1 before the master assigns one.
    int myAbsoluteIndex = -1;

    // Whether this peer takes the master's decisions now: not while it hands the role over.
    virtual bool IsMasterClient() const = 0;
    // Whether the room service names this peer master, even while it hands the role over.
    virtual bool IsRoomMaster() const = 0;
    // Whether another peer has published that it takes part in the table's hands: the table has
    // started.
    virtual bool AnotherPeerIsActive() const = 0;
    // The house deals this table: a dealer the server runs is its master, holds no seat and keeps
    // every seat's chips; no player is ever its master.
    virtual bool HouseDealt() const { return false; }

    // Seating and the start check.
    virtual void NotifyMasterClient_MyPlayerJoinedRoom() = 0;
    virtual void StartRoundIfNotInProgress() = 0;
    // Whether the room service lets further players join the room.
    virtual void SetRoomIsOpen(bool isOpen) = 0;

    // The hand's start.
    virtual void ResetRoundOnNetwork() = 0;
    virtual void SetActiveStatusForAllPlayersOnNetwork() = 0;
    virtual void SetNextBlindsIndexOnNetwork() = 0;
    virtual void StartRoundOnNetwork() = 0;

    // Moves and turns.
    virtual void Request_MakeMoveOnNetwork(int turnIndex, MoveType moveType, float amount) = 0;
    virtual void NextTurnOnNetwork(float waitTime) = 0;
    // Every peer calls this when the turn passes to the next seat.
    virtual void TurnStarted() = 0;
    // Master only: publishes the turn's seat with no time elapsed yet, for peers that come back
    // to the foreground.
    virtual void PublishTurn(int turnIndex) = 0;
    // Master only: publishes the whole seconds the current turn has run.
    virtual void PublishElapsedTurnTime(int seconds) = 0;

    // Balances.
    virtual void UpdateBalanceOnNetwork(int playerIndex, float balance) = 0;

    // The streets and the end of a hand.
    virtual void CycleOverOnNetwork() = 0;
    virtual void CollectAllBetAmountsToMainPot_OnNetwork() = 0;
    virtual void CreateSidePotsForAllInPlayers_OnNetwork() = 0;
    virtual void NewBettingRound_OnNetwork() = 0;
    virtual void OpenCommunityCardOverNetwork() = 0;
    virtual void EndRound_SinglePlayerNotFoldedOnNetwork(int winningPlayerIndex) = 0;
    virtual void EndRound_AllPlayersAllInOnNetwork() = 0;
    virtual void EndRound_RoundOverIfCycleEndsAfterRiver() = 0;
    // Master only, once a hand is settled: reveals the deck this peer committed to and dealt the
    // hand from, for every peer to check; nothing when it dealt none.
    virtual void RevealDeckOnNetwork() {}
};

}  // namespace table
