#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "TableScenario.h"

namespace {

using scenario::Peer;
using scenario::TableScenario;
using table::AutoMoveType;

// Every button of the passive bar can be reached by its path in the scene and pressed there, as
// a player (or a simulated one) presses the buttons of the active bar.
TEST(PassiveBar, EveryPreselectionButtonIsReachableByItsScenePath) {
    TableScenario table(23);
    const std::vector<Peer*> peers = table.SitAndGo("passive-paths", std::vector<float>(5, 1000));
    ASSERT_EQ(peers.size(), 5u);
    Peer& waiting = *peers[0];
    table.Until([&] { return waiting.Game()->isRoundInProgress && waiting.Controls()->IsPassiveBarShown(); }, 30,
                "the passive bar shows while another seat acts");
    const std::vector<std::pair<std::string, AutoMoveType>> buttons = {
        {"Auto_FOLD", AutoMoveType::FOLD},
        {"Auto_CHECK_OR_FOLD", AutoMoveType::CHECK_OR_FOLD},
        {"Auto_CALL", AutoMoveType::CALL},
        {"Auto_CALL_ANY", AutoMoveType::CALL_ANY}};
    for (const auto& [name, type] : buttons) {
        EXPECT_TRUE(waiting.Press(scenario::PASSIVE_BAR + name)) << name << " cannot be pressed";
        EXPECT_EQ(scenario::Armed(waiting), type) << name;
    }
}

}  // namespace
