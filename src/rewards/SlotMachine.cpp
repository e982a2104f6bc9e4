/*
 * Runs the free spin, from the waiting time to the chips in the player's balance. StartSlot draws
 * the result and works out the payout before a reel moves, then starts two routines side by side:
 * Reels sets the channels going, while Payout times the count-ups and ends in PayOut. The reels
 * only show what was already drawn. The amount owed waits in unpaid_, which PayOut empties, so
 * closing early pays it once.
 */
#include "rewards/SlotMachine.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "account/PlayerProfile.h"
#include "account/TimeText.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Tween.h"
#include "net/DataManager_LOCAL.h"
#include "net/STATIC_STRINGS.h"

namespace rewards {

namespace {

constexpr std::string_view LOG = "rewards";
constexpr float REEL_SETTLE_SECONDS = 2;
constexpr float REEL_START_GAP = 0.2f;
constexpr float PANEL_SECONDS = 0.3f;

// Makes the same choice as Store, the local data manager if there is one and the prefs otherwise,
// so that a stored time is looked for where it was written.
std::string StoredText(engine::App& app, std::string_view key) {
    if (auto* local = net::DataManager_LOCAL::Instance()) return local->GetData_String(key);
    return app.GetPrefs().GetString(key);
}

bool HasStored(engine::App& app, std::string_view key) { return app.GetPrefs().HasKey(key); }

void Store(engine::App& app, std::string_view key, std::string value) {
    if (auto* local = net::DataManager_LOCAL::Instance()) {
        local->SetData_String(key, std::move(value));
    } else {
        app.GetPrefs().SetString(key, std::move(value));
    }
}

}  // namespace

// Returns the first entry at which the running sum of weights passes r. With weights 50, 30 and
// 20, r = 49 gives index 0 and r = 50 gives index 1, since 50 is not greater than 50. If the sum
// never passes r, `previous` comes back, so it must be a valid index for the caller.
int DrawCombination(const std::vector<Combination>& combinations, int r, int previous) {
    float running = 0;
    for (std::size_t i = 0; i < combinations.size(); ++i) {
        running += combinations[i].chances;
        if (running > static_cast<float>(r)) return static_cast<int>(i);
    }
    return previous;
}

// Both bonus steps add the base once more besides their percentage. With a payout of 100, 50
// percent daily and 10 percent VIP, afterDaily is 100 + 100 + 50 = 250 and total is 250 + 100 + 10
// = 360.
SpinPayout ComputePayout(float payout, std::int32_t dailyPercent, std::int32_t vipPercent) {
    // The same float steps as the count-ups on the panel, so the paid total is the one shown.
    SpinPayout result;
    result.base = payout;
    float total = payout;
    total += payout + payout * static_cast<float>(dailyPercent) / 100.0f;
    result.afterDaily = total;
    total += payout + payout * static_cast<float>(vipPercent) / 100.0f;
    result.total = total;
    return result;
}

// The smallest time stands for "no spin yet" and gives 0. With a clock set back to before the last
// spin, the result is longer than the interval.
std::chrono::seconds FreeSpinRemaining(std::chrono::local_seconds lastSpin, std::chrono::local_seconds now) {
    if (lastSpin == std::chrono::local_seconds::min()) return std::chrono::seconds{0};
    const auto due = lastSpin + FREE_SPIN_INTERVAL;
    return now >= due ? std::chrono::seconds{0} : due - now;
}

// The parts are not padded: 3725 seconds read "1:2:5". A negative time counts as 0.
std::string CountdownText(std::chrono::seconds remaining) {
    const long long total = std::max<long long>(remaining.count(), 0);
    return std::to_string(total / 3600) + ":" + std::to_string(total / 60 % 60) + ":" + std::to_string(total % 60);
}

// Cuts down to full hours, so the callers' test for more than 24 needs at least 25 hours: 24 hours
// 59 minutes still give 24.
std::int64_t WholeHoursBetween(std::chrono::local_seconds from, std::chrono::local_seconds to) {
    if (to <= from) return 0;
    return std::chrono::duration_cast<std::chrono::hours>(to - from).count();
}

// ---- SlotItem ----

void SlotItem::SetTargetTransformAndMove() {
    const auto& stops = slotChannel->slotItemsDefault;
    targetTransformIndex = std::clamp(targetTransformIndex, 0, static_cast<int>(stops.size()) - 1);
    targetTransform = stops[static_cast<std::size_t>(targetTransformIndex)];
    moving_ = true;
    MoveItem();
}

// One call moves the symbol by one stop; the completion handler picks the next stop and calls
// MoveItem again, so the symbol circles until Stop or Halt clears moving_.
void SlotItem::MoveItem() {
    app().GetTweens()
        .AnchoredMove(node(), targetTransform, slotChannel->TIME_between2SlotItems)
        .SetEase(engine::Ease::LINEAR)
        .OnComplete([this] {
            if (!moving_) return;
            const auto& stops = slotChannel->slotItemsDefault;
            if (targetTransformIndex == static_cast<int>(stops.size()) - 1) {
                // From the last stop the symbol jumps back to the first position, so its next
                // target is stop 1, not 0. With six stops the targets run 4, 5, 1, 2.
                node().anchoredPosition = slotChannel->GetFirstItemPosition();
                targetTransformIndex = 1;
            } else {
                ++targetTransformIndex;
            }
            targetTransform = stops[static_cast<std::size_t>(targetTransformIndex)];
            MoveItem();
        });
}

// The linear move is killed first so that two moves do not pull at one node. The symbol then
// swings to the stop it was already heading for, which StopWatcher counts on.
void SlotItem::Stop() {
    moving_ = false;
    app().GetTweens().Kill(node());
    app().GetTweens().AnchoredMove(node(), targetTransform, REEL_SETTLE_SECONDS).SetEase(engine::Ease::OUT_ELASTIC);
}

void SlotItem::Halt() {
    moving_ = false;
    app().GetTweens().Kill(node());
    node().anchoredPosition = targetTransform;
}

// ---- SlotChannel ----

void SlotChannel::OnDisable() {
    // A channel at rest is left alone; one switched off in mid-spin has its symbols put on their
    // target stops at once, so none is left between two stops.
    if (stopped_) return;
    for (SlotItem* item : slotItems) item->Halt();
    stopped_ = true;
}

void SlotChannel::Spin() {
    stopped_ = false;
    for (SlotItem* item : slotItems) item->SetTargetTransformAndMove();
    StartRoutine(StopWatcher());
}

// After the minimum spin time, waits until the result symbol is heading for the pay line and then
// stops the whole reel. As Stop settles a symbol on its current target, the result comes to rest
// on that line.
engine::Routine SlotChannel::StopWatcher() {
    co_await engine::Wait(channelDuration);
    const int result = std::clamp(resultItemIndex, 0, static_cast<int>(slotItems.size()) - 1);
    SlotItem* resultItem = slotItems[static_cast<std::size_t>(result)];
    co_await engine::WaitUntil([resultItem] { return resultItem->targetTransformIndex == PAY_LINE; });
    for (SlotItem* item : slotItems) item->Stop();
    stopped_ = true;
}

// ---- SlotMachineLight ----

void SlotMachineLight::Blink(float value, float interval) {
    auto& tweens = app().GetTweens();
    // Ends the loop already running on this light, so a new interval replaces the old one. The
    // fades then restart each other, to 1, to 0, to 1, until the node's tweens are killed.
    tweens.Kill(node());
    tweens.Fade(node(), value, interval).OnComplete([this, value, interval] { Blink(value == 1 ? 0.0f : 1.0f, interval); });
}

void SlotMachineLight::NaturalBlink() {
    app().GetTweens().Kill(node());
    Blink(1, app().GetRandom().Range(0.5f, 1.0f));
}

void SlotMachineLight::OnDisable() { app().GetTweens().Kill(node()); }

// ---- SlotBonusDisplay ----

void SlotBonusDisplay::Set_BonusPercent(std::int32_t value) { bonusPercent = value; }

// The text is made here, so Set_BonusPercent must be called before the node is switched on; Payout
// switches it off and on for this.
void SlotBonusDisplay::OnEnable() {
    node().scale = {0, 0};
    if (text_bonusPercent != nullptr) text_bonusPercent->text = "+" + std::to_string(bonusPercent) + "%";
    app().GetTweens().Scale(node(), 1, 1).SetEase(engine::Ease::OUT_ELASTIC);
}

// ---- SlotMachine ----

SlotMachine::SlotMachine(RewardsContent content)
    : dailyBonus(std::move(content.dailyBonus)),
      vipBonus(content.vipBonus),
      channelDuration(content.channelDuration),
      allCombiantions(std::move(content.allCombiantions)) {}

void SlotMachine::Start() { SetInitialData(); }

// Finds the player's day on the ladder. A last spin more than 24 whole hours ago, or a time that
// does not read, starts it over; otherwise the stored day is resumed, and moves on by one when its
// own start is more than 24 whole hours old.
void SlotMachine::SetInitialData() {
    auto* profile = account::PLAYER_PROFILE::Instance();
    const auto now = app().Calendar().NowLocal();
    const int days = static_cast<int>(dailyBonus.size());
    if (profile != nullptr) {
        auto lastSpin = account::ParseTimeText(profile->GetDailyBonusTime());
        if (lastSpin.ok() && WholeHoursBetween(*lastSpin, now) > 24) {
            profile->ResetAllDailyBonusDetail();
            currentDailyBonus = 0;
        } else if (lastSpin.ok()) {
            // A stored day beyond a ladder that has since been shortened starts the ladder again.
            currentDailyBonus = profile->GetCurrentDailyBonusDay();
            if (currentDailyBonus < 0 || currentDailyBonus >= days) currentDailyBonus = 0;
            auto dayStart = account::ParseTimeText(profile->GetFirstDailyBonusCollectedTime());
            if (!dayStart.ok()) {
                currentDailyBonus = 0;
                profile->ResetAllDailyBonusDetail();
            } else if (WholeHoursBetween(*dayStart, now) > 24) {
                // The ladder wraps: with 7 days, day 6 is followed by day 0. The division needs a
                // ladder that is not empty, which RewardsContent::FromJson sees to.
                currentDailyBonus = (currentDailyBonus + 1) % days;
                profile->SetFirstDailyBonusCollectedTime();
                profile->SetDailyBonusDay(currentDailyBonus);
                profile->UpdateUserData();
            }
        } else {
            currentDailyBonus = 0;
            profile->ResetAllDailyBonusDetail();
        }
    }

    // A time text that does not read (another culture wrote it) counts as no spin at all.
    if (HasStored(app(), LAST_FREESPIN_DATETIME)) {
        auto stored = account::ParseTimeText(StoredText(app(), LAST_FREESPIN_DATETIME));
        if (stored.ok()) {
            dt_lastFreeSpin = *stored;
            // The spin is held back even if the wait is already over; the next Update then finds
            // no time remaining and frees it.
            isFreeSpinAvailable = false;
            if (button_Spin != nullptr) button_Spin->interactable = false;
            if (view != nullptr && view->container_nextSpinInfo != nullptr) {
                view->container_nextSpinInfo->SetActive(true);
                view->text_nextSpinInfo->SetActive(true);
            }
        } else {
            engine::Log::Warning(LOG, "the last free spin's time does not read: taken as none");
        }
    }
}

void SlotMachine::Update(float /*deltaTime*/) {
    if (!isFreeSpinAvailable) RefreshFreeSpin();
}

void SlotMachine::RefreshFreeSpin() {
    const auto now = app().Calendar().NowLocal();
    const auto remaining = FreeSpinRemaining(dt_lastFreeSpin, now);
    // The cap keeps the difference from going below zero when the remaining time is longer than
    // the interval.
    ts_lastFreeSpin_difference = FREE_SPIN_INTERVAL - std::min(remaining, FREE_SPIN_INTERVAL);
    if (remaining.count() == 0) {
        if (!spinning_ && button_Spin != nullptr) button_Spin->interactable = true;
        isFreeSpinAvailable = true;
        if (view != nullptr && view->text_nextSpinInfo != nullptr) view->text_nextSpinInfo->SetActive(false);
    }
    if (view != nullptr && view->text_nextSpinInfo != nullptr) view->text_nextSpinInfo->text = CountdownText(remaining);
}

void SlotMachine::StartSlot() {
    if (!isFreeSpinAvailable || spinning_ || allCombiantions.empty()) return;
    if (button_Spin != nullptr) button_Spin->interactable = false;
    const auto now = app().Calendar().NowLocal();
    // The time is stored before the draw, so a spin counts as taken even when it is cut short.
    Store(app(), LAST_FREESPIN_DATETIME, account::FormatTimeText(now));
    dt_lastFreeSpin = now;
    if (auto* profile = account::PLAYER_PROFILE::Instance()) profile->ResetDailyBonusTime();
    if (view != nullptr && view->container_nextSpinInfo != nullptr) {
        view->container_nextSpinInfo->SetActive(true);
        view->text_nextSpinInfo->SetActive(true);
    }

    const int r = static_cast<int>(app().GetRandom().Below(100));
    resultCombinationIndex = DrawCombination(allCombiantions, r, resultCombinationIndex);
    const Combination& result = allCombiantions[static_cast<std::size_t>(resultCombinationIndex)];
    for (std::size_t i = 0; i < channels.size() && i < result.combinationIndex.size(); ++i) {
        channels[i]->SetResultItemIndex(result.combinationIndex[i]);
    }
    const std::int32_t dayPercent =
        dailyBonus.empty() ? 0 : dailyBonus[static_cast<std::size_t>(std::clamp<int>(currentDailyBonus, 0, static_cast<int>(dailyBonus.size()) - 1))];
    const SpinPayout payout = ComputePayout(result.payout, dayPercent, vipBonus);
    // The spin is spent from here on, so what it won is owed from here on too: a machine that
    // stops before the count-ups end still pays it (OnDisable).
    unpaid_ = payout.total;
    spinning_ = true;
    StartRoutine(Reels());
    StartRoutine(Payout(payout));
    isFreeSpinAvailable = false;
}

// Three channels would start at about 0.1, 0.3 and 0.5 seconds. The spin time is counted per
// channel from its own start.
engine::Routine SlotMachine::Reels() {
    co_await engine::Wait(0.1);  // the lever
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (i > 0) co_await engine::Wait(REEL_START_GAP);
        channels[i]->Spin();
    }
}

