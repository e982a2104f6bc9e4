#include <algorithm>
#include <string>
#include <vector>

#include "TableUiFixture.h"
#include "net/STATIC_STRINGS.h"
#include "sim/TableHarness.h"
#include "table/GameManager.h"
#include "table/HandRules.h"
#include "table/Player.h"
#include "table/PlayersManager.h"
#include "table_ui/Panel_PlayerControls.h"

namespace {

using sim::Peer;

const std::string kControls = "GameScene/PlayerControls/";
const std::string kActive = kControls + "Active/";
const std::string kPassive = kControls + "Passive/";
const std::string kRaise = kControls + "RaisePanel/";

struct Box {
    engine::Vec2 min, max;
};

Box BoundsOf(const engine::Node& node) {
    Box box;
    node.WorldBounds(box.min, box.max);
    return box;
}

bool Overlap(const Box& a, const Box& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// One player at a five-seat cash table with its computer players, on the player's first turn.
class PlayerControlsLayout : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(table.ContentError().empty()) << table.ContentError();
        auto added = table.AddPeer("Ann");
        ASSERT_TRUE(added.ok()) << (added.ok() ? "" : added.error());
        ann = *added;
        ASSERT_TRUE(table.CreateTable(*ann, "controls").ok());
        ASSERT_TRUE(table.RunUntil([this] { return ann->MyTurn(); }, 120)) << "Ann never gets a turn";
        table.Run(0.5);  // the bar slides in
    }

    engine::Node& Node(const std::string& path) const {
        engine::Node* node = ann->app->Find(path);
        EXPECT_NE(node, nullptr) << path;
        return node ? *node : *ann->app->Find("GameScene");
    }
    std::string TextOf(const std::string& buttonPath) const {
        auto* label = ann->app->FindAs<engine::Label>(buttonPath + "/Text");
        return label ? label->text : "<no label at " + buttonPath + ">";
    }
    table::rules::MoveOptions Options() const {
        engine::AppScope scope(*ann->app);
        return table::rules::LegalMoves(ann->Game()->Hand(), ann->Game()->currentTurnIndex);
    }
    // Plays turns with CHECK or CALL until one offers `button` on Ann's turn.
    bool PlayUntilOffered(const std::string& button) {
        for (int turn = 0; turn < 40; ++turn) {
            if (ann->Shown(kActive + button)) return true;
            if (!ann->Press(kActive + "CHECK") && !ann->Press(kActive + "CALL")) return false;
            if (!table.RunUntil([this] { return !ann->MyTurn(); }, 10)) return false;
            if (!table.RunUntil([this] { return ann->MyTurn(); }, 200)) return false;
            table.Run(0.5);
        }
        return false;
    }

    sim::TableHarness table{11};
    Peer* ann = nullptr;
};

// A press aimed at a pre-selection as the turn comes lands on the move it stands for: every
// pre-selection sits exactly in the slot of its move (CALL ANY in RAISE's, which only opens the
// panel), and ALLIN shares its place with none of them.
TEST_F(PlayerControlsLayout, EveryPreSelectionSitsInTheSlotOfItsMove) {
    const std::pair<const char*, const char*> slots[] = {{"Auto_FOLD", "FOLD"},
                                                         {"Auto_CHECK_OR_FOLD", "CHECK"},
                                                         {"Auto_CALL", "CALL"},
                                                         {"Auto_CALL_ANY", "RAISE"}};
    // Both bars at the same height, as each stands when shown.
    engine::Node& passiveBar = Node(kControls + "Passive");
    passiveBar.anchoredPosition = Node(kControls + "Active").anchoredPosition;
    const Box allIn = BoundsOf(Node(kActive + "ALLIN"));
    for (const auto& [pre, move] : slots) {
        const Box a = BoundsOf(Node(kPassive + pre)), b = BoundsOf(Node(kActive + move));
        table_ui_test::ExpectNear(a.min, b.min);
        table_ui_test::ExpectNear(a.max, b.max);
        EXPECT_FALSE(Overlap(a, allIn)) << pre << " shares its place with ALLIN";
        // The text keeps clear of the selection mark, and every button stays on the screen.
        const Box text = BoundsOf(Node(kPassive + pre + "/Text")), mark = BoundsOf(Node(kPassive + pre + "/Mark"));
        EXPECT_FALSE(Overlap(text, mark)) << pre;
        EXPECT_GE(a.min.x, -table_ui::LAYOUT_SIZE.x / 2) << pre;
        EXPECT_LE(allIn.max.x, table_ui::LAYOUT_SIZE.x / 2);
    }
    EXPECT_EQ(TextOf(kActive + "ALLIN"), "ALL-IN");
}

