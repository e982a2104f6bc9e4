#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TableScenario.h"
#include "cards/CardsData.h"
#include "cards/CardsManager.h"
#include "net/GameData.h"
#include "lobby/GameMode.h"
#include "net/NetworkManager.h"
#include "net/STATIC_STRINGS.h"
#include "server/bank/ChipBank.h"
#include "server/dealer/RecordHouseBank.h"
#include "server/storage/RecordStore.h"
#include "table/Player.h"

namespace {

using scenario::CheckOrCall;
using scenario::Peer;
using scenario::TableScenario;

// A connection in the room that takes no seat and keeps every call it is sent.
struct Spy final : platform::RoomClientListener {
    std::vector<platform::RemoteCall> calls;
    void OnRemoteCall(const platform::RemoteCall& call) override { calls.push_back(call); }
};

int HoleCardsKnown(const cards::CardsData& deal, int exceptSeat) {
    int known = 0;
    for (std::size_t i = 0; i < deal.playersCardInfo.size(); ++i) {
        if (static_cast<int>(i) == exceptSeat) continue;
        for (int card : deal.playersCardInfo[i].cardIndices) known += card != cards::NO_CARD ? 1 : 0;
    }
    return known;
}

class HouseDealerTest : public ::testing::Test {
protected:
    TableScenario table{7, 0.05, 0.02, /*houseDealer=*/true};
};

// Three players and the house: the dealer holds no seat, every copy agrees with it hand after
// hand, and before the showdown each player knows its own hole cards and the opened board only.
TEST_F(HouseDealerTest, PlayersSeeOnlyTheirOwnCardsAndAgreeWithTheDealer) {
    const scenario::Choice nineSeats{.maxPlayers = 9};
    Peer& ann = table.Add("Ann", nineSeats);
    Peer& bob = table.Add("Bob", nineSeats);
    Peer& cat = table.Add("Cat", nineSeats);
    table.Create(ann, "house-1");
    table.Join(bob, "house-1");
    table.Join(cat, "house-1");
    for (Peer* peer : {&ann, &bob, &cat}) table.OnTurn(*peer, CheckOrCall);
    table.Until([&] { return ann.Seat() != -1 && bob.Seat() != -1 && cat.Seat() != -1; }, 20, "everyone is seated");
    engine::App* dealer = table.Dealer("house-1");
    ASSERT_NE(dealer, nullptr);
    EXPECT_FALSE(ann.IsMaster());
    EXPECT_FALSE(bob.IsMaster());

    int checkedDeals = 0;
    table.everyFrame.push_back([&] {
        for (Peer* peer : {&ann, &bob, &cat}) {
            const table::GameManager* game = peer->Game();
            auto* cardsManager = [&] {
                engine::AppScope scope(*peer->app);
                return cards::CardsManager::Instance();
            }();
            if (game == nullptr || cardsManager == nullptr || !game->isRoundInProgress || !game->isCardsDistributed) continue;
            const cards::CardsData& deal = cardsManager->cardsData;
            EXPECT_EQ(HoleCardsKnown(deal, peer->Seat()), 0) << peer->name << " sees another seat's hole cards";
            const int street = static_cast<int>(game->communityCardsRound);
            const int opened = street == 0 ? 0 : 2 + street;
            for (int i = opened; i < cards::RECORD_COMMUNITY_SLOTS; ++i) {
                EXPECT_EQ(deal.communityCardsIndices[static_cast<std::size_t>(i)], cards::NO_CARD)
                    << peer->name << " sees board card " << i << " before its street";
            }
            ++checkedDeals;
        }
    });
    table.Until([&] { return table.dealers->Totals().handsSettled >= 4; }, 600, "four hands are settled");
    table.Settle();
    table.ExpectAgreement("after four hands");
    EXPECT_GT(checkedDeals, 0);
    EXPECT_EQ(table.dealers->Totals().droppedCalls, 0u);
    // The house commits to each deck too, and each player checks it against the cards it was shown.
    for (const Peer* peer : {&ann, &bob, &cat}) {
        EXPECT_GE(peer->Network()->decksVerified, 3) << peer->name;
        EXPECT_EQ(peer->Network()->decksNotVerified, 0) << peer->name << ": " << peer->Network()->lastDeckCheck.reason;
    }
}

}  // namespace

