/*
 * Runs the settings screen: four on/off switches, a hand rankings chart, a language choice and
 * logging out. BuildSettingsView creates everything hidden, with the view and the chart parked at
 * their closed positions; OpenView and OnClick_HandRanks slide them in, and their closing
 * counterparts slide them out and then deactivate them. Each ToggleItem loads its value from
 * PLAYER_SETTINGS when enabled and writes it back when pressed. Slides and knob movements go
 * through the app's shared tweens, and earlier ones on the same node are killed before new ones
 * start.
 */
#include "account/screens/SettingsView.h"

#include <string>

#include "account/PlayerSettings.h"
#include "account/screens/Authentication.h"
#include "account/screens/ScreenParts.h"
#include "engine/App.h"

namespace account::screens {
namespace {

constexpr engine::Color KNOB_ON{0, 1, 0, 1};
constexpr engine::Color KNOB_OFF{1, 0, 0, 1};

// Reads the setting that belongs to a switch. Store below is its writing counterpart, so a new
// ToggleType needs a case in both; without one it would read as false and never be saved.
bool Stored(const Settings& settings, ToggleType type) {
    switch (type) {
        case ToggleType::SOUND: return settings.isSound;
        case ToggleType::VIBRATION: return settings.isVibration;
        case ToggleType::HAND_STENGTH_METER: return settings.isHandStrengthMeter;
        case ToggleType::PUSH_NOTIFICATIONS: return settings.isPushNotifications;
    }
    return false;
}

void Store(PLAYER_SETTINGS& holder, ToggleType type, bool value) {
    switch (type) {
        case ToggleType::SOUND: holder.Set_Sound(value); return;
        case ToggleType::VIBRATION: holder.Set_Vibration(value); return;
        case ToggleType::HAND_STENGTH_METER: holder.Set_HandStrengthMeter(value); return;
        case ToggleType::PUSH_NOTIFICATIONS: holder.Set_PushNotifications(value); return;
    }
}

}  // namespace

// ---- ToggleItem ----

void ToggleItem::OnEnable() {
    // Reloads the value each time the row is enabled, so a change made elsewhere shows up. Without
    // a settings holder the switch keeps the state it had.
    if (auto* holder = PLAYER_SETTINGS::Instance()) isToggle = Stored(holder->settings, toggleType);
    SetToggle();
}

void ToggleItem::OnClick_Toggle() {
    isToggle = !isToggle;
    SetToggle();
}

// Brings both the stored setting and the knob in line with isToggle, after loading as well as
// after a press.
void ToggleItem::SetToggle() {
    if (auto* holder = PLAYER_SETTINGS::Instance()) {
        // Writes only on a real difference. Coming from OnEnable the two values already match, so
        // showing the screen does not call a setter.
        if (Stored(holder->settings, toggleType) != isToggle) Store(*holder, toggleType, isToggle);
    }
    // A press during the last one's animation starts from where the knob is.
    auto& tweens = app().GetTweens();
    engine::Node& knob = *image_toggleHandle;
    tweens.Kill(knob);
    const engine::Node& marker = isToggle ? *transform_Status_ON : *transform_Status_OFF;
    tweens.AnchoredMove(knob, marker.anchoredPosition, MOVE_SECONDS);
    engine::Node* k = &knob;
    // Squashes the knob to half height and then stretches it back. The second step aims at a fixed
    // 1.0 rather than the height it began with, so a knob caught at 0.7 by a quick second press
    // still ends at full height. The lambda uses the app's tweens object itself, not the local
    // name, so it stays valid after this method returns.
    tweens.Scale(knob, {knob.scale.x, 0.5f}, SQUASH_SECONDS).OnComplete([k, &tweens] {
        tweens.Scale(*k, {k->scale.x, 1.0f}, SQUASH_SECONDS);
    });
    tweens.ColorTo(knob, isToggle ? KNOB_ON : KNOB_OFF, MOVE_SECONDS);
}

// ---- SettingsView ----

void SettingsView::OpenView() {
    // Activated before the slide so that the movement is visible. Only x changes; y keeps its
    // current value.
    node().SetActive(true);
    app().GetTweens().Kill(node());
    app().GetTweens().AnchoredMove(node(), {0, node().anchoredPosition.y}, SLIDE_SECONDS);
}

void SettingsView::CloseView() {
    // Drops an opening slide that is still running, so that only one movement drives the node.
    app().GetTweens().Kill(node());
    engine::Node* self = &node();
    app().GetTweens()
        .AnchoredMove(node(), {CLOSED_X, node().anchoredPosition.y}, SLIDE_SECONDS)
        .OnComplete([self] { self->SetActive(false); });
}

// Works like OpenView, but on the chart. The chart is a child of the settings panel, so its x is
// relative to that panel and 0 lies centred over it.
void SettingsView::OnClick_HandRanks() {
    if (handRanks == nullptr) return;
    handRanks->SetActive(true);
    app().GetTweens().Kill(*handRanks);
    app().GetTweens().AnchoredMove(*handRanks, {0, handRanks->anchoredPosition.y}, SLIDE_SECONDS);
}

void SettingsView::OnClick_CloseHandRanks() {
    if (handRanks == nullptr) return;
    app().GetTweens().Kill(*handRanks);
    // The chart is wider than the way it slides, so once out it is hidden as well.
    engine::Node* chart = handRanks;
    app().GetTweens()
        .AnchoredMove(*handRanks, {HAND_RANKS_CLOSED_X, handRanks->anchoredPosition.y}, SLIDE_SECONDS)
        .OnComplete([chart] { chart->SetActive(false); });
}

void SettingsView::onClick_Logout() { Logout(app()); }

void SettingsView::OnClick_LanguageSelect() {
    // Calling front() on an empty vector is undefined, so this check must come first.
    if (buttons_language.empty()) return;
    // The first button stands for the whole group: if it is shown, all are hidden, otherwise all
    // are shown. This brings them back in step even if they had come to differ.
    const bool shown = buttons_language.front()->ActiveSelf();
    for (engine::Node* button : buttons_language) button->SetActive(!shown);
}

// ---- The screen ----

SettingsView& BuildSettingsView(engine::Node& parent) {
    auto& root = parent.Create<engine::Picture>("SettingsView");
    root.pictureId = "ui/panel";
    root.size = {980, 1500};
    root.sortingOrder = 30;
    auto& view = root.AddBehaviour<SettingsView>();
    SettingsView* v = &view;
    // Takes presses on the bare parts of the panel, so they do not reach what lies behind. It
    // sorts at 30, below the controls at 33 and up.
    auto& blocker = root.Create<engine::Button>("Blocker");
    blocker.size = root.size;
    blocker.sortingOrder = 30;
    MakeText(root, "Heading", "SETTINGS", {0, 680}, {800, 90}, 56, 33).bold = true;
    MakeButton(root, "BtnClose", "X", {420, 680}, {110, 110}, [v] { v->CloseView(); }, 33);

    // The index of a name is also cast to ToggleType below, so this order must match the enum's
    // numeric values, or a caption would sit beside the wrong setting.
    static constexpr const char* NAMES[] = {"SOUND", "VIBRATION", "HAND STRENGTH METER", "PUSH NOTIFICATIONS"};
    for (int i = 0; i < 4; ++i) {
        auto& row = root.Create("Toggle" + std::to_string(i));
        row.size = {900, 130};
        // Rows are 150 apart, at y 480, 330, 180 and 30, which leaves the space below for the
        // buttons.
        row.anchoredPosition = {0, 480 - static_cast<float>(i) * 150};
        auto& caption = MakeText(row, "Caption", NAMES[i], {-150, 0}, {560, 80}, 38, 34);
        caption.align = engine::TextAlign::LEFT;
        auto& track = row.Create<engine::Button>("BtnToggle");
        track.pictureId = "ui/button_small";
        track.size = {200, 90};
        track.anchoredPosition = {320, 0};
        track.sortingOrder = 34;
        // The two markers have no picture; they only give the knob its end positions. At -50 and
        // 50 an 80 wide knob reaches 90 from the centre, just inside the 200 wide track.
        auto& off = track.Create("transform_Status_OFF");
        off.anchoredPosition = {-50, 0};
        auto& on = track.Create("transform_Status_ON");
        on.anchoredPosition = {50, 0};
        auto& knob = track.Create<engine::Picture>("image_toggleHandle");
        knob.pictureId = "slider/handle";
        knob.size = {80, 80};
        // Position and colour both start as off; the switch moves the knob to the stored state
        // when it is enabled.
        knob.anchoredPosition = off.anchoredPosition;
        knob.color = KNOB_OFF;
        knob.sortingOrder = 35;
        auto& toggle = row.AddBehaviour<ToggleItem>(static_cast<ToggleType>(i), knob, off, on);
        ToggleItem* t = &toggle;
        // The listener is on the whole track, so the player need not hit the knob.
        track.AddListener([t] { t->OnClick_Toggle(); });
    }

    MakeButton(root, "BtnHandRanks", "HAND RANKINGS", {0, -160}, {640, 110}, [v] { v->OnClick_HandRanks(); }, 33);
    MakeButton(root, "BtnLanguage", "LANGUAGE", {0, -300}, {640, 110}, [v] { v->OnClick_LanguageSelect(); }, 33);
    for (int i = 0; i < 2; ++i) {
        auto& language = MakeButton(root, "Language" + std::to_string(i), i == 0 ? "ENGLISH" : "ENGLISH (UK)",
                                    {-170 + static_cast<float>(i) * 340, -420}, {320, 90}, [v] { v->SelectLanguage(); }, 33);
        // Hidden until LANGUAGE is pressed; the view keeps the pointers so that it can switch them
        // together.
        language.SetActive(false);
        view.buttons_language.push_back(&language);
    }
    MakeButton(root, "BtnLogout", "LOG OUT", {0, -600}, {640, 110}, [v] { v->onClick_Logout(); }, 33);

    // The chart slides in over the settings.
    auto& chart = root.Create<engine::Picture>("handRanks");
    chart.pictureId = "ui/panel";
    chart.size = {980, 1500};
    // Starts at the closed position, so the first opening slides in like every later one.
    chart.anchoredPosition = {SettingsView::HAND_RANKS_CLOSED_X, 0};
    chart.sortingOrder = 40;
    // The panel picture lets light through; the settings under it must not show.
    auto& backing = chart.Create<engine::Picture>("Backing");
    backing.pictureId = "ui/dim";
    // Ten units smaller than the chart on each side, so its edge does not stick out from behind
    // the panel picture.
    backing.size = {960, 1480};
    backing.color = {0.04f, 0.06f, 0.09f, 0.92f};
    // One below the chart's own picture at 40, yet above the settings controls, whose highest
    // order is 35.
    backing.sortingOrder = 39;
    chart.SetActive(false);
    view.handRanks = &chart;
    MakeText(chart, "Heading", "HAND RANKINGS", {0, 680}, {800, 90}, 52, 42).bold = true;
    MakeButton(chart, "BtnClose", "X", {420, 680}, {110, 110}, [v] { v->OnClick_CloseHandRanks(); }, 42);
    // Each row pairs a hand's name with an example, from the strongest to the weakest. The loop
    // below expects exactly ten rows.
    static constexpr const char* RANKS[][2] = {
        {"Royal flush", "A\u2660 K\u2660 Q\u2660 J\u2660 10\u2660"}, {"Straight flush", "9\u2665 8\u2665 7\u2665 6\u2665 5\u2665"},
        {"Four of a kind", "Q\u2663 Q\u2666 Q\u2665 Q\u2660 7\u2663"}, {"Full house", "J\u2660 J\u2665 J\u2666 4\u2663 4\u2660"},
        {"Flush", "K\u2666 J\u2666 8\u2666 4\u2666 3\u2666"},           {"Straight", "10\u2663 9\u2666 8\u2660 7\u2665 6\u2663"},
        {"Three of a kind", "7\u2660 7\u2665 7\u2666 K\u2663 3\u2660"}, {"Two pair", "A\u2663 A\u2666 8\u2665 8\u2660 Q\u2663"},
        {"One pair", "10\u2665 10\u2660 K\u2666 5\u2663 2\u2665"},      {"High card", "A\u2666 J\u2663 8\u2660 6\u2665 2\u2663"},
    };
    for (int i = 0; i < 10; ++i) {
        // Rows run from y 540 down to -540 in steps of 120. Names are aligned to the left edge and
        // cards to the right, each in its own 440 wide half.
        const float y = 540 - static_cast<float>(i) * 120;
        auto& name = MakeText(chart, "Rank" + std::to_string(i), RANKS[i][0], {-220, y}, {440, 80}, 36, 42);
        name.align = engine::TextAlign::LEFT;
        auto& cards = MakeText(chart, "Cards" + std::to_string(i), RANKS[i][1], {230, y}, {440, 80}, 36, 42);
        cards.align = engine::TextAlign::RIGHT;
    }

    // Parked at the closed position and inactive, which is the state OpenView slides in from.
    root.anchoredPosition = {SettingsView::CLOSED_X, 0};
    root.SetActive(false);
    return view;
}

}  // namespace account::screens
