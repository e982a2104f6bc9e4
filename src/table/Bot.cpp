/*
 * Picks and sends the moves of a computer seat. GameManager calls WaitAndMakeMove on the master
 * when the seat's turn starts; after a random pause MakeMove goes to the method for the current
 * street. That method weighs the cards against a percentage draw and ends in RaiseOrAllIn,
 * CheckOrCall or CheckOrFold, which consult the rules and send one move through GameManager.
 */
#include "table/Bot.h"

#include "cards/CardsManager.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "table/GameManager.h"
#include "table/HandRules.h"
#include "table/Player.h"
#include "table/PlayersManager.h"

namespace table {

void Bot::Awake() { player = node().GetBehaviour<Player>(); }

void Bot::WaitAndMakeMove() { StartRoutine(WaitAndMakeMove_()); }

engine::Routine Bot::WaitAndMakeMove_() {
    const int seat = player ? player->seatIndex : -1;
    // The upper bound is exclusive, as in DrawPercent, so the pause is 3 to 9 seconds. `seat` is
    // taken before it, to be compared with the turn afterwards.
    co_await engine::Wait(app().GetRandom().Range(3, 10));
    // The decision is for this seat's turn only: when the turn passed meanwhile (the clock ran
    // out, the hand ended, or another peer is master now), nothing is sent.
    auto* game = GameManager::Instance();
    // GameManager::MakeMove sends for whichever seat has the turn, so a late decision would
    // otherwise move for another player.
    if (game == nullptr || !game->IsMaster() || !game->isRoundInProgress || game->currentTurnIndex != seat ||
        player == nullptr || player->isFolded || !player->isBot) {
        co_return;
    }
    MakeMove();
}

int Bot::DrawPercent() { return app().GetRandom().Range(0, 100); }

// Uses the manager and `player` unchecked; WaitAndMakeMove_ tests both first.
void Bot::MakeMove() {
    switch (GameManager::Instance()->communityCardsRound) {
        case CommunityCardsRound::NONE: Move_CC_Round_NONE(); break;
        case CommunityCardsRound::FLOP: Move_CC_Round_FLOP(); break;
        case CommunityCardsRound::TURN: Move_CC_Round_TURN(); break;
        default: Move_CC_Round_RIVER(); break;
    }
    engine::Log::Debug("table", "Bot Move");
}

namespace {
int EvaluatedHandType(const Player& player) {
    // Evaluates the seat's cards before the type is read; without a cards manager the type last
    // stored is used.
    if (auto* cardsManager = cards::CardsManager::Instance()) cardsManager->SetCardWeight(player.seatIndex);
    return static_cast<int>(player.hand.handType);
}
}  // namespace

void Bot::Move_CC_Round_NONE() {
    const int r = DrawPercent();
    const auto& slots = player->cardsInHand;
    // An empty slot counts as no pair.
    const bool pair = slots[0] && slots[1] && slots[0]->cardNumber == slots[1]->cardNumber;
    if (pair) {
        if (r < 50) {
            RaiseOrAllIn(2, 5);
        } else {
            CheckOrCall();
        }
    } else if (r < 50) {
        CheckOrCall();
    } else {
        CheckOrFold();
    }
}

void Bot::Move_CC_Round_FLOP() {
    const int t = EvaluatedHandType(*player);
    const int r = DrawPercent();
    // Below two pair: 20% raise, 35% check or call, 45% check or fold. From two pair up it does
    // not fold.
    if (t < 3) {
        if (r < 20) {
            RaiseOrAllIn(1, 3);
        } else if (r < 55) {
            CheckOrCall();
        } else {
            CheckOrFold();
        }
    } else if (r < 60) {
        RaiseOrAllIn(t / 2, t);
    } else {
        CheckOrCall();
    }
}

void Bot::Move_CC_Round_TURN() {
    const int t = EvaluatedHandType(*player);
    // Leaves before the draw, since MadeHandOnTurnOrRiver makes its own when it needs one.
    if (t >= 3) return MadeHandOnTurnOrRiver(t);
    const int r = DrawPercent();
    if (r < 10) {
        RaiseOrAllIn(1, 3);
    } else if (r < 35) {
        CheckOrCall();
    } else {
        CheckOrFold();
    }
}

void Bot::Move_CC_Round_RIVER() {
    const int t = EvaluatedHandType(*player);
    if (t >= 3) return MadeHandOnTurnOrRiver(t);
    const int r = DrawPercent();
    if (r < 5) {
        // A rare bluff, 5 draws in 100, but a large one: 4 to 9 big blinds.
        RaiseOrAllIn(4, 10);
    } else if (r < 30) {
        CheckOrCall();
    } else {
        CheckOrFold();
    }
}

// The turn and the river play two pair or better alike.
void Bot::MadeHandOnTurnOrRiver(int t) {
    // Types 3 and 4 raise half the time; higher ones always do. Type 5 gives Range(2, 5), so 2 to
    // 4 big blinds.
    if (t <= 4) {
        if (DrawPercent() < 50) {
            RaiseOrAllIn(t / 2, t);
        } else {
            CheckOrCall();
        }
    } else {
        RaiseOrAllIn(t / 2, t);
    }
}

// The computer player picks among the moves the rules offer its seat: a raise its chips do not
// cover is an all-in, and so is a call they do not cover.
void Bot::RaiseOrAllIn(int minRaiseMultiplier, int maxRaiseMultiplier) {
    auto* game = GameManager::Instance();
    const int m = app().GetRandom().Range(minRaiseMultiplier, maxRaiseMultiplier);
    const HandState hand = game->Hand();
    const float raise = game->tableInfo.bigBlindAmount * static_cast<float>(m);
    // CheckMove may answer with another type than the one asked for; the raise is sent only if it
    // is still a RAISE. With a big blind of 20 and `m` at 3 the raise is 60.
    if (rules::CheckMove(hand, player->seatIndex, MoveType::RAISE, raise).type == MoveType::RAISE) {
        game->MakeMove(MoveType::RAISE, raise);
    } else {
        game->MakeMove(MoveType::ALLIN, 0);
    }
}

void Bot::CheckOrCall() {
    auto* game = GameManager::Instance();
    const rules::MoveCheck call = rules::CheckMove(game->Hand(), player->seatIndex, MoveType::CALL, 0);
    if (rules::AmountToCall(game->Hand(), player->seatIndex) == 0) {
        game->MakeMove(MoveType::CHECK, 0);
    } else {
        // `call.type` is sent rather than CALL, because the rules may have changed it for a short
        // stack.
        game->MakeMove(call.ok ? call.type : MoveType::ALLIN, 0);
    }
}

void Bot::CheckOrFold() {
    auto* game = GameManager::Instance();
    const float owed = rules::AmountToCall(game->Hand(), player->seatIndex);
    // Folds only when there is something to call.
    game->MakeMove(owed == 0 ? MoveType::CHECK : MoveType::FOLD, 0);
}

}  // namespace table