namespace {

int BoardCardsKnown(const cards::CardsData& deal) {
    int known = 0;
    for (int card : deal.communityCardsIndices) known += card != cards::NO_CARD ? 1 : 0;
    return known;
}

// A player of the room who runs no table: it takes no seat, keeps every call it is sent and
// sends what it likes.
struct Mallory {
    std::unique_ptr<platform::RoomClient> client;
    Spy spy;
};

// The cheats of a modified client against the house: a seatless peer in the room learns no hole
// card and no board card before its street; claiming another's seat, announcing a balance and
// posting a blind out of turn change nothing on any copy, and the dealer counts each refusal.
TEST_F(HouseDealerTest, ACheatingPeerLearnsNothingAndChangesNothing) {
    const scenario::Choice nineSeats{.maxPlayers = 9};
    Peer& ann = table.Add("Ann", nineSeats);
    Peer& bob = table.Add("Bob", nineSeats);
    table.Create(ann, "house-2");
    table.Join(bob, "house-2");
    for (Peer* peer : {&ann, &bob}) table.OnTurn(*peer, CheckOrCall);
    table.Until([&] { return ann.Seat() != -1 && bob.Seat() != -1; }, 20, "both are seated");

    Mallory mallory;
    platform::RoomClientSettings settings;
    settings.now = [this] { return table.loop.Time(); };
    mallory.client = std::make_unique<platform::RoomClient>(table.network.CreateTransport("mallory"), settings);
    mallory.client->AddListener(&mallory.spy);
    table.everyFrame.push_back([&] { mallory.client->DispatchReports(); });
    ASSERT_TRUE(mallory.client->Connect({.gameVersion = "1.0.1", .nickname = "Mallory"}).ok());
    table.Until([&] { return mallory.client->IsConnected(); }, 10, "Mallory connects");
    ASSERT_TRUE(mallory.client->JoinRoom("house-2").ok());
    table.Until([&] { return mallory.client->InRoom(); }, 10, "Mallory is in the room");
    // What a joiner asks for: the seats and the running hand.
    mallory.client->Call(platform::CallTarget::ALL, "RPC_RequestPlayerData", {std::int32_t{2}}).ok();
    mallory.client->Call(platform::CallTarget::MASTER, "RPC_RequestGameData", {std::int32_t{2}}).ok();

    table.Until([&] { return ann.Game()->isRoundInProgress && ann.Game()->isCardsDistributed; }, 60, "a hand runs");
    const auto balances = [&] {
        std::vector<float> all;
        for (const Peer* peer : {&ann, &bob}) {
            for (int i = 0; i < peer->Players()->SeatCount(); ++i) all.push_back(peer->SeatAt(i)->balance);
        }
        return all;
    };
    const auto before = balances();
    const auto dealerBefore = table.dealers->Totals();
    const std::int32_t annSeat = ann.Seat();
    const std::int32_t bobSeat = bob.Seat();
    // Mallory takes Ann's seat and speaks for it; Bob announces himself rich and posts a blind.
    mallory.client->SetLocalPlayerProperties({{"SEAT_INDEX", annSeat}}).ok();
    mallory.client->Call(platform::CallTarget::ALL, "RPC_UpdateBalanceOnNetwork", {annSeat, 1e6f}).ok();
    bob.client->Call(platform::CallTarget::ALL, "RPC_UpdateBalanceOnNetwork", {bobSeat, 1e6f}).ok();
    bob.client->Call(platform::CallTarget::MASTER, "RPC_Request_MakeMoveOnNetwork",
                     {bobSeat, static_cast<std::int32_t>(table::MoveType::SMALL_BLIND), 0.0f})
        .ok();
    table.Settle();
    EXPECT_EQ(balances(), before) << "an announced balance changed a copy of the table";
    const auto dealerAfter = table.dealers->Totals();
    EXPECT_GT(dealerAfter.refusedSeatClaims, dealerBefore.refusedSeatClaims);
    EXPECT_GE(dealerAfter.refusedBalanceClaims, dealerBefore.refusedBalanceClaims + 2);
    EXPECT_GT(dealerAfter.refusedMoves, dealerBefore.refusedMoves);

    // Mallory speaks for Ann's seat on her turn: the dealer takes no move from her.
    table.StopPlaying(ann);
    table.Until([&] { return ann.Game()->currentTurnIndex == annSeat && ann.MyTurn(); }, 120, "Ann's turn");
    const auto moved = table.dealers->Totals().refusedMoves;
    mallory.client->Call(platform::CallTarget::MASTER, "RPC_Request_MakeMoveOnNetwork",
                         {annSeat, static_cast<std::int32_t>(table::MoveType::FOLD), 0.0f})
        .ok();
    table.Settle();
    EXPECT_FALSE(ann.SeatAt(annSeat)->isFolded) << "Mallory folded Ann's hand";
    EXPECT_GE(table.dealers->Totals().droppedCalls, moved);
    table.OnTurn(ann, CheckOrCall);

    table.Until([&] { return table.dealers->Totals().handsSettled >= 4; }, 600, "four hands are settled");
    table.Settle();
    table.ExpectAgreement("after the cheats");
    mallory.client->RemoveListener(&mallory.spy);

    // Every deal record Mallory was sent showed her no hole card but the showdown's, and no board
    // card before the call that opens its street.
    int records = 0;
    const auto& calls = mallory.spy.calls;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        std::string deal;
        if (calls[i].name == "RPC_SetCardInfo" && !calls[i].arguments.empty()) {
            deal = std::get<std::string>(calls[i].arguments[0]);
        } else if (calls[i].name == "RPC_SendGameData" && !calls[i].arguments.empty()) {
            auto data = net::GameData::FromJson(std::get<std::string>(calls[i].arguments[0]));
            ASSERT_TRUE(data.ok());
            deal = data->cardsData;
        } else {
            continue;
        }
        auto parsed = cards::CardsData::FromJson(deal);
        ASSERT_TRUE(parsed.ok()) << deal;
        ++records;
        std::string next;
        for (std::size_t j = i + 1; j < calls.size() && next.empty(); ++j) {
            if (calls[j].name != "RPC_SetCardInfo") next = calls[j].name;
        }
        const bool showdown = next == "RPC_EndRound_AllPlayersAllInOnNetwork" ||
                              next == "RPC_EndRound_RoundOverIfCycleEndsAfterRiver";
        if (!showdown) {
            EXPECT_EQ(HoleCardsKnown(*parsed, -1), 0) << "record " << i << ": " << deal;
        }
        if (BoardCardsKnown(*parsed) > 0 && calls[i].name == "RPC_SetCardInfo") {
            EXPECT_TRUE(showdown || next == "RPC_OpenCommunityCardOverNetwork") << "record " << i << " before " << next;
        }
    }
    EXPECT_GT(records, 4);
}

}  // namespace