// Shows the payout in three steps, base, daily and VIP, and has it paid after 3 + 4 + 4 + 4 = 15
// seconds. A count-up lasts about 2.8 seconds with its pauses, so it fits into the 4 seconds
// before the next. In the bonus steps totalChipsReceived is raised after the effect is started,
// because the effect counts up from the old value.
engine::Routine SlotMachine::Payout(SpinPayout payout) {
    for (SlotMachineLight* light : slotMachineLights) light->Blink(1, 0.15f);
    totalChipsReceived = 0;
    bonusChipsReceived = payout.base;
    totalChipsReceived = payout.base;
    co_await engine::Wait(3);
    if (view != nullptr) view->ChipsReceivedEffect(0, totalChipsReceived);
    co_await engine::Wait(4);

    const std::int32_t dayPercent = dailyBonus.empty() ? 0 : dailyBonus[static_cast<std::size_t>(std::clamp<int>(currentDailyBonus, 0, static_cast<int>(dailyBonus.size()) - 1))];
    if (view != nullptr) {
        view->ChipsReceivedEffect(totalChipsReceived, payout.afterDaily);
        view->SlotBonusDisplay_DailySteak->Set_BonusPercent(dayPercent);
        view->SlotBonusDisplay_DailySteak->node().SetActive(false);
        view->SlotBonusDisplay_DailySteak->node().SetActive(true);
    }
    totalChipsReceived = payout.afterDaily;
    co_await engine::Wait(4);

    if (view != nullptr) {
        view->ChipsReceivedEffect(totalChipsReceived, payout.total);
        view->SlotBonusDisplay_VIP->Set_BonusPercent(vipBonus);
        view->SlotBonusDisplay_VIP->node().SetActive(false);
        view->SlotBonusDisplay_VIP->node().SetActive(true);
    }
    totalChipsReceived = payout.total;
    co_await engine::Wait(4);

    for (SlotMachineLight* light : slotMachineLights) light->NaturalBlink();
    PayOut();
}

