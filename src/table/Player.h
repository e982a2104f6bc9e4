#pragma once

#include <string>

#include "cards/Hand.h"
#include "cards/HandEvaluator.h"
#include "engine/Scene.h"
#include "table/TableTypes.h"

namespace table {

class Bot;

// One seat of the table: who sits there, the chips in front of it and its state in the current
// hand. Every peer keeps a copy of every seat; only the balance's owner changes the balance
// (the seat's own peer, or the master for a computer player) and sends it to the others.
//
// The seat node carries the children the table screen builds for it: "EmptySeat" (shown while
// nobody sits there), "Occupant" (shown while the seat is taken, with "Avatar", "Name" and
// "Balance"), "StatusLabel", and the card anchors "HandAnchors/<slot>" and "ShowAnchors/<slot>".
class Player : public engine::Behaviour {
public:
    // How much the winning cards grow at the showdown, from where they rest.
    static constexpr float HIGHLIGHT_GROWTH = 1.1f;

    std::string playerName;
    float balance = 0;
    int avatarIndex = 0;
    bool isOccupied = false;
    bool isActive = false;
    cards::CardsInHand cardsInHand{};
    cards::Hand hand;
    float betAmountInCurrentRound = 0;
    bool isFolded = false;
    bool isAllIn = false;
    float sidePot = 0;
    // What the seat has put into the pot in the current hand, every round's bets together.
    float contributedInHand = 0;
    // This copy holds a computer seat's balance from the master's word (a seat record or a
    // balance message), which holds none of the payments applied here after it.
    bool balanceFromMastersWord = false;
    engine::Label* text_PlayerName = nullptr;
    engine::Label* text_Balance = nullptr;
    bool isBot = false;

    // The seat index this seat object stands for once the seat list is arranged; -1 before.
    int seatIndex = -1;

    void Awake() override;

    // Plain accessors.
    int GetAvatarIndex() const { return avatarIndex; }
    bool Get_IsOccupied() const { return isOccupied; }
    bool Get_IsActive() const { return isActive; }
    void Set_IsActive(bool value) { isActive = value; }
    bool Get_IsFolded() const { return isFolded; }
    void Set_IsFolded(bool value) { isFolded = value; }
    bool Get_IsBot() const { return isBot; }
    void Set_IsBot(bool value) { isBot = value; }
    bool Get_IsAllIn() const { return isAllIn; }
    void Set_IsAllIn(bool value) { isAllIn = value; }
    float GetBalance() const { return balance; }
    const std::string& GetPlayerName() const { return playerName; }
    float GetSidePot() const { return sidePot; }
    const cards::CardsInHand& GetCardsInHand() const { return cardsInHand; }
    cards::Hand& GetHand() { return hand; }
    const cards::Hand& GetHand() const { return hand; }
    void SetSidePot(float value) { sidePot = value; }
    void SetBetAmountInCurrentRound(float value) { betAmountInCurrentRound = value; }
    float GetBetAmountInCurrentRound() const { return betAmountInCurrentRound; }
    bool Get_IsActiveAndNotFolded() const { return isActive && !isFolded; }

    void SetPlayerName(std::string name);
    void UpdateName(std::string name) { SetPlayerName(std::move(name)); }
    void SetText_PlayerName();
    void SetBalance(float value);
    void UpdateBalance(float value) { SetBalance(value); }
    void SetText_Balance();
    void SetAvatarIndex(int index);
    void SetAvatar();
    void Set_IsOccupied(bool value);
    void ActivateOccupiedObjects();
    engine::Vec2 GetAvatarPosition() const;
    // The seat reset between hands.
    void Reset();

    // Moves.
    void Move_SmallBlind();
    void Move_BigBlind();
    void Move_Fold();
    void Move_Check();
    void Move_Call();
    void Move_Bet(float amount);
    void Move_AllIn();
    void PayToTable(float amount);
    void SetMoveStatus(MoveType type, float amount);
    float GetAmountDifferenceForCall() const;

    // Pots.
    void CreateSidePot();

    // Cards.
    void SetCardsInHand(const cards::CardsInHand& cards) { cardsInHand = cards; }
    void SetCardInHand(int index, cards::Card* card) {
        if (index >= 0 && index < cards::HOLE_CARD_SLOTS) cardsInHand[static_cast<std::size_t>(index)] = card;
    }
    void FetchCard(int slot, float time);
    void FetchCards();
    void OpenCardsInHand();
    void ScaleAndOpenCardInHand(int index, engine::Vec2 targetScale);
    void ReturnCards();
    void HighlightCards();

    engine::Node* HandAnchor(int slot) const;
    engine::Node* ShowAnchor(int slot) const;

    // The master keeps this seat's chips: a computer seat's, or every seat's at a table the house
    // deals. Every copy applies the seat's payments itself, and the master's word on its balance
    // stands.
    bool BalanceKeptByMaster() const;

private:
    bool IsLocalSeat() const;
    engine::Node* emptySeat_ = nullptr;
    engine::Node* occupant_ = nullptr;
    engine::Picture* avatar_ = nullptr;
};

}  // namespace table
