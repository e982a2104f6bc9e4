#include "sim/PokerSim.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <map>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "cards/CardsManager.h"
#include "engine/Log.h"
#include "sim/HouseTable.h"
#include "sim/HumanPlayer.h"
#include "sim/TableHarness.h"
#include "table/HandHistoryRecorder.h"
#include "table/TournamentBank.h"
#include "table_ui/SpinNWinManager.h"
#include "table/TurnTimer.h"

namespace sim {
namespace {

constexpr double kStallSeconds = 120;
// The end of a hand is measured this long after its settling, when every owner's balance
// message has arrived and the next hand has not touched a seat yet.
constexpr double kEndMeasureDelay = 2.5;

std::uint64_t Mix(std::uint64_t a, std::uint64_t b) {
    std::uint64_t z = a * 0x9E3779B97F4A7C15ULL + b + 0x632BE59BD9B4E019ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// One table of one slot, from its creation to its end.
class SimTable final : public table::TableObserver {
public:
    SimTable(const SimOptions& options, SimReport& report, std::uint64_t seed, std::string name, long long& slotHands)
        : options_(options),
          report_(report),
          harness_(seed, options.frameStep),
          random_(Mix(seed, 77)),
          name_(std::move(name)),
          slotHands_(slotHands) {}

    // Plays until the slot has its hands or the table ends.
    void Play() {
        if (!options_.handHistoryDir.empty()) StartHandHistory();
        if (!harness_.ContentError().empty()) return Violation("content: " + harness_.ContentError());
        for (int i = 0; i < Humans(); ++i) {
            if (!AddHuman(i == 0)) return;
        }
        lastProgress_ = harness_.loop.Time();
        const double wallLimit = harness_.loop.Time() + 48 * 3600;
        // A tournament is played to its winner, however many hands the slot still needs.
        while ((Tournament() || slotHands_ < options_.hands) && harness_.loop.Time() < wallLimit) {
            harness_.loop.Step();
            const double now = harness_.loop.Time();
            for (auto& human : humans_) {
                if (!human->cut) human->player.Step(now);
            }
            if (pendingEnd_ && now >= endAt_) {
                if (AwaitingSuccessor()) {
                    endWaited_ = true;
                } else {
                    MeasureEnd();
                }
            }
            if (engine::Log::Enabled(engine::LogLevel::INFO) && std::fmod(now, 5.0) < options_.frameStep) {
                engine::Log::Info("sim", name_ + " at " + std::to_string(now) + " s");
            }
            if (options_.chaos) Chaos(now);
            if (now - lastProgress_ > kStallSeconds) {
                Violation("no progress for " + std::to_string(static_cast<int>(kStallSeconds)) + " game seconds" +
                          StallState());
                break;
            }
            if (TableOver()) break;
        }
        report_.gameSeconds += harness_.loop.Time();
        for (const auto& peer : harness_.peers) {
            if (auto* network = peer->Network()) report_.droppedCalls += network->droppedCalls;
        }
        if (Tournament()) {
            // Players still at the table when it stopped (it stalled) settle their accounts too.
            while (!humans_.empty()) {
                sim::Peer* peer = humans_.back()->peer;
                CloseAccount(*humans_.back(), humans_.back()->cut ? Exit::WALKED_OUT : Exit::STILL_SEATED);
                humans_.pop_back();
                harness_.RemovePeer(*peer);
            }
            CheckTournament();
        }
    }

    // table::TableObserver, installed on every peer; only the master's reports count.
    void OnHandStart() override {
        // Every peer numbers the moves it applies from its own start of the hand.
        if (engine::App* current = engine::App::CurrentOrNull()) {
            sawHandStart_.insert(current);
        }
        sim::Peer* master = Master();
        if (master == nullptr || !ReportingPeerIsMaster()) return;
        Progress();
        if (inHand_) ++report_.abandonedHands;
        // The moves of a hand before that never ended on a copy that counts, or that began when
        // no master was there to report it, are not this one's. The copies that applied this
        // hand's blinds already count them again with their next move.
        ForgetMoves();
        inHand_ = true;
        handAudited_ = true;
        handRemoved_ = 0;
        handRemovals_ = 0;
        settleReporter_ = nullptr;
        tipsAtStart_ = TotalTips();
        handStart_ = Chips(*master, /*atStart=*/true);
        engine::Log::Info("sim", name_ + " hand starts with " + std::to_string(handStart_) + StallState());
        // What each seat of the hand holds at its start, and which seats' holders are gone: a
        // human seat that plays the hand without a holder lost it after the seats of the hand
        // were set (a departure or a cut just before the blinds); its chips leave with it.
        measured_.clear();
        departed_.clear();
        for (int i = 0; i < master->Players()->SeatCount(); ++i) {
            const table::Player* seat = master->SeatAt(i);
            if (seat == nullptr || !seat->isActive) continue;
            measured_[i] = SeatChips(*master, i, /*atStart=*/true);
            if (!seat->isBot && HolderOf(i) == nullptr && i != master->Seat()) departed_[i] = {measured_[i]};
        }
        paidTo_.clear();
        paidBy_.clear();
        // Only peers that sat at the table when the hand began are compared at its end: a peer
        // seated during the hand is still receiving the seat records and the snapshot.
        seatedAtStart_.clear();
        tippedAtStart_.clear();
        for (const auto& human : humans_) {
            if (human->peer->Seat() != -1) seatedAtStart_.insert(human->peer->name);
            tippedAtStart_[human->peer->name] = human->player.Tipped();
        }
    }
    void OnDeal() override {
        if (!ReportingPeerIsMaster()) return;
        Progress();
        auto* cardsManager = CardsOf(*Master());
        if (cardsManager == nullptr) return;
        std::set<int> seen;
        const auto check = [&](int index) {
            if (index == cards::NO_CARD) return;
            if (!seen.insert(index).second) Violation("card " + std::to_string(index) + " dealt twice in one hand");
        };
        for (const auto& seat : cardsManager->cardsData.playersCardInfo) {
            for (int index : seat.cardIndices) check(index);
        }
        for (int index : cardsManager->cardsData.communityCardsIndices) check(index);
    }
    void OnMove(int seatIndex, table::MoveType type, float amount, float paid) override {
        LogPayment(seatIndex, type, amount, paid);
        if (!ReportingPeerIsMaster()) return;
        Progress();
        ++report_.moves;
    }
    void OnPotTransfer(int seatIndex, float amount) override {
        // Every copy's payments are kept: the copy that ends the settling as the table's is the
        // one whose payments count, and it may become the master only during the settling (its
        // predecessor's connection was cut and the service noticed late).
        paidBy_[engine::App::CurrentOrNull()][seatIndex] += amount;
        ReportingPeerSettles();
    }
    void OnBetReturned(int seatIndex, float amount) override { OnPotTransfer(seatIndex, amount); }
    // Every peer's verdict on every hand's deck counts: an honest master's deck is never found
    // wrong, while one that could not be checked (its master was cut before revealing it) is
    // only counted.
    void OnDeckChecked(const cards::DeckCheck& check, const std::vector<std::string>&, const std::string&) override {
        switch (check.verdict) {
            case cards::DeckVerdict::VERIFIED: ++report_.decksVerified; break;
            case cards::DeckVerdict::NOT_VERIFIED:
                ++report_.decksNotVerified;
                Violation("a peer found a hand's deck not as committed: " + check.reason);
                break;
            case cards::DeckVerdict::NOT_VERIFIABLE: ++report_.decksNotVerifiable; break;
        }
    }
    void OnHandSettled(float removed) override {
        if (!ReportingPeerSettles() || !inHand_) return;
        paidTo_ = paidBy_[engine::App::CurrentOrNull()];
        Progress();
        if (removed != 0) {
            handRemoved_ += removed;
            ++handRemovals_;
        }
        pendingEnd_ = true;
        endAt_ = harness_.loop.Time() + kEndMeasureDelay;
    }

private:
    using Human = SeatedHuman;

    bool Tournament() const { return options_.mode != lobby::GameMode::NORMAL; }
    int Seats() const {
        return options_.mode == lobby::GameMode::SITNGO     ? 5
               : options_.mode == lobby::GameMode::SPINNWIN ? 3
                                                             : options_.seats;
    }
    // A tournament starts with a full table of humans.
    int Humans() const { return Tournament() ? Seats() : options_.humans; }

    bool AddHuman(bool creates) {
        const std::string peerName = name_ + "-p" + std::to_string(nextPeer_++);
        std::optional<std::string> fault;
        sim::Peer* peer = SeatNewPeer(harness_, peerName, TableChoice(options_.omaha, options_.mode, Seats(), kBuyIn),
                                 room_, creates, fault);
        if (peer == nullptr) {
            if (fault) Violation(*fault);
            return !fault;
        }
        if (auto* game = peer->Game()) game->observers.Add(*this);
        if (auto* game = peer->Game(); game != nullptr && handHistory_) game->observers.Add(*handHistory_);
        humans_.push_back(std::make_unique<Human>(*peer, Mix(random_.NextU64(), 5)));
        return true;
    }

    // The master's view of every hand, every seat's hole cards shown, in <dir>/<table name>.txt:
    // each hand as the peer that was master at its start saw it.
    // The hands are numbered from the tables opened so far, so that no two tables of a run share
    // a hand number.
    void StartHandHistory() {
        table::HandHistorySettings settings;
        settings.folder = options_.handHistoryDir;
        settings.tableName = name_;
        settings.dealtCards = table::DealtCards::EVERY_SEAT;
        settings.firstHandNumber = report_.tablesOpened * 1000000 + 1;
        settings.takesHand = [this] { return ReportingPeerIsMaster(); };
        handHistory_ = std::make_unique<table::HandHistoryRecorder>(std::move(settings));
    }

    bool ReportingPeerIsMaster() const {
        // The observer is shared; the reporting peer is the app that runs now. A master whose
        // connection was cut goes on with its copy until the service notices, but nothing it
        // sends reaches anyone: the table's hand is the one its successor takes up.
        engine::App* current = engine::App::CurrentOrNull();
        sim::Peer* master = Master();
        return current != nullptr && master != nullptr && master->app == current && !IsCut(current);
    }

    // The master as the service has it: a peer whose connection was cut still takes itself for
    // the master until its own timeout, while the service may have named another already.
    sim::Peer* Master() const {
        sim::Peer* cutMaster = nullptr;
        for (const auto& peer : harness_.peers) {
            if (!peer->client->InRoom() || !peer->client->IsMasterClient()) continue;
            if (!IsCut(peer->app)) return peer.get();
            cutMaster = peer.get();
        }
        return cutMaster;
    }

    // The master's connection was cut and the service has not named its successor yet. A master
    // cut during the settling paid the computer seats on its own copy only, and the successor
    // pays them as it takes over: the hand ends for the table then, not on the clock.
    bool AwaitingSuccessor() const {
        const sim::Peer* master = Master();
        return master != nullptr && IsCut(master->app);
    }

    bool IsCut(const engine::App* app) const {
        for (const auto& human : humans_) {
            if (human->peer->app == app) return human->cut;
        }
        return false;
    }

    // Every peer runs the settling on its own clock; when the master role moves during it, the
    // old master has reported some payments and the new one would report them again. The
    // settling of a hand counts from the copy that was the table's at its first payment (the
    // master's, or a live copy's when the master's connection was cut), while that peer is still
    // at the table.
    bool ReportingPeerSettles() {
        engine::App* current = engine::App::CurrentOrNull();
        if (settleReporter_ != nullptr) {
            for (const auto& human : humans_) {
                if (human->peer->app == settleReporter_ && !human->cut && human->peer->client->InRoom()) {
                    return current == settleReporter_;
                }
            }
        }
        // With the master's connection cut, a live copy that saw the hand start settles it for
        // the table (before the service names a new master, or with no new master at all).
        const sim::Peer* table = LiveCopy();
        if (current == nullptr || table == nullptr || table->app != current || IsCut(current)) return false;
        settleReporter_ = current;
        return true;
    }

    static cards::CardsManager* CardsOf(const sim::Peer& peer) {
        engine::AppScope scope(*peer.app);
        return cards::CardsManager::Instance();
    }

    sim::Peer* HolderOf(int seatIndex) const {
        for (const auto& human : humans_) {
            if (!human->cut && human->peer->client->InRoom() && human->peer->Seat() == seatIndex) return human->peer;
        }
        return nullptr;
    }

    // A seat's chips as its owner has them: the human's own peer while it is connected, the
    // master's copy for computer players and for seats whose holder is gone.
    double SeatChips(const sim::Peer& master, int seatIndex, bool atStart) const {
        const table::Player* seat = master.SeatAt(seatIndex);
        const sim::Peer* holder = seat->isBot ? nullptr : HolderOf(seatIndex);
        const table::Player* owned = holder ? holder->SeatAt(seatIndex) : seat;
        // At the start the owner may already have posted its blind, which moved chips from
        // its balance into its bet.
        return owned->balance + (atStart && holder ? owned->betAmountInCurrentRound : 0);
    }

    double Chips(const sim::Peer& master, bool atStart) const {
        double total = master.Game()->tableInfo.potAmount;
        for (int i = 0; i < master.Players()->SeatCount(); ++i) {
            const table::Player* seat = master.SeatAt(i);
            if (seat != nullptr && seat->isActive) total += SeatChips(master, i, atStart);
        }
        return total;
    }

    // What each seat put into the pot in the hand, as the copies that saw the hand start have it:
    // every such copy applies the same moves in one order, so the most any of them counts is what
    // the seat put in, whichever peer is master and whichever copy lags behind.
    // A copy seated during the hand applies its moves from its arrival on: what it saw the seats
    // pay is kept move by move, so that the table's moves can be followed past the last copy
    // that saw the hand start (all of them gone before the hand ended).
    void LogPayment(int seatIndex, table::MoveType type, float amount, float paid) {
        engine::App* current = engine::App::CurrentOrNull();
        // A copy whose connection was cut plays on alone: its moves are nobody else's.
        if (IsCut(current)) return;
        const sim::Peer* peer = nullptr;
        for (const auto& human : humans_) {
            if (human->peer->app == current) peer = human->peer;
        }
        const table::Player* seat = peer ? peer->SeatAt(seatIndex) : nullptr;
        if (seat == nullptr) return;
        appliedBy_[peer->name].push_back({seatIndex, type, amount, paid});
        if (!sawHandStart_.contains(current)) return;
        sawStartNames_.insert(peer->name);
        double& most = contributed_[seatIndex];
        most = std::max(most, static_cast<double>(seat->contributedInHand));
    }

    // What each seat put in by the table's moves: the moves of the copy that saw the hand start
    // and applied the most, followed by those that copies seated during the hand applied after it
    // (each copy's moves are a stretch of the one order all copies apply them in).
    std::map<int, double> TableContributions() const {
        std::vector<AppliedMove> merged;
        for (const auto& [name, applied] : appliedBy_) {
            if (sawStartNames_.contains(name) && applied.size() > merged.size()) merged = applied;
        }
        const auto same = [](const AppliedMove& a, const AppliedMove& b) {
            return a.seat == b.seat && a.type == b.type && a.amount == b.amount;
        };
        for (const auto& [name, applied] : appliedBy_) {
            if (sawStartNames_.contains(name)) continue;
            // Where the copy's stretch begins in the moves known so far: the first place from
            // which they agree with it (it may end before them, or go on past them).
            for (std::size_t from = 0; from <= merged.size(); ++from) {
                const std::size_t common = std::min(applied.size(), merged.size() - from);
                const auto begin = merged.begin() + static_cast<std::ptrdiff_t>(from);
                if (!std::equal(applied.begin(), applied.begin() + static_cast<std::ptrdiff_t>(common), begin, same)) {
                    continue;
                }
                merged.insert(merged.end(), applied.begin() + static_cast<std::ptrdiff_t>(common), applied.end());
                break;
            }
        }
        std::map<int, double> contributed;
        for (const AppliedMove& move : merged) contributed[move.seat] += move.paid;
        return contributed;
    }

    void ForgetMoves() {
        contributed_.clear();
        appliedBy_.clear();
        sawStartNames_.clear();
    }

    static double ContributedBy(const std::map<int, double>& contributed, int seatIndex) {
        const auto found = contributed.find(seatIndex);
        return found == contributed.end() ? 0.0 : found->second;
    }

    // A human leaves the table during a hand: the chips its own copy holds for it leave with
    // it. What its seat holds on the table's copies is measured at the end of the hand.
    void Departs(const sim::Peer& peer) {
        const int seat = peer.Seat();
        if (!inHand_ || seat == -1 || !measured_.contains(seat) || departed_.contains(seat)) return;
        const table::Player* own = peer.SeatAt(seat);
        if (own == nullptr) return;
        double tipped = 0;
        for (const auto& human : humans_) {
            if (human->peer == &peer) tipped = human->player.Tipped() - tippedAtStart_[peer.name];
        }
        departed_[seat] = {own->balance, tipped};
    }

    double TotalTips() const {
        double total = 0;
        for (const auto& human : humans_) total += human->player.Tipped();
        return total + departedTips_;
    }

    void MeasureEnd() {
        pendingEnd_ = false;
        const bool waited = std::exchange(endWaited_, false);
        // The next hand's moves are numbered afresh.
        std::map<int, double> moves = contributed_;
        for (const auto& [seat, paid] : TableContributions()) moves[seat] = std::max(moves[seat], paid);
        ForgetMoves();
        sawHandStart_.clear();
        if (!inHand_) return;
        inHand_ = false;
        // The table's copy is the master's, unless its connection was cut: its copy stopped
        // then, and a live peer's copy carries the hand.
        sim::Peer* master = LiveCopy();
        if (master == nullptr) return;
        const bool masterCut = master != harness_.Master();
        ++slotHands_;
        ++report_.hands;
        engine::Log::Info("sim", name_ + " hand " + std::to_string(report_.hands) + " measured");
        const double tips = TotalTips() - tipsAtStart_;
        report_.tips += tips;
        report_.chipsRemoved += handRemoved_;
        report_.removals += handRemovals_;
        // The seats of the hand at its end. A seat whose holder went away during it left the
        // table with what it held at the start, less what the master saw it put in, plus what
        // the pot paid it; how far that is from what its holder's own copy held when it went is
        // counted apart: a move relayed or a payment made after that copy stopped reaches no
        // owner. A player seated during the hand brought its buy-in, which no hand touches
        // until the next one.
        // The settling that ended the hand emptied the pot; a copy that did not run it (it came
        // during the settling, and took over when the settling master left) still shows the pot
        // of its snapshot.
        double end = master->app == settleReporter_ ? master->Game()->tableInfo.potAmount : 0;
        double left = 0;
        double joined = 0;
        double unowned = 0;
        for (int i = 0; i < master->Players()->SeatCount(); ++i) {
            const table::Player* seat = master->SeatAt(i);
            if (seat == nullptr) continue;
            if (const auto gone = departed_.find(i); gone != departed_.end()) {
                const double table = measured_[i] - ContributedBy(moves, i) + paidTo_[i] - gone->second.tipped;
                left += table;
                unowned += std::fabs(table - gone->second.chips);
            } else if (measured_.contains(i)) {
                end += SeatChips(*master, i, /*atStart=*/false);
            } else if (const sim::Peer* holder = HolderOf(i); holder && seat->isOccupied && !seat->isBot &&
                                                              !seatedAtStart_.contains(holder->name)) {
                const double brought = holder->SeatAt(i)->balance;
                joined += brought;
                end += brought;
            }
        }
        report_.chipsStart += handStart_;
        report_.chipsEnd += end;
        report_.chipsLeft += left;
        report_.chipsJoined += joined;
        report_.chipsUnowned += unowned;
        if (!handAudited_) {
            ++report_.unauditedHands;
            return;
        }
        const double drift = handStart_ + joined - (end + left + handRemoved_ + tips);
        if (std::fabs(drift) > 1e-4 * std::max(1.0, handStart_)) {
            Violation("hand " + std::to_string(report_.hands) + ": chips at the start " + std::to_string(handStart_) +
                      " and " + std::to_string(joined) + " joined, at the end " + std::to_string(end) + " with " +
                      std::to_string(left) + " gone with departed seats, " + std::to_string(handRemoved_) +
                      " removed and " + std::to_string(tips) + " tipped;" + SeatLedger(*master, moves));
        }
        // The copies are compared with the master's; a cut master's is no reference, and nor is
        // the copy of a master seated during the hand (it holds the snapshot it came with), and
        // nor is a successor's that the measure waited for: it may have sent the next hand's
        // reset already, which reaches the other copies later.
        if (masterCut || waited || !seatedAtStart_.contains(master->name)) return;
        std::vector<const sim::Peer*> ignored;
        for (const auto& human : humans_) {
            if (human->cut || !seatedAtStart_.contains(human->peer->name)) ignored.push_back(human->peer);
        }
        for (const auto& difference : harness_.Disagreements(ignored)) {
            Violation("hand " + std::to_string(report_.hands) + ": " + difference);
        }
    }

    void Progress() { lastProgress_ = harness_.loop.Time(); }

    // The master, or when its connection was cut, a live peer seated since the hand began.
    sim::Peer* LiveCopy() const {
        sim::Peer* master = Master();
        const auto cut = [](const Human& h) { return h.cut || !h.peer->client->InRoom(); };
        bool masterCut = false;
        for (const auto& human : humans_) masterCut = masterCut || (human->peer == master && cut(*human));
        if (!masterCut) return master;
        for (const auto& human : humans_) {
            if (!cut(*human) && human->peer->Seat() != -1 && seatedAtStart_.contains(human->peer->name)) {
                return human->peer;
            }
        }
        return master;
    }

    // Each seat of a hand that does not add up: its chips at the start, what the master saw it
    // put in and what the pot paid it, and its chips at the end or when its holder went away.
    std::string SeatLedger(const sim::Peer& master, const std::map<int, double>& moves) {
        std::string text;
        for (const auto& [seat, start] : measured_) {
            text += " seat " + std::to_string(seat) + ": " + std::to_string(start) + " in " +
                    std::to_string(ContributedBy(moves, seat)) + " paid " + std::to_string(paidTo_[seat]);
            if (const auto gone = departed_.find(seat); gone != departed_.end()) {
                text += " gone with " + std::to_string(gone->second.chips);
            } else {
                text += " ends " + std::to_string(SeatChips(master, seat, /*atStart=*/false));
            }
            text += ";";
        }
        return text;
    }

    // What the master's copy looked like when the table stopped, for the report.
    std::string StallState() const {
        sim::Peer* master = Master();
        if (master == nullptr || master->Game() == nullptr) return " (no master)";
        const table::GameManager& game = *master->Game();
        std::string text = " (master seat " + std::to_string(master->Seat()) + ", round in progress " + std::to_string(game.isRoundInProgress) + ", waiting " +
                           std::to_string(game.isWaitingBeforeNextRound) + ", street " +
                           std::to_string(static_cast<int>(game.communityCardsRound)) + ", turn " +
                           std::to_string(game.currentTurnIndex) + ", clock " +
                           (game.turnTimer && game.turnTimer->IsShown() ? "shown " : "hidden ") +
                           std::to_string(game.turnTimer ? game.turnTimer->time_elapsedTurnTime : -1) + ", seats";
        for (int i = 0; i < master->Players()->SeatCount(); ++i) {
            const table::Player* seat = master->SeatAt(i);
            if (seat == nullptr) {
                text += " " + std::to_string(i) + ":?";
                continue;
            }
            text += " " + std::to_string(i) + ":" + (seat->isOccupied ? "o" : "-") + (seat->isActive ? "a" : "-") +
                    (seat->isFolded ? "f" : "-") + (seat->isAllIn ? "A" : "-") + (seat->isBot ? "b" : "h") + "/" +
                    std::to_string(static_cast<int>(seat->balance));
        }
        return text + ")";
    }

    void Violation(const std::string& text) {
        if (report_.violations.size() < 200) report_.violations.push_back(name_ + ": " + text);
    }

    bool TableOver() {
        // Humans that left the table (out of chips, the room emptied, no seat) go away; the
        // table ends when no human is left in the room.
        for (auto it = humans_.begin(); it != humans_.end();) {
            sim::Peer* peer = (*it)->peer;
            if (peer->LeftTable() || (!(*it)->cut && !peer->client->IsConnected())) {
                departedTips_ += (*it)->player.Tipped();
                Departs(*peer);
                CloseAccount(**it, peer->session->leftNoBalance > 0 ? Exit::OUT_OF_CHIPS
                                   : peer->session->left > 0        ? Exit::MAIN_MENU
                                                                    : Exit::WALKED_OUT);
                harness_.RemovePeer(*peer);
                it = humans_.erase(it);
            } else {
                ++it;
            }
        }
        return !AnyInRoom(humans_);
    }

    // Random disturbances: peers leave and join, apps lose and regain focus (the master hands
    // its role over), links get latency and connections are cut.
    void Chaos(double now) {
        const double step = options_.frameStep;
        auto chance = [&](double perSecond) { return random_.Value01() < perSecond * step; };
        auto randomHuman = [&] { return RandomLiveHuman(humans_, random_); };
        // A tournament keeps two live players through the disturbances, so that it is decided at
        // the table: a tournament everybody walked out of has no winner to check.
        auto live = [this] {
            std::size_t count = 0;
            for (const auto& human : humans_) count += !human->cut && human->peer->client->InRoom() ? 1 : 0;
            return count;
        };
        auto mayLoseOne = [&] { return Tournament() ? live() > 2 : humans_.size() > 1; };
        if (chance(1.0 / 400) && mayLoseOne()) {
            if (Human* human = randomHuman()) {
                ++report_.chaosEvents;
                Departs(*human->peer);
                departedTips_ += human->player.Tipped();
                sim::Peer* peer = human->peer;
                CloseAccount(*human, Exit::WALKED_OUT);
                std::erase_if(humans_, [human](const auto& h) { return h.get() == human; });
                harness_.RemovePeer(*peer);
            }
        }
        // A tournament's cut players hold their seats only until the service lets them go.
        const std::size_t present = Tournament() ? live() : humans_.size();
        // A tournament that lost a player before it began waits for another, who comes soon, as
        // from a busy lobby.
        const bool waitsForPlayers = Tournament() && !Begun() && now >= nextTopUp_;
        if (waitsForPlayers && static_cast<int>(present) < Seats()) {
            nextTopUp_ = now + 2;
            ++report_.chaosEvents;
            AddHuman(false);
        } else if (chance(1.0 / 250) && static_cast<int>(present) < Seats()) {
            ++report_.chaosEvents;
            AddHuman(false);
        }
        if (chance(1.0 / 150)) {
            if (Human* human = randomHuman(); human && human->peer->app->HasFocus()) {
                ++report_.chaosEvents;
                if (human->peer->IsMaster()) ++report_.masterSwitches;
                human->peer->app->SetFocus(false);
                focusBack_.push_back({human->peer, now + random_.Range(3.0f, 30.0f)});
            }
        }
        ReturnFocus(focusBack_, humans_, now);
        if (chance(1.0 / 100)) {
            if (Human* human = randomHuman()) {
                ++report_.chaosEvents;
                human->peer->transport->SetLatency(random_.Range(0.0f, 0.3f));
            }
        }
        if (chance(1.0 / 900) && mayLoseOne()) {
            if (Human* human = randomHuman()) {
                ++report_.chaosEvents;
                Departs(*human->peer);
                if (human->peer->IsMaster()) ++report_.masterSwitches;
                human->cut = true;
                human->peer->transport->Cut(server::CutMode::SILENT);
            }
        }
    }

    // ---- Tournament accounts ----

    // How a player left a tournament table: sent away without chips, from the winner panel, of
    // its own accord (or with its connection lost), or not at all before the table stopped.
    enum class Exit { OUT_OF_CHIPS, MAIN_MENU, WALKED_OUT, STILL_SEATED };

    // What one player's profile went through at a tournament table.
    struct Account {
        std::string name;
        Exit exit = Exit::STILL_SEATED;
        float buyIn = 0;
        int buyInsTaken = 0;
        int prizesPaid = 0;
        float prizePaid = 0;
        // The prize as this player's table had it when it went: the wheel's for a spin-and-win.
        float prize = 0;
        bool sawWheel = false;
        // The profile's chips when it left, against its chips at the start, and the tips it paid.
        double profileChange = 0;
        double tipped = 0;
    };

    // The player's table screen ends as it leaves (so that its bank refunds what it owes), and
    // what its profile went through is kept for the tournament's checks.
    void CloseAccount(Human& human, Exit exit) {
        if (!Tournament()) return;
        sim::Peer& peer = *human.peer;
        Account account;
        account.name = peer.name;
        account.exit = exit;
        account.buyIn = peer.selection->buyInAmount;
        {
            engine::AppScope scope(*peer.app);
            if (const auto* bank = dynamic_cast<const table::ProfileTournamentBank*>(table::TournamentBank::Instance())) {
                account.buyInsTaken = bank->buyInsTaken;
                account.prizesPaid = bank->prizesPaid;
                account.prizePaid = bank->prizePaid;
            }
            if (const auto* wheel = table_ui::SpinNWinManager::Instance()) account.sawWheel = wheel->ResultKnown();
        }
        account.prize = options_.mode == lobby::GameMode::SITNGO ? peer.selection->selection_SitNGo.reward
                                                                 : peer.selection->selection_SpinNWin.reward;
        account.tipped = human.player.Tipped();
        if (!human.cut && peer.client->InRoom()) peer.client->LeaveRoom().ok();
        peer.app->RegisterScreen("Home", [](engine::App&) {});
        peer.app->LoadScreenNow("Home");
        account.profileChange = static_cast<double>(peer.profile->chips) - kProfileChips;
        accounts_.push_back(std::move(account));
    }

    // One winner, paid the prize once, who left from the winner panel; every player's buy-in taken
    // once, and its profile moved by exactly the buy-in, the prize and its tips. A tournament
    // whose players all either ran out of chips or walked out has no winner.
    void CheckTournament() {
        ++report_.tournaments;
        int winners = 0;
        const double fullPrize = options_.mode == lobby::GameMode::SITNGO ? 2.5 * kBuyIn : 0;
        double wheelPrize = -1;
        for (const Account& account : accounts_) {
            report_.buyInsTaken += account.buyInsTaken;
            winners += account.prizesPaid;
            report_.prizesPaid += account.prizePaid;
            const double refunded = account.profileChange + account.tipped + account.buyIn * account.buyInsTaken -
                                    account.prizePaid;
            if (std::fabs(refunded) > 1e-3) {
                report_.buyInsRefunded += 1;
                if (std::fabs(refunded - account.buyIn) > 1e-3) {
                    Violation(account.name + ": its profile moved by " + std::to_string(account.profileChange) +
                              ", not by its buy-in, prize and tips");
                }
            }
            // A player who never had a seat (the room filled as it came) paid nothing.
            if (account.buyInsTaken > 1 || (account.buyInsTaken == 0 && account.prizesPaid > 0)) {
                Violation(account.name + ": " + std::to_string(account.buyInsTaken) + " buy-ins taken");
            }
            if (account.prizesPaid > 1) Violation(account.name + ": paid the prize " + std::to_string(account.prizesPaid) + " times");
            if (account.prizesPaid == 1) {
                const double expected = options_.mode == lobby::GameMode::SITNGO ? fullPrize : account.prize;
                if (std::fabs(account.prizePaid - expected) > 1e-3) {
                    Violation(account.name + ": paid " + std::to_string(account.prizePaid) + " for a prize of " +
                              std::to_string(expected));
                }
            }
            if (options_.mode == lobby::GameMode::SPINNWIN && account.sawWheel) {
                if (wheelPrize < 0) wheelPrize = account.prize;
                if (std::fabs(account.prize - wheelPrize) > 1e-3) {
                    Violation(account.name + ": its wheel gave a prize of " + std::to_string(account.prize) +
                              ", another's " + std::to_string(wheelPrize));
                }
                const double multiplier = account.prize / account.buyIn;
                if (multiplier != 2 && multiplier != 3 && multiplier != 4 && multiplier != 5 && multiplier != 8) {
                    Violation(account.name + ": a prize of " + std::to_string(multiplier) + " times the buy-in");
                }
            }
        }
        report_.tournamentWinners += winners;
        int menuExits = 0;
        int walkedOut = 0;
        for (const Account& account : accounts_) {
            menuExits += account.exit == Exit::MAIN_MENU ? 1 : 0;
            walkedOut += account.exit == Exit::WALKED_OUT ? 1 : 0;
            if (account.exit == Exit::MAIN_MENU && account.prizesPaid != 1) {
                Violation(account.name + ": left from the winner panel without the prize");
            }
            if (account.exit == Exit::STILL_SEATED) Violation(account.name + ": still at the table when it stopped");
        }
        if (winners > 1 || (winners == 0 && walkedOut == 0) || winners != menuExits) {
            Violation(std::to_string(winners) + " winners of the tournament");
        }
        if (winners == 0) ++report_.tournamentsWalkedOut;
    }

    // Whether the tournament has begun (its first hand, or its wheel), as its players' banks have it.
    bool Begun() const {
        for (const auto& human : humans_) {
            engine::AppScope scope(*human->peer->app);
            if (const auto* bank = table::TournamentBank::Instance(); bank != nullptr && bank->IsStarted()) return true;
        }
        return false;
    }

    static constexpr double kProfileChips = 100000;
    double nextTopUp_ = 0;
    static constexpr float kBuyIn = 2000;
    std::vector<Account> accounts_;

    const SimOptions& options_;
    SimReport& report_;
    // Declared before the harness, so that it outlives the peers that report to it.
    std::unique_ptr<table::HandHistoryRecorder> handHistory_;
    TableHarness harness_;
    engine::Random random_;
    std::string name_;
    std::string room_ = name_;
    long long& slotHands_;
    SeatedHumans humans_;
    std::vector<std::pair<sim::Peer*, double>> focusBack_;
    int nextPeer_ = 0;
    double lastProgress_ = 0;
    bool inHand_ = false;
    bool handAudited_ = true;
    bool pendingEnd_ = false;
    // The end of the hand was due while the master's connection was cut and waited for its
    // successor.
    bool endWaited_ = false;
    double endAt_ = 0;
    double handStart_ = 0;
    double handRemoved_ = 0;
    long long handRemovals_ = 0;
    double tipsAtStart_ = 0;
    double departedTips_ = 0;
    // The hand's seats with their chips at its start, those whose holder went away during it, and
    // what the pot paid each.
    std::map<int, double> measured_;
    struct Departure {
        // What the holder's own copy held for the seat when it went away.
        double chips = 0;
        // What its player tipped the dealer during the hand (counted with the tips).
        double tipped = 0;
    };
    std::map<std::string, double> tippedAtStart_;
    std::map<int, Departure> departed_;
    std::map<int, double> paidTo_;
    std::map<const engine::App*, std::map<int, double>> paidBy_;
    // What each seat put into the pot in the hand, and the copies that saw the hand start.
    std::map<int, double> contributed_;
    struct AppliedMove {
        int seat = -1;
        table::MoveType type = table::MoveType::NONE;
        float amount = 0;
        // What the seat paid by it on that copy.
        double paid = 0;
    };
    // By peer name: the moves each copy applied in the hand with what each put in, and the
    // copies that saw the hand start.
    std::map<std::string, std::vector<AppliedMove>> appliedBy_;
    std::set<std::string> sawStartNames_;
    std::set<engine::App*> sawHandStart_;
    std::set<std::string> seatedAtStart_;
    engine::App* settleReporter_ = nullptr;
};

}  // namespace

std::string SimReport::ToJson() const {
    nlohmann::ordered_json json;
    json["hands"] = hands;
    json["chips_start"] = chipsStart;
    json["chips_end"] = chipsEnd;
    json["chips_removed"] = chipsRemoved;
    json["chips_left"] = chipsLeft;
    json["chips_joined"] = chipsJoined;
    json["chips_unowned"] = chipsUnowned;
    json["removals"] = removals;
    json["tips"] = tips;
    json["violations"] = violations;
    json["game_seconds"] = gameSeconds;
    json["wall_seconds"] = wallSeconds;
    json["tables_opened"] = tablesOpened;
    json["unaudited_hands"] = unauditedHands;
    json["abandoned_hands"] = abandonedHands;
    json["moves"] = moves;
    json["master_switches"] = masterSwitches;
    json["dropped_calls"] = droppedCalls;
    json["decks_verified"] = decksVerified;
    json["decks_not_verified"] = decksNotVerified;
    json["decks_not_verifiable"] = decksNotVerifiable;
    json["chaos_events"] = chaosEvents;
    json["tournaments"] = tournaments;
    json["tournament_winners"] = tournamentWinners;
    json["tournaments_walked_out"] = tournamentsWalkedOut;
    json["prizes_paid"] = prizesPaid;
    json["buy_ins_taken"] = buyInsTaken;
    json["buy_ins_refunded"] = buyInsRefunded;
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

SimReport RunSimulation(const SimOptions& options) {
    const auto began = std::chrono::steady_clock::now();
    SimReport report;
    if (options.houseDealer && options.mode != lobby::GameMode::NORMAL && options.chaos) {
        report.violations.push_back("the house plays its tournaments without disturbances");
        return report;
    }
    for (int slot = 0; slot < options.tables; ++slot) {
        long long slotHands = 0;
        for (int table = 0; slotHands < options.hands; ++table) {
            ++report.tablesOpened;
            const std::string name = "t" + std::to_string(slot) + "-" + std::to_string(table);
            if (!options.onlyTable.empty() && name != options.onlyTable) {
                if (table > 1000) break;
                continue;
            }
            const std::size_t violationsBefore = report.violations.size();
            const long long handsBefore = slotHands;
            const std::uint64_t seed = Mix(options.seed, Mix(slot, table));
            if (options.houseDealer) {
                PlayHouseTable(options, report, seed, name, slotHands);
            } else {
                SimTable simTable(options, report, seed, name, slotHands);
                simTable.Play();
            }
            // A table that ends without a hand and with no fault cannot make the slot progress;
            // stop rather than open tables forever.
            if (slotHands == handsBefore && report.violations.size() == violationsBefore && table > 50) {
                report.violations.push_back(name + ": tables keep ending before a hand completes");
                break;
            }
            if (report.violations.size() >= 200) break;
        }
    }
    report.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return report;
}

}  // namespace sim
