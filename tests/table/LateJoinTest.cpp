#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "TableScenario.h"
#include "cards/CardsManager.h"
#include "engine/App.h"
#include "net/PlayerData.h"
#include "table/Player.h"
#include "table/TableLinks.h"
#include "table_ui/Panel_PlayerControls.h"

namespace {

using scenario::HandLedger;
using scenario::Peer;
using scenario::TableScenario;
using table::CommunityCardsRound;
using table::MoveType;

cards::CardsManager* CardsOf(const Peer& peer) {
    engine::AppScope scope(*peer.app);
    return cards::CardsManager::Instance();
}

// The differences between two peers' copies of the seats and of the running hand.
std::vector<std::string> CopyDifferences(const Peer& a, const Peer& b) {
    std::vector<std::string> found;
    for (int i = 0; i < a.Players()->SeatCount(); ++i) {
        const table::Player* x = a.SeatAt(i);
        const table::Player* y = b.SeatAt(i);
        const std::string seat = "seat " + std::to_string(i) + ": ";
        if (x->isOccupied != y->isOccupied) found.push_back(seat + "occupied");
        if (!x->isOccupied && !x->isActive) continue;
        if (x->playerName != y->playerName) found.push_back(seat + "name " + y->playerName + " for " + x->playerName);
        if (x->balance != y->balance) found.push_back(seat + "balance");
        if (x->isBot != y->isBot) found.push_back(seat + "computer player");
        if (x->isActive != y->isActive) found.push_back(seat + "active");
        if (x->isFolded != y->isFolded) found.push_back(seat + "folded");
        if (x->isAllIn != y->isAllIn) found.push_back(seat + "all-in");
        if (x->betAmountInCurrentRound != y->betAmountInCurrentRound) found.push_back(seat + "bet");
    }
    const table::GameManager* g = a.Game();
    const table::GameManager* h = b.Game();
    if (g->communityCardsRound != h->communityCardsRound) found.push_back("street");
    if (g->isCardsDistributed != h->isCardsDistributed) found.push_back("cards dealt");
    if (g->isRoundInProgress != h->isRoundInProgress) found.push_back("hand in progress");
    if (g->currentTurnIndex != h->currentTurnIndex) found.push_back("turn");
    if (g->smallBlindIndex != h->smallBlindIndex || g->bigBlindIndex != h->bigBlindIndex) found.push_back("blinds");
    if (g->tableInfo.potAmount != h->tableInfo.potAmount) found.push_back("pot");
    const cards::CardsManager* c = CardsOf(a);
    const cards::CardsManager* d = CardsOf(b);
    if (c->cardsData.ToJson() != d->cardsData.ToJson()) found.push_back("deal record");
    for (std::size_t i = 0; i < c->communityCards.size(); ++i) {
        const int x = c->communityCards[i] ? c->communityCards[i]->cardIndex : -1;
        const int y = d->communityCards[i] ? d->communityCards[i]->cardIndex : -1;
        if (x != y) found.push_back("community card " + std::to_string(i));
    }
    return found;
}

// A peer that joins a cash table during a hand receives every occupied seat (the human seats
// from their holders, the computer seats from the master) and the running hand's snapshot with
// its deal; it sits out that hand and is dealt in from the next.
struct LateJoinCase {
    lobby::GameType game;
    double latency;
};

void PrintTo(const LateJoinCase& c, std::ostream* out) {
    *out << lobby::GameTypeName(c.game) << ", latency " << c.latency;
}

class LateJoinOverLinks : public ::testing::TestWithParam<LateJoinCase> {};

TEST_P(LateJoinOverLinks, CatchesUpFromSeatRecordsAndTheSnapshotAndPlaysFromTheNextHand) {
    const LateJoinCase& c = GetParam();
    TableScenario table(5, 0.05, c.latency);
    scenario::Choice nineSeats;
    nineSeats.maxPlayers = 9;
    nineSeats.gameType = c.game;
    const bool omaha = c.game == lobby::GameType::OMAHAHOLDEM;
    Peer& master = table.Add("Ann", nineSeats);
    table.Create(master, "late-join");
    table.OnTurn(master, scenario::CheckOrCall);
    // A second human, seated before the late peer comes, whose seat record comes from its holder.
    Peer& other = table.Add("Cat", nineSeats);
    table.Join(other, "late-join");
    table.OnTurn(other, scenario::CheckOrCall);
    table.Until([&] { return other.Seat() != -1; }, 5, "the second human is seated");
    table.Until(
        [&] {
            const table::GameManager* game = master.Game();
            return game->isRoundInProgress && game->communityCardsRound >= CommunityCardsRound::FLOP;
        },
        600, "a hand has reached the flop");
    const int expectedSeat = master.Players()->GetNextUnoccupiedPlayerIndex();
    const int bots = master.Players()->GetTotalBotCount();
    ASSERT_GE(bots, 2);
    ASSERT_TRUE(master.SeatAt(other.Seat())->isActive) << "the second human plays the running hand";

    Peer& late = table.Add("Ben", nineSeats);
    table.Join(late, "late-join");
    HandLedger& masterLedger = table.Watch(master);
    HandLedger& lateLedger = table.Watch(late);
    table.Watch(other);
    bool lateActedInJoinedHand = false;
    table.everyFrame.push_back([&] {
        if (lateLedger.hands.empty() && late.Seat() != -1 && late.MyTurn()) lateActedInJoinedHand = true;
    });
    table.Until([&] { return late.Seat() != -1; }, 5, "the late peer is seated");
    EXPECT_EQ(late.Seat(), expectedSeat);
    table.Until([&] { return CopyDifferences(master, late).empty(); }, 3, "the late peer's copy matches the master's");
    for (const std::string& difference : CopyDifferences(master, late)) ADD_FAILURE() << difference;
    for (const std::string& difference : CopyDifferences(other, late)) ADD_FAILURE() << "against Cat's: " << difference;

    ASSERT_TRUE(lateLedger.hands.empty()) << "the joined hand ended before the checks";
    EXPECT_TRUE(late.Game()->isCardsDistributed);
    EXPECT_GE(late.Game()->communityCardsRound, CommunityCardsRound::FLOP);
    int seatsSeen = 0;
    for (int i = 0; i < 9; ++i) {
        const table::Player* seat = late.SeatAt(i);
        if (!seat->isOccupied) continue;
        ++seatsSeen;
        EXPECT_EQ(seat->isBot, i != 0 && i != other.Seat() && i != late.Seat()) << "seat " << i;
    }
    EXPECT_EQ(seatsSeen, 1 + bots + 1 + 1);
    EXPECT_EQ(late.SeatAt(other.Seat())->playerName, "Cat");
    EXPECT_EQ(late.SeatAt(0)->playerName, "Ann");
    // Its own seat waits for the next hand.
    const table::Player* mine = late.MySeat();
    EXPECT_TRUE(mine->isOccupied);
    EXPECT_FALSE(mine->isActive);
    EXPECT_FALSE(master.SeatAt(late.Seat())->isActive);
    EXPECT_EQ(mine->cardsInHand[0], nullptr);
    EXPECT_FALSE(late.Controls()->IsActiveBarShown());
    EXPECT_FALSE(late.Controls()->IsPassiveBarShown());
    // Nothing the late peer or the master exchanged was refused: a joiner's own first record
    // counts although its published seat index may come after it.
    EXPECT_EQ(master.Network()->droppedCalls, 0);
    EXPECT_EQ(other.Network()->droppedCalls, 0);
    EXPECT_EQ(late.Network()->droppedCalls, 0);

    // A record for a computer seat from the late peer is not the master's word.
    const int botSeat = 1;
    const std::string botName = master.SeatAt(botSeat)->playerName;
    const float botBalance = master.SeatAt(botSeat)->balance;
    net::PlayerData forged;
    forged.playerIndex = botSeat;
    forged.playerName = "Mallory";
    forged.playerBalance = 1e6f;
    forged.isOccupied = true;
    forged.isActive = true;
    ASSERT_TRUE(late.client->Call(platform::CallTarget::ALL, "RPC_SendMyPlayerInfo", {forged.ToJson()}).ok());
    table.Settle();
    EXPECT_EQ(master.Network()->droppedCalls, 1);
    EXPECT_EQ(other.Network()->droppedCalls, 1);
    EXPECT_EQ(late.Network()->droppedCalls, 1);
    EXPECT_EQ(master.SeatAt(botSeat)->playerName, botName);
    EXPECT_EQ(master.SeatAt(botSeat)->balance, botBalance);
    EXPECT_TRUE(master.SeatAt(botSeat)->isBot);

    // The next hand deals the late peer in.
    table.OnTurn(late, scenario::CheckOrCall);
    table.Until([&] { return !lateLedger.hands.empty(); }, 120, "the next hand starts");
    EXPECT_FALSE(lateActedInJoinedHand) << "the late peer was given a turn in the hand it joined";
    table.Until([&] { return late.Game()->isCardsDistributed && late.MySeat()->cardsInHand[0] != nullptr; }, 10,
                "the late peer is dealt its cards");
    EXPECT_TRUE(late.MySeat()->isActive);
    EXPECT_TRUE(master.SeatAt(late.Seat())->isActive);
    for (std::size_t slot = 1; slot < 4; ++slot) {
        EXPECT_EQ(late.MySeat()->cardsInHand[slot] != nullptr, slot < 2 || omaha) << "hole card " << slot;
    }

    auto lateMoved = [&] {
        for (const auto& hand : lateLedger.hands) {
            for (const auto& move : hand.moves) {
                if (move.seat == late.Seat() && move.type != MoveType::SMALL_BLIND &&
                    move.type != MoveType::BIG_BLIND) {
                    return true;
                }
            }
        }
        return false;
    };
    table.Until(lateMoved, 600, "the late peer makes a move");
    const std::size_t hand = lateLedger.hands.size();
    table.Until(
        [&] {
            return lateLedger.Settled() >= static_cast<int>(hand) && masterLedger.Settled() >= static_cast<int>(hand);
        },
        200, "that hand is settled");
    table.Settle();
    table.ExpectChipsConserved(hand - 1, "the late peer's hand");
    table.ExpectAgreement("the late peer's hand");
    EXPECT_EQ(masterLedger.hands[hand - 1].startTotal, lateLedger.hands[hand - 1].startTotal);
}

int OccupiedBots(const Peer& peer) {
    int bots = 0;
    for (const table::Player* seat : peer.Players()->GetPlayerList()) bots += seat->isOccupied && seat->isBot ? 1 : 0;
    return bots;
}

INSTANTIATE_TEST_SUITE_P(LateJoin, LateJoinOverLinks,
                         ::testing::Values(LateJoinCase{lobby::GameType::TEXASHOLDEM, 0},
                                           LateJoinCase{lobby::GameType::TEXASHOLDEM, 0.15},
                                           LateJoinCase{lobby::GameType::OMAHAHOLDEM, 0}),
                         [](const ::testing::TestParamInfo<LateJoinCase>& param) {
                             return std::string(param.param.game == lobby::GameType::OMAHAHOLDEM ? "omaha" : "texas") +
                                    "_latency" + std::to_string(static_cast<int>(param.param.latency * 1000)) + "ms";
                         });

// Several peers enter the room together; the master seats them one by one.
std::vector<Peer*> EnterTogether(TableScenario& table, const std::vector<std::string>& names, const std::string& room) {
    std::vector<Peer*> entering;
    for (const std::string& name : names) entering.push_back(&table.Add(name));
    for (Peer* peer : entering) EXPECT_TRUE(peer->client->JoinRoom(room).ok());
    table.Until(
        [&] { return std::all_of(entering.begin(), entering.end(), [](Peer* p) { return p->client->InRoom(); }); }, 15,
        "every peer is in the room");
    for (Peer* peer : entering) {
        peer->selection->maxPlayers = peer->client->CurrentRoom()->maxPlayers;
        peer->app->LoadScreenNow("GameScene");
    }
    return entering;
}

// More peers reach the room than the table has free seats: each free seat goes to one of them,
// none is given a seat already taken, and the others are told and leave the table.
TEST(LateJoin, APeerThatFindsNoFreeSeatIsToldAndGetsNone) {
    TableScenario table(21);
    Peer& master = table.Add("Ann");
    table.Create(master, "full");
    table.Until([&] { return master.Seat() == 0 && master.Game()->isTableStarted; }, 5, "the table starts");
    const int free = master.Players()->GetFreeSeats();
    ASSERT_GE(free, 1);
    std::vector<std::string> names;
    for (int i = 0; i < free + 2; ++i) names.push_back("Guest" + std::to_string(i));
    const std::vector<Peer*> entering = EnterTogether(table, names, "full");
    table.Run(2);

    std::set<int> seats = {0};
    int turnedAway = 0;
    for (const Peer* peer : entering) {
        if (peer->Seat() == -1) {
            ++turnedAway;
            EXPECT_EQ(peer->session->leftTableFull, 1) << peer->name;
            continue;
        }
        EXPECT_EQ(peer->session->leftTableFull, 0) << peer->name;
        EXPECT_TRUE(seats.insert(peer->Seat()).second) << peer->name << " was given a seat already taken";
        EXPECT_FALSE(master.SeatAt(peer->Seat())->isBot) << peer->name << " was seated on a computer player";
    }
    EXPECT_EQ(turnedAway, 2);
    EXPECT_EQ(master.Players()->GetFreeSeats(), 0);
    EXPECT_FALSE(master.client->CurrentRoom()->isOpen) << "a full table stays open to newcomers";
}

// A peer that arrives while the master prepares the next hand neither adds computer players nor
// starts a second hand; seated before the seats of the hand are set, it plays that hand.
TEST(LateJoin, AnArrivalWhileAHandIsPreparedStartsNothingMore) {
    TableScenario table(25);
    scenario::Choice nineSeats;
    nineSeats.maxPlayers = 9;
    Peer& master = table.Add("Ann", nineSeats);
    table.Create(master, "preparing");
    table.OnTurn(master, scenario::CheckOrCall);
    HandLedger& ledger = table.Watch(master);
    table.Until([&] { return master.Game()->isWaitingBeforeNextRound; }, 5, "the first hand is prepared");
    const int bots = OccupiedBots(master);
    ASSERT_GE(bots, 2);
    const int occupied = master.Players()->GetCount_PlayersOccupied();
    Peer& late = table.Add("Ben", nineSeats);
    table.Join(late, "preparing");
    HandLedger& lateLedger = table.Watch(late);
    table.OnTurn(late, scenario::CheckOrCall);
    table.Until([&] { return late.Seat() != -1; }, 5, "the arrival is seated");
    EXPECT_TRUE(master.Game()->isWaitingBeforeNextRound) << "the arrival came after the hand started";
    EXPECT_EQ(master.Players()->GetCount_PlayersOccupied(), occupied + 1) << "computer players were added";
    table.Until([&] { return master.Game()->isRoundInProgress; }, 20, "the hand starts");
    table.Run(5);
    ASSERT_EQ(ledger.hands.size(), 1u) << "more than one hand started";
    int blinds = 0;
    for (const auto& move : ledger.hands[0].moves) {
        if (move.type == MoveType::SMALL_BLIND || move.type == MoveType::BIG_BLIND) ++blinds;
    }
    EXPECT_EQ(blinds, 2);
    EXPECT_EQ(OccupiedBots(master), bots);
    EXPECT_EQ(master.Players()->GetTotalBotCount(), bots);
    EXPECT_TRUE(master.SeatAt(late.Seat())->isActive) << "the arrival sits out the hand it was seated for";
    EXPECT_NE(late.MySeat()->cardsInHand[0], nullptr);

    table.Until([&] { return ledger.Settled() >= 1 && lateLedger.Settled() >= 1; }, 200, "the hand is settled");
    table.Settle();
    table.ExpectChipsConserved(0, "the arrival's first hand");
    table.ExpectAgreement("the arrival's first hand");
    EXPECT_EQ(master.Network()->droppedCalls, 0);
    EXPECT_EQ(late.Network()->droppedCalls, 0);
    // At a cash table the seat's chips are the profile's: what it paid in and won there moved
    // the profile by as much, and the winnings count for the challenges.
    for (const Peer* peer : {&master, &late}) {
        const HandLedger* own = table.LedgerOf(*peer);
        const float won = own->hands[0].won[static_cast<std::size_t>(peer->Seat())];
        EXPECT_FLOAT_EQ(peer->profile->chips - 100000, peer->MySeat()->balance - peer->selection->buyInAmount)
            << peer->name;
        EXPECT_FLOAT_EQ(peer->challenges->progress[static_cast<int>(table::ChallengeType::c2_Amount_Win)], won)
            << peer->name;
        EXPECT_EQ(peer->challenges->progress[static_cast<int>(table::ChallengeType::c0_Count_Rounds)], won > 0 ? 1 : 0)
            << peer->name;
        EXPECT_EQ(peer->profile->roundsPlayed, won > 0 ? 1 : 0) << peer->name;
    }
}

// A peer whose requests for the seats and the hand reach the master while steps the master sent
// through the service (the blind seats, the computer players' blinds, the start of the betting)
// are on their way back to it: those steps reach the joiner first, and the master's answers wait
// until its own copy has them, so they never put the joiner's copy back to before a step. The
// moment the joiner opens the table is counted from the table's start message; the cases sweep
// the moments at which the first hand's blind steps travel.
class JoinAsTheMastersStepsTravel : public ::testing::TestWithParam<double> {};

TEST_P(JoinAsTheMastersStepsTravel, TheAnswersAreNotOlderThanTheSteps) {
    TableScenario table(61, 0.05, 0.1);
    Peer& master = table.Add("Ann");
    Peer& late = table.Add("Ben");
    table.Create(master, "steps-travel");
    table.Until([&] { return master.Game()->isWaitingBeforeNextRound; }, 5, "the table starts");
    const double started = table.loop.Time();
    ASSERT_TRUE(late.client->JoinRoom("steps-travel").ok());
    table.Until([&] { return late.client->InRoom(); }, 5, "Ben is in the room");
    table.Until([&] { return table.loop.Time() >= started + GetParam(); }, 10, "the moment Ben opens the table");
    late.selection->maxPlayers = late.client->CurrentRoom()->maxPlayers;
    late.app->LoadScreenNow("GameScene");
    table.Until([&] { return late.Seat() != -1; }, 5, "Ben is seated");
    table.Until([&] { return master.Game()->isRoundInProgress; }, 20, "the betting starts");
    // Before the first computer player can move.
    table.Settle();
    for (const auto& difference : CopyDifferences(master, late)) ADD_FAILURE() << "Ben's copy, " << difference;
}

INSTANTIATE_TEST_SUITE_P(LateJoin, JoinAsTheMastersStepsTravel, ::testing::Values(3.3, 3.4, 3.5, 3.6, 3.7),
                         [](const ::testing::TestParamInfo<double>& param) {
                             return "at_" + std::to_string(static_cast<int>(param.param * 10)) + "_tenths";
                         });

}  // namespace

