// Peers that are told only what they may see of a deal, as a dealer that keeps the deck to
// itself tells them: their own hole cards, each street's cards just before it opens, and the
// hands shown just before a showdown, every record twice. The master of these tables still deals
// the whole record; each other peer's link rewrites what reaches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "HistoryFiles.h"
#include "TableScenario.h"
#include "cards/CardsData.h"
#include "cards/CardsManager.h"
#include "engine/Log.h"
#include "net/GameData.h"
#include "platform/RoomClientTransport.h"
#include "table/HandHistoryCheck.h"
#include "table/HandHistoryRecorder.h"
#include "wire/CallArguments.h"
#include "wire/Codec.h"

namespace {

using scenario::Contents;
using scenario::Count;
using scenario::FreshFolder;

using scenario::Peer;
using scenario::TableScenario;

// What the test asks of the masking links.
struct MaskingRules {
    // Seats whose hands a peer is not shown at a showdown (a dealer's fault, for the error path).
    std::set<int> withheldAtShowdown;
    // Faults of the test itself: a call whose arguments could not be read, a snapshot of a dealt
    // hand (the tables here seat everyone before the first deal, so none should come).
    std::vector<std::string> faults;
};

// One peer's link to the service that passes everything through, except the deal: the master's
// record reaches the peer with only the peer's own seat and the opened streets filled in, and a
// record with more filled in goes ahead of each street's opening and of the showdown.
class MaskingLink final : public platform::RoomClientTransport {
public:
    MaskingLink(std::unique_ptr<platform::RoomClientTransport> inner, const Peer& peer, MaskingRules& rules)
        : inner_(std::move(inner)), peer_(peer), rules_(rules) {}

    void Open() override { inner_->Open(); }
    void Send(std::string frame) override { inner_->Send(std::move(frame)); }
    void Close() override { inner_->Close(); }
    void SetBackgroundKeepAlive(platform::BackgroundKeepAlive keepAlive) override {
        inner_->SetBackgroundKeepAlive(std::move(keepAlive));
    }
    void Poll(std::vector<platform::TransportEvent>& out) override {
        std::vector<platform::TransportEvent> events;
        inner_->Poll(events);
        for (platform::TransportEvent& event : events) {
            if (event.kind == platform::TransportEventKind::FRAME) event.bytes = Rewrite(event.bytes);
            out.push_back(std::move(event));
        }
    }

private:
    std::string Rewrite(const std::string& frame) {
        auto messages = wire::DecodeServerFrame(frame);
        if (!messages.ok()) return frame;
        std::string rewritten;
        for (wire::ServerMessage& message : *messages) {
            auto* call = std::get_if<wire::CallDelivery>(&message);
            if (call == nullptr) {
                wire::AppendMessage(rewritten, message);
                continue;
            }
            const std::string name = call->name;
            if (name == "RPC_SetCardInfo") {
                const auto record = Text(*call);
                auto deal = cards::CardsData::FromJson(record.value_or(""));
                if (!deal.ok()) {
                    rules_.faults.push_back("a deal record the test cannot read");
                    wire::AppendMessage(rewritten, message);
                    continue;
                }
                deal_ = *deal;
                opened_ = 0;
                folded_.clear();
                Tell(rewritten, *call, {});
                continue;
            }
            if (name == "RPC_OpenCommunityCardOverNetwork") {
                opened_ = opened_ == 0 ? 3 : std::min(opened_ + 1, cards::RECORD_COMMUNITY_SLOTS);
                Tell(rewritten, *call, {});
            } else if (name == "RPC_EndRound_AllPlayersAllInOnNetwork" ||
                       name == "RPC_EndRound_RoundOverIfCycleEndsAfterRiver") {
                std::set<int> shown;
                for (int seat = 0; seat < cards::MAX_SEATS; ++seat) {
                    if (!folded_.contains(seat) && !rules_.withheldAtShowdown.contains(seat)) shown.insert(seat);
                }
                Tell(rewritten, *call, shown);
            } else if (name == "RPC_MakeMoveOnNetwork") {
                auto arguments = wire::DecodeArguments(call->arguments);
                const auto* seat = arguments.ok() && arguments->size() == 3 ? std::get_if<std::int32_t>(&(*arguments)[0]) : nullptr;
                const auto* type = seat ? std::get_if<std::int32_t>(&(*arguments)[1]) : nullptr;
                if (type == nullptr) rules_.faults.push_back("a move the test cannot read");
                if (type != nullptr && *type == static_cast<std::int32_t>(table::MoveType::FOLD)) folded_.insert(*seat);
            } else if (name == "RPC_SendGameData" && SnapshotOfADeal(*call)) {
                rules_.faults.push_back(peer_.name + " was sent a snapshot of a dealt hand");
            }
            wire::AppendMessage(rewritten, message);
        }
        return rewritten;
    }

