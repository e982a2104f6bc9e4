#include "sim/HouseTable.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "cards/CardsManager.h"
#include "cards/DeckCommitment.h"
#include "engine/Log.h"
#include "net/HouseBank.h"
#include "sim/HumanPlayer.h"
#include "sim/TableHarness.h"
#include "table/HandHistoryRecorder.h"
#include "table/TableTypes.h"
#include "table/TurnTimer.h"

namespace sim {
namespace {

constexpr double kStallSeconds = 120;
// The end of a hand is measured this long after the dealer settled it, when its balance messages
// have reached every player and the next hand has not touched a seat yet.
constexpr double kEndMeasureDelay = 2.5;
constexpr float kBuyIn = 2000;

template <typename Controller>
Controller* In(engine::App& app) {
    engine::AppScope scope(app);
    return Controller::Instance();
}

double Of(const std::map<int, double>& bySeat, int seatIndex) {
    const auto found = bySeat.find(seatIndex);
    return found == bySeat.end() ? 0.0 : found->second;
}

// A house table: the players' peers and the dealer the service started for their room. The
// dealer's copy is the table's, so every measure is taken on it and reported by it alone: it
// holds every seat's balance, sees every seat's cards and never hands its role over. The
// players' copies only have to agree with it.
class HouseTable final : public table::TableObserver {
public:
    HouseTable(const SimOptions& options, SimReport& report, std::uint64_t seed, std::string name,
               long long& slotHands)
        : options_(options),
          report_(report),
          harness_(seed, options.frameStep, /*houseDealer=*/true),
          random_(seed ^ 0x40C5EDEA1E5ULL),
          name_(std::move(name)),
          slotHands_(slotHands) {}
    // The dealers cash their players out as the harness ends them: nothing is measured then.
    ~HouseTable() override { closed_ = true; }
    HouseTable(const HouseTable&) = delete;
    HouseTable& operator=(const HouseTable&) = delete;

    void Play() {
        if (!options_.handHistoryDir.empty()) StartHandHistory();
        if (!harness_.ContentError().empty()) return Violation("content: " + harness_.ContentError());
        harness_.dealers->Settings().makeBank = [this](engine::App&, const std::string&, platform::RoomClient&) {
            return std::make_unique<Bank>(*this);
        };
        if (!AddHuman(/*creates=*/true) || !WatchDealer()) return;
        for (int i = 1; i < Humans(); ++i) {
            if (!AddHuman(/*creates=*/false)) return;
        }
        lastProgress_ = harness_.loop.Time();
        const double wallLimit = harness_.loop.Time() + 48 * 3600;
        // A tournament is played to its winner, however many hands the slot still needs.
        while ((Tournament() || slotHands_ < options_.hands) && harness_.loop.Time() < wallLimit) {
            harness_.loop.Step();
            const double now = harness_.loop.Time();
            for (auto& human : humans_) {
                if (!human->cut) human->player.Step(now);
                if (human->peer->Seat() != -1) seatOfActor_[human->peer->client->LocalPlayer().actorNumber] = human->peer->Seat();
            }
            if (pendingEnd_ && now >= endAt_) MeasureEnd(/*settled=*/true);
            if (options_.chaos) Chaos(now);
            if (now - lastProgress_ > kStallSeconds) {
                Violation("no progress for " + std::to_string(static_cast<int>(kStallSeconds)) + " game seconds" +
                          DealerState());
                break;
            }
            if (TableOver()) break;
        }
        report_.gameSeconds += harness_.loop.Time();
        for (const auto& peer : harness_.peers) {
            if (auto* network = peer->Network()) report_.droppedCalls += network->droppedCalls;
        }
        report_.droppedCalls += static_cast<long long>(harness_.dealers->Totals().droppedCalls);
        if (Tournament()) CheckTournament();
    }