namespace {

// Passes everything on to the record bank and remembers what each player cashed out.
class WatchedBank final : public net::HouseBank {
public:
    WatchedBank(std::unique_ptr<net::HouseBank> inner, std::map<int, float>& cashedOut)
        : inner_(std::move(inner)), cashedOut_(cashedOut) {}
    void BuyIn(int actor, float wanted, std::function<void(float)> done) override {
        inner_->BuyIn(actor, wanted, std::move(done));
    }
    void Update(int actor, float balance) override { inner_->Update(actor, balance); }
    void CashOut(int actor, float balance) override {
        cashedOut_[actor] += balance;
        inner_->CashOut(actor, balance);
    }
    void Spend(int actor) override { inner_->Spend(actor); }
    void PayPrize(int actor, float prize, const std::string& key) override { inner_->PayPrize(actor, prize, key); }
    void RefundFee(int actor) override { inner_->RefundFee(actor); }
    void Forfeit(int actor) override { inner_->Forfeit(actor); }

private:
    std::unique_ptr<net::HouseBank> inner_;
    std::map<int, float>& cashedOut_;
};

std::string ChipsOf(server::storage::RecordStore& store, const std::string& uid) {
    auto chips = store.ReadNow("users/" + uid + "/chips");
    return chips.ok() && *chips && (*chips)->is_string() ? (*chips)->get<std::string>() : std::string("?");
}

// The house's tables take Ann's chips from her record "users/ann" through `bank`; every other
// player is a guest. Each cash-out is added up in `cashedOut`, by actor; `annActor` is the
// actor Ann is known by last.
void BankAnnsRecord(TableScenario& table, server::bank::ChipBank& bank, std::map<int, float>& cashedOut,
                    int* annActor = nullptr) {
    table.dealers->Settings().makeBank = [&bank, &cashedOut, annActor](engine::App& app, const std::string& room,
                                                                        platform::RoomClient& client) {
        auto records = std::make_unique<server::dealer::RecordHouseBank>(
            app, bank, room, [&client, annActor](int actor) -> std::optional<std::string> {
                const platform::RoomPlayer* player = client.FindPlayer(actor);
                if (player == nullptr || player->nickname != "Ann") return std::nullopt;
                if (annActor != nullptr) *annActor = actor;
                return "ann";
            });
        return std::make_unique<WatchedBank>(std::move(records), cashedOut);
    };
}

// Ann, signed in with 5,000 chips in her record (BankAnnsRecord), and Bob, a guest, at a
// nine-seat cash table of the house named `room`, checking or calling on their turns.
struct AnnAndBob {
    AnnAndBob(TableScenario& table, const std::string& room)
        : store(MakeAnnsStore()), bank(*store), ann(table.Add("Ann", kNineSeats)), bob(table.Add("Bob", kNineSeats)) {
        BankAnnsRecord(table, bank, cashedOut, &annActor);
        table.Create(ann, room);
        table.Join(bob, room);
        for (Peer* peer : {&ann, &bob}) table.OnTurn(*peer, CheckOrCall);
    }
    static std::unique_ptr<server::storage::RecordStore> MakeAnnsStore() {
        auto store = server::storage::MakeMemoryRecordStore();
        EXPECT_TRUE(store->WriteNow("users/ann", server::storage::Json{{"playerName", "Ann"}, {"chips", "5000"}}).ok());
        return store;
    }
    static constexpr scenario::Choice kNineSeats{.maxPlayers = 9, .smallBlind = 10, .buyIn = 5000};
    std::unique_ptr<server::storage::RecordStore> store;
    server::bank::ChipBank bank;
    std::map<int, float> cashedOut;
    int annActor = 0;
    Peer& ann;
    Peer& bob;
};

// A signed-in player's buy-in leaves her record when she sits and her chips come back when she
// leaves, to the chip; a guest at the same table plays with the table's chips alone.
TEST_F(HouseDealerTest, ASignedInPlayersChipsComeFromHerRecordAndGoBackToIt) {
    AnnAndBob players(table, "house-3");
    auto& [store, bank, cashedOut, annActor, ann, bob] = players;
    // The table takes at most its maximum buy-in, 200 small blinds.
    table.Until([&] { return ann.Seat() != -1 && ann.MySeat()->balance == 2000; }, 30, "Ann has her buy-in");
    store->Flush();
    EXPECT_EQ(ChipsOf(*store, "ann"), "3000");
    EXPECT_EQ(bob.MySeat()->balance, 2000) << "the guest's buy-in is the table's alone";

    table.Until([&] { return table.dealers->Totals().handsSettled >= 2; }, 600, "two hands are settled");
    table.Leave(ann);
    table.Until([&] { return cashedOut.contains(annActor); }, 300, "Ann is paid out");
    store->Flush();
    // Pots split computer players' odd chips: the balance need not be a whole number.
    const std::string chips = ChipsOf(*store, "ann");
    ASSERT_NE(chips, "?");
    EXPECT_NEAR(std::stod(chips), 3000.0 + cashedOut.at(annActor), 0.01);
    auto escrow = store->ReadNow("users/ann/_tables");
    ASSERT_TRUE(escrow.ok());
    EXPECT_FALSE(escrow->has_value()) << "chips are still held at a table: " << escrow->value().dump();
    // The dealers pay out through the bank above: they end before it does.
    table.dealers.reset();
}

// The table ends during a hand (the server stops): nobody wins that hand, so the player still
// seated gets back what she held when it began, exactly what the escrow recorded then (and what
// a crash's recovery would pay), not that less her bets.
TEST_F(HouseDealerTest, ATableThatEndsDuringAHandGivesItsPlayersWhatTheyHeldWhenItBegan) {
    AnnAndBob players(table, "house-ends");
    auto& [store, bank, cashedOut, annActor, ann, bob] = players;
    table.Until([&] { return table.dealers->Totals().handsSettled >= 1; }, 600, "a hand is settled");
    table.Until([&] {
        const table::GameManager* game = ann.Game();
        return game->isRoundInProgress && ann.MySeat()->isActive && ann.MySeat()->contributedInHand > 0;
    }, 120, "Ann has chips in a hand");
    store->Flush();
    const auto escrow = store->ReadNow("users/ann/_tables/house-ends");
    ASSERT_TRUE(escrow.ok() && *escrow && (*escrow)->is_string());
    const double atTheStart = std::stod((*escrow)->get<std::string>());
    EXPECT_LT(ann.MySeat()->balance, atTheStart) << "her bets have left her seat";

    table.dealers.reset();
    store->Flush();
    ASSERT_TRUE(cashedOut.contains(annActor));
    EXPECT_NEAR(cashedOut.at(annActor), atTheStart, 0.01);
    EXPECT_NEAR(std::stod(ChipsOf(*store, "ann")), 3000.0 + atTheStart, 0.01);
    auto held = store->ReadNow("users/ann/_tables");
    ASSERT_TRUE(held.ok());
    EXPECT_FALSE(held->has_value()) << "chips are still held at a table: " << held->value().dump();
}

}  // namespace