    static std::optional<std::string> Text(const wire::CallDelivery& call) {
        auto arguments = wire::DecodeArguments(call.arguments);
        if (!arguments.ok() || arguments->size() != 1) return std::nullopt;
        const auto* text = std::get_if<std::string>(&arguments->front());
        return text ? std::optional<std::string>(*text) : std::nullopt;
    }

    static bool SnapshotOfADeal(const wire::CallDelivery& call) {
        const auto data = net::GameData::FromJson(Text(call).value_or(""));
        return data.ok() && data->isCardsDistributed;
    }

    // Sends the record this peer may see now, twice, as from the sender of `cause`: its own seat,
    // the `shown` seats and the opened community cards.
    void Tell(std::string& frame, const wire::CallDelivery& cause, const std::set<int>& shown) {
        cards::CardsData told;
        for (int seat = 0; seat < cards::MAX_SEATS; ++seat) {
            if (seat == peer_.Seat() || shown.contains(seat)) {
                told.playersCardInfo[static_cast<std::size_t>(seat)] = deal_.playersCardInfo[static_cast<std::size_t>(seat)];
            }
        }
        for (int position = 0; position < opened_; ++position) {
            told.communityCardsIndices[static_cast<std::size_t>(position)] =
                deal_.communityCardsIndices[static_cast<std::size_t>(position)];
        }
        const std::vector<wire::Value> arguments{told.ToJson()};
        auto encoded = wire::EncodeArguments(arguments);
        if (!encoded.ok()) {
            rules_.faults.push_back("a record the test cannot encode");
            return;
        }
        wire::CallDelivery record{cause.senderActor, wire::CallTarget::ALL, "RPC_SetCardInfo", *encoded};
        for (int copy = 0; copy < 2; ++copy) wire::AppendMessage(frame, wire::ServerMessage{record});
    }

