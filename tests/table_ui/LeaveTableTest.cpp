/*
 * Drives the leave-table side menu and its confirmation panel through button clicks on a virtual
 * clock. The menu slides between x = -700, where it is hidden, and x = 0; its leave button sends
 * it back out and opens the confirmation. No closes the confirmation with the leave counter still
 * at zero, while Yes raises it through onLeaveRoom.
 */
#include "TableUiFixture.h"
#include "engine/Assert.h"
#include "table_ui/Canvas_LeaveTable.h"

namespace {

using table_ui::Canvas_LeaveTable;

using LeaveTableTest = table_ui_test::TableUiTest;

// The cast gives null for a missing node and for a node of another type alike, so one assert
// covers both before the dereference.
engine::Button& ButtonNamed(engine::Node& root, const char* name) {
    auto* button = dynamic_cast<engine::Button*>(root.FindDescendant(name));
    POKER_ASSERT(button != nullptr, name);
    return *button;
}

TEST_F(LeaveTableTest, SideMenuSlidesInAndOutAndLeavesOnlyAfterYes) {
    table_ui_test::LogCapture log;
    Canvas_LeaveTable& canvas = Canvas_LeaveTable::Create(table, "Canvas_LeaveTable");
    int leaves = 0;
    canvas.panel_LeaveTable->onLeaveRoom = [&] { ++leaves; };
    engine::Node& menu = *canvas.panel_LeaveOptions;
    engine::Node& confirmation = canvas.panel_LeaveTable->node();
    EXPECT_EQ(menu.anchoredPosition.x, -700);
    EXPECT_FALSE(confirmation.ActiveSelf());

    ASSERT_TRUE(ButtonNamed(table, "button_LeaveTableOptions").Click());
    // At 0.15 s the slide is still under way, hence strict bounds; 0.27 s is past its end, so the
    // position can be compared exactly.
    loop.RunFor(0.15);
    EXPECT_GT(menu.anchoredPosition.x, -700);
    EXPECT_LT(menu.anchoredPosition.x, 0);
    loop.RunFor(0.12);
    EXPECT_EQ(menu.anchoredPosition.x, 0);

    ASSERT_TRUE(ButtonNamed(table, "button_Close").Click());
    EXPECT_EQ(log.Count("here"), 1);
    loop.RunFor(0.27);
    EXPECT_EQ(menu.anchoredPosition.x, -700);

    // Leave, then change one's mind.
    ButtonNamed(table, "button_LeaveTableOptions").Click();
    loop.RunFor(0.3);
    ASSERT_TRUE(ButtonNamed(table, "button_LeaveTable").Click());
    // The capture lasts the whole test, so this count includes the line logged by button_Close.
    EXPECT_EQ(log.Count("here"), 2);
    EXPECT_TRUE(confirmation.ActiveInHierarchy());
    loop.RunFor(0.27);
    EXPECT_EQ(menu.anchoredPosition.x, -700);
    ASSERT_TRUE(ButtonNamed(table, "button_No").Click());
    EXPECT_FALSE(confirmation.ActiveSelf());
    EXPECT_EQ(leaves, 0);

    // Leave for real; a second press on Yes does not leave twice.
    canvas.OnClick_LeaveTable();
    ASSERT_TRUE(ButtonNamed(table, "button_Yes").Click());
    ButtonNamed(table, "button_Yes").Click();
    EXPECT_EQ(leaves, 1);
}

}  // namespace
