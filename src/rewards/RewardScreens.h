#pragma once

#include "engine/Scene.h"
#include "rewards/RewardsContent.h"

namespace rewards {

// The main menu's reward entries: the slot machine's button and panel, the challenges' button
// and panel, and the rewarded ad's button ("Home/BtnSlot", "Home/BtnChallenges",
// "Home/BtnReward"), in a row under the account buttons.
void AddRewardPanels(engine::Node& home, const RewardsContent& content);

}  // namespace rewards