    std::unique_ptr<platform::RoomClientTransport> inner_;
    const Peer& peer_;
    MaskingRules& rules_;
    cards::CardsData deal_;
    int opened_ = 0;
    std::set<int> folded_;
};

int OpenPositions(table::CommunityCardsRound round) {
    static const int open[] = {0, 3, 4, 5};
    return open[std::clamp(static_cast<int>(round), 0, 3)];
}

// What a masked peer holds must be what it was told, at every frame: during the betting its
// own cards and stand-ins for the other seats' cards, and exactly the opened streets.
void WatchWhatEachPeerHolds(TableScenario& table, std::vector<Peer*> masked, std::set<std::string>& problems) {
    table.everyFrame.push_back([masked, &problems] {
        for (const Peer* each : masked) {
            const Peer& peer = *each;
            const table::GameManager* game = peer.Game();
            const table::PlayersManager* players = peer.Players();
            if (game == nullptr || players == nullptr || !game->isCardsDistributed) continue;
            engine::AppScope scope(*peer.app);
            const auto* cardsManager = cards::CardsManager::Instance();
            const int open = OpenPositions(game->communityCardsRound);
            for (int position = 0; position < cards::COMMUNITY_CARD_SLOTS; ++position) {
                const bool known = cardsManager->communityCards[static_cast<std::size_t>(position)] != nullptr;
                if (known != (position < open)) {
                    problems.insert(peer.name + " holds community card " + std::to_string(position) +
                                       (known ? " before" : " after") + " its street opened");
                }
            }
            if (!game->isRoundInProgress) continue;
            for (int seat = 0; seat < players->SeatCount(); ++seat) {
                const table::Player* player = players->GetPlayer(seat);
                if (player == nullptr || !player->isActive) continue;
                const bool mine = seat == peer.Seat();
                if (cardsManager->IsHandKnown(seat) != mine) {
                    problems.insert(peer.name + (mine ? " does not know its own cards" : " knows the cards of seat ") +
                                       (mine ? "" : std::to_string(seat)) + " during the betting");
                }
                // A stand-in showing a face would show the face of its first sprite.
                for (const cards::Card* card : player->cardsInHand) {
                    if (card != nullptr && !card->IsKnown() && card->picture != nullptr &&
                        card->picture->pictureId == card->GetFrontSprite()) {
                        problems.insert(peer.name + " shows a face for a card of seat " + std::to_string(seat));
                    }
                }
            }
        }
    });
}

// Five people at a sit-and-go table; everyone but the master (seat 0) sees the deal through a
// masking link.
class MaskedDeal : public ::testing::Test {
protected:
    MaskingRules rules;
    TableScenario table{7};
    std::vector<Peer*> peers;

