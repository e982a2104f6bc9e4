#include "table/GameManager.h"

#include <algorithm>
#include <cmath>

#include "cards/CardsManager.h"
#include "cards/HandType.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "engine/NumberText.h"
#include "lobby/PlayerSelection.h"
#include "table/Bot.h"
#include "table/HandRules.h"
#include "table/PlayersManager.h"
#include "table/TableLinks.h"
#include "table/TableNetwork.h"
#include "table/TableSession.h"
#include "table/TableView.h"
#include "table/TournamentBank.h"
#include "table/TurnTimer.h"

namespace table {
namespace {

TableView& View() { return TableView::Current(); }
TableNetwork& Network() { return *TableNetwork::Instance(); }
PlayersManager& Players() { return *PlayersManager::Instance(); }

// How many seconds a peer keeps following a hand's start. A master that goes silent is only
// replaced after the service's timeout, and its successor must still find the sequence running.
constexpr int kStartStepLimit = 60;

// The longest a settling runs from the end of a hand to the pot set to 0: a showdown's waits
// and one second for each rank paid, at most one rank a seat.
double LongestSettling(int seats) { return 1.5 + 1.5 + 2 + 2 + 1 + seats + 3; }

}  // namespace

bool GameManager::IsMaster() const {
    auto* network = TableNetwork::Instance();
    return network != nullptr && network->IsMasterClient();
}

int GameManager::MySeat() const {
    auto* network = TableNetwork::Instance();
    return network ? network->myAbsoluteIndex : -1;
}

const HandState& GameManager::Hand() const {
    HandState& hand = hand_;
    auto* players = PlayersManager::Instance();
    const std::size_t count = players != nullptr ? players->GetPlayerList().size() : 0;
    hand.seats.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Player* p = players->GetPlayerList()[i];
        SeatState& seat = hand.seats[i];
        seat = SeatState{};
        if (p == nullptr) continue;
        seat.occupied = p->isOccupied;
        seat.active = p->isActive;
        seat.folded = p->isFolded;
        seat.allIn = p->isAllIn;
        seat.balance = p->balance;
        seat.bet = p->betAmountInCurrentRound;
        seat.contributed = p->contributedInHand;
        seat.entitlement = p->sidePot;
    }
    hand.smallBlind = tableInfo.smallBlindAmount;
    hand.bigBlind = tableInfo.bigBlindAmount;
    hand.minimumRaise = minimumRaiseAmount;
    hand.pot = tableInfo.potAmount;
    hand.smallBlindIndex = smallBlindIndex;
    hand.bigBlindIndex = bigBlindIndex;
    hand.turn = currentTurnIndex;
    hand.cycleOverIndex = cycleOverIndex;
    hand.street = communityCardsRound;
    // A peer that arrived during a hand learnt it from the master's snapshot: its turns run.
    hand.phase = phase_ == HandPhase::IDLE && isRoundInProgress ? HandPhase::BETTING : phase_;
    hand.smallBlindPosted = smallBlindPosted;
    hand.bigBlindPosted = bigBlindPosted;
    return hand;
}

bool GameManager::TakesNewcomers() const {
    // A tournament's seats are its entrants': once it runs, a seat freed by a player out of chips
    // takes nobody new.
    const auto* selection = lobby::PlayerSelection::Instance();
    const bool tournament = selection != nullptr && selection->gameMode != lobby::GameMode::NORMAL;
    return !tournament && Players().GetFreeSeats() > 0;
}

// ---- Start-up ----

void GameManager::Start() {
    if (auto* session = TableSession::Instance()) session->HideLoadingScreen();
    if (auto* selection = lobby::PlayerSelection::Instance()) {
        tableInfo.smallBlindAmount = selection->smallBlind;
        tableInfo.bigBlindAmount = selection->smallBlind * 2;
    }
    SetMainPotAmount(0);
    if (auto* network = TableNetwork::Instance()) {
        network->myAbsoluteIndex = -1;
        network->NotifyMasterClient_MyPlayerJoinedRoom();
    }
    StartRoutine(PlayTime_());
}

engine::Routine GameManager::PlayTime_() {
    int counter = 0;
    while (true) {
        co_await engine::Wait(1);
        if (++counter >= 60) {
            counter = 0;
            if (auto* challenges = ChallengeLink::Instance()) {
                challenges->Update_Challenge(ChallengeType::c4_Count_PlayTime, 1);
            }
        }
    }
}

// ---- The hand sequence ----

void GameManager::WaitAndStartRound() { handDriver_ = StartRoutine(WaitAndStartRound_(0)); }