namespace {

// The master adds a betting round's bets to the pot on the frame after it takes them off the
// seats. A joiner seated just before the collection collects nothing on its own copy (the seat
// records with the bets come after it), and its snapshot may be answered in between: it must
// carry the pot with those bets, or the joiner's copy loses them when the next betting round sets
// the bets to 0. The cases sweep the moment the joiner opens the table, counted from the end of
// the first betting round, across the collection 1.5 s later.
class JoinAsTheBetsAreCollected : public ::testing::TestWithParam<double> {};

TEST_P(JoinAsTheBetsAreCollected, TheJoinersPotHoldsTheBets) {
    TableScenario table(83);
    Peer& ann = table.Add("Ann");
    Peer& cat = table.Add("Cat");
    table.Create(ann, "collecting");
    table.OnTurn(ann, scenario::CheckOrCall);
    ASSERT_TRUE(cat.client->JoinRoom("collecting").ok());
    table.Until([&] { return cat.client->InRoom(); }, 5, "Cat is in the room");
    table.Until([&] { return ann.Game()->Hand().phase == table::HandPhase::COLLECT; }, 120,
                "the first betting round ends");
    const double ended = table.loop.Time();
    table.Until([&] { return table.loop.Time() >= ended + GetParam() - 1e-9; }, 5, "the moment Cat opens the table");
    cat.selection->maxPlayers = cat.client->CurrentRoom()->maxPlayers;
    cat.app->LoadScreenNow("GameScene");
    table.Until([&] { return ann.Game()->Hand().phase == table::HandPhase::BETTING; }, 10, "the flop's betting");
    table.Settle();
    ASSERT_NE(cat.Seat(), -1);
    EXPECT_GT(ann.Game()->tableInfo.potAmount, 0);
    EXPECT_FLOAT_EQ(cat.Game()->tableInfo.potAmount, ann.Game()->tableInfo.potAmount);
}

INSTANTIATE_TEST_SUITE_P(LateJoin, JoinAsTheBetsAreCollected, ::testing::Values(1.3, 1.35, 1.4, 1.45, 1.5),
                         [](const ::testing::TestParamInfo<double>& param) {
                             return "at_" + std::to_string(static_cast<int>(param.param * 100 + 0.5)) + "_hundredths";
                         });

}  // namespace

