/*
 * Builds the app-wide overlays as two root nodes, one for the loader and popups and one for the
 * loading screen, and switches them on and off. Both Create functions build everything hidden and
 * return the existing instance on a later call. UI_Global keeps pointers to its holder nodes, and
 * the show and hide methods act on those holders, so a backdrop and its panel appear together.
 * Button presses come back through lambdas to the UI_Global behaviour, which closes the panel
 * through HidePanel. Sorting orders, not creation order, are meant to decide what covers what.
 */
#include "lobby/UI_Global.h"

#include <utility>

#include "ui/PanelEffect.h"

namespace lobby {
namespace {

// Builds a button with its own label, drawn one step above the button so that the picture does not
// cover the text. Popups pass order + 2, so with a base of 200 the button sits at 202 and its text
// at 203, both over the panel picture at 201.
engine::Button& PanelButton(engine::Node& parent, const std::string& name, const std::string& text, engine::Vec2 at,
                            int order, std::function<void()> action) {
    auto& button = parent.Create<engine::Button>(name);
    button.pictureId = "ui/button";
    button.anchoredPosition = at;
    button.size = {300, 110};
    button.sortingOrder = order;
    engine::CreateLabel(button, "Text", text, {0, 0}, {280, 100},
                        {.fontSize = 38, .bold = true, .sortingOrder = order + 1});
    button.AddListener(std::move(action));
    return button;
}

// A centred panel with a title and a message over a dimmed full-screen backdrop (which takes
// the presses meant for what lies below). The backdrop is the panel's sibling so that its
// transparency does not carry over to the panel.
engine::Node& Dimmed(engine::Node& root, const std::string& name, engine::Vec2 layoutSize, float dimming, int order) {
    auto& holder = root.Create(name);
    holder.size = layoutSize;
    // Only the holder is switched off; its children stay active in themselves and show or vanish
    // with it.
    holder.SetActive(false);
    auto& dim = holder.Create<engine::Picture>("Dim");
    dim.pictureId = "ui/dim";
    dim.color = {0, 0, 0, dimming};
    dim.size = layoutSize;
    dim.sortingOrder = order;
    return holder;
}

// Each time it is shown the backdrop darkens and the panel pops up; hiding it plays that back.
engine::Node& Popup(engine::Node& root, const std::string& name, engine::Vec2 layoutSize, const std::string& title,
                    const std::string& message, int order) {
    auto& holder = Dimmed(root, name, layoutSize, 0.0f, order);
    auto& panel = holder.Create<engine::Picture>("Panel");
    panel.pictureId = "ui/panel";
    panel.size = {860, 560};
    panel.sortingOrder = order + 1;
    // The effect is attached to the holder, not the panel picture, because HidePanel looks for it
    // on the node it is given. The backdrop is found by name, so "Dim" here must match the name
    // used in Dimmed.
    holder.AddBehaviour<ui::PanelEffect>(ui::EnumEffect::Effect2, holder.Find("Dim"), &panel, nullptr);
    engine::CreateLabel(panel, "Title", title, {0, 190}, {800, 90},
                        {.fontSize = 54, .bold = true, .sortingOrder = order + 2});
    engine::CreateLabel(panel, "Message", message, {0, 40}, {780, 160},
                        {.fontSize = 36, .bold = false, .sortingOrder = order + 2});
    return holder;
}

}  // namespace

// Builds the loader first and then the three popups, storing each holder in its public pointer.
// Until those pointers are set, ShowPanel, HidePanel and SetActiveLoaderPanel do nothing with
// them.
UI_Global& UI_Global::Create(engine::App& app, engine::Vec2 layoutSize) {
    // The overlays live for the whole run: a second build hands back the first.
    if (auto* existing = app.FindInstance(typeid(UI_Global))) return *static_cast<UI_Global*>(existing);
    auto& root = app.CreateRoot("UI_Global");
    root.size = layoutSize;
    auto& overlays = root.AddBehaviour<UI_Global>();
    const int order = SORTING_ORDER;

    auto& loader = root.Create("panel_Loader");
    loader.size = layoutSize;
    loader.SetActive(false);
    // The strip has to be created before the dim picture: SetActiveLoaderPanel and LoaderMessage
    // reach the label through Child(0). Its higher sorting order puts it in front, 211 against
    // 210, and the whole loader lies above the popups, which end at 203.
    auto& strip = loader.Create<engine::Picture>("Message");
    strip.pictureId = "ui/message_strip";
    strip.size = {900, 140};
    strip.sortingOrder = order + 11;
    engine::CreateLabel(strip, "Text", "", {0, 0}, {860, 120},
                        {.fontSize = 44, .bold = true, .sortingOrder = order + 12});
    auto& dim = loader.Create<engine::Picture>("Dim");
    dim.pictureId = "ui/dim";
    dim.color = {0, 0, 0, 0.45f};
    dim.size = layoutSize;
    dim.sortingOrder = order + 10;
    overlays.panel_Loader = &loader;

    // The button actions run after this function has returned, so they copy this pointer; it is
    // good for as long as the behaviour lives.
    UI_Global* self = &overlays;
    auto& outOfChips = Popup(root, "Panel_OutOfChips", layoutSize, "OUT OF CHIPS",
                             "You do not have enough chips left for that table.", order);
    auto* outPanel = outOfChips.Find("Panel");
    PanelButton(*outPanel, "button_GetChips", "GET CHIPS", {-170, -170}, order + 2,
                [self] { self->OnClick_Panel_OutOfChips_GetChips(); });
    PanelButton(*outPanel, "button_Cancel", "CANCEL", {170, -170}, order + 2,
                [self] { self->OnClick_Panel_OutOfChips_Cancel(); });
    overlays.Panel_OutOfChips = &outOfChips;

    auto& roomEmpty = Popup(root, "Panel_RoomEmpty", layoutSize, "TABLE CLOSED",
                            "Every player at the table had left, so the table was closed.", order);
    PanelButton(*roomEmpty.Find("Panel"), "button_Okay", "OKAY", {0, -170}, order + 2,
                [self] { self->OnClick_Panel_RoomEmpty_Okay(); });
    overlays.Panel_RoomEmpty = &roomEmpty;

    // The message label is created with no text; the title alone is fixed here.
    auto& reward = Popup(root, "Panel_Reward", layoutSize, "REWARD", "", order);
    auto* rewardPanel = reward.Find("Panel");
    // Panel_Reward is read when the button is pressed, not when the lambda is made, so assigning
    // it on the next line is early enough.
    PanelButton(*rewardPanel, "button_Okay", "OKAY", {0, -170}, order + 2, [self] { self->HidePanel(self->Panel_Reward); });
    overlays.Panel_Reward = &reward;
    return overlays;
}

// Writes the message before switching the loader, so it never appears with the previous text. The
// message is replaced on hiding as well, so LoaderMessage then returns whatever the hiding call
// passed.
void UI_Global::SetActiveLoaderPanel(bool activeStatus, std::string message) {
    if (panel_Loader == nullptr) return;
    if (auto* text = panel_Loader->Child(0) ? panel_Loader->Child(0)->FindAs<engine::Label>("Text") : nullptr) {
        text->text = std::move(message);
    }
    panel_Loader->SetActive(activeStatus);
}

const std::string& UI_Global::LoaderMessage() const {
    // The function returns a reference, so the fallback needs storage that outlives the call.
    static const std::string none;
    auto* text = panel_Loader && panel_Loader->Child(0) ? panel_Loader->Child(0)->FindAs<engine::Label>("Text") : nullptr;
    return text ? text->text : none;
}

void UI_Global::ShowPanel(engine::Node* panel) {
    if (panel != nullptr) panel->SetActive(true);
}

// Ignores a null or already hidden panel. A panel with an effect is closed through it, as
// switching the node off here would cut the closing animation short; one without an effect
// disappears at once.
void UI_Global::HidePanel(engine::Node* panel) {
    if (panel == nullptr || !panel->ActiveSelf()) return;
    if (auto* effect = panel->GetBehaviour<ui::PanelEffect>()) {
        effect->onClick_PanelDisable();
    } else {
        panel->SetActive(false);
    }
}

void UI_Global::OnClick_Panel_OutOfChips_GetChips() {
    HidePanel(Panel_OutOfChips);
    // The callback is optional: with none set, the button just closes the panel.
    if (onGetChips) onGetChips();
}

// Builds a backdrop at 190 with its text at 191, below the overlays that start at 200, so popups
// and the loader can still be seen over the loading screen.
LoadingView& LoadingView::Create(engine::App& app, engine::Vec2 layoutSize) {
    if (auto* existing = app.FindInstance(typeid(LoadingView))) return *static_cast<LoadingView*>(existing);
    auto& root = app.CreateRoot("LoadingView");
    root.size = layoutSize;
    auto& view = root.AddBehaviour<LoadingView>();
    auto& backdrop = root.Create<engine::Picture>("Backdrop");
    backdrop.pictureId = "table/backdrop";
    backdrop.size = layoutSize;
    backdrop.sortingOrder = SORTING_ORDER;
    engine::CreateLabel(root, "Text", "LOADING...", {0, 0}, {900, 120},
                        {.fontSize = 60, .bold = true, .sortingOrder = SORTING_ORDER + 1});
    root.SetActive(false);
    return view;
}

// Switches the root node that carries this behaviour, and with it the backdrop and text.
void LoadingView::SetLoadingScreen(bool value) { node().SetActive(value); }

}  // namespace lobby