// The hand sequence. Every peer runs it; the master alone sends its steps: the reset and the
// seats that play, the blind seats, the deal and the start of the betting, one second apart.
// `fromStage` 1 skips the checks before the reset, for a new master continuing a sequence its
// predecessor began.
engine::Routine GameManager::WaitAndStartRound_(int fromStage) {
    if (fromStage == 0) {
        isWaitingBeforeNextRound = true;
        co_await engine::Wait(1);
        auto& players = Players();
        if (HasSeat()) {
            Player* mine = players.GetMyPlayer();
            // A raise of the blinds that has come counts already: the hand will be played with it.
            const float bigBlind = 2 * UpcomingSmallBlind();
            // A tournament's blinds can outgrow every stack left: a player short of them then
            // plays on and posts what it has, so that the tournament still ends with a winner.
            const auto* selection = lobby::PlayerSelection::Instance();
            const bool tournament = selection != nullptr && selection->gameMode != lobby::GameMode::NORMAL;
            const bool anotherCoversTheBlinds = std::any_of(
                players.GetPlayerList().begin(), players.GetPlayerList().end(), [&](const Player* seat) {
                    return seat != nullptr && seat != mine && seat->isOccupied && seat->balance >= bigBlind;
                });
            const bool out = mine != nullptr && mine->balance < bigBlind &&
                             (!tournament || mine->balance <= 0 || anotherCoversTheBlinds);
            if (out) {
                if (auto* session = TableSession::Instance()) session->LeaveRoom_NoBalance();
                co_return;
            }
        }
        for (Player* seat : players.GetPlayerList()) {
            if (seat && seat->isBot && seat->balance < tableInfo.bigBlindAmount) seat->isOccupied = false;
        }
        co_await engine::Wait(2);
        const int occupied = players.GetCount_PlayersOccupied();
        if (occupied == 1) {
            auto* selection = lobby::PlayerSelection::Instance();
            const auto mode = selection ? selection->gameMode : lobby::GameMode::NORMAL;
            const bool houseDealt = Network().HouseDealt();
            if (mode == lobby::GameMode::SITNGO || mode == lobby::GameMode::SPINNWIN) {
                ShowWinnerPanel(static_cast<int>(mode));
            } else if (houseDealt) {
                // The house deals on to a lone player: its dealer starts the table again as it did
                // for the first player, with computer players on the seats nobody holds; the
                // player's copy waits for it.
                isWaitingBeforeNextRound = false;
                if (IsMaster()) {
                    for (Player* seat : players.GetPlayerList()) {
                        if (seat != nullptr && !seat->isOccupied) seat->isActive = false;
                    }
                    isTableStarted = false;
                    Network().StartRoundIfNotInProgress();
                }
            } else if (auto* session = TableSession::Instance()) {
                session->LeaveRoom_RoomEmpty();
            }
            co_return;
        }
        if (occupied == 0) {
            // Nobody is seated (a spectator whose table emptied): there is no hand to start.
            isWaitingBeforeNextRound = false;
            co_return;
        }
        if (IsMaster()) {
            Network().ResetRoundOnNetwork();
            Network().SetActiveStatusForAllPlayersOnNetwork();
            Network().SetRoomIsOpen(TakesNewcomers());
        }
    }
    // The master takes one step a second, each from the stage the table has reached, so a peer
    // that becomes master part-way continues from there; a step is taken once, and waits while
    // the message of the previous one is still on its way back from the service.
    int acted = fromStage == 0 && IsMaster() ? 0 : -1;
    // Once the table was reset, a stage back at 0 means the betting began (and a short hand may
    // already be over): this sequence is done.
    bool reset = StartStep(phase_) > 0;
    for (int second = 0; second < kStartStepLimit && !isRoundInProgress; ++second) {
        co_await engine::Wait(1);
        if (isRoundInProgress) break;
        const int step = StartStep(phase_);
        if (step > 0) {
            reset = true;
        } else if (reset) {
            break;
        }
        if (!IsMaster() || step == acted) continue;
        if (step >= 2 && Players().GetCount_PlayersOccupied() < 2) {
            // The seats went away while the hand was being started (with the master that began
            // it, say): a hand of one seat has nobody to take its turns, so the table starts over.
            if (Network().HouseDealt()) GiveBackBets();
            if (observer) observer->OnHandStartedOver();
            WaitAndResetRound();
            co_return;
        }
        acted = step;
        auto& network = Network();
        if (step == 0) {
            network.ResetRoundOnNetwork();
            network.SetActiveStatusForAllPlayersOnNetwork();
            network.SetRoomIsOpen(TakesNewcomers());
        } else if (step == 1) {
            network.SetNextBlindsIndexOnNetwork();
        } else if (step == 2) {
            if (auto* cardsManager = cards::CardsManager::Instance()) cardsManager->DistributeCardsOnNetwork();
        } else if (step == 3) {
            network.StartRoundOnNetwork();
        }
    }
}

void GameManager::SetNextBlindsIndex() {
    const auto [small, big] = rules::NextBlindSeats(Hand(), smallBlindIndex);
    smallBlindIndex = small;
    bigBlindIndex = big;
    engine::Log::Info("table", "Small Blind Index = " + std::to_string(smallBlindIndex));
    engine::Log::Info("table", "Big Blind Index = " + std::to_string(bigBlindIndex));
}

void GameManager::OnBlindsIndex(int smallBlind, int bigBlind) {
    if (observer) observer->OnHandStart();
    if (phase_ == HandPhase::RESET) phase_ = HandPhase::BLINDS_SET;
    View().ShowMessageDialog("Starting Round...", 1.5f);
    ShowMainPot();
    smallBlindIndex = smallBlind;
    bigBlindIndex = bigBlind;
    smallBlindPosted = false;
    bigBlindPosted = false;
    currentTurnIndex = bigBlind;
    SetNextTurnIndex();
    cycleOverIndex = currentTurnIndex;
    cycleOverIndexStreak = 0;
    NewBettingRound();
    BlindMove();
}

