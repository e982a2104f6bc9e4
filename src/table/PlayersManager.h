#pragma once

#include <array>
#include <vector>

#include "engine/Controller.h"
#include "table/Player.h"

namespace table {

// One seat layout on the table screen: its seats in on-screen order.
struct PlayersContainer {
    engine::Node* root = nullptr;
    std::vector<Player*> allPlayers;
};

// The layouts of one game type: three, five and nine seats.
struct PlayerContainersVariation {
    PlayersContainer playersContainer_3;
    PlayersContainer playersContainer_5;
    PlayersContainer playersContainer_9;
};

struct PlayerContainers {
    PlayerContainersVariation playerContainers_TexasHoldem;
    PlayerContainersVariation playerContainers_OmahaHoldem;
};

// Seats holding equal hands at a showdown.
struct Rank {
    std::vector<Player*> list_playersInThisRank;
};

// The table's single collection of seats.
class PlayersManager : public engine::Controller<PlayersManager> {
public:
    PlayerContainers playerContainers;
    std::vector<Player*> list_basePlayers;
    std::vector<Player*> list_allPlayers;
    std::vector<Rank> list_Rank;
    std::vector<Player*> list_FinalPlayers;

    // Picks and shows the layout for the table choice (game type 0 Texas, 1 Omaha; mode 0 cash,
    // 1 sit-and-go, 2 spin-and-win). Returns false for a combination without a layout.
    bool ChooseLayout(int gameType, int gameMode, int maxPlayers);
    // Arranges list_allPlayers around the local seat.
    void SetPlayerList(int localSeatIndex);
    int SeatCount() const { return static_cast<int>(list_allPlayers.size()); }

    Player* GetPlayer(int seatIndex) const;
    const std::vector<Player*>& GetPlayerList() const { return list_allPlayers; }
    Player* GetMyPlayer() const;
    Player* GetCurrentTurnPlayer() const;
    bool IsPlayerActive(int seatIndex) const;
    void SetPlayerOccupied(int seatIndex, bool value);
    void SetPlayerBot(int seatIndex, bool value);
    void SetPlayerActive(int seatIndex, bool value);
    int GetCount_PlayersOccupied() const;
    int GetFreeSeats() const;
    int GetNextUnoccupiedPlayerIndex() const;
    int GetTotalBotCount() const;
    bool IsSinglePlayerNotFolded() const;
    int GetLastSurvivingPlayerIndex() const;
    int GetCount_PlayersNotAllIn() const;
    void Reset();

    // Moves.
    void MakeMove(int seatIndex, MoveType type, float amount);
    float GetHighestBetAmountInCurrentRound() const;
    float GetTotalBetAmountOfAllPlayers() const;
    void ResetBetAmountsForNewRound();

    // Pots.
    void CollectAllPlayerBetAmountToMainPot(float duration);
    void SetElligibleWinningsForAllInPlayers();
    // What an all-in seat may win: `potBeforeRound` and, of every seat's bet this round, as much
    // as its own.
    float EntitlementOf(const Player& allIn, float potBeforeRound) const;
    void CreateSidePotsForAllInPlayers();
    void SetRanks();
    void AddFinalPlayers();
    void SortFinalPlayerList();
    Player* GetWinningPlayer() const;

    // Cards.
    void SetCardsInHand(int seatIndex, const cards::CardsInHand& cards);
    void SetCardInHand(int seatIndex, int slot, cards::Card* card);
    void FetchCard(int seatIndex, int slot, float animationTime);
    void OpenPlayerCards(int seatIndex);
    void OpenAllPlayerCards();
    void CalculateHandOfAllPlayer();

    // The seat index of a seat object, or -1.
    int IndexOf(const Player* player) const;
};

}  // namespace table