namespace {

// A seat's balance is its holder's to tell, so a joiner takes the master's record of it only
// until the holder's own arrives. A holder whose connection is gone never answers: the joiner
// keeps the master's record of the seat's chips, which the running hand then plays with.
TEST(LateJoin, AHolderThatNeverAnswersLeavesTheMastersRecordOfItsChips) {
    TableScenario table(87);
    Peer& ann = table.Add("Ann");
    Peer& ben = table.Add("Ben");
    Peer& cat = table.Add("Cat");
    table.Create(ann, "silent-holder");
    table.Join(ben, "silent-holder");
    table.Until([&] { return ben.Seat() != -1; }, 5, "Ben is seated");
    for (Peer* peer : {&ann, &ben}) table.OnTurn(*peer, scenario::CheckOrCall);
    table.Until([&] { return ann.Game()->isRoundInProgress && ann.SeatAt(ben.Seat())->isActive; }, 60,
                "Ben plays a hand");
    const int seat = ben.Seat();
    ben.transport->Cut(server::CutMode::SILENT);
    table.Join(cat, "silent-holder");
    table.Until([&] { return cat.Seat() != -1; }, 5, "Cat is seated");
    table.Settle();
    ASSERT_NE(ann.client->FindPlayer(ben.client->LocalPlayer().actorNumber), nullptr)
        << "the service let Ben go before Cat caught up";
    EXPECT_GT(ann.SeatAt(seat)->balance, 0);
    EXPECT_FLOAT_EQ(cat.SeatAt(seat)->balance, ann.SeatAt(seat)->balance);
}

}  // namespace

