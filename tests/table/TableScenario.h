#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cards/Hand.h"
#include "sim/TableHarness.h"
#include "table/GameManager.h"
#include "table/TableTypes.h"

namespace scenario {

using sim::Choice;
using sim::Peer;

// One confirmed move as a peer applied it.
struct MoveRecord {
    double time = 0;
    int seat = -1;
    table::MoveType type = table::MoveType::NONE;
    float amount = 0;
    // The seat's bet in the betting round once the move was applied.
    float betAfter = 0;
    table::CommunityCardsRound street = table::CommunityCardsRound::NONE;
};

// One hand as one peer saw it, seat by seat.
struct HandRecord {
    double startTime = 0;
    int smallBlind = -1;
    int bigBlind = -1;
    std::vector<bool> active;
    std::vector<float> startBalance;
    // The balances of the seats that play the hand plus the pot, when the blinds were announced.
    float startTotal = 0;
    std::vector<MoveRecord> moves;
    // What the pot paid each seat, and the seat's entitlement (sidePot) when it was paid.
    std::vector<float> won;
    std::vector<float> entitlementWhenPaid;
    // What the pot gave back to each seat of the chips it put in and nobody matched.
    std::vector<float> returned;
    // Each seat that reached the settling unfolded, with its best hand from its own cards and the
    // board (evaluated here, not taken from the table).
    std::vector<std::optional<cards::Hand>> hands;
    bool settled = false;
    double settledTime = 0;
    // What the pot still held when it was set to 0.
    float removed = 0;

    // The moves of one seat, in order.
    std::vector<table::MoveType> MovesOf(int seat) const;
    bool Has(int seat, table::MoveType type) const;
};

// Records every hand one peer plays, through the table's observer hook.
class HandLedger final : public table::TableObserver {
public:
    HandLedger(Peer& peer, const engine::Loop& loop);
    ~HandLedger() override;
    HandLedger(const HandLedger&) = delete;
    HandLedger& operator=(const HandLedger&) = delete;

    Peer& GetPeer() const { return *peer_; }
    std::vector<HandRecord> hands;
    HandRecord& Last() { return hands.back(); }
    // The hand the peer plays now (or played last); a hand started on this peer is required.
    const HandRecord* Current() const { return hands.empty() ? nullptr : &hands.back(); }
    int Settled() const;
    void Detach();

    void OnHandStart() override;
    void OnMove(int seatIndex, table::MoveType type, float amount, float paid) override;
    void OnPotTransfer(int seatIndex, float amount) override;
    void OnBetReturned(int seatIndex, float amount) override;
    void OnHandSettled(float removed) override;

private:
    Peer* peer_;
    const engine::Loop* loop_;
};

// What a peer does when its turn comes and its active bar is up.
using TurnPolicy = std::function<void(Peer&)>;

// The harness with test failures for the steps a scenario cannot go on without.
class TableScenario : public sim::TableHarness {
public:
    // `latency` is the one-way latency of every peer's link to the room service.
    // With `houseDealer` the house deals every room.
    explicit TableScenario(std::uint64_t seed = 1, double frameStep = 0.05, double latency = 0,
                           bool houseDealer = false);
    ~TableScenario();

    Peer& Add(const std::string& name, Choice choice = {}) {
        auto peer = AddPeer(name, choice);
        EXPECT_TRUE(peer.ok()) << (peer.ok() ? "" : peer.error());
        return **peer;
    }
    void Create(Peer& peer, const std::string& room) {
        auto status = CreateTable(peer, room);
        ASSERT_TRUE(status.ok()) << status.error();
    }
    void Join(Peer& peer, const std::string& room) {
        auto status = JoinTable(peer, room);
        ASSERT_TRUE(status.ok()) << status.error();
    }
    void Until(const std::function<bool()>& done, double timeoutSeconds, const std::string& what) {
        ASSERT_TRUE(RunUntil(done, timeoutSeconds))
            << "timed out after " << timeoutSeconds << " s waiting until " << what;
    }
    double Latency() const { return latency_; }
    // Runs long enough for every message now on its way to arrive and be answered.
    void Settle() { Run(0.5 + 4 * latency_); }
    void ExpectAgreement(const std::string& when) {
        for (const auto& difference : Disagreements()) ADD_FAILURE() << when << ": " << difference;
    }

    // Five human peers at a sit-and-go table (Texas, five seats, no computer players), each
    // bringing its own buy-in; peer i holds seat i. The first hand starts once all are seated.
    // Empty when the table could not be set up (the failure is reported).
    std::vector<Peer*> SitAndGo(const std::string& room, const std::vector<float>& buyIns, float smallBlind = 10);

    // From now on the peer plays its turns with `policy`, `thinkSeconds` after its active bar came
    // up (a player reads the table first), and only while its app has the focus.
    void OnTurn(Peer& peer, TurnPolicy policy, double thinkSeconds = 0.25);
    void StopPlaying(Peer& peer);
    // Records the hands of this peer.
    HandLedger& Watch(Peer& peer);
    HandLedger* LedgerOf(const Peer& peer) const;
    // The peer leaves the room and its app goes away.
    void Leave(Peer& peer);
    // Every watched peer settled hand `handIndex` of its ledger with the chips of its start (the
    // seats' balances plus the pot plus the removed remainder, plus what was tipped to the dealer
    // during the hand), no balance below zero, and paid the pot as every other watched peer did.
    void ExpectChipsConserved(std::size_t handIndex, const std::string& when, float tipped = 0);

private:
    struct Seat {
        TurnPolicy policy;
        double thinkSeconds = 0;
        double turnSeenAt = -1;
    };
    void PlayTurns();
    double latency_ = 0;
    std::map<Peer*, Seat> playing_;
    std::vector<std::unique_ptr<HandLedger>> ledgers_;
};

// ---- What a player sees and presses ----

inline const std::string ACTIVE_BAR = "GameScene/PlayerControls/Active/";
inline const std::string RAISE_PANEL = "GameScene/PlayerControls/RaisePanel/";
inline const std::string PASSIVE_BAR = "GameScene/PlayerControls/Passive/";

// The move buttons of the active bar that show: FOLD, CHECK, CALL, RAISE, HIDE_RAISE, ALLIN.
std::set<std::string> ShownMoves(const Peer& peer);
bool PressMove(const Peer& peer, const std::string& button);
// Opens the raise panel, moves the slider to `sliderValue` and confirms.
bool RaiseWithSlider(const Peer& peer, float sliderValue);
// The slider at its maximum: the raise panel sends ALLIN.
bool RaiseToMaximum(const Peer& peer);
// Taps a pre-selection button of the passive bar.
bool PressAuto(const Peer& peer, table::AutoMoveType type);
table::AutoMoveType Armed(const Peer& peer);
// Whether a pre-selection button shows on the passive bar.
bool AutoShown(const Peer& peer, table::AutoMoveType type);
table::CommunityCardsRound Street(const Peer& peer);

// Turn policies.
void CheckOrCall(Peer& peer);
void GoAllIn(Peer& peer);

// The ranks of a showdown, best first: seats with equal hands share a rank.
std::vector<std::vector<int>> RanksOf(const HandRecord& hand);

// Every peer has the turn of `seat` running, with its clock shown.
bool TurnRunsEverywhere(const std::vector<Peer*>& peers, int seat);
// Runs until the master has announced the end of the hand it plays (its betting stopped).
void UntilTheMasterEndsTheHand(TableScenario& table, const Peer& master);

}  // namespace scenario
