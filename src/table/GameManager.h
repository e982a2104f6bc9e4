#pragma once

#include <map>
#include <optional>
#include <vector>

#include "cards/CommunityCardsRound.h"
#include "cards/DeckCommitment.h"
#include "engine/Controller.h"
#include "engine/Routine.h"
#include "table/HandRules.h"
#include "table/HandState.h"
#include "table/TableTypes.h"

namespace table {

class Player;
class TurnTimer;

// Watches the hands of one table from this peer's copy: simulators and tests check invariants
// with it. Every method is optional.
class TableObserver {
public:
    virtual ~TableObserver() = default;
    // The blind seats were announced: the hand's seats are set, nothing is bet yet.
    virtual void OnHandStart() {}
    // The deal record was applied.
    virtual void OnDeal() {}
    // A confirmed move was applied to a seat, which put `paid` into the pot by it.
    virtual void OnMove(int /*seatIndex*/, MoveType /*type*/, float /*amount*/, float /*paid*/) {}
    // The pot paid a seat.
    virtual void OnPotTransfer(int /*seatIndex*/, float /*amount*/) {}
    // The pot gave a seat back chips it put in that nobody matched.
    virtual void OnBetReturned(int /*seatIndex*/, float /*amount*/) {}
    // The hand is settled; `removed` is what the pot still held when it was set to 0.
    virtual void OnHandSettled(float /*removed*/) {}
    // The master committed to the hand's deck (before the deal, or just after it on the master).
    virtual void OnDeckCommitted(const std::string& /*commitment*/) {}
    // This peer checked the hand's deck, usually just after the settling; `revealed` is the
    // reveal's deck as card texts from the top and its salt, empty when there was none.
    virtual void OnDeckChecked(const cards::DeckCheck& /*check*/, const std::vector<std::string>& /*revealed*/,
                               const std::string& /*salt*/) {}
    // The hand was started over before its deal (its other seats went away); it never settles.
    virtual void OnHandStartedOver() {}
};

// Several observers of one table: every report goes to each of them, in the order they were added.
class TableObservers final : public TableObserver {
public:
    // An observer added twice is reported to once.
    void Add(TableObserver& observer);
    void Remove(TableObserver& observer);

    void OnHandStart() override;
    void OnDeal() override;
    void OnMove(int seatIndex, MoveType type, float amount, float paid) override;
    void OnPotTransfer(int seatIndex, float amount) override;
    void OnBetReturned(int seatIndex, float amount) override;
    void OnHandSettled(float removed) override;
    void OnDeckCommitted(const std::string& commitment) override;
    void OnDeckChecked(const cards::DeckCheck& check, const std::vector<std::string>& revealed,
                       const std::string& salt) override;
    void OnHandStartedOver() override;

private:
    template <typename Report>
    void Each(const Report& report) const;
    std::vector<TableObserver*> list_;
};

using CommunityCardsRound = cards::CommunityCardsRound;

// Runs the hands of one table: the pause between hands, the seats that play, the blinds, the
// deal, the turns with their clock, the streets and the end of a hand with its settling. The
// master client takes every decision; the other peers mirror its messages.
class GameManager : public engine::Controller<GameManager> {
public:
    CommunityCardsRound communityCardsRound = CommunityCardsRound::NONE;
    int smallBlindIndex = 0;
    int bigBlindIndex = 0;
    int currentTurnIndex = 0;
    int cycleOverIndex = 0;
    int cycleOverIndexStreak = 0;
    bool isCardsDistributed = false;
    bool isRoundInProgress = false;
    bool isWaitingBeforeNextRound = false;
    // Hands follow one another once the master started the table; the start check must not
    // start a second sequence while a hand is being settled (when the two flags above are both
    // false as well).
    bool isTableStarted = false;
    TurnTimer* turnTimer = nullptr;
    engine::Node* mainPotContainer = nullptr;
    engine::Label* text_MainPotAmount = nullptr;
    TableInfo tableInfo;
    float minimumRaiseAmount = 0;
    // The blinds of the current hand have been posted (a blind is posted once per hand).
    bool smallBlindPosted = false;
    bool bigBlindPosted = false;
    std::vector<engine::ParticleEffect*> ps_chips_potToPlayer;
    engine::Node* panel_Winner = nullptr;
    engine::Label* text_winningText = nullptr;

    void Start() override;

    // Flow.
    void WaitAndStartRound();
    void SetNextBlindsIndex();
    void BlindMove();
    void OnBlindsIndex(int smallBlind, int bigBlind);
    void StartRound();
    void StartTurn();
    void StopTurn();
    void ShowPlayerControlsIfMyTurn();
    void EndCurrentTurn();
    void NextTurn();
    void SetNextTurnIndex();
    int GetNextTurnIndex() const;
    void CycleOver();
    void ProceedToRiverCardRoundIfNoTurnPossible();
    void OpenCommunityCardsOnNetwork();
    void RoundOverIfSinglePlayerNotFolded(int seatIndex);
    void EndRound_AllPlayersAllIn();
    void RoundOverIfCycleEndsAfterRiver();
    void Reset();
    void WaitAndResetRound();
    void TimerOver();

    // Moves.
    void MakeMove(MoveType type, float amount);
    void Bet(float amount);
    void Raised(float amount);
    void SetCycleOverIndexOnFold();
    void NewBettingRound();

