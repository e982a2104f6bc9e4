#include "table/Player.h"

#include "engine/App.h"
#include "engine/NumberText.h"
#include "lobby/PlayerSelection.h"
#include "table/GameManager.h"
#include "table/HandRules.h"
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
    contributedInHand = 0;
}

bool Player::BalanceKeptByMaster() const {
    if (isBot) return true;
    const auto* network = TableNetwork::Instance();
    return network != nullptr && network->HouseDealt();
}

bool Player::IsLocalSeat() const {
    auto* players = PlayersManager::Instance();
    return players != nullptr && players->GetMyPlayer() == this;
}

// ---- Moves ----

// What a move pays comes from the rules, from the hand as it stands before the move: never more
// than the balance, and a payment of the last chip makes the seat all-in.
namespace {
rules::Payment PayForMove(Player& seat, MoveType type, float amount) {
    const rules::Payment payment = rules::PaymentFor(GameManager::Instance()->Hand(), seat.seatIndex, type, amount);
    if (payment.allIn) seat.isAllIn = true;
    seat.PayToTable(payment.paid);
    return payment;
}
}  // namespace

void Player::Move_SmallBlind() {
    const rules::Payment payment = PayForMove(*this, MoveType::SMALL_BLIND, 0);
    SetMoveStatus(MoveType::SMALL_BLIND, payment.paid);
}

void Player::Move_BigBlind() {
    const rules::Payment payment = PayForMove(*this, MoveType::BIG_BLIND, 0);
    SetMoveStatus(MoveType::BIG_BLIND, payment.paid);
}

void Player::Move_Fold() {
    isFolded = true;
    ReturnCards();
    SetMoveStatus(MoveType::FOLD, betAmountInCurrentRound);
}

void Player::Move_Check() { SetMoveStatus(MoveType::CHECK, betAmountInCurrentRound); }

void Player::Move_Call() {
    PayForMove(*this, MoveType::CALL, 0);
    SetMoveStatus(MoveType::CALL, betAmountInCurrentRound);
}

void Player::Move_Bet(float amount) {
    PayForMove(*this, MoveType::BET, amount);
    auto* game = GameManager::Instance();
    auto* profile = ProfileLink::Instance();
    if (game->currentTurnIndex == game->MySeat() && profile != nullptr && amount > profile->highestBetPlayed()) {
        profile->UpdateStats_highestBetPlayed(amount);
    }
    SetMoveStatus(MoveType::BET, betAmountInCurrentRound);
}

void Player::Move_AllIn() {
    const rules::Payment payment = PayForMove(*this, MoveType::ALLIN, 0);
    if (payment.raises) GameManager::Instance()->Raised(payment.paid);
    SetMoveStatus(MoveType::BET, betAmountInCurrentRound);
}

void Player::PayToTable(float amount) {
    betAmountInCurrentRound += amount;
    contributedInHand += amount;
    auto* network = TableNetwork::Instance();
    if (IsLocalSeat()) {
        if (auto* challenges = ChallengeLink::Instance()) {
            challenges->Update_Challenge(ChallengeType::c3_Amount_Total, amount);
        }
    }
    if (IsLocalSeat() && !BalanceKeptByMaster()) {
        SetBalance(balance - amount);
        auto* selection = lobby::PlayerSelection::Instance();
        if (selection && selection->gameMode == lobby::GameMode::NORMAL) {
            if (auto* profile = ProfileLink::Instance()) profile->UpdateChips(-amount);
        }
        if (network) network->UpdateBalanceOnNetwork(seatIndex, balance);
    } else if (BalanceKeptByMaster()) {
        // Every copy that saw the hand start applies the same moves in the same order, so each
        // takes a computer seat's payment itself: a master that relayed the move and went away
        // before it came back leaves no copy without it. The master sends the balance as well,
        // for the peers that arrive later. The move was relayed in the service's order, before
        // any switch of the master role that follows it: the peer that was master at that point
        // sends it, even if it has asked to hand the role over since.
        const bool master = network && network->IsRoomMaster();
        // A copy that arrived during the hand and has no word of the master on the seat yet
        // will take the seat's balance from the master's record, which may already hold this
        // payment; a payment after that word is this copy's to take.
        if (master || GameManager::Instance()->SawTheHandStart() || balanceFromMastersWord) {
            SetBalance(balance - amount);
        }
        if (master) network->UpdateBalanceOnNetwork(seatIndex, balance);
    }
}

void Player::SetMoveStatus(MoveType type, float amount) {
    TableView::Current().ShowPlayerStatusLabel(*this, type, amount);
}

float Player::GetAmountDifferenceForCall() const {
    auto* game = GameManager::Instance();
    return rules::AmountToCall(game->Hand(), game->currentTurnIndex);
}

// ---- Pots ----

// Runs after the round's bets went into the pot: the entitlement is the one the collection gave,
// counted from the pot as it stood before them, so that the round's bets are not counted twice.
void Player::CreateSidePot() {
    HandState state = GameManager::Instance()->Hand();
    if (!state.ValidSeat(seatIndex)) return;
    rules::CreateSidePots(state);
    sidePot = state.Seat(seatIndex).entitlement;
}

engine::Node* Player::HandAnchor(int slot) const { return node().Find("HandAnchors/" + std::to_string(slot)); }

engine::Node* Player::ShowAnchor(int slot) const { return node().Find("ShowAnchors/" + std::to_string(slot)); }

}  // namespace table