void GameManager::BlindMove() {
    auto& network = Network();
    const int mine = MySeat();
    if (mine != -1 && mine == smallBlindIndex) {
        network.Request_MakeMoveOnNetwork(smallBlindIndex, MoveType::SMALL_BLIND, 0);
    } else if (mine != -1 && mine == bigBlindIndex) {
        network.Request_MakeMoveOnNetwork(bigBlindIndex, MoveType::BIG_BLIND, 0);
    }
    if (IsMaster()) {
        auto& players = Players();
        const Player* small = players.GetPlayer(smallBlindIndex);
        const Player* big = players.GetPlayer(bigBlindIndex);
        if (small && small->isBot) network.Request_MakeMoveOnNetwork(smallBlindIndex, MoveType::SMALL_BLIND, 0);
        if (big && big->isBot) network.Request_MakeMoveOnNetwork(bigBlindIndex, MoveType::BIG_BLIND, 0);
    }
}

void GameManager::StartRound() {
    engine::Log::Info("table", "Starting Round....");
    phase_ = HandPhase::BETTING;
    isRoundInProgress = true;
    isWaitingBeforeNextRound = false;
    minimumRaiseAmount = tableInfo.bigBlindAmount;
    StartTurn();
}

// ---- Turns ----

void GameManager::StartTurn() {
    View().CheckPassiveControls();
    if (turnTimer) turnTimer->StartTurnTimer();
    auto& players = Players();
    Player* mine = players.GetMyPlayer();
    if (HasSeat() && mine && mine->isActive && !mine->isFolded && !mine->isAllIn) {
        const AutoMoveType armed = View().GetAutoMoveType();
        if (armed == AutoMoveType::NONE) {
            ShowPlayerControlsIfMyTurn();
        } else if (currentTurnIndex == MySeat()) {
            const float toCall = rules::AmountToCall(Hand(), MySeat());
            bool showControls = false;
            switch (armed) {
                case AutoMoveType::FOLD: MakeMove(MoveType::FOLD, 0); break;
                case AutoMoveType::CHECK_OR_FOLD: MakeMove(toCall == 0 ? MoveType::CHECK : MoveType::FOLD, 0); break;
                case AutoMoveType::CALL: MakeMove(toCall != 0 ? MoveType::CALL : MoveType::CHECK, 0); break;
                case AutoMoveType::CALL_ANY:
                    if (toCall > 0) {
                        MakeMove(MoveType::CALL, 0);
                    } else {
                        showControls = true;
                    }
                    break;
                case AutoMoveType::NONE: break;
            }
            View().ResetPassiveControls();
            if (showControls) ShowPlayerControlsIfMyTurn();
        }
    }
    if (IsMaster()) {
        Player* turn = players.GetCurrentTurnPlayer();
        if (turn && turn->isBot) {
            if (auto* bot = turn->node().GetBehaviour<Bot>()) bot->WaitAndMakeMove();
        }
    }
}

void GameManager::StopTurn() {
    if (turnTimer) turnTimer->StopTurnTimer();
}

void GameManager::ShowPlayerControlsIfMyTurn() {
    TableView& view = View();
    Player* mine = Players().GetMyPlayer();
    if (isRoundInProgress && mine && mine->isActive && !mine->isFolded) {
        if (currentTurnIndex == MySeat()) {
            view.ResetPassiveControls();
            view.HidePlayerControls_Passive();
            view.ShowPlayerControls_Active();
            view.SetControls();
            view.ResetPassiveControls();
        } else {
            view.HidePlayerControls_Active();
            view.ShowPlayerControls_Passive();
            view.CheckPassiveControls();
        }
    } else {
        view.HidePlayerControls_Active();
        view.HidePlayerControls_Passive();
    }
}

void GameManager::EndCurrentTurn() {
    View().CheckPassiveControls();
    // Every peer works out what the master decides, from the same copy of the table, and notes
    // what the master then owes, so that a new master can send what the old one did not.
    const rules::AfterMove after = rules::Outcome(Hand());
    const int survivor = after.survivor;
    const bool roundOver = after.roundOver;
    const bool runOut = after.runOut;
    if (phase_ == HandPhase::BETTING || (phase_ == HandPhase::IDLE && isRoundInProgress)) phase_ = HandPhase::TURN_OVER;
    nextTurnDueAt_.reset();
    if (survivor == -1 && !runOut) nextTurnDueAt_ = app().Time() + (roundOver ? 3.0 : 0.5);
    if (!IsMaster()) return;
    auto& network = Network();
    if (survivor != -1) {
        View().HidePlayerControls_Passive();
        network.EndRound_SinglePlayerNotFoldedOnNetwork(survivor);
        return;
    }
    if (runOut) {
        View().HidePlayerControls_Passive();
        ProceedToRiverCardRoundIfNoTurnPossible();
        return;
    }
    if (roundOver) {
        View().HidePlayerControls_Passive();
        network.CycleOverOnNetwork();
        network.NextTurnOnNetwork(3);
    } else {
        network.NextTurnOnNetwork(0.5f);
    }
}

void GameManager::NextTurn() {
    nextTurnDueAt_.reset();
    if (phase_ == HandPhase::TURN_OVER) phase_ = HandPhase::BETTING;
    if (!isRoundInProgress) return;
    SetNextTurnIndex();
    initializingTurn_ = StartRoutine(InitializeTurn_());
}