void SlotMachine::PayOut() {
    // The debt is cleared before the payment, so a later call from OnDisable or OnDestroy finds 0
    // and cannot pay again.
    const float owed = std::exchange(unpaid_, 0.0f);
    spinning_ = false;
    if (owed <= 0) return;
    if (auto* profile = account::PLAYER_PROFILE::Instance()) {
        profile->UpdateChips(owed);
    } else {
        engine::Log::Error(LOG, "no profile to pay the spin's chips into");
    }
    if (onChipsChanged) onChipsChanged();
}

void SlotMachine::OnDisable() {
    if (unpaid_ > 0) {
        engine::Log::Info(LOG, "the slot machine closed before its count-up ended: the spin's chips are paid at once");
        PayOut();
    }
    // A spin that won nothing has unpaid_ at 0 and skips PayOut above, so the flag is cleared here
    // too; left set, it would make StartSlot refuse the next spin.
    spinning_ = false;
}

void SlotMachine::OnDestroy() {
    if (unpaid_ > 0) PayOut();
}

// ---- SlotMachineView ----

void SlotMachineView::Start() {
    for (std::size_t d = 0; d < text_dailyBonus.size() && d < slotMachine->dailyBonus.size(); ++d) {
        text_dailyBonus[d]->text = std::to_string(slotMachine->dailyBonus[d]) + "%";
    }
}

