// The share view of a private table, the invite signs of the empty seats and the hand-ranking
// chart, on whole table screens of peers at the in-process room service.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cards/Card.h"
#include "cards/HandEvaluator.h"
#include "sim/TableHarness.h"
#include "table/PlayersManager.h"
#include "table_ui/HandRanksChart.h"
#include "table_ui/ShareView.h"
#include "table_ui/SpritesManager.h"

namespace {

using sim::Peer;

constexpr const char* SHARE_VIEW = "GameScene/ShareView";
constexpr const char* SHARE_PANEL = "GameScene/ShareView/SubPanel/";
constexpr const char* NOTICE = "GameScene/ShareNotice";
constexpr const char* CHART = "GameScene/Handranks";

struct Shared {
    std::string subject;
    std::string text;
};

class ShareTest : public ::testing::Test {
protected:
    sim::TableHarness table{3};
    std::vector<Shared> shared;
    bool shareWorks = true;

    void SetUp() override {
        ASSERT_TRUE(table.ContentError().empty()) << table.ContentError();
        table.tableOptions.share = [this](const std::string& subject, const std::string& text) {
            shared.push_back({subject, text});
            return shareWorks;
        };
    }

    Peer& Seated(const std::string& name, const std::string& room, bool privateTable, bool creates = true) {
        auto peer = table.AddPeer(name);
        EXPECT_TRUE(peer.ok()) << (peer.ok() ? "" : peer.error());
        Peer& p = **peer;
        p.selection->isPrivateTable = privateTable;
        auto status = creates ? table.CreateTable(p, room) : table.JoinTable(p, room);
        EXPECT_TRUE(status.ok()) << (status.ok() ? "" : status.error());
        EXPECT_TRUE(table.RunUntil([&p] { return p.Seat() != -1; }, 20)) << name << " is given no seat";
        table.Run(0.5);
        return p;
    }

    static std::string Text(const Peer& peer, const std::string& path) {
        const auto* label = peer.app->FindAs<engine::Label>(path);
        return label != nullptr ? label->text : "<no label at " + path + ">";
    }
};

TEST_F(ShareTest, OnlyAPrivateTableHasTheShareButton) {
    const std::vector<std::pair<bool, std::string>> cases{{true, "0000031400-201"}, {false, "0000031400-202"}};
    for (const auto& [privateTable, room] : cases) {
        const Peer& peer = Seated(privateTable ? "Ann" : "Bob", room, privateTable);
        EXPECT_EQ(peer.Shown("GameScene/Share"), privateTable) << (privateTable ? "private" : "public");
        EXPECT_FALSE(peer.Shown(SHARE_VIEW)) << "the share view waits for the button";
    }
}

// The view opens with its effect on the code a friend types to join, and shares exactly the
// invitation, saying so only when the share sheet took it.
TEST_F(ShareTest, TheShareViewSharesTheCodeAFriendTypesToJoin) {
    const std::string room = "0000031400-203";
    Peer& ann = Seated("Ann", room, true);
    ASSERT_TRUE(ann.Press("GameScene/Share"));
    ASSERT_TRUE(ann.Shown(SHARE_VIEW));
    const engine::Node* panel = ann.app->Find(std::string(SHARE_VIEW) + "/SubPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_LT(panel->scale.x, 0.5f) << "the view pops up from nothing";
    table.Run(1.0);
    EXPECT_FLOAT_EQ(panel->scale.x, 1.0f);
    const std::string shown = Text(ann, std::string(SHARE_PANEL) + "text_roomID");
    EXPECT_EQ(shown, room);
    EXPECT_EQ(shown.size(), 14u);

    ASSERT_TRUE(ann.Press(std::string(SHARE_PANEL) + "button_Share"));
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].subject, "INVITATION TO PLAY");
    EXPECT_EQ(shared[0].text, "My private room code is : 0000031400-203");
    EXPECT_TRUE(ann.Shown(NOTICE));
    EXPECT_EQ(Text(ann, std::string(NOTICE) + "/Text"), "Copied");

    // A friend types the code as shown and sits at the same table.
    Peer& bob = Seated("Bob", shown, false, /*creates=*/false);
    ASSERT_NE(bob.client->CurrentRoom(), nullptr);
    EXPECT_EQ(bob.client->CurrentRoom()->name, room);

    // A share sheet that does not take the text is not reported as done.
    table.Run(3.0);
    shareWorks = false;
    ASSERT_TRUE(ann.Press(std::string(SHARE_PANEL) + "button_Share"));
    EXPECT_EQ(shared.size(), 2u);
    EXPECT_TRUE(ann.Shown(NOTICE));
    EXPECT_EQ(Text(ann, std::string(NOTICE) + "/Text"), "Could Not Copy");

    ASSERT_TRUE(ann.Press(std::string(SHARE_PANEL) + "BtnClose"));
    table.Run(1.0);
    EXPECT_FALSE(ann.Shown(SHARE_VIEW));
}