    void SeatEveryone(const std::string& room, const std::vector<float>& buyIns) {
        table.wrapTransport = [this](Peer& peer, std::unique_ptr<platform::RoomClientTransport> link)
            -> std::unique_ptr<platform::RoomClientTransport> {
            // The first peer creates the table and deals; it sees its own deal whole.
            if (table.peers.empty()) return link;
            return std::make_unique<MaskingLink>(std::move(link), peer, rules);
        };
        peers = table.SitAndGo(room, buyIns);
        ASSERT_EQ(peers.size(), 5u);
        ASSERT_TRUE(peers[0]->IsMaster());
    }

};

TEST_F(MaskedDeal, EveryPeerPlaysTheSameHandsFromWhatItIsShownAndWritesOnlyThat) {
    SeatEveryone("0000031400-100", {2000, 1200, 2600, 700, 3000});
    std::set<std::string> problems;
    WatchWhatEachPeerHolds(table, {peers.begin() + 1, peers.end()}, problems);
    std::vector<std::unique_ptr<table::HandHistoryRecorder>> histories;
    const Peer& master = *peers[0];
    // Everyone checks and calls to the river, and in the fourth hand pushes: it runs out all-in.
    const scenario::TurnPolicy policy = [&master](Peer& peer) {
        if (master.Game()->handsSettled == 3) {
            scenario::GoAllIn(peer);
        } else {
            scenario::CheckOrCall(peer);
        }
    };
    for (Peer* peer : peers) {
        table.Watch(*peer);
        table.OnTurn(*peer, policy);
        histories.push_back(std::make_unique<table::HandHistoryRecorder>(
            table::HandHistorySettings{.folder = FreshFolder("masked-deal-" + peer->name), .tableName = "0000031400-100"}));
        peer->Game()->observers.Add(*histories.back());
    }
    // Ben's copy also writes every hand it was shown, as an observer of the whole deal would.
    table::HandHistoryRecorder seen(
        {.folder = FreshFolder("masked-deal-seen"), .tableName = "0000031400-100", .dealtCards = table::DealtCards::EVERY_SEAT});
    peers[1]->Game()->observers.Add(seen);

    table.Until([&] { return master.Game()->handsSettled >= 4 || master.LeftTable(); }, 900, "four hands are played");
    table.Settle();
    for (std::size_t i = 0; i < peers.size(); ++i) {
        if (auto* game = peers[i]->Game()) game->observers.Remove(*histories[i]);
    }
    peers[1]->Game()->observers.Remove(seen);
    table.everyFrame.clear();

    for (const std::string& fault : rules.faults) ADD_FAILURE() << fault;
    for (const std::string& problem : problems) ADD_FAILURE() << problem;
    table.ExpectAgreement("after four hands");
    const scenario::HandLedger& reference = *table.LedgerOf(master);
    int showdowns = 0;
    for (std::size_t hand = 0; hand < 4; ++hand) {
        table.ExpectChipsConserved(hand, "hand " + std::to_string(hand));
        const auto ranks = scenario::RanksOf(reference.hands[hand]);
        if (ranks.size() >= 2) ++showdowns;
        for (std::size_t p = 1; p < peers.size(); ++p) {
            const scenario::HandLedger* ledger = table.LedgerOf(*peers[p]);
            ASSERT_GT(ledger->hands.size(), hand);
            EXPECT_EQ(scenario::RanksOf(ledger->hands[hand]), ranks)
                << peers[p]->name << " ranked the showdown of hand " << hand << " from other hands";
        }
    }
    EXPECT_GE(showdowns, 3) << "the hands go to showdowns";

    for (std::size_t i = 0; i < peers.size(); ++i) {
        const std::string text = Contents(histories[i]->FilePath());
        const table::HandHistoryCheck check = table::CheckHandHistories(text);
        EXPECT_EQ(check.hands, histories[i]->HandsWritten()) << peers[i]->name;
        EXPECT_GE(check.hands, 4) << peers[i]->name;
        for (const std::string& problem : check.problems) ADD_FAILURE() << peers[i]->name << ": " << problem;
        EXPECT_EQ(Count(text, "Dealt to "), Count(text, "Dealt to " + peers[i]->name + " ["))
            << peers[i]->name << " writes only its own cards as dealt";
        EXPECT_GE(Count(text, ": shows ["), 2 * showdowns) << peers[i]->name << " writes the hands shown";
        EXPECT_EQ(Count(text, "mucks hand"), 0) << peers[i]->name << " was shown every hand of a showdown";
    }
    const std::string seenText = Contents(seen.FilePath());
    const table::HandHistoryCheck seenCheck = table::CheckHandHistories(seenText);
    for (const std::string& problem : seenCheck.problems) ADD_FAILURE() << "Ben's whole view: " << problem;
    EXPECT_EQ(Count(seenText, "Dealt to "), Count(seenText, "Dealt to Ben ["))
        << "cards first seen at a showdown are shown there, not dealt";
}

TEST_F(MaskedDeal, AHandNotShownAtAShowdownIsLoggedMuckedAndTheTablePlaysOn) {
    // Cat's hand is never shown to the others: a dealer's fault, which no peer may crash on.
    rules.withheldAtShowdown = {2};
    auto capture = std::make_shared<engine::CaptureLogSink>();
    engine::Log::AddSink(capture);
    SeatEveryone("0000031400-101", {2000, 2000, 2000, 2000, 2000});
    const Peer& ben = *peers[1];
    table::HandHistoryRecorder history({.folder = FreshFolder("masked-deal-withheld"), .tableName = "0000031400-101"});
    ben.Game()->observers.Add(history);
    for (Peer* peer : peers) table.OnTurn(*peer, scenario::CheckOrCall);
    table.Until([&] { return ben.Game()->handsSettled >= 2 || ben.LeftTable(); }, 600, "two hands are played");
    // A hand's history is written once its deck, revealed after the settling, has been checked.
    table.Settle();
    ben.Game()->observers.Remove(history);
    engine::Log::RemoveSink(capture);

    for (const std::string& fault : rules.faults) ADD_FAILURE() << fault;
    EXPECT_FALSE(ben.LeftTable());
    EXPECT_TRUE(capture->Contains("the showdown's hand of seat 2 was not shown to this peer"));
    const std::string text = Contents(history.FilePath());
    const table::HandHistoryCheck check = table::CheckHandHistories(text);
    EXPECT_GE(check.hands, 2);
    for (const std::string& problem : check.problems) ADD_FAILURE() << problem << "\n" << text;
    EXPECT_GE(Count(text, "Cat: mucks hand\n"), 1) << text;
    EXPECT_EQ(Count(text, "Cat: shows"), 0) << text;
}

// At a table the house deals, no player is the master: each is told its own cards, each street
// before it opens and the hands shown before a showdown. The players rank every showdown alike
// and write only what they were shown.
TEST(MaskedDealAtTheHouse, PlayersRankTheShowdownsAlikeAndWriteWhatTheyWereShown) {
    TableScenario table{9, 0.05, 0, /*houseDealer=*/true};
    const scenario::Choice nineSeats{.maxPlayers = 9};
    std::vector<Peer*> players;
    for (const char* name : {"Ann", "Bob", "Cat"}) players.push_back(&table.Add(name, nineSeats));
    table.Create(*players[0], "0000031400-110");
    table.Join(*players[1], "0000031400-110");
    table.Join(*players[2], "0000031400-110");
    std::vector<std::unique_ptr<table::HandHistoryRecorder>> histories;
    for (Peer* peer : players) {
        table.Watch(*peer);
        table.OnTurn(*peer, scenario::CheckOrCall);
        histories.push_back(std::make_unique<table::HandHistoryRecorder>(table::HandHistorySettings{
            .folder = FreshFolder("masked-deal-house-" + peer->name), .tableName = "0000031400-110"}));
        peer->Game()->observers.Add(*histories.back());
    }
    table.Until([&] { return std::all_of(players.begin(), players.end(), [](Peer* p) { return p->Seat() != -1; }); },
                20, "everyone is seated");
    const double seated = table.loop.Time();
    std::set<std::string> problems;
    WatchWhatEachPeerHolds(table, players, problems);
    // The hands all three play from their starts.
    const auto together = [&](const Peer& peer) {
        std::vector<const scenario::HandRecord*> hands;
        for (const scenario::HandRecord& hand : table.LedgerOf(peer)->hands) {
            if (hand.startTime > seated && hand.settled) hands.push_back(&hand);
        }
        return hands;
    };
    table.Until([&] { return together(*players[0]).size() >= 4 && together(*players[2]).size() >= 4; }, 900,
                "four hands are played together");
    table.Settle();
    for (std::size_t i = 0; i < players.size(); ++i) players[i]->Game()->observers.Remove(*histories[i]);
    table.everyFrame.clear();

    for (const std::string& problem : problems) ADD_FAILURE() << problem;
    table.ExpectAgreement("after four hands");
    const auto reference = together(*players[0]);
    int showdowns = 0;
    for (std::size_t hand = 0; hand < 4; ++hand) {
        const auto ranks = scenario::RanksOf(*reference[hand]);
        if (ranks.size() >= 2) ++showdowns;
        for (std::size_t p = 1; p < players.size(); ++p) {
            const auto hands = together(*players[p]);
            ASSERT_GT(hands.size(), hand);
            EXPECT_DOUBLE_EQ(hands[hand]->startTime, reference[hand]->startTime);
            EXPECT_EQ(scenario::RanksOf(*hands[hand]), ranks) << players[p]->name << " ranked hand " << hand << " otherwise";
        }
    }
    EXPECT_GE(showdowns, 2) << "the hands go to showdowns";
    for (std::size_t i = 0; i < players.size(); ++i) {
        const std::string text = Contents(histories[i]->FilePath());
        const table::HandHistoryCheck check = table::CheckHandHistories(text);
        EXPECT_GE(check.hands, 4) << players[i]->name;
        for (const std::string& problem : check.problems) ADD_FAILURE() << players[i]->name << ": " << problem;
        EXPECT_EQ(Count(text, "Dealt to "), Count(text, "Dealt to " + players[i]->name + " ["));
        EXPECT_EQ(Count(text, "mucks hand"), 0) << players[i]->name;
    }
}

}  // namespace