engine::Routine GameManager::InitializeTurn_() {
    co_await engine::Wait(1);
    // The hand may have ended during the wait; a turn of an ended hand starts nothing.
    if (!isRoundInProgress) co_return;
    const Player* turn = Players().GetCurrentTurnPlayer();
    if (turn && turn->isAllIn) {
        EndCurrentTurn();
    } else {
        StartTurn();
    }
}

int GameManager::GetNextTurnIndex() const { return rules::NextToAct(Hand(), currentTurnIndex); }

void GameManager::SetNextTurnIndex() {
    currentTurnIndex = GetNextTurnIndex();
    if (auto* network = TableNetwork::Instance()) network->TurnStarted();
    if (IsMaster()) Network().PublishTurn(currentTurnIndex);
}

// ---- Betting rounds ----

void GameManager::CycleOver() {
    View().ResetPassiveControls();
    View().HidePlayerControls_Passive();
    const bool river = communityCardsRound >= CommunityCardsRound::RIVER;
    if (phase_ != HandPhase::SETTLING) phase_ = river ? HandPhase::BETTING : HandPhase::COLLECT;
    if (!river && !nextTurnDueAt_) {
        // This peer was seated after the move that ended the round, so it learns only now that
        // the next turn follows (the master sends it 3 s after this): as a new master it sends it.
        nextTurnDueAt_ = app().Time() + 3.0;
    }
    if (!IsMaster()) return;
    if (river) {
        Network().EndRound_RoundOverIfCycleEndsAfterRiver();
    } else {
        StartRoutine(ProceedToNextCycle_(HandPhase::COLLECT));
    }
}

void GameManager::OnStreetOpened() {
    if (StreetStep(phase_) > 0) phase_ = HandPhase::BETTING;
}

void GameManager::TakeOverAsMaster() {
    engine::Log::Info("table", "taking up the master's duties");
    const bool driving = handDriver_ && app().Routines().IsRunning(handDriver_);
    // A peer that arrived between the table's start message and the first reset has seen no step
    // of a hand, yet the table runs: the peers that play publish it. It must not seat computer
    // players and start the table a second time, but begin its next hand.
    if (!isTableStarted && Network().AnotherPeerIsActive()) isTableStarted = true;
    if (!isTableStarted) {
        // This peer has seen no hand of this table (it joined just before the master went away):
        // from its copy the table is waiting for players, so it starts it as a master would.
        Network().StartRoundIfNotInProgress();
        return;
    }
    if (!driving && !isRoundInProgress) {
        // This peer joined while the previous master was starting or settling a hand, so it runs
        // no sequence of its own: it continues the start, or begins the next hand.
        if (StartStep(phase_) > 0) {
            handDriver_ = StartRoutine(WaitAndStartRound_(1));
        } else if (phase_ == HandPhase::IDLE && isCardsDistributed) {
            // The hand this peer arrived in is over and was being paid out when it came: the
            // others' settling runs on, and the next hand waits until it can be over everywhere,
            // so that its reset does not cut into the payments.
            handDriver_ = StartRoutine(WaitForTheSettlingAndReset_());
        } else {
            WaitAndResetRound();
        }
    }
    // How long the steps up to the next street's betting round take from here, when they run.
    double streetSteps = 0;
    if (isRoundInProgress && phase_ == HandPhase::TURN_OVER) {
        // The turn's move was applied and what follows it was not sent yet: the rules say what
        // it is, from the state the move left.
        const rules::AfterMove after = rules::Outcome(Hand());
        if (after.survivor != -1) {
            View().HidePlayerControls_Passive();
            Network().EndRound_SinglePlayerNotFoldedOnNetwork(after.survivor);
            return;
        }
        if (after.runOut) {
            View().HidePlayerControls_Passive();
            ProceedToRiverCardRoundIfNoTurnPossible();
            return;
        }
        // Starts the steps between the streets (or the showdown after the river) as well.
        if (after.roundOver) Network().CycleOverOnNetwork();
        if (after.roundOver && communityCardsRound < CommunityCardsRound::RIVER) streetSteps = 3.0;
    } else if (StreetStep(phase_) > 0) {
        StartRoutine(ProceedToNextCycle_(phase_));
        if (phase_ == HandPhase::COLLECT) streetSteps = 3.0;
        if (phase_ == HandPhase::SIDE_POTS) streetSteps = 1.5;
    }
    const bool initializing = initializingTurn_ && app().Routines().IsRunning(initializingTurn_);
    const bool betweenStreets = StreetStep(phase_) > 0;
    if (isRoundInProgress && nextTurnDueAt_) {
        // The next street's first turn follows its new betting round, as it does after a master's
        // own end of a round: a turn started before it would bet into the street being closed.
        const double wait = std::max(streetSteps, *nextTurnDueAt_ - app().Time());
        Network().NextTurnOnNetwork(static_cast<float>(wait));
    } else if (isRoundInProgress && !betweenStreets && turnTimer && !initializing &&
               turnTimer->time_elapsedTurnTime >= turnTimer->time_totalTurnTime) {
        // This turn's clock ran out while this peer was not the master yet (or was handing the
        // role over), so nobody folded the seat: the fold is this master's to send. The seat
        // has had its time; it does not get a second turn's length.
        TimerOver();
    } else if (isRoundInProgress && !betweenStreets && turnTimer && !turnTimer->IsShown() && !initializing) {
        // A turn this peer never saw start (it joined during it): its clock starts now, so the
        // seat gets its time and is folded if it does not act.
        Player* turn = Players().GetCurrentTurnPlayer();
        if (turn && turn->isAllIn) {
            EndCurrentTurn();
        } else {
            turnTimer->StartTurnTimer();
        }
    }
    if (isRoundInProgress && turnTimer && turnTimer->IsShown()) {
        Player* turn = Players().GetCurrentTurnPlayer();
        if (turn && turn->isBot) {
            if (auto* bot = turn->node().GetBehaviour<Bot>()) bot->WaitAndMakeMove();
        }
    }
}