void SlotMachineView::ResetHighlights() {
    for (engine::Picture* highlight : image_Selected) {
        // The pulse has to end before the colour is set, or it would go on changing the alpha and
        // show the highlight again.
        app().GetTweens().Kill(*highlight);
        highlight->color = engine::Color{1, 1, 1, 0};
    }
}

void SlotMachineView::Pulse(engine::Picture& highlight, float alpha) {
    app().GetTweens().Fade(highlight, alpha, 0.5f).OnComplete([this, &highlight, alpha] { Pulse(highlight, alpha == 1 ? 0.0f : 1.0f); });
}

void SlotMachineView::OpenView() {
    node().scale = {0, 0};
    node().SetActive(true);
    app().GetTweens().Scale(node(), 1, PANEL_SECONDS);
    ResetHighlights();
    // A day with no highlight picture opens the panel without a pulse.
    const auto day = static_cast<std::size_t>(std::max(slotMachine->currentDailyBonus, 0));
    if (day < image_Selected.size()) Pulse(*image_Selected[day], 1);
}

void SlotMachineView::CloseView() {
    ResetHighlights();
    // The node stays on while it shrinks and is switched off only at the end, so the closing can
    // be seen.
    app().GetTweens().Scale(node(), 0, PANEL_SECONDS).OnComplete([this] { node().SetActive(false); });
}

void SlotMachineView::ChipsReceivedEffect(float initialValue, float finalValue) {
    // A count-up still running is stopped first, as two would write to the same label by turns.
    StopRoutine(countUp_);
    countUp_ = StartRoutine(CountUp(initialValue, finalValue));
}

engine::Routine SlotMachineView::CountUp(float initialValue, float finalValue) {
    co_await engine::Wait(0.5);
    if (ps_chipsFlying != nullptr) ps_chipsFlying->Play();
    float t = 0;
    while (true) {
        co_await engine::NextFrame();
        // Adding half the frame time makes the count last 2 seconds. From 100 to 250, one second
        // in (t = 0.5) shows 175; the clamp below keeps a long last frame from overshooting.
        t += app().DeltaTime() / 2.0f;
        const float shown = initialValue + std::clamp(t, 0.0f, 1.0f) * (finalValue - initialValue);
        text_ChipsReveived->text = net::STATIC_STRINGS::GetFormattedValue(shown);
        if (t >= 1) break;
    }
    co_await engine::Wait(0.3);
}

}  // namespace rewards