namespace {

// How a player comes back to the table she left during a hand, and how the story ends.
struct ComingBack {
    // She asks for the seat she left, as a player whose connection was lost does; otherwise she
    // joins as anyone would.
    bool asksForHerSeat;
    // The table goes away before the hand she left is over; otherwise it plays on and she leaves
    // at last.
    bool tableGoes;
};

void PrintTo(const ComingBack& c, std::ostream* out) {
    *out << (c.asksForHerSeat ? "asking for her seat" : "as anyone") << ", " << (c.tableGoes ? "the table goes" : "the table plays on");
}

std::string ComingBackName(const ::testing::TestParamInfo<ComingBack>& c) {
    return std::string(c.param.asksForHerSeat ? "asking_for_her_seat" : "as_anyone") +
           (c.param.tableGoes ? "_the_table_goes" : "_the_table_plays_on");
}

class PlayerComingBack : public ::testing::TestWithParam<ComingBack> {};

// A signed-in player who leaves during a hand and comes back before the hand is over (a new
// player of the room, the same record): her earlier seat's chips are the hand's until its reset
// pays them to her record, and her new buy-in is taken from the record right after that payout,
// so she sits with her own chips. At the end every chip the table left her is in her record and
// nothing is held at the table, whether she leaves or the table goes away first.
TEST_P(PlayerComingBack, SitsWithHerOwnChipsOnceHerEarlierSeatIsPaid) {
    auto store = server::storage::MakeMemoryRecordStore();
    ASSERT_TRUE(store->WriteNow("users/ann", server::storage::Json{{"playerName", "Ann"}, {"chips", "5000"}}).ok());
    server::bank::ChipBank bank(*store);
    std::map<int, float> cashedOut;
    // The dealers pay out through the bank above: they end before it does.
    TableScenario table{7, 0.05, 0.02, /*houseDealer=*/true};
    BankAnnsRecord(table, bank, cashedOut);
    const auto record = [&] {
        store->Flush();
        const std::string chips = ChipsOf(*store, "ann");
        return chips == "?" ? -1.0 : std::stod(chips);
    };
    const auto expectNothingHeld = [&] {
        auto escrow = store->ReadNow("users/ann/_tables");
        ASSERT_TRUE(escrow.ok());
        EXPECT_FALSE(escrow->has_value()) << "chips are still held at a table: " << escrow->value().dump();
    };
    const scenario::Choice nineSeats{.maxPlayers = 9, .smallBlind = 10, .buyIn = 5000};
    Peer& ann = table.Add("Ann", nineSeats);
    Peer& bob = table.Add("Bob", nineSeats);
    Peer& cat = table.Add("Cat", nineSeats);
    table.Create(ann, "house-back");
    table.Join(bob, "house-back");
    table.Join(cat, "house-back");
    for (Peer* peer : {&ann, &bob, &cat}) table.OnTurn(*peer, CheckOrCall);
    table.Until([&] { return ann.Seat() != -1 && ann.MySeat()->balance == 2000; }, 30, "Ann has her buy-in");
    table.Until([&] { return table.dealers->Totals().handsSettled >= 1; }, 600, "a hand is settled");
    table.Until([&] {
        const table::GameManager* game = ann.Game();
        return game->isRoundInProgress && game->isCardsDistributed && ann.MySeat()->isActive && !ann.MySeat()->isFolded;
    }, 60, "Ann plays a hand");
    const int firstActor = ann.client->LocalPlayer().actorNumber;
    const int firstSeat = ann.Seat();
    table.Leave(ann);

    Peer& back = table.Add("Ann", nineSeats);
    if (GetParam().asksForHerSeat) {
        ASSERT_TRUE(back.client
                        ->SetLocalPlayerProperties({{std::string(net::STATIC_STRINGS::PLAYER_PROPERTIES::RECONNECTION_SEAT_INDEX),
                                                     std::int32_t{firstSeat}}})
                        .ok());
    }
    table.Join(back, "house-back");
    table.OnTurn(back, CheckOrCall);
    table.Until([&] { return back.Seat() != -1; }, 20, "Ann is seated again");
    table.Settle();
    const int backActor = back.client->LocalPlayer().actorNumber;
    ASSERT_FALSE(cashedOut.contains(firstActor)) << "the hand Ann left was over before she came back";
    EXPECT_NE(back.Seat(), firstSeat) << "the seat she left is still the hand's";
    EXPECT_EQ(record(), 3000) << "her record's chips at this table are still her earlier seat's";

    if (GetParam().tableGoes) {
        table.dealers.reset();
        ASSERT_TRUE(cashedOut.contains(firstActor));
        EXPECT_EQ(record(), 3000 + cashedOut.at(firstActor)) << "the waiting buy-in cost her nothing";
        expectNothingHeld();
        return;
    }
    table.Until([&] { return cashedOut.contains(firstActor) && back.MySeat()->balance > 0; }, 600,
                "the hand Ann left is over and she has her chips");
    EXPECT_EQ(back.MySeat()->balance, 2000);
    EXPECT_EQ(record(), 3000 + cashedOut.at(firstActor) - 2000) << "her buy-in came from her record";
    const auto settled = table.dealers->Totals().handsSettled;
    table.Until([&] { return table.dealers->Totals().handsSettled >= settled + 2; }, 600, "two more hands are settled");
    table.Leave(back);
    table.Until([&] { return cashedOut.contains(backActor); }, 300, "Ann is paid out");
    EXPECT_NEAR(record(), 3000.0 + cashedOut.at(firstActor) - 2000 + cashedOut.at(backActor), 0.01);
    expectNothingHeld();
}

INSTANTIATE_TEST_SUITE_P(HouseDealerTest, PlayerComingBack,
                         ::testing::Values(ComingBack{false, false}, ComingBack{true, false}, ComingBack{false, true}),
                         ComingBackName);

}  // namespace