// The steps between two streets. The round's bets are collected first; the entitlements and
// the reset of the round's bets follow one second later, before the next street's first turn
// can start (about 4 s after the round ended), so a move made on the new street is never
// wiped by the reset and a bet is never collected twice. The street opens at 4 s as before.
engine::Routine GameManager::ProceedToNextCycle_(HandPhase from) {
    if (from <= HandPhase::COLLECT) {
        co_await engine::Wait(1.5);
        if (IsMaster() && phase_ == HandPhase::COLLECT) Network().CollectAllBetAmountsToMainPot_OnNetwork();
    }
    if (from <= HandPhase::SIDE_POTS) {
        co_await engine::Wait(1.0);
        if (IsMaster() && phase_ == HandPhase::SIDE_POTS) {
            Network().CreateSidePotsForAllInPlayers_OnNetwork();
            Network().NewBettingRound_OnNetwork();
        }
    }
    co_await engine::Wait(1.5);
    if (phase_ == HandPhase::OPEN_STREET) OpenCommunityCardsOnNetwork();
}

void GameManager::ProceedToRiverCardRoundIfNoTurnPossible() {
    isRoundInProgress = false;
    const int street = static_cast<int>(communityCardsRound);
    const int closed = street >= 3 ? 0 : 3 - street;
    for (int i = 0; i < closed; ++i) OpenCommunityCardsOnNetwork();
    Network().EndRound_AllPlayersAllInOnNetwork();
}

void GameManager::OpenCommunityCardsOnNetwork() {
    if (IsMaster()) Network().OpenCommunityCardOverNetwork();
}

// A hand ends once: a second end (from a new master that took up what the old one had already
// sent) starts no second settling.
bool GameManager::BeginSettling() {
    if (phase_ == HandPhase::SETTLING) return false;
    phase_ = HandPhase::SETTLING;
    paysComputerSeats_ = IsMaster();
    settlesAlike_ = false;
    // What the computer seats hold when the settling begins: their payments are set from it, so
    // that a master taking the payments over sets the same balances whatever reached it.
    computerSeatsAtSettling_.clear();
    for (const Player* seat : Players().GetPlayerList()) {
        if (seat != nullptr && seat->BalanceKeptByMaster()) {
            computerSeatsAtSettling_[seat->seatIndex] = {seat->balance, 0.0f};
        }
    }
    nextTurnDueAt_.reset();
    isRoundInProgress = false;
    return true;
}

void GameManager::RoundOverIfSinglePlayerNotFolded(int seatIndex) {
    if (!BeginSettling()) return;
    StopTurn();
    handDriver_ = StartRoutine(EndRound_LastPlayerSurvivor_(seatIndex));
}

void GameManager::EndRound_AllPlayersAllIn() {
    if (!BeginSettling()) return;
    StopTurn();
    handDriver_ = StartRoutine(OpenAllCardsAndEndRound_());
}

void GameManager::RoundOverIfCycleEndsAfterRiver() {
    if (!BeginSettling()) return;
    handDriver_ = StartRoutine(OpenAllCardsAndEndRound_());
}

// ---- Between hands ----

void GameManager::RaiseBlinds(float smallBlind) { raisedSmallBlind_ = smallBlind; }

void GameManager::Reset() {
    // A raise of the blinds counts from this hand on, on every peer alike.
    if (raisedSmallBlind_) {
        tableInfo.smallBlindAmount = *raisedSmallBlind_;
        tableInfo.bigBlindAmount = 2 * *raisedSmallBlind_;
        raisedSmallBlind_.reset();
    }
    nextTurnDueAt_.reset();
    phase_ = HandPhase::RESET;
    computerSeatsAtSettling_.clear();
    paysComputerSeats_ = false;
    currentTurnIndex = 0;
    communityCardsRound = CommunityCardsRound::NONE;
    isCardsDistributed = false;
    isRoundInProgress = false;
    HideMainPot();
    SetMainPotAmount(0);
    if (auto* cardsManager = cards::CardsManager::Instance()) cardsManager->Reset();
    TableView& view = View();
    view.ReturnCards();
    Players().Reset();
    view.HideWinningHand();
    view.StopWinningEffect();
    view.ResetPassiveControls();
    view.HidePlayerControls_Active();
    view.HidePlayerControls_Passive();
}

