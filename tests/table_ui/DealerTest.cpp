/*
 * Checks the dealer from two sides: how its line files are read, with exact error texts, and how
 * it moves and speaks over simulated time. The timed tests create a Dealer under a table node,
 * trigger an action, then advance the loop and read node state. The waits within a test add up, so
 * changing one RunFor shifts the moment of each later check.
 */
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "TableUiFixture.h"
#include "table_ui/Dealer.h"

namespace {

using engine::Vec2;
using table_ui::Dealer;
using table_ui_test::ExpectNear;

// Falls back to a "content" folder under the working directory when the variable is not set, so
// the tests then depend on where they are started.
std::string ContentFile(const std::string& name) {
    const char* dir = std::getenv("POKER_CONTENT_DIR");
    return std::string(dir != nullptr ? dir : "content") + "/" + name;
}

TEST(DealerLinesTest, ShippedLinesLoad) {
    auto lines = Dealer::LoadMessages(ContentFile("dealer_lines.json"));
    ASSERT_TRUE(lines.ok()) << lines.error();
    EXPECT_GE(lines->size(), 3u);
}

TEST(DealerLinesTest, BrokenFilesAreClearErrorsNamingFileAndField) {
    struct Case {
        const char* json;
        const char* expected;
    };
    // Reported line numbers count from zero, so the 7 in ["Thanks!", 7] is line [1]. The last case
    // is an ordinary literal because \xff\xfe must become two raw bytes, which are not valid
    // UTF-8; a raw string would keep the backslashes.
    const Case cases[] = {
        {R"(["Thanks!", )", "lines.json: not valid JSON"},
        {R"({"lines": ["Thanks!"]})", "lines.json: the dealer lines must be a JSON array of texts"},
        {"[]", "lines.json: the dealer lines are empty"},
        {R"(["Thanks!", 7])", "lines.json: line [1] is not a text"},
        {R"(["Thanks!", "Cheers", ""])", "lines.json: line [2] is empty"},
        {"[\"\xff\xfe\"]", "lines.json: not valid JSON"},
    };
    for (const Case& c : cases) {
        auto lines = Dealer::ParseMessages(c.json, "lines.json");
        ASSERT_FALSE(lines.ok()) << c.json;
        EXPECT_EQ(lines.error(), c.expected);
    }
    auto missing = Dealer::LoadMessages(ContentFile("no_such_lines.json"));
    ASSERT_FALSE(missing.ok());
    // Only the end of the message is matched, since the folder in front of the file name depends
    // on the environment.
    EXPECT_NE(missing.error().find("no_such_lines.json: cannot be read"), std::string::npos);
}

using DealerTest = table_ui_test::TableUiTest;

TEST_F(DealerTest, EachDealtCardReachesOutForAMoment) {
    Dealer& dealer = Dealer::Create(table, "Dealer");
    EXPECT_TRUE(dealer.handIn->ActiveSelf());
    EXPECT_FALSE(dealer.handOut->ActiveSelf());
    dealer.DealCard();
    EXPECT_FALSE(dealer.handIn->ActiveSelf());
    EXPECT_TRUE(dealer.handOut->ActiveSelf());
    loop.RunFor(0.12);
    EXPECT_TRUE(dealer.handOut->ActiveSelf());
    dealer.DealCard();  // the next card keeps the hand out for its own reach
    loop.RunFor(0.12);
    // This is 0.24 s after the first card and 0.12 s after the second. One reach ends between 0.12
    // and 0.17 s, so the first card's timer, left running, would already have pulled the hand in.
    EXPECT_TRUE(dealer.handOut->ActiveSelf());
    loop.RunFor(0.05);
    EXPECT_TRUE(dealer.handIn->ActiveSelf());
    EXPECT_FALSE(dealer.handOut->ActiveSelf());
}

// Two peers see the same tip from seat 3: on each, a chip flies from seat 3 to the dealer and
// the dealer says a line drawn by that peer.
TEST_F(DealerTest, TipFromSeatThreeFliesAChipToTheDealerOnEveryPeer) {
    // The second app has its own seed but shares the loop, so one RunFor advances both tables
    // together.
    engine::App& other = loop.AddApp("other", {.seed = 99, .prefs = nullptr, .calendar = nullptr});
    engine::Node& otherTable = MakeTable(other);
    const std::vector<std::string> lines = {"Thanks!", "Cheers!", "Good luck!", "Much obliged!"};
    const Vec2 seats[] = {{0, -700}, {-400, -400}, {-400, 100}, {400, 100}, {400, -400}};

    struct Peer {
        Dealer* dealer;
        engine::Node* table;
    };
    std::vector<Peer> peers;
    for (engine::Node* t : {&table, &otherTable}) {
        Dealer& dealer = Dealer::Create(*t, "Dealer");
        dealer.messages = lines;
        // The lambda owns a copy of the positions and does not check the index, so only seats 0 to
        // 4 may be asked for.
        dealer.seatPositionOf = [seats](int index) { return seats[index]; };
        peers.push_back({&dealer, t});
    }
    for (const Peer& peer : peers) peer.dealer->TipEffect(3);

    for (const Peer& peer : peers) {
        engine::Node* chip = peer.table->Find("TipChip_3");
        ASSERT_NE(chip, nullptr);
        ExpectNear(chip->WorldPosition(), seats[3], 0.01f);
        EXPECT_EQ(dynamic_cast<engine::Picture&>(*chip).pictureId, "chip/tip");
        // Only membership is checked, because the two peers may draw different lines.
        EXPECT_NE(std::find(lines.begin(), lines.end(), peer.dealer->text_dialog->text), lines.end());
    }
    loop.RunFor(0.5);
    for (const Peer& peer : peers) {
        engine::Node* chip = peer.table->Find("TipChip_3");
        ASSERT_NE(chip, nullptr);
        EXPECT_LT(chip->WorldPosition().x, seats[3].x);
        EXPECT_GT(chip->WorldPosition().y, seats[3].y);
        EXPECT_EQ(peer.dealer->dialogCloud->scale, (Vec2{1, 1}));
    }
    // The chip is removed when it lands, so its position is saved each frame and the last one seen
    // is compared with the dealer's.
    Vec2 last{};
    ASSERT_TRUE(loop.RunUntil(
        [&] {
            engine::Node* chip = table.Find("TipChip_3");
            if (chip == nullptr) return true;
            last = chip->WorldPosition();
            return false;
        },
        1.0));
    EXPECT_NEAR(loop.Time(), 1.0, 0.02);
    ExpectNear(last, peers[0].dealer->node().WorldPosition(), 1);
    EXPECT_EQ(otherTable.Find("TipChip_3"), nullptr);

    // The cloud stays two seconds at full size, then shrinks away.
    loop.RunFor(1.25);  // 2.25 s after the tip
    EXPECT_EQ(peers[1].dealer->dialogCloud->scale, (Vec2{1, 1}));
    // Now 2.65 s after the tip, when the shrink must be over.
    loop.RunFor(0.4);
    for (const Peer& peer : peers) EXPECT_EQ(peer.dealer->dialogCloud->scale, (Vec2{0, 0}));
}

TEST_F(DealerTest, CloudLinesAreDrawnFromAllTheLines) {
    Dealer& dealer = Dealer::Create(table, "Dealer");
    dealer.ShowDialogCloud();  // no lines yet: nothing to say
    EXPECT_EQ(dealer.text_dialog->text, "");
    loop.RunFor(0.5);
    EXPECT_EQ(dealer.dialogCloud->scale, (Vec2{0, 0}));

    dealer.messages = {"a", "b", "c"};
    std::set<std::string> said;
    // No time passes between calls, so each must set its text at once, even with a cloud already
    // up. With even draws, 60 tries miss a given line with a chance of (2/3)^60, about 3 in 10^11.
    for (int i = 0; i < 60; ++i) {
        dealer.ShowDialogCloud();
        said.insert(dealer.text_dialog->text);
    }
    EXPECT_EQ(said, (std::set<std::string>{"a", "b", "c"}));
}

}  // namespace