namespace {

// A spin-and-win of three signed-in players (10,000 chips each in their records) dealt by the
// house, its fee 1,000: seated, going all in on every turn, until its first hand runs. Each
// record has paid the fee once by then.
struct SpinAndWin {
    explicit SpinAndWin(TableScenario& table) {
        for (const auto& name : names) {
            EXPECT_TRUE(store->WriteNow("users/" + name, server::storage::Json{{"playerName", name}, {"chips", "10000"}}).ok());
        }
        table.dealers->Settings().makeBank = [this](engine::App& app, const std::string& room, platform::RoomClient& client) {
            return std::make_unique<server::dealer::RecordHouseBank>(
                app, bank, room, [&client](int actor) -> std::optional<std::string> {
                    const platform::RoomPlayer* player = client.FindPlayer(actor);
                    return player ? std::optional<std::string>(player->nickname) : std::nullopt;
                });
        };
        for (std::size_t i = 0; i < names.size(); ++i) {
            scenario::Choice choice;
            choice.gameMode = lobby::GameMode::SPINNWIN;
            choice.maxPlayers = 3;
            choice.smallBlind = 10;
            choice.buyIn = 1000;
            Peer& peer = table.Add(names[i], choice);
            if (i == 0) {
                table.Create(peer, "house-spin");
            } else {
                table.Join(peer, "house-spin");
            }
            table.Until([&peer] { return peer.Seat() != -1; }, 20, names[i] + " is seated");
            peers.push_back(&peer);
        }
        for (Peer* peer : peers) table.OnTurn(*peer, scenario::GoAllIn);
        table.Until([&] { return peers[0]->Game()->isRoundInProgress; }, 60, "the wheel has stopped and a hand runs");
        store->Flush();
        for (const auto& name : names) {
            EXPECT_EQ(ChipsOf(*store, name), "9000") << name << " paid the fee once";
            // Until the tournament is over the fee stays at the table: a crash gives it back.
            EXPECT_EQ(Escrow(name), "1000") << name;
        }
    }
    // What `name`'s record holds at this table, or "" when nothing.
    std::string Escrow(const std::string& name) {
        store->Flush();
        const auto held = store->ReadNow("users/" + name + "/_tables/house-spin");
        return held.ok() && *held && (*held)->is_string() ? (*held)->get<std::string>() : std::string();
    }
    const std::vector<std::string> names = {"Ann", "Ben", "Cat"};
    std::unique_ptr<server::storage::RecordStore> store = server::storage::MakeMemoryRecordStore();
    server::bank::ChipBank bank{*store};
    std::vector<Peer*> peers;
};

// A spin-and-win dealt by the house: each player's entry fee leaves their record with the seat,
// the dealer's wheel fixes the multiple, and the house pays the last player with chips the fee
// times the multiple, once, to their record; the losers are out their fee. No peer's own word
// moves a chip.
TEST_F(HouseDealerTest, TheHousePaysATournamentsWinnerFromTheRecordsOnce) {
    SpinAndWin spin(table);
    const auto& names = spin.names;
    auto& store = spin.store;

    engine::App* dealer = table.Dealer("house-spin");
    ASSERT_NE(dealer, nullptr);
    const auto multiplier = [&] {
        engine::AppScope scope(*dealer);
        return net::NetworkManager::Instance()->wheelMultiplier;
    }();
    EXPECT_GE(multiplier, 2.0f);
    const auto paid = [&] {
        store->Flush();
        int winners = 0;
        for (const auto& name : names) winners += ChipsOf(*store, name) != "9000" ? 1 : 0;
        return winners;
    };
    table.Until([&] { return paid() == 1; }, 3600, "the winner is paid");
    table.Run(120);
    EXPECT_EQ(paid(), 1);
    char prize[32];
    std::snprintf(prize, sizeof prize, "%.0f", 9000 + 1000 * multiplier);
    int winners = 0;
    for (const auto& name : names) {
        const std::string chips = ChipsOf(*store, name);
        if (chips == "9000") continue;
        ++winners;
        EXPECT_EQ(chips, prize) << name << " is paid the fee times the wheel's multiple";
    }
    EXPECT_EQ(winners, 1);
    for (const auto& name : names) EXPECT_EQ(spin.Escrow(name), "") << name << "'s fee is spent for good";
    table.dealers.reset();
}

// The server stops while a spin-and-win is under way: the tournament has no winner, so each
// player still at its table gets the fee back, once. Cat, who walked out before, gave hers up.
TEST_F(HouseDealerTest, ATournamentThatEndsWithoutAWinnerGivesItsPlayersTheirFeesBack) {
    SpinAndWin spin(table);
    table.Leave(*spin.peers[2]);
    table.Run(5);
    table.dealers.reset();
    spin.store->Flush();
    EXPECT_EQ(ChipsOf(*spin.store, "Ann"), "10000");
    EXPECT_EQ(ChipsOf(*spin.store, "Ben"), "10000");
    EXPECT_EQ(ChipsOf(*spin.store, "Cat"), "9000");
    for (const auto& name : spin.names) EXPECT_EQ(spin.Escrow(name), "") << name;
}

}  // namespace

namespace {

// A room that describes no table (no game type, mode and small blind) is a plain room of the
// service even where the house deals: its creator is its master and no dealer comes.
TEST_F(HouseDealerTest, ARoomThatIsNoTableIsAPlainRoom) {
    platform::RoomClientSettings settings;
    settings.now = [this] { return table.loop.Time(); };
    platform::RoomClient client(table.network.CreateTransport("plain"), settings);
    table.everyFrame.push_back([&] { client.DispatchReports(); });
    ASSERT_TRUE(client.Connect({.gameVersion = "1.0.1", .nickname = "Ann"}).ok());
    table.Until([&] { return client.IsConnected(); }, 10, "Ann connects");
    ASSERT_TRUE(client.CreateRoom("chat-room", {}).ok());
    table.Until([&] { return client.InRoom(); }, 10, "Ann is in her room");
    table.Run(5);
    EXPECT_TRUE(client.IsMasterClient());
    EXPECT_EQ(table.Dealer("chat-room"), nullptr);
    EXPECT_FALSE(client.CurrentRoom()->customProperties.contains("HOUSE_DEALER"));
    table.everyFrame.pop_back();
}

}  // namespace
