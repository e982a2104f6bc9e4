#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Routine.h"
#include "engine/Scene.h"
#include "rewards/RewardsContent.h"

namespace rewards {

class SlotChannel;
class SlotMachineLight;
class SlotMachineView;

// The device's record of the last free spin, as time text.
inline constexpr std::string_view LAST_FREESPIN_DATETIME = "LAST_FREESPIN_DATETIME";
// One free spin every three hours.
inline constexpr std::chrono::seconds FREE_SPIN_INTERVAL = std::chrono::hours(3);
// The stop of a reel on the pay line.
inline constexpr int PAY_LINE = 4;

// The result for a draw r from 0 to 99: the first combination whose running total of weights
// exceeds r. When none does (weights adding up to less than 100), the previous result stands.
int DrawCombination(const std::vector<Combination>& combinations, int r, int previous);

// What a spin pays: the base payout, then raised once by the ladder day's percentage and once
// by the VIP percentage, each step adding the base plus its percentage of the base.
struct SpinPayout {
    float base = 0;
    float afterDaily = 0;
    float total = 0;
};
SpinPayout ComputePayout(float payout, std::int32_t dailyPercent, std::int32_t vipPercent);

// How long until the next free spin, given the last spin's time and now. Never negative, and a
// clock set back before the last spin does not shorten the wait: the spin comes three hours
// after the later of the two times ever seen, the stored one.
std::chrono::seconds FreeSpinRemaining(std::chrono::local_seconds lastSpin, std::chrono::local_seconds now);
// The countdown text: hours, minutes and seconds as plain whole numbers ("2:5:9").
std::string CountdownText(std::chrono::seconds remaining);
// Whole hours from `from` to `to`; a clock that went back counts as no time at all.
std::int64_t WholeHoursBetween(std::chrono::local_seconds from, std::chrono::local_seconds to);

// One symbol of a reel: it streams from stop to stop and wraps round from the exit end.
class SlotItem final : public engine::Behaviour {
public:
    SlotChannel* slotChannel = nullptr;
    int targetTransformIndex = 1;
    engine::Vec2 targetTransform;

    void SetTargetTransformAndMove();
    void MoveItem();
    void Stop();
    // Stops at once on the stop it is travelling to.
    void Halt();
    bool Moving() const { return moving_; }

private:
    bool moving_ = false;
};

// One reel: the stops the symbols travel along (index 0 at the entry end, the last at the exit
// end, PAY_LINE the pay line) and its symbols.
class SlotChannel final : public engine::Behaviour {
public:
    std::vector<engine::Vec2> slotItemsDefault;
    std::vector<SlotItem*> slotItems;
    float TIME_between2SlotItems = 0.1f;
    float channelDuration = 2;
    int resultItemIndex = 0;

    void Spin();
    void SetResultItemIndex(int index) { resultItemIndex = index; }
    engine::Vec2 GetFirstItemPosition() const { return slotItemsDefault.front(); }
    engine::Vec2 GetLastItemPosition() const { return slotItemsDefault.back(); }
    bool Stopped() const { return stopped_; }

    // A reel hidden mid-spin (its panel closed) stops where it is: its stop watcher has ended
    // with the panel, and nothing else would stop its symbols.
    void OnDisable() override;

private:
    engine::Routine StopWatcher();
    bool stopped_ = true;
};

// A lamp of the machine whose opacity blinks.
class SlotMachineLight final : public engine::Behaviour {
public:
    void Blink(float value, float interval);
    void NaturalBlink();
    void OnEnable() override { NaturalBlink(); }
    void OnDisable() override;
};

// A bonus badge: "+10%".
class SlotBonusDisplay final : public engine::Behaviour {
public:
    std::int32_t bonusPercent = 0;
    engine::Label* text_bonusPercent = nullptr;

    void Set_BonusPercent(std::int32_t value);
    void OnEnable() override;
};

// The daily-bonus slot machine: one free spin every three hours, paid with the ladder day's
// and the VIP percentage.
class SlotMachine final : public engine::Behaviour {
public:
    explicit SlotMachine(RewardsContent content);

    std::vector<std::int32_t> dailyBonus;
    std::int32_t currentDailyBonus = 0;
    std::int32_t vipBonus = 0;
    std::vector<SlotChannel*> channels;
    float channelDuration = 2;
    std::vector<Combination> allCombiantions;
    int resultCombinationIndex = 0;
    float bonusChipsReceived = 0;
    float totalChipsReceived = 0;
    engine::Button* button_Spin = nullptr;
    std::vector<SlotMachineLight*> slotMachineLights;
    bool isFreeSpinAvailable = false;
    std::chrono::local_seconds dt_lastFreeSpin{std::chrono::local_seconds::min()};
    std::chrono::seconds ts_lastFreeSpin_difference{0};
    SlotMachineView* view = nullptr;
    // Refreshes the main menu's balance texts after a payout.
    std::function<void()> onChipsChanged;

    void StartSlot();
    void SetInitialData();
    // Chips won by the spin under way and not paid yet.
    float UnpaidChips() const { return unpaid_; }
    bool Spinning() const { return spinning_; }

    void Start() override;
    void Update(float deltaTime) override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    engine::Routine Reels();
    engine::Routine Payout(SpinPayout payout);
    void RefreshFreeSpin();
    void PayOut();

    float unpaid_ = 0;
    bool spinning_ = false;
};

// The machine's panel of the main menu.
class SlotMachineView final : public engine::Behaviour {
public:
    static constexpr std::string_view NAME = "SlotMachineView";

    std::vector<engine::Picture*> image_Selected;
    std::vector<engine::Label*> text_dailyBonus;
    SlotMachine* slotMachine = nullptr;
    engine::Label* text_ChipsReveived = nullptr;
    SlotBonusDisplay* SlotBonusDisplay_DailySteak = nullptr;
    SlotBonusDisplay* SlotBonusDisplay_VIP = nullptr;
    engine::ParticleEffect* ps_chipsFlying = nullptr;
    engine::Node* container_nextSpinInfo = nullptr;
    engine::Label* text_nextSpinInfo = nullptr;

    void OpenView();
    void CloseView();
    void ChipsReceivedEffect(float initialValue, float finalValue);

    void Start() override;

private:
    engine::Routine CountUp(float initialValue, float finalValue);
    void ResetHighlights();
    void Pulse(engine::Picture& highlight, float alpha);
    engine::RoutineHandle countUp_;
};

// Builds the machine's panel under `parent`, closed (inactive, at zero scale). Its spin button
// is "SlotMachineView/Content/button_Spin" and its close button "SlotMachineView/Close".
SlotMachineView& BuildSlotMachineView(engine::Node& parent, const RewardsContent& content);

}  // namespace rewards