// An empty seat's invite sign shares the store page; a taken seat shows none.
TEST_F(ShareTest, AnEmptySeatsInviteSharesTheStorePage) {
    table.tableOptions.storePage = "https://store.example/poker";
    Peer& ann = Seated("Ann", "0000031400-204", false);
    const table::PlayersManager* players = ann.Players();
    int empty = -1;
    for (int seat = 0; seat < players->SeatCount(); ++seat) {
        const table::Player* player = players->GetPlayer(seat);
        const std::string sign = "EmptySeat/PlayerPlus";
        const engine::Node* invite = player->node().Find(sign);
        ASSERT_NE(invite, nullptr) << seat;
        EXPECT_EQ(invite->tag, table_ui::TAG_PLAYER_PLUS);
        EXPECT_EQ(invite->ActiveInHierarchy(), !player->isOccupied) << "seat " << seat;
        if (!player->isOccupied && empty == -1) empty = seat;
    }
    ASSERT_NE(empty, -1) << "a cash table leaves seats free";
    auto* invite = dynamic_cast<engine::Button*>(players->GetPlayer(empty)->node().Find("EmptySeat/PlayerPlus"));
    ASSERT_NE(invite, nullptr);
    ASSERT_TRUE(invite->Click());
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].subject, "INVITATION TO PLAY");
    EXPECT_EQ(shared[0].text, "https://store.example/poker");
    EXPECT_EQ(Text(ann, std::string(NOTICE) + "/Text"), "Copied");
}

TEST_F(ShareTest, WithoutAStorePageAnInviteSharesNothing) {
    Peer& ann = Seated("Ann", "0000031400-205", false);
    const table::PlayersManager* players = ann.Players();
    for (int seat = 0; seat < players->SeatCount(); ++seat) {
        auto* invite = dynamic_cast<engine::Button*>(players->GetPlayer(seat)->node().Find("EmptySeat/PlayerPlus"));
        if (invite != nullptr) invite->Click();
    }
    EXPECT_TRUE(shared.empty());
    EXPECT_FALSE(ann.Shown(NOTICE));
}

// The chart opens and closes with its buttons and lists the ten hands strongest first, each
// pictured by five cards that make it.
TEST_F(ShareTest, TheHandRankingChartListsTheTenHandsStrongestFirst) {
    Peer& ann = Seated("Ann", "0000031400-206", false);
    EXPECT_FALSE(ann.Shown(CHART));
    ASSERT_TRUE(ann.Press("GameScene/button_HandRanks"));
    table.Run(1.0);
    ASSERT_TRUE(ann.Shown(CHART));

    cards::HandType previous = cards::HandType::NONE;
    for (std::size_t k = 0; k < table_ui::HAND_RANK_EXAMPLES.size(); ++k) {
        const table_ui::HandRankExample& example = table_ui::HAND_RANK_EXAMPLES[k];
        const std::string row = std::string(CHART) + "/SubPanel/Row" + std::to_string(k) + "/";
        EXPECT_EQ(Text(ann, row + "Name"), cards::HandTypeProfileText(example.handType)) << k;
        if (k > 0) {
            EXPECT_LT(example.handType, previous) << "row " << k << " is not weaker than the row above";
        }
        previous = example.handType;

        // The five cards pictured make the row's hand.
        std::vector<cards::Card> five;
        std::istringstream texts{std::string(example.cards)};
        for (std::string text; texts >> text;) {
            const auto index = cards::ParseCardIndex(text);
            ASSERT_TRUE(index) << text;
            five.push_back(cards::Card::FromIndex(*index));
        }
        ASSERT_EQ(five.size(), 5u) << k;
        std::vector<cards::Card*> sorted;
        for (std::size_t i = 0; i < five.size(); ++i) {
            const auto* picture = ann.app->FindAs<engine::Picture>(row + "Card" + std::to_string(i));
            ASSERT_NE(picture, nullptr) << row << i;
            EXPECT_EQ(picture->pictureId, table_ui::SpritesManager::CardFrontId(five[i].cardIndex));
            sorted.push_back(&five[i]);
        }
        cards::HandEvaluator::StableSortByRank(sorted);
        cards::Hand hand;
        cards::HandEvaluator::GetCardWeight(hand, sorted);
        EXPECT_EQ(hand.handType, example.handType) << "row " << k << ": " << example.cards;
    }
    EXPECT_EQ(previous, cards::HandType::HIGHCARD);

    ASSERT_TRUE(ann.Press(std::string(CHART) + "/SubPanel/BtnClose"));
    EXPECT_TRUE(ann.Shown(CHART)) << "the chart closes with its effect";
    table.Run(1.0);
    EXPECT_FALSE(ann.Shown(CHART));
    ASSERT_TRUE(ann.Press("GameScene/button_HandRanks"));
    table.Run(1.0);
    EXPECT_TRUE(ann.Shown(CHART)) << "the chart opens again";
}

}  // namespace