    // table::TableObserver, installed on the dealer's copy only.
    void OnHandStart() override {
        Progress();
        // A hand that follows before the last one was measured ends that one's window first.
        if (pendingEnd_) MeasureEnd(/*settled=*/true);
        if (inHand_) Violation("a hand started before the one before it ended" + DealerState());
        inHand_ = true;
        engine::App* dealer = DealerApp();
        const auto* game = In<table::GameManager>(*dealer);
        const auto* players = In<table::PlayersManager>(*dealer);
        potAtStart_ = game->tableInfo.potAmount;
        atStart_.clear();
        occupiedAtStart_.clear();
        contributed_.clear();
        paid_.clear();
        tipped_.clear();
        cashedOut_.clear();
        removed_ = 0;
        removals_ = 0;
        for (int i = 0; i < players->SeatCount(); ++i) {
            const table::Player* seat = players->GetPlayer(i);
            if (seat == nullptr) continue;
            if (seat->isOccupied) occupiedAtStart_.insert(i);
            if (seat->isActive) atStart_[i] = seat->balance;
        }
        // Only players seated when the hand began are compared at its end: one seated during it
        // is still receiving the seat records and the running hand.
        seatedAtStart_.clear();
        for (const auto& human : humans_) {
            if (human->peer->Seat() != -1) seatedAtStart_.insert(human->peer->name);
        }
    }
    void OnDeal() override {
        Progress();
        CheckCardsDealtOnce();
    }
    void OnMove(int seatIndex, table::MoveType, float, float paid) override {
        Progress();
        ++report_.moves;
        contributed_[seatIndex] += paid;
    }
    void OnPotTransfer(int seatIndex, float amount) override { paid_[seatIndex] += amount; }
    void OnBetReturned(int seatIndex, float amount) override { paid_[seatIndex] += amount; }
    // The dealer starts the table over when the seats went away while it started a hand: that
    // hand never settles, but its seats have their bets back.
    void OnHandStartedOver() override {
        Progress();
        MeasureEnd(/*settled=*/false);
    }
    void OnHandSettled(float removed) override {
        Progress();
        if (!inHand_) return;
        CheckCardsDealtOnce();
        if (removed != 0) {
            removed_ += removed;
            ++removals_;
        }
        pendingEnd_ = true;
        endAt_ = harness_.loop.Time() + kEndMeasureDelay;
    }

private:
    using Human = SeatedHuman;

    engine::App* DealerApp() const { return harness_.Dealer(name_); }

    bool Tournament() const { return options_.mode != lobby::GameMode::NORMAL; }
    int Seats() const {
        return options_.mode == lobby::GameMode::SITNGO     ? 5
               : options_.mode == lobby::GameMode::SPINNWIN ? 3
                                                             : options_.seats;
    }
    // A tournament starts with a full table of players.
    int Humans() const { return Tournament() ? Seats() : options_.humans; }

    // The house took every entrant's fee once as the tournament began, and paid one winner once:
    // the fee times 2.5 for a sit-and-go, times the wheel's multiple for a spin-and-win.
    void CheckTournament() {
        ++report_.tournaments;
        report_.buyInsTaken += static_cast<long long>(spent_.size());
        for (const auto& [actor, times] : spent_) {
            if (times != 1) Violation("player " + std::to_string(actor) + "'s entry fee spent " + std::to_string(times) + " times");
        }
        if (static_cast<int>(spent_.size()) != Seats()) {
            Violation(std::to_string(spent_.size()) + " entry fees spent at a table of " + std::to_string(Seats()));
        }
        report_.tournamentWinners += static_cast<long long>(prizes_.size());
        if (prizes_.size() != 1) Violation(std::to_string(prizes_.size()) + " winners of the tournament");
        for (const auto& [key, prize] : prizes_) {
            report_.prizesPaid += prize;
            const double multiple = prize / kBuyIn;
            const bool fair = options_.mode == lobby::GameMode::SITNGO
                                  ? multiple == 2.5
                                  : (multiple == 2 || multiple == 3 || multiple == 4 || multiple == 5 || multiple == 8);
            if (!fair) Violation("a prize of " + std::to_string(multiple) + " times the entry fee");
        }
    }

    bool AddHuman(bool creates) {
        const std::string peerName = name_ + "-p" + std::to_string(nextPeer_++);
        std::optional<std::string> fault;
        Peer* peer = SeatNewPeer(harness_, peerName, TableChoice(options_.omaha, options_.mode, Seats(), kBuyIn),
                                 name_, creates, fault);
        if (peer == nullptr) {
            if (fault) Violation(*fault);
            return !fault;
        }
        if (auto* game = peer->Game()) game->observers.Add(deckVerdicts_);
        humans_.push_back(std::make_unique<Human>(*peer, random_.NextU64()));
        return true;
    }

