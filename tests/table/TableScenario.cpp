#include "TableScenario.h"

#include <algorithm>

#include "cards/CardsManager.h"
#include "cards/HandEvaluator.h"
#include "engine/App.h"
#include "table/Player.h"
#include "table/PlayersManager.h"
#include "table/TurnTimer.h"
#include "table_ui/Panel_PlayerControls.h"

namespace scenario {

// ---- HandRecord ----

std::vector<table::MoveType> HandRecord::MovesOf(int seat) const {
    std::vector<table::MoveType> found;
    for (const MoveRecord& move : moves) {
        if (move.seat == seat) found.push_back(move.type);
    }
    return found;
}

bool HandRecord::Has(int seat, table::MoveType type) const {
    const auto of = MovesOf(seat);
    return std::find(of.begin(), of.end(), type) != of.end();
}

// ---- HandLedger ----

HandLedger::HandLedger(Peer& peer, const engine::Loop& loop) : peer_(&peer), loop_(&loop) {
    // The peer needs its game by now: with none, the ledger is not registered, and nothing here
    // registers it later.
    if (auto* game = peer.Game()) game->observers.Add(*this);
}

HandLedger::~HandLedger() {
    Detach();
}

void HandLedger::Detach() {
    // A null peer marks a detached ledger, so the destructor may follow an explicit Detach without
    // removing the observer twice. The recorded hands stay readable, but GetPeer and the callbacks
    // need the peer.
    if (peer_ == nullptr) return;
    if (auto* game = peer_->Game()) game->observers.Remove(*this);
    peer_ = nullptr;
}

int HandLedger::Settled() const {
    return static_cast<int>(std::count_if(hands.begin(), hands.end(), [](const HandRecord& h) { return h.settled; }));
}

void HandLedger::OnHandStart() {
    HandRecord hand;
    hand.startTime = loop_->Time();
    const auto* game = peer_->Game();
    const auto* players = peer_->Players();
    // The pot is counted first and the active seats' balances are added below, so chips already
    // bet are not lost from the total. A pot of 30 with balances of 990, 980 and 1000 gives 3000.
    hand.startTotal = game->tableInfo.potAmount;
    const int count = players->SeatCount();
    hand.active.assign(static_cast<std::size_t>(count), false);
    hand.startBalance.assign(static_cast<std::size_t>(count), 0);
    hand.won.assign(static_cast<std::size_t>(count), 0);
    hand.returned.assign(static_cast<std::size_t>(count), 0);
    hand.entitlementWhenPaid.assign(static_cast<std::size_t>(count), 0);
    hand.hands.assign(static_cast<std::size_t>(count), std::nullopt);
    for (int i = 0; i < count; ++i) {
        const table::Player* seat = players->GetPlayer(i);
        // An empty seat keeps the defaults set above: inactive, with nothing at the start.
        if (seat == nullptr) continue;
        hand.active[static_cast<std::size_t>(i)] = seat->isActive;
        hand.startBalance[static_cast<std::size_t>(i)] = seat->balance;
        if (seat->isActive) hand.startTotal += seat->balance;
    }
    hands.push_back(std::move(hand));
}

void HandLedger::OnMove(int seatIndex, table::MoveType type, float amount, float) {
    // A peer that joined during a hand sees that hand's moves before any start of its own.
    if (hands.empty()) return;
    const table::Player* seat = peer_->SeatAt(seatIndex);
    // The blind seats are announced just after this peer's start hook, so the blinds name them.
    if (type == table::MoveType::SMALL_BLIND) hands.back().smallBlind = seatIndex;
    if (type == table::MoveType::BIG_BLIND) hands.back().bigBlind = seatIndex;
    hands.back().moves.push_back({loop_->Time(), seatIndex, type, amount, seat ? seat->betAmountInCurrentRound : 0,
                                  peer_->Game()->communityCardsRound});
}

void HandLedger::OnPotTransfer(int seatIndex, float amount) {
    if (hands.empty()) return;
    HandRecord& hand = hands.back();
    // A negative seat becomes a huge unsigned number here, so the single bounds check below
    // rejects it along with seats past the end.
    const auto index = static_cast<std::size_t>(seatIndex);
    if (index >= hand.won.size()) return;
    // Payments add up, so transfers of 300 and 200 to one seat record 500, while the entitlement
    // keeps the value seen at the latest transfer.
    hand.won[index] += amount;
    if (const table::Player* seat = peer_->SeatAt(seatIndex)) hand.entitlementWhenPaid[index] = seat->sidePot;
}

void HandLedger::OnBetReturned(int seatIndex, float amount) {
    if (hands.empty()) return;
    HandRecord& hand = hands.back();
    const auto index = static_cast<std::size_t>(seatIndex);
    if (index < hand.returned.size()) hand.returned[index] += amount;
}

void HandLedger::OnHandSettled(float removed) {
    if (hands.empty()) return;
    HandRecord& hand = hands.back();
    hand.settled = true;
    hand.settledTime = loop_->Time();
    hand.removed = removed;
    engine::AppScope scope(*peer_->app);
    const auto* cardsManager = cards::CardsManager::Instance();
    const auto* players = peer_->Players();
    if (cardsManager == nullptr) return;
    for (int i = 0; i < players->SeatCount(); ++i) {
        const table::Player* seat = players->GetPlayer(i);
        // A hand this peer was not shown has no cards to evaluate.
        if (seat == nullptr || !seat->Get_IsActiveAndNotFolded() || !cardsManager->IsHandKnown(i)) continue;
        cards::Hand best;
        cards::HandEvaluator::FoldEachCandidate(best, seat->cardsInHand, cardsManager->communityCards,
                                                table::CommunityCardsRound::RIVER, cardsManager->cardsToBeDistributed);
        hand.hands[static_cast<std::size_t>(i)] = best;
    }
}

// ---- TableScenario ----

TableScenario::TableScenario(std::uint64_t seed, double frameStep, double latency, bool houseDealer)
    : TableHarness(seed, frameStep, houseDealer), latency_(latency) {
    EXPECT_TRUE(ContentError().empty()) << ContentError();
    network.SetLatency(latency_);
    everyFrame.push_back([this] { PlayTurns(); });
}

TableScenario::~TableScenario() {
    // The apps outlive this object's members: nothing may call into a ledger once it is gone.
    for (auto& ledger : ledgers_) ledger->Detach();
}

std::vector<Peer*> TableScenario::SitAndGo(const std::string& room, const std::vector<float>& buyIns,
                                           float smallBlind) {
    static const char* names[] = {"Ann", "Ben", "Cat", "Dan", "Eve"};
    std::vector<Peer*> seated;
    // The check also keeps the index into the five names within bounds.
    if (buyIns.size() != 5) {
        ADD_FAILURE() << "a sit-and-go table seats five";
        return {};
    }
    for (std::size_t i = 0; i < buyIns.size(); ++i) {
        Choice choice;
        choice.gameMode = lobby::GameMode::SITNGO;
        choice.maxPlayers = 5;
        choice.smallBlind = smallBlind;
        choice.buyIn = buyIns[i];
        auto added = AddPeer(names[i], choice);
        if (!added.ok()) {
            ADD_FAILURE() << added.error();
            return {};
        }
        Peer& peer = **added;
        // The first peer creates the room and the others join it, so the order of the buy-ins
        // decides who creates the table.
        auto status = i == 0 ? CreateTable(peer, room) : JoinTable(peer, room);
        if (!status.ok()) {
            ADD_FAILURE() << status.error();
            return {};
        }
        // Each peer takes its seat before the next one comes, so that peer i holds seat i.
        if (!RunUntil([&peer] { return peer.Seat() != -1; }, 10)) {
            ADD_FAILURE() << peer.name << " was given no seat";
            return {};
        }
        // Callers use a peer's position in the result as its seat number, so any other seating
        // ends the setup with a failure.
        if (peer.Seat() != static_cast<int>(i)) {
            ADD_FAILURE() << peer.name << " took seat " << peer.Seat() << " instead of " << i;
            return {};
        }
        seated.push_back(&peer);
    }
    return seated;
}

void TableScenario::OnTurn(Peer& peer, TurnPolicy policy, double thinkSeconds) {
    // Replaces any earlier policy and clears the time the turn was seen, so a policy changed in
    // the middle of a turn waits its full thinking time.
    playing_[&peer] = Seat{std::move(policy), thinkSeconds, -1};
}

void TableScenario::StopPlaying(Peer& peer) {
    playing_.erase(&peer);
}

void TableScenario::PlayTurns() {
    // The peers are copied out first because a policy may call OnTurn, StopPlaying or Leave and so
    // change the map during the loop. Each peer is then looked up again, and one that has been
    // erased is skipped without touching its pointer.
    std::vector<Peer*> seats;
    for (const auto& [peer, seat] : playing_) seats.push_back(peer);
    for (Peer* peer : seats) {
        auto it = playing_.find(peer);
        if (it == playing_.end()) continue;
        Seat& seat = it->second;
        if (!peer->app->HasFocus() || !peer->MyTurn()) {
            // Losing the focus or the turn discards the time already waited, so thinking starts
            // over when both are back.
            seat.turnSeenAt = -1;
            continue;
        }
        if (seat.turnSeenAt < 0) seat.turnSeenAt = loop.Time();
        // With 0.25 seconds to think, a turn first seen at 10.0 is played on the first frame at or
        // after 10.25.
        if (loop.Time() - seat.turnSeenAt < seat.thinkSeconds) continue;
        // Cleared before the policy runs, because the policy may erase this entry. If the turn is
        // still open afterwards, the policy runs again after another full wait.
        seat.turnSeenAt = -1;
        // A copy: the policy may change what this peer plays.
        TurnPolicy policy = seat.policy;
        policy(*peer);
    }
}

HandLedger& TableScenario::Watch(Peer& peer) {
    // Ledgers are held by pointer, so the returned reference stays valid when the vector grows.
    // Watching a peer twice adds a second ledger, and LedgerOf finds the first.
    ledgers_.push_back(std::make_unique<HandLedger>(peer, loop));
    return *ledgers_.back();
}

HandLedger* TableScenario::LedgerOf(const Peer& peer) const {
    for (const auto& ledger : ledgers_) {
        if (&ledger->GetPeer() == &peer) return ledger.get();
    }
    return nullptr;
}

void TableScenario::Leave(Peer& peer) {
    // The policy and the ledgers go before the peer is removed, since detaching a ledger still
    // reaches the game through the peer.
    StopPlaying(peer);
    for (auto it = ledgers_.begin(); it != ledgers_.end();) {
        if (&(*it)->GetPeer() == &peer) {
            (*it)->Detach();
            it = ledgers_.erase(it);
        } else {
            ++it;
        }
    }
    RemovePeer(peer);
}

// Compares a recorded hand with the table as it stands now, so call it before chips are brought in
// or taken away by anything but the tip. Seats active at the start must still be occupied.
void TableScenario::ExpectChipsConserved(std::size_t handIndex, const std::string& when, float tipped) {
    const HandRecord* reference = nullptr;
    for (const auto& ledger : ledgers_) {
        const Peer& peer = ledger->GetPeer();
        if (ledger->hands.size() <= handIndex || !ledger->hands[handIndex].settled) {
            ADD_FAILURE() << when << ": " << peer.name << " has not settled hand " << handIndex;
            // A peer without the settled hand is reported and skipped, so it cannot become the
            // reference for the others.
            continue;
        }
        const HandRecord& hand = ledger->hands[handIndex];
        // Chips that left the seats are added back: a hand started with 5000, with 10 tipped and
        // nothing in the pot or removed, needs balances summing to 4990.
        float total = hand.removed + peer.Game()->tableInfo.potAmount + tipped;
        for (std::size_t i = 0; i < hand.active.size(); ++i) {
            if (!hand.active[i]) continue;
            const float balance = peer.SeatAt(static_cast<int>(i))->balance;
            EXPECT_GE(balance, 0) << when << ": " << peer.name << " sees seat " << i << " below zero";
            total += balance;
        }
        // The tolerance grows with the stakes to absorb float rounding: a total of 5000 may be off
        // by 0.5.
        EXPECT_NEAR(total, hand.startTotal, 1e-4 * hand.startTotal)
            << when << ": " << peer.name << "'s table holds other chips than at the hand's start";
        // The first peer with the settled hand sets the payouts that later ones must equal
        // exactly, without a tolerance.
        if (reference == nullptr) {
            reference = &hand;
        } else {
            EXPECT_EQ(hand.won, reference->won) << when << ": " << peer.name << " paid the pot differently";
            EXPECT_EQ(hand.removed, reference->removed) << when << ": " << peer.name << " removed another remainder";
        }
    }
}

// ---- Controls ----

std::set<std::string> ShownMoves(const Peer& peer) {
    std::set<std::string> shown;
    for (const char* button : {"FOLD", "CHECK", "CALL", "RAISE", "HIDE_RAISE", "ALLIN"}) {
        if (peer.Shown(ACTIVE_BAR + button)) shown.insert(button);
    }
    return shown;
}

bool PressMove(const Peer& peer, const std::string& button) {
    return peer.Press(ACTIVE_BAR + button);
}

bool RaiseWithSlider(const Peer& peer, float sliderValue) {
    // The panel has to be opened before its slider is set and confirmed. A false result means that
    // one of these steps failed, and the panel may be left open.
    if (!PressMove(peer, "RAISE")) return false;
    auto* slider = peer.app->FindAs<engine::Slider>(RAISE_PANEL + "Slider");
    if (slider == nullptr) return false;
    slider->SetValue(sliderValue);
    return peer.Press(RAISE_PANEL + "CONFIRM");
}

bool RaiseToMaximum(const Peer& peer) {
    if (!PressMove(peer, "RAISE")) return false;
    auto* slider = peer.app->FindAs<engine::Slider>(RAISE_PANEL + "Slider");
    if (slider == nullptr) return false;
    slider->SetValue(slider->maxValue);
    return peer.Press(RAISE_PANEL + "CONFIRM");
}

namespace {
table_ui::PlayerControls_Passive* PassiveOf(const Peer& peer) {
    auto* controls = peer.Controls();
    return controls ? controls->playerControls_Passive : nullptr;
}
}  // namespace

bool PressAuto(const Peer& peer, table::AutoMoveType type) {
    const char* name = nullptr;
    switch (type) {
        case table::AutoMoveType::FOLD: name = "Auto_FOLD"; break;
        case table::AutoMoveType::CHECK_OR_FOLD: name = "Auto_CHECK_OR_FOLD"; break;
        case table::AutoMoveType::CALL: name = "Auto_CALL"; break;
        case table::AutoMoveType::CALL_ANY: name = "Auto_CALL_ANY"; break;
        // NONE has no button, so it returns before the name, still null, would be used.
        case table::AutoMoveType::NONE: return false;
    }
    return peer.Press(PASSIVE_BAR + name);
}

table::AutoMoveType Armed(const Peer& peer) {
    auto* passive = PassiveOf(peer);
    // NONE can mean that nothing is armed or that the peer has no passive bar.
    return passive ? passive->autoMoveType : table::AutoMoveType::NONE;
}

bool AutoShown(const Peer& peer, table::AutoMoveType type) {
    auto* passive = PassiveOf(peer);
    table_ui::Button_AutoAction* action = passive ? passive->ButtonFor(type) : nullptr;
    return action != nullptr && action->node().ActiveInHierarchy();
}

table::CommunityCardsRound Street(const Peer& peer) {
    const auto* game = peer.Game();
    return game ? game->communityCardsRound : table::CommunityCardsRound::NONE;
}

void CheckOrCall(Peer& peer) {
    // Stops at the first press that succeeds, so a free check is preferred to paying, and ALLIN is
    // the last resort.
    PressMove(peer, "CHECK") || PressMove(peer, "CALL") || PressMove(peer, "ALLIN");
}

void GoAllIn(Peer& peer) {
    // Without a pressable ALLIN button, the raise slider at its maximum is the way to bet
    // everything.
    PressMove(peer, "ALLIN") || RaiseToMaximum(peer);
}

std::vector<std::vector<int>> RanksOf(const HandRecord& hand) {
    std::vector<int> seats;
    for (std::size_t i = 0; i < hand.hands.size(); ++i) {
        if (hand.hands[i]) seats.push_back(static_cast<int>(i));
    }
    auto better = [&hand](int a, int b) {
        return cards::HandEvaluator::IsBetterHand(*hand.hands[static_cast<std::size_t>(a)],
                                                  *hand.hands[static_cast<std::size_t>(b)]);
    };
    // Stable sorting leaves equal hands in ascending seat order within their rank.
    std::stable_sort(seats.begin(), seats.end(), better);
    std::vector<std::vector<int>> ranks;
    for (int seat : seats) {
        // After sorting, a seat that the front of the last rank does not beat must equal it. If
        // seats 2 and 3 tie and both beat seat 0, the result is {2, 3}, {0}.
        if (!ranks.empty() && !better(ranks.back().front(), seat)) {
            ranks.back().push_back(seat);
        } else {
            ranks.push_back({seat});
        }
    }
    return ranks;
}

bool TurnRunsEverywhere(const std::vector<Peer*>& peers, int seat) {
    // Each peer must have a game, and an empty list of peers counts as true.
    return std::all_of(peers.begin(), peers.end(), [seat](const Peer* p) {
        return p->Game()->isRoundInProgress && p->Game()->currentTurnIndex == seat && p->Game()->turnTimer->IsShown();
    });
}

void UntilTheMasterEndsTheHand(TableScenario& table, const Peer& master) {
    bool betting = false;
    table.Until(
        [&] {
            // Remembers that betting was seen running, so a call made before the betting starts
            // does not take that idle state for the end of the hand.
            betting = betting || master.Game()->isRoundInProgress;
            return betting && !master.Game()->isRoundInProgress;
        },
        300, master.name + " announces the end of the hand");
}

}  // namespace scenario