namespace {

// A computer seat's chips are the master's: a copy that arrived during the hand takes the seat's
// balance from the master's record, and each payment the seat makes after that record is the
// copy's own to take, as every copy that saw the hand start takes it. When the master's connection
// goes after it relayed such a payment and before it applied it, its balance message never comes,
// and the copy still holds what the seat has.
TEST(LateJoin, AComputerSeatsPaymentAfterTheMastersRecordCountsWithoutTheMastersWord) {
    TableScenario table(89, 0.05, 0.1);
    Peer& ann = table.Add("Ann");
    Peer& cat = table.Add("Cat");
    table.Create(ann, "bot-payment");
    table.OnTurn(ann, scenario::CheckOrCall);
    table.Until([&] { return ann.Game()->isRoundInProgress; }, 60, "a hand runs");
    table.Join(cat, "bot-payment");
    table.Until([&] { return cat.Seat() != -1 && cat.Game()->isCardsDistributed; }, 5, "Cat has the hand");
    table.Settle();
    // The master's relays reach Cat well before they come back to the master itself.
    ann.transport->SetLatency(0.3f);
    cat.transport->SetLatency(0.05f);
    std::vector<float> bets;
    for (int i = 0; i < cat.Players()->SeatCount(); ++i) bets.push_back(cat.SeatAt(i)->betAmountInCurrentRound);
    const auto followsFromItsArrival = [&] { return !cat.Game()->SawTheHandStart(); };
    ASSERT_TRUE(followsFromItsArrival()) << "Cat saw a move of the hand before its first computer seat's payment";
    int payer = -1;
    bool firstMove = true;
    table.Until(
        [&] {
            for (int i = 0; i < cat.Players()->SeatCount() && payer == -1; ++i) {
                const table::Player* seat = cat.SeatAt(i);
                if (seat->isBot && seat->betAmountInCurrentRound > bets[static_cast<std::size_t>(i)]) payer = i;
            }
            if (payer == -1 && !followsFromItsArrival()) firstMove = false;
            return payer != -1 || !firstMove;
        },
        200, "a computer seat pays on Cat's copy");
    // The payment is the first move Cat applies in the hand it arrived in.
    ASSERT_TRUE(firstMove && payer != -1) << "another move came first";
    ann.transport->Cut(server::CutMode::SILENT);
    table.Settle();
    // The seat's chips, in front of it and in its bet, are what the master's copy holds (which
    // stopped with the connection, with or without the payment).
    const table::Player* own = ann.SeatAt(payer);
    const table::Player* copy = cat.SeatAt(payer);
    EXPECT_FLOAT_EQ(copy->balance + copy->betAmountInCurrentRound, own->balance + own->betAmountInCurrentRound);
}

}  // namespace