    // Pots.
    void CollectAllBetAmountsToMainPot();
    void CollectBetAmountsIntoMainPot(float amount);
    void SetMainPotAmount(float amount);
    // The pot with the round's bets that a collection has taken from the seats and adds on the
    // next frame: what a snapshot of the table carries, since the seats' bets it was given are
    // set to 0 by the next betting round.
    float PotWithBetsBeingCollected() const { return tableInfo.potAmount + betsBeingCollected_; }
    // The master's pot from its snapshot: it holds every collection this copy has begun (the
    // master sent them before it answered), so those add nothing more when they land.
    void SetPotFromSnapshot(float amount);
    void ShowMainPot();
    void HideMainPot();
    void TransferPotAmount(Player& player, float amount);
    void ChipsTransferEffect(Player& player);
    // The prize panel of the last player left at a tournament table; the prize is paid through
    // the table's TournamentBank.
    void ShowWinnerPanel(int gameMode);
    // A tournament's blinds rise to `smallBlind` (and twice that): from the next hand's reset.
    // The raise travels straight from the master while the moves travel through the service,
    // so a raise applied on arrival would fall at different points of a hand on different peers,
    // and their copies would post and pay different blinds. The reset comes from the master too,
    // after the raise, so every copy changes its blinds at the same point.
    void RaiseBlinds(float smallBlind);
    // The small blind of the next hand: the raised one, once a raise has come.
    float UpcomingSmallBlind() const { return raisedSmallBlind_.value_or(tableInfo.smallBlindAmount); }
    // Greys every card out, then shows the winner's five cards enlarged.
    void HighlightWinningPlayerCards(Player& winner);

    // This peer followed the current hand from its reset (it did not arrive during it).
    bool SawTheHandStart() const { return phase_ != HandPhase::IDLE; }

    // This peer's copy of the hand as the rules see it: the seats, blinds, pot, turn and street.
    // Read afresh at each call into one buffer, which the next call overwrites.
    const HandState& Hand() const;

    // Whether this peer is the room's master client now.
    bool IsMaster() const;
    // The local seat index, -1 before the master assigns one.
    int MySeat() const;
    bool HasSeat() const { return MySeat() != -1; }

    // This peer has just become the master client: it takes up the master's steps that the
    // previous master had scheduled but not sent (the next turn, the steps between streets, the
    // decision of a computer player whose turn runs).
    void TakeOverAsMaster();
    // The master that began the settling went away: this master pays the computer seats for it,
    // from what they held when the settling began, so that nothing paid or still to pay is lost.
    void TakeOverComputerSeatPayments();
    // A computer seat's balance arrived from the master that pays this settling (its balance
    // message, or its record of the seat): the balance stands.
    void OnComputerSeatBalanceFromPayer(int seatIndex);
    // The master took `amount` off a seat whose balance it keeps, outside the hand's moves (a
    // tip): a settling's payments to the seat start from what it holds after that.
    void OnSeatChargedByMaster(int seatIndex, float amount);
    // Every peer notes what the master will send next, so that a new master can send it.
    void OnStreetOpened();
    void OnCardsDealt();

    // How many hands have reached their settling on this peer, for tests and the simulator.
    int handsSettled = 0;
    // The table's observers; the table reports through `observer`, which reaches all of them.
    TableObservers observers;
    TableObserver* const observer = &observers;

private:
    // Whether the room stays open to players while hands are played: a cash table's free seats.
    bool TakesNewcomers() const;
    // Marks the hand as being settled; false when it already is.
    bool BeginSettling();
    engine::Routine WaitAndStartRound_(int fromStage);
    engine::Routine InitializeTurn_();
    engine::Routine ProceedToNextCycle_(HandPhase from);
    engine::Routine NextTurnAfter_(float waitTime);
    engine::Routine CollectToMainPot_(float amount, float wait);
    engine::Routine OpenAllCardsAndEndRound_();
    engine::Routine EndRound_LastPlayerSurvivor_(int seatIndex);
    engine::Routine WaitAndResetRound_();
    // A hand the house dealer starts over before its deal gives every seat back what it put in
    // (its blind): the dealer keeps the balances, so its word on them reaches every copy.
    void GiveBackBets();
    engine::Routine WaitForTheSettlingAndReset_();
    engine::Routine PlayTime_();
    void PayRank(std::size_t rankIndex, const std::vector<rules::Transfer>& payments);
    void ReturnToSeat(int seatIndex, float amount);
    void PayComputerSeat(Player& seat, float amount);

    // Where this peer's copy of the hand stands, with the steps still owed at its start, after a
    // turn's move and between the streets: a peer that becomes master takes up what its phase
    // says is owed.
    HandPhase phase_ = HandPhase::IDLE;
    mutable HandState hand_;
    // The round's bets a collection has taken that are not in the pot yet.
    float betsBeingCollected_ = 0;
    // Counts the snapshots applied: a collection begun before one adds nothing when it lands.
    int potSnapshots_ = 0;
    std::optional<float> raisedSmallBlind_;
    // When the next turn is due, while one is owed (after a move that did not end the hand).
    std::optional<double> nextTurnDueAt_;
    // This peer was the master when the settling began, so it pays the computer seats of this
    // settling (their balances are the master's) even if the role moves on before the payments;
    // a peer that becomes master during the settling does not pay them a second time.
    bool paysComputerSeats_ = false;
    // Each computer seat's balance when the settling began and what the settling paid it so far.
    struct ComputerSeatPay {
        float atStart = 0;
        float paid = 0;
        // The paying master's word on the seat's balance has arrived in this settling.
        bool toldByPayer = false;
    };
    std::map<int, ComputerSeatPay> computerSeatsAtSettling_;
    // This copy's payout is the one every copy that saw the whole hand makes: the single
    // survivor's, or a showdown settled by the contributions.
    bool settlesAlike_ = false;
    // The routine that leads this peer to the next hand (the sequence or a settling).
    engine::RoutineHandle handDriver_;
    engine::RoutineHandle initializingTurn_;
};

}  // namespace table