void GameManager::GiveBackBets() {
    auto* network = TableNetwork::Instance();
    for (Player* seat : Players().GetPlayerList()) {
        if (seat == nullptr || seat->contributedInHand <= 0 || !seat->BalanceKeptByMaster()) continue;
        const float amount = seat->contributedInHand;
        // The pot holds the bets of the streets before this one; this street's are still the seat's.
        const float collected = amount - seat->betAmountInCurrentRound;
        seat->contributedInHand = 0;
        seat->betAmountInCurrentRound = 0;
        seat->UpdateBalance(seat->balance + amount);
        if (network) network->UpdateBalanceOnNetwork(seat->seatIndex, seat->balance);
        SetMainPotAmount(tableInfo.potAmount - collected);
        if (observer) observer->OnBetReturned(seat->seatIndex, amount);
    }
}

void GameManager::WaitAndResetRound() { handDriver_ = StartRoutine(WaitAndResetRound_()); }

engine::Routine GameManager::WaitForTheSettlingAndReset_() {
    isWaitingBeforeNextRound = true;
    co_await engine::Wait(LongestSettling(Players().SeatCount()));
    WaitAndResetRound();
}

engine::Routine GameManager::WaitAndResetRound_() {
    if (phase_ == HandPhase::SETTLING) phase_ = HandPhase::IDLE;
    isRoundInProgress = false;
    isWaitingBeforeNextRound = true;
    co_await engine::Wait(2);
    WaitAndStartRound();
}

void GameManager::OnCardsDealt() {
    if (phase_ == HandPhase::BLINDS_SET) phase_ = HandPhase::DEALT;
}

void GameManager::TimerOver() {
    if (IsMaster() && isRoundInProgress) {
        const Player* turn = Players().GetPlayer(currentTurnIndex);
        if (turn != nullptr && turn->isAllIn) {
            // The seat went all-in on its blind (the blinds rose past its chips as the hand was
            // being started): it has no move to make, and a fold of it would be refused, so the
            // turn passes on.
            Network().NextTurnOnNetwork(0.5f);
        } else {
            Network().Request_MakeMoveOnNetwork(currentTurnIndex, MoveType::FOLD, 0);
        }
    }
    if (HasSeat() && currentTurnIndex == MySeat()) View().HidePlayerControls_Active();
}

// ---- Moves ----

void GameManager::MakeMove(MoveType type, float amount) {
    const Player* turn = Players().GetCurrentTurnPlayer();
    engine::Log::Info("table", "GAME LOG --> " + (turn ? turn->node().name : std::string("?")) + " : " +
                                   std::string(MoveTypeName(type)));
    View().HidePlayerControls_Active();
    Network().Request_MakeMoveOnNetwork(currentTurnIndex, type, amount);
}

void GameManager::Bet(float) {
    cycleOverIndex = currentTurnIndex;
    cycleOverIndexStreak = 0;
}

void GameManager::Raised(float) {
    cycleOverIndex = currentTurnIndex;
    cycleOverIndexStreak = 0;
}

void GameManager::SetCycleOverIndexOnFold() {
    if (currentTurnIndex != cycleOverIndex) return;
    cycleOverIndex = rules::MarkerAfterFold(Hand());
    cycleOverIndexStreak = 0;
}

void GameManager::NewBettingRound() {
    if (phase_ == HandPhase::SIDE_POTS) phase_ = HandPhase::OPEN_STREET;
    Players().ResetBetAmountsForNewRound();
}

// ---- Pots ----

void GameManager::CollectAllBetAmountsToMainPot() {
    if (phase_ == HandPhase::COLLECT) phase_ = HandPhase::SIDE_POTS;
    auto& players = Players();
    players.SetElligibleWinningsForAllInPlayers();
    players.CollectAllPlayerBetAmountToMainPot(1.5f);
    const float bets = players.GetTotalBetAmountOfAllPlayers();
    betsBeingCollected_ += bets;
    StartRoutine(CollectToMainPot_(bets, 0));
}

engine::Routine GameManager::CollectToMainPot_(float amount, float wait) {
    const int snapshots = potSnapshots_;
    co_await engine::Wait(wait);
    if (snapshots != potSnapshots_) co_return;
    betsBeingCollected_ = std::max(0.0f, betsBeingCollected_ - amount);
    CollectBetAmountsIntoMainPot(amount);
}

void GameManager::SetPotFromSnapshot(float amount) {
    ++potSnapshots_;
    betsBeingCollected_ = 0;
    SetMainPotAmount(amount);
}

void GameManager::CollectBetAmountsIntoMainPot(float amount) { SetMainPotAmount(tableInfo.potAmount + amount); }

void GameManager::SetMainPotAmount(float amount) {
    tableInfo.potAmount = amount;
    if (text_MainPotAmount) text_MainPotAmount->text = engine::FormatShortMoney(amount);
}

void GameManager::ShowMainPot() {
    if (mainPotContainer) app().GetTweens().Scale(*mainPotContainer, 1.0f, 0.3f);
}

void GameManager::HideMainPot() {
    if (mainPotContainer) app().GetTweens().Scale(*mainPotContainer, 0.0f, 0.3f);
}

