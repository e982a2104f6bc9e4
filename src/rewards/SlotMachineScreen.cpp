/*
 * Builds the slot machine's panel as a tree of pictures, labels and buttons and wires the
 * behaviours in it to each other. The panel carries the view, a node inside it carries the
 * machine, and each holds a pointer to the other. Every reel's channel gets its stops first and
 * then its symbols, which point back to the channel. The days, reels, symbols and timings come
 * from the content, and the layout is computed around them. Nothing moves here: the panel is
 * handed back closed, and its two buttons lead into the machine and the view.
 */
#include <string>

#include "engine/App.h"
#include "rewards/SlotMachine.h"

namespace rewards {

namespace {

constexpr float STOP_SPACING = 100;
constexpr float REEL_WIDTH = 200;
// Base of the panel's drawing layers: +1 the body, +2 reels, lamps and the spin button, +3 symbols
// and ordinary labels, +4 symbol texts, +5 the pay line, +6 the flying chips. A new element needs
// an offset between what it must cover and what must cover it.
constexpr int PANEL_ORDER = 120;

// Labels land on layer +3, above the +2 pictures they sit on. A label on a +3 picture has to raise
// its order through the returned reference, as the symbol texts do.
engine::Label& PanelLabel(engine::Node& parent, std::string name, std::string text, engine::Vec2 at, engine::Vec2 size,
                          float fontSize, bool bold = false) {
    return engine::CreateLabel(parent, std::move(name), std::move(text), at, size,
                               {.fontSize = fontSize, .bold = bold, .sortingOrder = PANEL_ORDER + 3});
}

SlotBonusDisplay& Badge(engine::Node& parent, std::string name, engine::Vec2 at) {
    auto& badge = parent.Create<engine::Picture>(std::move(name));
    badge.pictureId = "ui/button_small";
    badge.sortingOrder = PANEL_ORDER + 2;
    badge.size = {220, 90};
    badge.anchoredPosition = at;
    auto& display = badge.AddBehaviour<SlotBonusDisplay>();
    display.text_bonusPercent = &PanelLabel(badge, "text_bonusPercent", "", {0, 0}, {200, 80}, 40, true);
    badge.SetActive(false);
    return display;
}

}  // namespace

SlotMachineView& BuildSlotMachineView(engine::Node& parent, const RewardsContent& content) {
    auto& panel = parent.Create<engine::Picture>(std::string(SlotMachineView::NAME));
    panel.pictureId = "ui/dim";
    panel.color = {0, 0, 0, 0.8f};
    panel.size = {1080, 1920};
    panel.sortingOrder = PANEL_ORDER;
    auto& view = panel.AddBehaviour<SlotMachineView>();

    auto& body = panel.Create<engine::Picture>("Content");
    body.pictureId = "ui/panel";
    body.size = {980, 1500};
    body.sortingOrder = PANEL_ORDER + 1;
    PanelLabel(body, "Title", "DAILY BONUS", {0, 680}, {900, 90}, 56, true);

    // The ladder: one highlight and one percentage per day.
    auto& ladder = body.Create("Ladder");
    ladder.anchoredPosition = {0, 560};
    ladder.size = {900, 110};
    // Shares the ladder's 900 units equally: five days give a width of 180 and centres at -360,
    // -180, 0, 180 and 360.
    const float dayWidth = 900.0f / static_cast<float>(content.dailyBonus.size());
    for (std::size_t d = 0; d < content.dailyBonus.size(); ++d) {
        const float x = -450 + dayWidth * (static_cast<float>(d) + 0.5f);
        auto& highlight = ladder.Create<engine::Picture>("image_Selected" + std::to_string(d));
        highlight.pictureId = "ui/button_small";
        highlight.sortingOrder = PANEL_ORDER + 2;
        highlight.size = {dayWidth - 10, 100};
        highlight.anchoredPosition = {x, 0};
        highlight.color = engine::Color{1, 1, 1, 0};
        // This vector and text_dailyBonus grow together, so index d means the same day in both.
        view.image_Selected.push_back(&highlight);
        PanelLabel(ladder, "DayName" + std::to_string(d), "Day " + std::to_string(d + 1), {x, 28}, {dayWidth, 40}, 26);
        view.text_dailyBonus.push_back(&PanelLabel(ladder, "text_dailyBonus" + std::to_string(d), "", {x, -18}, {dayWidth, 50}, 34, true));
    }

    auto& machineNode = body.Create("Machine");
    machineNode.size = {900, 900};
    machineNode.anchoredPosition = {0, 20};
    auto& machine = machineNode.AddBehaviour<SlotMachine>(content);
    machine.view = &view;
    view.slotMachine = &machine;

    // n reels and n - 1 gaps of 20: three reels give 640, and their centres fall at -220, 0 and
    // 220.
    const float reelsWidth = REEL_WIDTH * static_cast<float>(content.reels.size()) + 20 * static_cast<float>(content.reels.size() - 1);
    for (std::size_t r = 0; r < content.reels.size(); ++r) {
        const auto& symbols = content.reels[r];
        auto& reel = machineNode.Create<engine::Picture>("Reel" + std::to_string(r));
        reel.pictureId = "ui/message_strip";
        reel.sortingOrder = PANEL_ORDER + 2;
        reel.size = {REEL_WIDTH, STOP_SPACING * static_cast<float>(symbols.size() + 1)};
        reel.anchoredPosition = {-reelsWidth / 2 + REEL_WIDTH / 2 + static_cast<float>(r) * (REEL_WIDTH + 20), 0};
        auto& channel = reel.AddBehaviour<SlotChannel>();
        channel.TIME_between2SlotItems = content.timeBetweenSlotItems;
        channel.channelDuration = content.channelDuration;
        // One stop more than symbols: the exit end and the entry end are the same place off the
        // reel, so a symbol that wraps round never lands on another.
        for (std::size_t k = 0; k <= symbols.size(); ++k) {
            // Stop k lies at 100 * (4 - k), so stop PAY_LINE is at y = 0, the middle of the reel.
            // Eight symbols give nine stops, from 400 down to -400, on a reel 900 high.
            channel.slotItemsDefault.push_back({0, STOP_SPACING * static_cast<float>(PAY_LINE - static_cast<int>(k))});
        }
        // Symbol k rests on stop k and heads for stop k + 1. The last symbol has a target only
        // because of the extra stop, so the stops must be complete before this loop.
        for (std::size_t k = 0; k < symbols.size(); ++k) {
            auto& symbol = reel.Create<engine::Picture>("SlotItem" + std::to_string(k));
            symbol.pictureId = "ui/button_small";
            symbol.sortingOrder = PANEL_ORDER + 3;
            symbol.size = {REEL_WIDTH - 20, STOP_SPACING - 10};
            symbol.anchoredPosition = channel.slotItemsDefault[k];
            PanelLabel(symbol, "Symbol", symbols[k], {0, 0}, {REEL_WIDTH - 30, STOP_SPACING - 20}, 30, true).sortingOrder = PANEL_ORDER + 4;
            auto& item = symbol.AddBehaviour<SlotItem>();
            item.slotChannel = &channel;
            item.targetTransformIndex = static_cast<int>(k) + 1;
            item.targetTransform = channel.slotItemsDefault[k + 1];
            channel.slotItems.push_back(&item);
        }
        machine.channels.push_back(&channel);
    }
    auto& payLine = machineNode.Create<engine::Picture>("PayLine");
    payLine.pictureId = "ui/dim";
    payLine.sortingOrder = PANEL_ORDER + 5;
    payLine.size = {reelsWidth + 40, 6};

    // Three rows of two: even lamps on the left, odd ones on the right, and the integer division i
    // / 2 gives the heights 300, 0 and -300. With three reels they sit at x = -370 and 370.
    for (int i = 0; i < 6; ++i) {
        auto& lamp = machineNode.Create<engine::Picture>("Light" + std::to_string(i));
        lamp.pictureId = "ui/button_small";
        lamp.sortingOrder = PANEL_ORDER + 2;
        lamp.size = {36, 36};
        lamp.anchoredPosition = {(i % 2 == 0 ? -1.0f : 1.0f) * (reelsWidth / 2 + 50), 300.0f - static_cast<float>(i / 2) * 300};
        machine.slotMachineLights.push_back(&lamp.AddBehaviour<SlotMachineLight>());
    }

    auto& spin = body.Create<engine::Button>("button_Spin");
    spin.pictureId = "ui/button";
    spin.sortingOrder = PANEL_ORDER + 2;
    spin.size = {400, 120};
    spin.anchoredPosition = {0, -540};
    PanelLabel(spin, "Text", "SPIN", {0, 0}, {380, 110}, 48, true);
    // The listener keeps a reference, so the machine must exist for as long as the button can be
    // pressed; both hang under the same body node.
    spin.AddListener([&machine] { machine.StartSlot(); });
    machine.button_Spin = &spin;

    view.text_ChipsReveived = &PanelLabel(body, "text_ChipsReveived", "0", {0, -440}, {600, 80}, 54, true);
    view.SlotBonusDisplay_DailySteak = &Badge(body, "SlotBonusDisplay_DailySteak", {-300, -440});
    view.SlotBonusDisplay_VIP = &Badge(body, "SlotBonusDisplay_VIP", {300, -440});
    auto& flying = body.Create<engine::ParticleEffect>("ps_chipsFlying");
    flying.pictureId = "chip/1";
    flying.loop = false;
    flying.sortingOrder = PANEL_ORDER + 6;
    view.ps_chipsFlying = &flying;

    auto& next = body.Create("container_nextSpinInfo");
    next.anchoredPosition = {0, -660};
    next.size = {800, 70};
    PanelLabel(next, "Caption", "NEXT FREE SPIN IN", {-150, 0}, {420, 60}, 30);
    view.text_nextSpinInfo = &PanelLabel(next, "text_nextSpinInfo", "", {170, 0}, {220, 60}, 36, true);
    next.SetActive(false);
    // The view keeps the container as well as the label, so that caption and countdown can be
    // shown and hidden together.
    view.container_nextSpinInfo = &next;

    auto& close = panel.Create<engine::Button>("Close");
    close.pictureId = "ui/button_close";
    close.sortingOrder = PANEL_ORDER + 4;
    close.size = {90, 90};
    close.anchoredPosition = {440, 700};
    close.AddListener([&view] { view.CloseView(); });

    panel.scale = {0, 0};
    // Opening the panel has to undo both the inactive state and the zero scale.
    panel.SetActive(false);
    return view;
}

}  // namespace rewards
