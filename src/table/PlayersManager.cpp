#include "table/PlayersManager.h"

#include <algorithm>

#include "cards/CardsManager.h"
#include "cards/HandEvaluator.h"
#include "engine/Log.h"
#include "table/GameManager.h"
#include "table/HandRules.h"
#include "table/TableNetwork.h"
#include "table/TableView.h"

namespace table {

bool PlayersManager::ChooseLayout(int gameType, int gameMode, int maxPlayers) {
    const bool omaha = gameType == 1;
    PlayerContainersVariation& variation =
        omaha ? playerContainers.playerContainers_OmahaHoldem : playerContainers.playerContainers_TexasHoldem;
    PlayersContainer* chosen = nullptr;
    // In mode 0 a seat count other than 5 gets the nine-seat layout, so a request for 6 shows nine
    // seats. The other modes need an exact match, and Omaha has a layout in mode 0 only.
    if (gameMode == 0) {
        chosen = maxPlayers == 5 ? &variation.playersContainer_5 : &variation.playersContainer_9;
    } else if (!omaha && gameMode == 1 && maxPlayers == 5) {
        chosen = &variation.playersContainer_5;
    } else if (!omaha && gameMode == 2 && maxPlayers == 3) {
        chosen = &variation.playersContainer_3;
    }
    // Checked before the lists are touched, so a refused choice leaves the earlier seats in place.
    if (chosen == nullptr || chosen->root == nullptr) {
        engine::Log::Error("table", "no seat layout for game type " + std::to_string(gameType) + ", mode " +
                                        std::to_string(gameMode) + " and " + std::to_string(maxPlayers) + " seats");
        return false;
    }
    chosen->root->SetActive(true);
    list_basePlayers.clear();
    list_allPlayers.clear();
    for (Player* seat : chosen->allPlayers) {
        list_basePlayers.push_back(seat);
        // The null entries make SeatCount() right at once, while GetPlayer() gives null until
        // SetPlayerList fills them. This is why the loops over list_allPlayers test each pointer.
        list_allPlayers.push_back(nullptr);
    }
    return true;
}

void PlayersManager::SetPlayerList(int localSeatIndex) {
    const int n = static_cast<int>(list_basePlayers.size());
    if (n == 0) return;
    // The middle entry of the layout: 1 of 3, 2 of 5, 4 of 9. The local player is drawn there,
    // whatever the seat index.
    const int start = n == 3 ? 1 : (n == 9 ? 4 : 2);
    for (int k = 0; k < n; ++k) {
        Player* seat = list_basePlayers[static_cast<std::size_t>((start + k) % n)];
        // With 5 seats and local index 3, screen places 2, 3, 4, 0, 1 receive table indices 3, 4,
        // 0, 1, 2. The local index must not be negative, because % would keep the sign and the
        // result is used as a position in the list.
        const int index = (localSeatIndex + k) % n;
        list_allPlayers[static_cast<std::size_t>(index)] = seat;
        seat->seatIndex = index;
    }
}

Player* PlayersManager::GetPlayer(int seatIndex) const {
    if (seatIndex < 0 || seatIndex >= SeatCount()) return nullptr;
    return list_allPlayers[static_cast<std::size_t>(seatIndex)];
}

Player* PlayersManager::GetMyPlayer() const {
    auto* network = TableNetwork::Instance();
    // Null without a network or before the seats are arranged. Player::PayToTable depends on this
    // answer to tell the local seat from the others.
    return network ? GetPlayer(network->myAbsoluteIndex) : nullptr;
}

Player* PlayersManager::GetCurrentTurnPlayer() const {
    auto* game = GameManager::Instance();
    return game ? GetPlayer(game->currentTurnIndex) : nullptr;
}

bool PlayersManager::IsPlayerActive(int seatIndex) const {
    const Player* seat = GetPlayer(seatIndex);
    return seat != nullptr && seat->isActive;
}

void PlayersManager::SetPlayerOccupied(int seatIndex, bool value) {
    // Goes through the setter because taking a seat also updates the view; the bot and active
    // flags below are plain writes.
    if (Player* seat = GetPlayer(seatIndex)) seat->Set_IsOccupied(value);
}

void PlayersManager::SetPlayerBot(int seatIndex, bool value) {
    if (Player* seat = GetPlayer(seatIndex)) seat->isBot = value;
}

void PlayersManager::SetPlayerActive(int seatIndex, bool value) {
    if (Player* seat = GetPlayer(seatIndex)) seat->isActive = value;
}

int PlayersManager::GetCount_PlayersOccupied() const {
    return static_cast<int>(std::count_if(list_allPlayers.begin(), list_allPlayers.end(),
                                          [](const Player* p) { return p && p->isOccupied; }));
}

int PlayersManager::GetFreeSeats() const {
    // A seat is free only when both flags are off, so one that is active but not occupied doesn't
    // count.
    return static_cast<int>(std::count_if(list_allPlayers.begin(), list_allPlayers.end(),
                                          [](const Player* p) { return p && !p->isActive && !p->isOccupied; }));
}

int PlayersManager::GetNextUnoccupiedPlayerIndex() const {
    for (int i = 0; i < SeatCount(); ++i) {
        const Player* p = list_allPlayers[static_cast<std::size_t>(i)];
        if (p && !p->isOccupied && !p->isActive) return i;
    }
    // 0 is also the answer when no seat is free; GetFreeSeats() tells the two cases apart.
    return 0;
}

int PlayersManager::GetTotalBotCount() const {
    return static_cast<int>(std::count_if(list_allPlayers.begin(), list_allPlayers.end(),
                                          [](const Player* p) { return p && p->isActive && p->isBot; }));
}

bool PlayersManager::IsSinglePlayerNotFolded() const {
    return std::count_if(list_allPlayers.begin(), list_allPlayers.end(),
                         [](const Player* p) { return p && p->Get_IsActiveAndNotFolded(); }) == 1;
}

int PlayersManager::GetLastSurvivingPlayerIndex() const {
    // Gives -1 both when nobody is left and when two or more seats are still in the hand.
    if (!IsSinglePlayerNotFolded()) return -1;
    for (int i = 0; i < SeatCount(); ++i) {
        const Player* p = list_allPlayers[static_cast<std::size_t>(i)];
        if (p && p->Get_IsActiveAndNotFolded()) return i;
    }
    return -1;
}

int PlayersManager::GetCount_PlayersNotAllIn() const {
    return static_cast<int>(std::count_if(list_allPlayers.begin(), list_allPlayers.end(), [](const Player* p) {
        return p && p->isActive && !p->isFolded && !p->isAllIn;
    }));
}

void PlayersManager::Reset() {
    for (Player* p : list_allPlayers) {
        // Clears the state of the hand only: balance, name and the occupied, active and bot flags
        // stay.
        if (p) p->Reset();
    }
}

int PlayersManager::IndexOf(const Player* player) const {
    for (int i = 0; i < SeatCount(); ++i) {
        if (list_allPlayers[static_cast<std::size_t>(i)] == player) return i;
    }
    return -1;
}

// ---- Moves ----

void PlayersManager::MakeMove(int seatIndex, MoveType type, float amount) {
    // The seat pays first, since the payment is worked out from the hand as it stands before the
    // move; Bet or Raised is called after that. Blinds return early and so don't end a turn, while
    // the other handled moves go on to EndCurrentTurn.
    auto* game = GameManager::Instance();
    game->StopTurn();
    Player* seat = GetPlayer(seatIndex);
    if (seat == nullptr) return;
    // What the move puts in, for the observers: a seat record may have set the seat's
    // contribution since its last move.
    const float before = seat->contributedInHand;
    auto chips = [] { TableView::Current().PlaySound(SoundType::CHIPS_MOVE); };
    switch (type) {
        case MoveType::SMALL_BLIND:
            seat->Move_SmallBlind();
            game->smallBlindPosted = true;
            chips();
            // Observers get the amount asked for and the chips really paid. A seat at 30 that pays
            // 20 reports 50 - 30 = 20, even if the amount passed in was 0.
            if (game->observer) game->observer->OnMove(seatIndex, type, amount, seat->contributedInHand - before);
            return;
        case MoveType::BIG_BLIND:
            seat->Move_BigBlind();
            game->bigBlindPosted = true;
            chips();
            if (game->observer) game->observer->OnMove(seatIndex, type, amount, seat->contributedInHand - before);
            return;
        case MoveType::FOLD:
            seat->Move_Fold();
            game->SetCycleOverIndexOnFold();
            break;
        case MoveType::CHECK: seat->Move_Check(); break;
        case MoveType::CALL:
            seat->Move_Call();
            chips();
            break;
        case MoveType::BET:
            seat->Move_Bet(amount);
            chips();
            game->Bet(amount);
            break;
        case MoveType::RAISE:
            seat->Move_Bet(amount);
            chips();
            game->Raised(amount);
            break;
        case MoveType::ALLIN:
            // Move_AllIn calls Raised itself when the payment raises, so there is no such call
            // here.
            seat->Move_AllIn();
            chips();
            break;
        default: return;
    }
    // Reported before the turn ends, so observers hear of the move ahead of anything the end of
    // the turn sets off.
    if (game->observer) game->observer->OnMove(seatIndex, type, amount, seat->contributedInHand - before);
    game->EndCurrentTurn();
}

float PlayersManager::GetHighestBetAmountInCurrentRound() const {
    return rules::HighestBet(GameManager::Instance()->Hand());
}

float PlayersManager::GetTotalBetAmountOfAllPlayers() const { return rules::TotalBets(GameManager::Instance()->Hand()); }

void PlayersManager::ResetBetAmountsForNewRound() {
    for (Player* p : list_allPlayers) {
        // contributedInHand is left alone, as it runs over the whole hand.
        if (p) p->betAmountInCurrentRound = 0;
    }
}

// ---- Pots ----

void PlayersManager::CollectAllPlayerBetAmountToMainPot(float duration) {
    TableView& view = TableView::Current();
    for (Player* p : list_allPlayers) {
        // Folded seats are still active, so their bets are collected too. The bet amounts are read
        // here and not cleared, so the reset for the new round has to come after this.
        if (p && p->isActive) view.CollectToMainPotAnimationEffect(*p, duration, p->betAmountInCurrentRound);
    }
}

float PlayersManager::EntitlementOf(const Player& allIn, float potBeforeRound) const {
    return rules::EntitlementOf(GameManager::Instance()->Hand(), allIn.seatIndex, potBeforeRound);
}

namespace {
// Writes the entitlements the rules worked out back to the seats.
void TakeEntitlements(const HandState& hand, const std::vector<Player*>& seats) {
    // Position i must mean the same seat in both lists; the loop stops at the shorter one.
    for (std::size_t i = 0; i < seats.size() && i < hand.seats.size(); ++i) {
        if (seats[i]) seats[i]->sidePot = hand.seats[i].entitlement;
    }
}
}  // namespace

void PlayersManager::SetElligibleWinningsForAllInPlayers() {
    // A local copy: what the rules write into it reaches the seats only through TakeEntitlements.
    HandState hand = GameManager::Instance()->Hand();
    rules::SetEntitlementsAtCollection(hand);
    TakeEntitlements(hand, list_allPlayers);
}

void PlayersManager::CreateSidePotsForAllInPlayers() {
    HandState hand = GameManager::Instance()->Hand();
    rules::CreateSidePots(hand);
    TakeEntitlements(hand, list_allPlayers);
}

void PlayersManager::AddFinalPlayers() {
    list_FinalPlayers.clear();
    for (Player* p : list_allPlayers) {
        if (p && p->Get_IsActiveAndNotFolded()) list_FinalPlayers.push_back(p);
    }
}

void PlayersManager::SortFinalPlayerList() {
    auto& list = list_FinalPlayers;
    for (std::size_t p = 0; p + 1 < list.size(); ++p) {
        for (std::size_t q = p + 1; q < list.size(); ++q) {
            // Best hand first. Equal hands are not swapped with each other, but their order can
            // still change: with equal A and B before a better C, swapping A and C gives C, B, A.
            if (cards::HandEvaluator::IsBetterHand(list[q]->hand, list[p]->hand)) std::swap(list[p], list[q]);
        }
    }
}

namespace {
bool Ties(const cards::Hand& a, const cards::Hand& b) {
    // Two hands tie when neither beats the other.
    return !cards::HandEvaluator::IsBetterHand(a, b) && !cards::HandEvaluator::IsBetterHand(b, a);
}
}  // namespace

void PlayersManager::SetRanks() {
    list_Rank.clear();
    AddFinalPlayers();
    SortFinalPlayerList();
    for (std::size_t i = 0; i < list_FinalPlayers.size(); ++i) {
        Player* seat = list_FinalPlayers[i];
        // The list is sorted, so comparing with the neighbour before is enough. Hands flush, pair,
        // equal pair, high card give three ranks, the second with two seats. The first seat takes
        // the else branch, so back() has a rank to return.
        if (i > 0 && Ties(seat->hand, list_FinalPlayers[i - 1]->hand)) {
            list_Rank.back().list_playersInThisRank.push_back(seat);
        } else {
            list_Rank.push_back(Rank{{seat}});
        }
    }
}

Player* PlayersManager::GetWinningPlayer() const {
    Player* best = nullptr;
    for (Player* p : list_allPlayers) {
        if (p == nullptr || !p->Get_IsActiveAndNotFolded()) continue;
        // Among tied hands the lowest seat index stays, so a split pot needs SetRanks instead. The
        // result is null when no seat is left in the hand.
        if (best == nullptr || cards::HandEvaluator::IsBetterHand(p->hand, best->hand)) best = p;
    }
    return best;
}

// ---- Cards ----

void PlayersManager::SetCardsInHand(int seatIndex, const cards::CardsInHand& cards) {
    if (Player* p = GetPlayer(seatIndex)) p->SetCardsInHand(cards);
}

void PlayersManager::SetCardInHand(int seatIndex, int slot, cards::Card* card) {
    if (Player* p = GetPlayer(seatIndex)) p->SetCardInHand(slot, card);
}

void PlayersManager::FetchCard(int seatIndex, int slot, float animationTime) {
    if (Player* p = GetPlayer(seatIndex)) p->FetchCard(slot, animationTime);
}

void PlayersManager::OpenPlayerCards(int seatIndex) {
    if (Player* p = GetPlayer(seatIndex)) p->OpenCardsInHand();
}

void PlayersManager::OpenAllPlayerCards() {
    for (int i = 0; i < SeatCount(); ++i) {
        const Player* p = list_allPlayers[static_cast<std::size_t>(i)];
        // Folded seats are skipped, so their cards are not turned over at the showdown.
        if (p && p->Get_IsActiveAndNotFolded()) OpenPlayerCards(i);
    }
}

void PlayersManager::CalculateHandOfAllPlayer() {
    auto* cardsManager = cards::CardsManager::Instance();
    if (cardsManager == nullptr) return;
    for (int i = 0; i < SeatCount(); ++i) {
        const Player* p = list_allPlayers[static_cast<std::size_t>(i)];
        if (p == nullptr || !p->Get_IsActiveAndNotFolded()) continue;
        // Every hand of a showdown is shown to every peer first; a hand that was not leaves the
        // seat without one here (it ranks below every hand), which this peer cannot do better.
        if (!cardsManager->IsHandKnown(i)) {
            engine::Log::Error("table", "the showdown's hand of seat " + std::to_string(i) +
                                            " was not shown to this peer: it is not evaluated");
            continue;
        }
        cardsManager->SetCardWeight(i);
    }
}

}  // namespace table