    // Waits for the dealer the service asked for to deal the new room, and watches its copy: its
    // reports, and the tips it takes off the seats.
    bool WatchDealer() {
        const bool dealing = harness_.RunUntil(
            [this] {
                engine::App* dealer = DealerApp();
                return dealer != nullptr && In<table::GameManager>(*dealer) != nullptr &&
                       In<net::NetworkManager>(*dealer) != nullptr;
            },
            15);
        if (!dealing) {
            Violation("the house deals no table in room " + name_);
            return false;
        }
        engine::App& dealer = *DealerApp();
        auto& game = *In<table::GameManager>(dealer);
        game.observers.Add(*this);
        if (handHistory_) game.observers.Add(*handHistory_);
        // The dealer reports a tip once it took it off the seat; a tip beyond the seat's chips is
        // dropped before.
        auto& network = *In<net::NetworkManager>(dealer);
        network.onTipEffect = [this, previous = std::move(network.onTipEffect)](int seatIndex) {
            tipped_[seatIndex] += table::DEALER_TIP;
            if (previous) previous(seatIndex);
        };
        return true;
    }

    // The dealer's view of every hand, every seat's hole cards shown, in <dir>/<table name>.txt.
    void StartHandHistory() {
        table::HandHistorySettings settings;
        settings.folder = options_.handHistoryDir;
        settings.tableName = name_;
        settings.dealtCards = table::DealtCards::EVERY_SEAT;
        settings.firstHandNumber = report_.tablesOpened * 1000000 + 1;
        settings.takesHand = [] { return true; };
        handHistory_ = std::make_unique<table::HandHistoryRecorder>(std::move(settings));
    }