// CALL names what it costs in the short money form.
TEST_F(PlayerControlsLayout, CallShowsTheAmountToCall) {
    ASSERT_TRUE(PlayUntilOffered("CALL")) << "no turn offers CALL";
    EXPECT_EQ(TextOf(kActive + "CALL"), "CALL " + net::STATIC_STRINGS::GetFormattedValue(Options().toCall));
}

// The quick amounts move the slider within its range; at the top the panel reads ALL-IN and
// sends everything. The open panel leaves every seat's name and stack, the hole cards, the bar
// and the chat buttons clear.
TEST_F(PlayerControlsLayout, QuickAmountsSetTheSliderAndTheTopReadsAllIn) {
    ASSERT_TRUE(PlayUntilOffered("RAISE")) << "no turn offers RAISE";
    ASSERT_TRUE(ann->Press(kActive + "RAISE"));
    table.Run(0.5);  // the panel slides in
    auto* slider = ann->app->FindAs<engine::Slider>(kRaise + "Slider");
    ASSERT_NE(slider, nullptr);
    float pot = ann->Game()->tableInfo.potAmount;
    for (const table::Player* seat : ann->Players()->GetPlayerList()) pot += seat ? seat->betAmountInCurrentRound : 0;
    const float least = slider->minValue, most = slider->maxValue;
    ASSERT_LT(least, most);
    struct Case {
        const char* button;
        float value;
        const char* confirm;
    };
    const Case cases[] = {{"Quick_POT", std::clamp(static_cast<float>(static_cast<int>(pot)), least, most), nullptr},
                          {"Quick_ALL_IN", most, "ALL-IN"},
                          {"Quick_HALF_POT", std::clamp(static_cast<float>(static_cast<int>(pot / 2)), least, most),
                           nullptr},
                          {"Quick_MIN", least, "CONFIRM"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(ann->Press(kRaise + c.button)) << c.button;
        EXPECT_FLOAT_EQ(slider->Value(), c.value) << c.button;
        EXPECT_EQ(ann->Controls()->panel_Raise->raiseAmount, static_cast<float>(static_cast<int>(c.value))) << c.button;
        if (c.confirm) {
            EXPECT_EQ(TextOf(kRaise + "CONFIRM"), c.confirm) << c.button;
        }
    }

    const table::Player* mine = ann->MySeat();
    ASSERT_NE(mine, nullptr);
    const Box panel = BoundsOf(Node(kControls + "RaisePanel"));
    std::vector<const engine::Node*> clear = {mine->node().Find("Occupant/Name"), mine->node().Find("Occupant/Balance"),
                                              ann->app->Find(kActive + "FOLD"), ann->app->Find(kActive + "HIDE_RAISE"),
                                              ann->app->Find("GameScene/Chat/button_Chat"),
                                              ann->app->Find("GameScene/Emoji/button_Emoji")};
    for (const engine::Picture* card : ann->Controls()->image_myCards) clear.push_back(card);
    for (const table::Player* seat : ann->Players()->GetPlayerList()) {
        if (seat == nullptr || seat == mine || !seat->isOccupied) continue;
        clear.push_back(seat->node().Find("Occupant/Name"));
        clear.push_back(seat->node().Find("Occupant/Balance"));
    }
    for (const engine::Node* node : clear) {
        ASSERT_NE(node, nullptr);
        EXPECT_FALSE(Overlap(panel, BoundsOf(*node))) << "the raise panel covers " << node->name;
    }

    // At the top, CONFIRM puts in everything and the seat's label says so.
    ASSERT_TRUE(ann->Press(kRaise + "Quick_ALL_IN"));
    ASSERT_TRUE(ann->Press(kRaise + "CONFIRM"));
    ASSERT_TRUE(table.RunUntil([&] { return mine->isAllIn; }, 5)) << "the top of the panel did not go all-in";
    const auto* icon = mine->node().FindAs<engine::Picture>("StatusLabel/sr_status");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pictureId, "move/" + std::to_string(static_cast<int>(table::MoveType::ALLIN)));
}

}  // namespace