namespace {

// A peer seated during a hand takes each seat's contribution to it from the master's records,
// so its copy settles the showdown's pots by the contributions, as the copies that saw the hand
// start do. Made master when the master's app goes to the background, it pays the computer seats
// what the other copies pay them.
TEST(LateJoin, AJoinerMadeMasterSettlesTheHandItJoinedByTheContributions) {
    TableScenario table(91);
    Peer& ann = table.Add("Ann");
    Peer& ben = table.Add("Ben");
    table.Create(ann, "contributions");
    table.OnTurn(ann, scenario::CheckOrCall);
    table.Until(
        [&] {
            const table::GameManager* game = ann.Game();
            return game->isRoundInProgress && game->communityCardsRound >= CommunityCardsRound::FLOP &&
                   game->Hand().phase == table::HandPhase::BETTING;
        },
        600, "a hand has reached the flop's betting");
    table.Join(ben, "contributions");
    table.Until([&] { return ben.Seat() != -1 && ben.Game()->isCardsDistributed; }, 5, "Ben has the hand");
    table.Settle();
    ASSERT_TRUE(ann.Game()->isRoundInProgress) << "the hand ended before Ben caught up";
    // The contributions are the pot and the bets of the running betting round.
    float contributed = 0;
    float onTheTable = ben.Game()->tableInfo.potAmount;
    for (int i = 0; i < ann.Players()->SeatCount(); ++i) {
        EXPECT_FLOAT_EQ(ben.SeatAt(i)->contributedInHand, ann.SeatAt(i)->contributedInHand) << "seat " << i;
        contributed += ben.SeatAt(i)->contributedInHand;
        onTheTable += ben.SeatAt(i)->betAmountInCurrentRound;
    }
    EXPECT_GT(contributed, 0);
    EXPECT_FLOAT_EQ(contributed, onTheTable);

    ann.app->SetFocus(false);
    table.Until([&] { return table.Master() == &ben; }, 5, "Ben becomes master");
    table.OnTurn(ben, scenario::CheckOrCall);
    table.Until([&] { return !ann.Game()->isRoundInProgress && !ben.Game()->isRoundInProgress; }, 300,
                "the hand Ben joined ends");
    table.Settle();
    table.ExpectAgreement("the hand Ben joined");
    EXPECT_EQ(ann.Network()->droppedCalls, 0);
    EXPECT_EQ(ben.Network()->droppedCalls, 0);
}

}  // namespace
