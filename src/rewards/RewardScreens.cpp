/*
 * Adds three reward buttons to the main menu and builds the panels that two of them open. The
 * panels are made first because the button listeners keep references to them; the third button
 * goes straight to the rewarded ad.
 */
#include "rewards/RewardScreens.h"

#include <string>

#include "engine/App.h"
#include "rewards/AdsManager.h"
#include "rewards/ChallengeManager.h"
#include "rewards/SlotMachine.h"

namespace rewards {

namespace {

// The row is fixed at y 780; with x at -360, 0 and 360 and a width of 300, the buttons stand 60
// apart.
engine::Button& EntryButton(engine::Node& home, std::string name, std::string caption, float x) {
    auto& button = home.Create<engine::Button>(std::move(name));
    button.pictureId = "ui/button_small";
    button.anchoredPosition = {x, 780};
    button.size = {300, 80};
    button.sortingOrder = 20;
    engine::CreateLabel(button, "Text", std::move(caption), {0, 0}, {280, 70}, {.fontSize = 30, .bold = true, .sortingOrder = 21});
    return button;
}

}  // namespace

void AddRewardPanels(engine::Node& home, const RewardsContent& content) {
    engine::AppScope scope(home.app());
    SlotMachineView& slot = BuildSlotMachineView(home, content);
    ChallengesView& challenges = BuildChallengesView(home);
    EntryButton(home, "BtnSlot", "DAILY BONUS", -360).AddListener([&slot] { slot.OpenView(); });
    EntryButton(home, "BtnChallenges", "CHALLENGES", 0).AddListener([&challenges] { challenges.Open(); });
    auto& reward = EntryButton(home, "BtnReward", "FREE CHIPS", 360);
    auto& rewardChips = home.AddBehaviour<RewardChips>();
    rewardChips.BtnReward = &reward;
    reward.AddListener([&rewardChips] { rewardChips.onClick_ShowRewardedAd(); });
}

}  // namespace rewards