engine::Routine GameManager::OpenAllCardsAndEndRound_() {
    co_await engine::Wait(1.5);
    CollectAllBetAmountsToMainPot();
    co_await engine::Wait(1.5);
    auto& players = Players();
    players.OpenAllPlayerCards();
    players.CalculateHandOfAllPlayer();
    players.SetRanks();
    Player* winner = players.GetWinningPlayer();
    co_await engine::Wait(2);
    if (winner) View().ShowWinningHand(std::string(cards::HandTypeName(winner->hand.handType)));
    co_await engine::Wait(2);
    if (winner) {
        View().PlayWinningEffect(*winner);
        HighlightWinningPlayerCards(*winner);
    }
    co_await engine::Wait(1);
    std::vector<std::vector<int>> ranks;
    for (const Rank& rank : players.list_Rank) {
        auto& seats = ranks.emplace_back();
        for (const Player* seat : rank.list_playersInThisRank) seats.push_back(seat->seatIndex);
    }
    settlesAlike_ = rules::SettlesAlike(Hand());
    const rules::Settlement settlement = rules::SettleShowdown(Hand(), ranks);
    for (std::size_t rank = 0; rank < settlement.ranks.size(); ++rank) {
        if (settlement.ranks[rank].empty()) continue;
        PayRank(rank, settlement.ranks[rank]);
        co_await engine::Wait(1);
    }
    for (const rules::Transfer& back : settlement.returned) ReturnToSeat(back.seat, back.amount);
    co_await engine::Wait(3);
    if (observer) observer->OnHandSettled(tableInfo.potAmount);
    SetMainPotAmount(0);
    ++handsSettled;
    if (IsMaster()) Network().RevealDeckOnNetwork();
    engine::Log::Info("table", "WINNER : " + (winner ? winner->node().name : std::string("-")));
    WaitAndResetRound();
}

void GameManager::PayRank(std::size_t rankIndex, const std::vector<rules::Transfer>& payments) {
    auto& players = Players();
    Player* mine = players.GetMyPlayer();
    auto* profile = ProfileLink::Instance();
    for (const rules::Transfer& payment : payments) {
        Player* seat = players.GetPlayer(payment.seat);
        if (seat == nullptr) continue;
        TransferPotAmount(*seat, payment.amount);
        if (rankIndex == 0 && seat == mine && profile) profile->UpdateStats_roundsWon();
        ChipsTransferEffect(*seat);
    }
}

// Chips the seat put in that nobody matched go back to it: its owner credits them, as they were
// taken, without counting them as winnings.
void GameManager::ReturnToSeat(int seatIndex, float amount) {
    auto& players = Players();
    Player* seat = players.GetPlayer(seatIndex);
    if (seat == nullptr || amount <= 0) return;
    auto* network = TableNetwork::Instance();
    engine::Log::Info("table", "returned " + std::to_string(amount) + " to " + seat->node().name);
    if (seat == players.GetMyPlayer() && !seat->BalanceKeptByMaster()) {
        seat->UpdateBalance(seat->balance + amount);
        if (network) network->UpdateBalanceOnNetwork(seat->seatIndex, seat->balance);
        auto* selection = lobby::PlayerSelection::Instance();
        auto* profile = ProfileLink::Instance();
        if (profile && selection && selection->gameMode == lobby::GameMode::NORMAL) profile->UpdateChips(amount);
    } else if (seat->BalanceKeptByMaster()) {
        PayComputerSeat(*seat, amount);
    }
    SetMainPotAmount(tableInfo.potAmount - amount);
    if (observer) observer->OnBetReturned(seatIndex, amount);
}

// Every peer counts what the settling pays each computer seat; the one that pays them sets the
// balance to what the seat held when the settling began plus all it was paid.
void GameManager::PayComputerSeat(Player& seat, float amount) {
    auto found = computerSeatsAtSettling_.find(seat.seatIndex);
    if (found == computerSeatsAtSettling_.end()) {
        found = computerSeatsAtSettling_.emplace(seat.seatIndex, ComputerSeatPay{seat.balance, 0.0f}).first;
    }
    found->second.paid += amount;
    auto* network = TableNetwork::Instance();
    if (!paysComputerSeats_ || network == nullptr) {
        // Every copy that saw the whole hand settles it alike, so it credits the seat itself
        // until the paying master's word on the seat arrives, which then stands: a payer that
        // goes away before its word arrives leaves no copy without the payment.
        if (!found->second.toldByPayer && settlesAlike_) {
            seat.UpdateBalance(found->second.atStart + found->second.paid);
        }
        return;
    }
    seat.UpdateBalance(found->second.atStart + found->second.paid);
    network->UpdateBalanceOnNetwork(seat.seatIndex, seat.balance);
}

void GameManager::OnComputerSeatBalanceFromPayer(int seatIndex) {
    if (phase_ != HandPhase::SETTLING || paysComputerSeats_) return;
    const Player* seat = Players().GetPlayer(seatIndex);
    if (seat == nullptr || !seat->BalanceKeptByMaster()) return;
    // A copy seated as the hand ended may learn of the computer seat only after its settling
    // began: the word that told it of the seat stands as well, for it may hold the payments.
    auto found = computerSeatsAtSettling_.try_emplace(seatIndex, ComputerSeatPay{seat->balance, 0.0f}).first;
    found->second.toldByPayer = true;
}