    void CheckCardsDealtOnce() {
        engine::App* dealer = DealerApp();
        const auto* cardsManager = dealer ? In<cards::CardsManager>(*dealer) : nullptr;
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

    // Each seat of the hand ends with what it had, less what it put in, plus what the pot paid it,
    // less its tips; the seats of players who left during the hand take their chips with them
    // (the dealer's word on their balances, which the server pays back to their records). A
    // player seated during the hand brought its buy-in, which no hand touches until the next.
    // A hand started over before its deal (`settled` false) is audited alike, but counts apart.
    void MeasureEnd(bool settled) {
        pendingEnd_ = false;
        if (!inHand_) return;
        inHand_ = false;
        engine::App* dealer = DealerApp();
        if (dealer == nullptr) return;
        const auto* game = In<table::GameManager>(*dealer);
        const auto* players = In<table::PlayersManager>(*dealer);
        std::string hand;
        if (settled) {
            ++slotHands_;
            ++report_.hands;
            hand = "hand " + std::to_string(report_.hands);
        } else {
            ++report_.abandonedHands;
            hand = "the hand started over after hand " + std::to_string(report_.hands);
        }
        double start = potAtStart_;
        double end = game->tableInfo.potAmount;
        double left = 0;
        double joined = 0;
        double tips = 0;
        for (int i = 0; i < players->SeatCount(); ++i) {
            const table::Player* seat = players->GetPlayer(i);
            if (seat == nullptr) continue;
            const double tipped = Of(tipped_, i);
            const double cashed = Of(cashedOut_, i);
            left += cashed;
            if (const auto found = atStart_.find(i); found != atStart_.end()) {
                start += found->second;
                tips += tipped;
                const double expected = found->second - Of(contributed_, i) + Of(paid_, i) - tipped - cashed;
                // The balances are floats: a chip is far beyond their rounding.
                if (std::fabs(expected - seat->balance) > 1e-5 * std::max(1.0, found->second + Of(paid_, i))) {
                    Violation(hand + ": seat " + std::to_string(i) + " ends with " + std::to_string(seat->balance) +
                              ", not its " + std::to_string(found->second) + " less " +
                              std::to_string(Of(contributed_, i)) + " put in, plus " + std::to_string(Of(paid_, i)) +
                              " paid, less " + std::to_string(tipped) + " tipped");
                }
                if (!seat->isBot && !seat->isOccupied) {
                    left += seat->balance;
                } else {
                    end += seat->balance;
                }
            } else if (seat->isOccupied && !seat->isBot && !occupiedAtStart_.contains(i)) {
                joined += seat->balance + tipped + cashed;
                tips += tipped;
                end += seat->balance;
            } else {
                // A seat that came and went during the hand: its player took its buy-in away.
                joined += cashed + tipped;
                tips += tipped;
            }
        }
        report_.chipsStart += start;
        report_.chipsEnd += end;
        report_.chipsLeft += left;
        report_.chipsJoined += joined;
        report_.chipsRemoved += removed_;
        report_.removals += removals_;
        report_.tips += tips;
        const double drift = start + joined - (end + left + removed_ + tips);
        if (std::fabs(drift) > 1e-4 * std::max(1.0, start)) {
            Violation(hand + ": chips at the start " + std::to_string(start) + " and " + std::to_string(joined) +
                      " joined, at the end " + std::to_string(end) + " with " + std::to_string(left) +
                      " gone with departed seats, " + std::to_string(removed_) + " removed and " +
                      std::to_string(tips) + " tipped, the pot " + std::to_string(game->tableInfo.potAmount) +
                      Ledger(*players));
        }
        // The players' copies are compared at the end of a settled hand; one started over is
        // still being reset on them.
        if (!settled) return;
        std::vector<const Peer*> ignored;
        for (const auto& human : humans_) {
            if (human->cut || !seatedAtStart_.contains(human->peer->name)) ignored.push_back(human->peer);
        }
        for (const auto& difference : harness_.Disagreements(ignored)) Violation(hand + ": " + difference);
    }

    // Each seat of the hand: its chips at the start, what it put in, what the pot paid it, and
    // what it holds now.
    std::string Ledger(const table::PlayersManager& players) const {
        std::string text;
        for (const auto& [i, start] : atStart_) {
            const table::Player* seat = players.GetPlayer(i);
            text += "; seat " + std::to_string(i) + ": " + std::to_string(start) + " in " +
                    std::to_string(Of(contributed_, i)) + " paid " + std::to_string(Of(paid_, i)) + " ends " +
                    (seat ? std::to_string(seat->balance) : std::string("?"));
        }
        return text;
    }

    // The dealer cashed a player out: what it held leaves the table with it.
    void CashedOut(int actor, float balance) {
        if (closed_) return;
        const auto seat = seatOfActor_.find(actor);
        if (seat == seatOfActor_.end()) return Violation("a player the table never seated cashed out");
        if (inHand_ || pendingEnd_) cashedOut_[seat->second] += balance;
    }

    void Progress() { lastProgress_ = harness_.loop.Time(); }

    void Violation(const std::string& text) {
        if (report_.violations.size() < 200) report_.violations.push_back(name_ + ": " + text);
    }

    // Players who left the table (out of chips, no seat, or their connection closed) go away; the
    // table ends when no player is left in the room, and its dealer with it.
    bool TableOver() {
        for (auto it = humans_.begin(); it != humans_.end();) {
            Peer* peer = (*it)->peer;
            if (peer->LeftTable() || (!(*it)->cut && !peer->client->IsConnected())) {
                harness_.RemovePeer(*peer);
                it = humans_.erase(it);
            } else {
                ++it;
            }
        }
        return !AnyInRoom(humans_);
    }

    // The disturbances of players: they leave and join, their apps lose and regain focus, their
    // links get latency and their connections are cut. The dealer runs beside the service and
    // has none of these.
    void Chaos(double now) {
        const double step = options_.frameStep;
        auto chance = [&](double perSecond) { return random_.Value01() < perSecond * step; };
        auto randomHuman = [&] { return RandomLiveHuman(humans_, random_); };
        if (chance(1.0 / 400) && humans_.size() > 1) {
            if (Human* human = randomHuman()) {
                ++report_.chaosEvents;
                Peer* peer = human->peer;
                std::erase_if(humans_, [human](const auto& h) { return h.get() == human; });
                harness_.RemovePeer(*peer);
            }
        }
        if (chance(1.0 / 250) && static_cast<int>(humans_.size()) < Seats()) {
            ++report_.chaosEvents;
            AddHuman(/*creates=*/false);
        }
        if (chance(1.0 / 150)) {
            if (Human* human = randomHuman(); human && human->peer->app->HasFocus()) {
                ++report_.chaosEvents;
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
        if (chance(1.0 / 900) && humans_.size() > 1) {
            if (Human* human = randomHuman()) {
                ++report_.chaosEvents;
                human->cut = true;
                human->peer->transport->Cut(server::CutMode::SILENT);
            }
        }
    }

    // What the dealer's copy looked like when the table stopped, for the report.
    std::string DealerState() const {
        engine::App* dealer = DealerApp();
        const auto* game = dealer ? In<table::GameManager>(*dealer) : nullptr;
        const auto* players = dealer ? In<table::PlayersManager>(*dealer) : nullptr;
        if (game == nullptr || players == nullptr) return " (no dealer)";
        std::string text = " (round in progress " + std::to_string(game->isRoundInProgress) + ", waiting " +
                           std::to_string(game->isWaitingBeforeNextRound) + ", street " +
                           std::to_string(static_cast<int>(game->communityCardsRound)) + ", turn " +
                           std::to_string(game->currentTurnIndex) + ", clock " +
                           (game->turnTimer && game->turnTimer->IsShown() ? "shown " : "hidden ") +
                           std::to_string(game->turnTimer ? game->turnTimer->time_elapsedTurnTime : -1) + ", seats";
        for (int i = 0; i < players->SeatCount(); ++i) {
            const table::Player* seat = players->GetPlayer(i);
            if (seat == nullptr) continue;
            text += " " + std::to_string(i) + ":" + (seat->isOccupied ? "o" : "-") + (seat->isActive ? "a" : "-") +
                    (seat->isFolded ? "f" : "-") + (seat->isAllIn ? "A" : "-") + (seat->isBot ? "b" : "h") + "/" +
                    std::to_string(static_cast<int>(seat->balance));
        }
        return text + ")";
    }

    // Every player checks each hand's deck against what the dealer committed to: the dealer is
    // honest, so no deck is ever found wrong; one that could not be checked is only counted.
    class DeckVerdicts final : public table::TableObserver {
    public:
        explicit DeckVerdicts(HouseTable& table) : table_(table) {}
        void OnDeckChecked(const cards::DeckCheck& check, const std::vector<std::string>&,
                           const std::string&) override {
            SimReport& report = table_.report_;
            switch (check.verdict) {
                case cards::DeckVerdict::VERIFIED: ++report.decksVerified; break;
                case cards::DeckVerdict::NOT_VERIFIED:
                    ++report.decksNotVerified;
                    table_.Violation("a player found a hand's deck not as committed: " + check.reason);
                    break;
                case cards::DeckVerdict::NOT_VERIFIABLE: ++report.decksNotVerifiable; break;
            }
        }

    private:
        HouseTable& table_;
    };

    // The table's bank: it grants every buy-in and keeps the chips each player left with, the
    // dealer's word on the seat's balance as it cashed the player out.
    class Bank final : public net::HouseBank {
    public:
        explicit Bank(HouseTable& table) : table_(table) {}
        void BuyIn(int, float wanted, std::function<void(float)> done) override { done(wanted); }
        void Update(int, float) override {}
        void CashOut(int actor, float balance) override { table_.CashedOut(actor, balance); }
        void Spend(int actor) override {
            if (!table_.closed_) ++table_.spent_[actor];
        }
        void PayPrize(int, float prize, const std::string& key) override {
            if (!table_.closed_) table_.prizes_[key] += prize;
        }
        // Only a table the run closes ends its tournament early; what it owes then is not audited.
        void RefundFee(int) override {}
        // The fee was counted as spent when the tournament began.
        void Forfeit(int) override {}

    private:
        HouseTable& table_;
    };

    const SimOptions& options_;
    SimReport& report_;
    // Declared before the harness, so that they outlive the apps that report to them.
    DeckVerdicts deckVerdicts_{*this};
    bool closed_ = false;
    std::unique_ptr<table::HandHistoryRecorder> handHistory_;
    TableHarness harness_;
    engine::Random random_;
    std::string name_;
    long long& slotHands_;
    SeatedHumans humans_;
    std::vector<std::pair<Peer*, double>> focusBack_;
    int nextPeer_ = 0;
    double lastProgress_ = 0;
    bool inHand_ = false;
    bool pendingEnd_ = false;
    double endAt_ = 0;
    // The hand as the dealer has it: the pot and the balance of each of its seats at its start,
    // the seats occupied then, what each seat put in, what the pot paid it and what it tipped.
    double potAtStart_ = 0;
    std::map<int, double> atStart_;
    std::set<int> occupiedAtStart_;
    std::map<int, double> contributed_;
    std::map<int, double> paid_;
    std::map<int, double> tipped_;
    // What each seat's players took away as the dealer cashed them out during the hand.
    std::map<int, double> cashedOut_;
    std::map<int, int> seatOfActor_;
    // A tournament's entry fees spent, by player, and its prizes paid, by key.
    std::map<int, int> spent_;
    std::map<std::string, double> prizes_;
    double removed_ = 0;
    long long removals_ = 0;
    std::set<std::string> seatedAtStart_;
};

}  // namespace

void PlayHouseTable(const SimOptions& options, SimReport& report, std::uint64_t seed, const std::string& name,
                    long long& slotHands) {
    HouseTable table(options, report, seed, name, slotHands);
    table.Play();
}

}  // namespace sim
