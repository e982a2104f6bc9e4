#include "table/Player.h"

#include "engine/App.h"
#include "engine/NumberText.h"
#include "lobby/PlayerSelection.h"
#include "table/GameManager.h"
#include "table/PlayersManager.h"
#include "table/TableLinks.h"
#include "table/TableNetwork.h"
#include "table/TableView.h"

namespace table {

void Player::Awake() {
    emptySeat_ = node().Find("EmptySeat");
    occupant_ = node().Find("Occupant");
    avatar_ = node().FindAs<engine::Picture>("Occupant/Avatar");
    text_PlayerName = node().FindAs<engine::Label>("Occupant/Name");
    text_Balance = node().FindAs<engine::Label>("Occupant/Balance");
}

void Player::SetPlayerName(std::string name) {
    playerName = std::move(name);
    SetText_PlayerName();
}

void Player::SetText_PlayerName() {
    if (text_PlayerName) text_PlayerName->text = playerName;
}

void Player::SetBalance(float value) {
    balance = value;
    SetText_Balance();
}

void Player::SetText_Balance() {
    if (text_Balance) text_Balance->text = engine::FormatWholeGrouped(balance);
}

void Player::SetAvatarIndex(int index) {
    avatarIndex = index;
    SetAvatar();
}

void Player::SetAvatar() {
    if (avatar_ == nullptr) return;
    avatar_->pictureId = TableView::Current().GetAvatarSprite(avatarIndex);
}

void Player::Set_IsOccupied(bool value) {
    isOccupied = value;
    if (!value) return;
    if (occupant_) occupant_->SetActive(true);
    TableView::Current().ActivatePlayerStatusLabel(*this);
    app().GetTweens().Scale(node(), 1.0f, 0.3f);
}

void Player::ActivateOccupiedObjects() {
    if (emptySeat_) emptySeat_->SetActive(!isOccupied);
    if (occupant_) occupant_->SetActive(isOccupied);
}

engine::Vec2 Player::GetAvatarPosition() const {
    return emptySeat_ ? emptySeat_->WorldPosition() : node().WorldPosition();
}

void Player::Reset() {
    cardsInHand.fill(nullptr);
    hand.Clear();
    isFolded = false;
    isAllIn = false;
    betAmountInCurrentRound = 0;
    sidePot = 0;
}

bool Player::IsLocalSeat() const {
    auto* players = PlayersManager::Instance();
    return players != nullptr && players->GetMyPlayer() == this;
}

// ---- Moves ----

void Player::Move_SmallBlind() {
    const float amount = GameManager::Instance()->tableInfo.smallBlindAmount;
    PayToTable(amount);
    SetMoveStatus(MoveType::SMALL_BLIND, amount);
}

void Player::Move_BigBlind() {
    const float amount = GameManager::Instance()->tableInfo.bigBlindAmount;
    PayToTable(amount);
    SetMoveStatus(MoveType::BIG_BLIND, amount);
}

void Player::Move_Fold() {
    isFolded = true;
    ReturnCards();
    SetMoveStatus(MoveType::FOLD, betAmountInCurrentRound);
}

void Player::Move_Check() { SetMoveStatus(MoveType::CHECK, betAmountInCurrentRound); }

void Player::Move_Call() {
    PayToTable(GetAmountDifferenceForCall());
    SetMoveStatus(MoveType::CALL, betAmountInCurrentRound);
}

void Player::Move_Bet(float amount) {
    PayToTable(GetAmountDifferenceForCall() + amount);
    auto* game = GameManager::Instance();
    auto* profile = ProfileLink::Instance();
    if (game->currentTurnIndex == game->MySeat() && profile != nullptr && amount > profile->highestBetPlayed()) {
        profile->UpdateStats_highestBetPlayed(amount);
    }
    SetMoveStatus(MoveType::BET, betAmountInCurrentRound);
}

void Player::Move_AllIn() {
    const float whole = balance;
    const float highest = PlayersManager::Instance()->GetHighestBetAmountInCurrentRound();
    isAllIn = true;
    // The balance alone against the highest bet decides whether this counts as a raise; the
    // seat's bet already in the round is not added.
    if (whole > highest) GameManager::Instance()->Raised(whole);
    PayToTable(whole);
    SetMoveStatus(MoveType::BET, betAmountInCurrentRound);
}

void Player::PayToTable(float amount) {
    betAmountInCurrentRound += amount;
    auto* network = TableNetwork::Instance();
    if (IsLocalSeat()) {
        if (auto* challenges = ChallengeLink::Instance()) {
            challenges->Update_Challenge(ChallengeType::c3_Amount_Total, amount);
        }
        SetBalance(balance - amount);
        auto* selection = lobby::PlayerSelection::Instance();
        if (selection && selection->gameMode == lobby::GameMode::NORMAL) {
            if (auto* profile = ProfileLink::Instance()) profile->UpdateChips(-amount);
        }
        if (network) network->UpdateBalanceOnNetwork(seatIndex, balance);
    } else if (isBot && network && network->IsRoomMaster()) {
        // The move was relayed in the service's order, before any switch of the master role
        // that follows it: the peer that was master at that point pays, even if it has asked to
        // hand the role over since.
        SetBalance(balance - amount);
        network->UpdateBalanceOnNetwork(seatIndex, balance);
    }
}

void Player::SetMoveStatus(MoveType type, float amount) {
    TableView::Current().ShowPlayerStatusLabel(*this, type, amount);
}

float Player::GetAmountDifferenceForCall() const {
    auto* players = PlayersManager::Instance();
    const Player* turn = players->GetCurrentTurnPlayer();
    const float turnBet = turn ? turn->betAmountInCurrentRound : 0;
    return players->GetHighestBetAmountInCurrentRound() - turnBet;
}

// ---- Pots ----

// Runs after the round's bets went into the pot: the entitlement is the one the collection gave,
// counted from the pot as it stood before them, so that the round's bets are not counted twice.
void Player::CreateSidePot() {
    if (!isAllIn || betAmountInCurrentRound == 0) return;
    const PlayersManager& players = *PlayersManager::Instance();
    const float potBeforeRound =
        GameManager::Instance()->tableInfo.potAmount - players.GetTotalBetAmountOfAllPlayers();
    sidePot = players.EntitlementOf(*this, potBeforeRound);
}

engine::Node* Player::HandAnchor(int slot) const { return node().Find("HandAnchors/" + std::to_string(slot)); }

engine::Node* Player::ShowAnchor(int slot) const { return node().Find("ShowAnchors/" + std::to_string(slot)); }

}  // namespace table