void GameManager::OnSeatChargedByMaster(int seatIndex, float amount) {
    // A charge that reaches the seat during its settling would otherwise be undone by the next
    // payment, which sets the balance from what the seat held when the settling began.
    if (auto found = computerSeatsAtSettling_.find(seatIndex); found != computerSeatsAtSettling_.end()) {
        found->second.atStart -= amount;
    }
}

void GameManager::TakeOverComputerSeatPayments() {
    // The settling may be over on this copy already (the settling master's connection was cut and
    // the service noticed only later): its payments are still owed as long as no hand began since.
    const bool settled = phase_ == HandPhase::IDLE && !computerSeatsAtSettling_.empty();
    if ((phase_ != HandPhase::SETTLING && !settled) || paysComputerSeats_ || !IsMaster()) return;
    engine::Log::Info("table", "paying the computer seats of the settling");
    paysComputerSeats_ = true;
    auto* network = TableNetwork::Instance();
    for (const auto& [index, pay] : computerSeatsAtSettling_) {
        Player* seat = Players().GetPlayer(index);
        if (seat == nullptr || !seat->BalanceKeptByMaster() || network == nullptr) continue;
        seat->UpdateBalance(pay.atStart + pay.paid);
        network->UpdateBalanceOnNetwork(index, seat->balance);
    }
}

void GameManager::TransferPotAmount(Player& player, float amount) {
    auto& players = Players();
    auto* network = TableNetwork::Instance();
    if (&player == players.GetMyPlayer()) {
        auto* challenges = ChallengeLink::Instance();
        if (challenges) challenges->Update_Challenge(ChallengeType::c2_Amount_Win, amount);
        auto* profile = ProfileLink::Instance();
        if (!player.BalanceKeptByMaster()) {
            player.UpdateBalance(player.balance + amount);
            if (network) network->UpdateBalanceOnNetwork(player.seatIndex, player.balance);
            auto* selection = lobby::PlayerSelection::Instance();
            if (profile && selection && selection->gameMode == lobby::GameMode::NORMAL) profile->UpdateChips(amount);
        }
        if (challenges) challenges->Update_Challenge(ChallengeType::c0_Count_Rounds, 1);
        if (profile) {
            profile->UpdateStats_roundsPlayed();
            if (amount > profile->biggestPotWon()) profile->UpdateStats_biggestPotWon(amount);
            const int type = static_cast<int>(player.hand.handType);
            if (profile->bestWinningHand() < type) profile->UpdateStats_bestWinningHand(type);
        }
    }
    if (player.BalanceKeptByMaster()) PayComputerSeat(player, amount);
    SetMainPotAmount(tableInfo.potAmount - amount);
    if (observer) observer->OnPotTransfer(player.seatIndex, amount);
}

void GameManager::ChipsTransferEffect(Player& player) {
    View().PlaySound(SoundType::CHIPS_WIN);
    const auto index = static_cast<std::size_t>(player.seatIndex);
    if (index < ps_chips_potToPlayer.size() && ps_chips_potToPlayer[index]) {
        engine::ParticleEffect& effect = *ps_chips_potToPlayer[index];
        const engine::Vec2 from = effect.WorldPosition();
        const engine::Vec2 to = player.node().WorldPosition();
        effect.rotation = std::atan2(to.y - from.y, to.x - from.x) * 180.0f / 3.14159265f;
        effect.Play();
    }
}

engine::Routine GameManager::EndRound_LastPlayerSurvivor_(int seatIndex) {
    co_await engine::Wait(1);
    CollectAllBetAmountsToMainPot();
    co_await engine::Wait(2.5);
    Player* seat = Players().GetPlayer(seatIndex);
    settlesAlike_ = rules::SettlesAlike(Hand());
    if (seat) {
        ChipsTransferEffect(*seat);
        TransferPotAmount(*seat, tableInfo.potAmount);
    }
    if (observer) observer->OnHandSettled(tableInfo.potAmount);
    SetMainPotAmount(0);
    ++handsSettled;
    if (IsMaster()) Network().RevealDeckOnNetwork();
    engine::Log::Info("table", "WINNER : " + (seat ? seat->node().name : std::string("-")));
    WaitAndResetRound();
}

void GameManager::HighlightWinningPlayerCards(Player& winner) {
    if (auto* cardsManager = cards::CardsManager::Instance()) {
        for (cards::Card& card : cardsManager->list_allCards) card.SetColor({0.5f, 0.5f, 0.5f, 1});
    }
    winner.HighlightCards();
}

void GameManager::ShowWinnerPanel(int gameMode) {
    auto* selection = lobby::PlayerSelection::Instance();
    if (selection == nullptr) return;
    const float prize = gameMode == static_cast<int>(lobby::GameMode::SITNGO) ? selection->selection_SitNGo.reward
                                                                              : selection->selection_SpinNWin.reward;
    if (panel_Winner) panel_Winner->SetActive(true);
    if (text_winningText) text_winningText->text = "You have won " + engine::FormatShortMoney(prize);
    // The bank pays a seat once, whatever shows the panel again; at a table the house deals, the
    // house pays the winner, never the winner's own word.
    auto* network = TableNetwork::Instance();
    if (network != nullptr && network->HouseDealt()) return;
    if (auto* bank = TournamentBank::Instance()) bank->PayPrize(MySeat(), prize);
}

}  // namespace table
