#pragma once

#include <functional>
#include <string>

#include "engine/Controller.h"
#include "engine/Geometry.h"

namespace lobby {

// The app-wide overlays, kept across screens: the loader with its message, and the panels that
// greet a player who was sent away from a table (out of chips, room emptied) or rewarded. Panels
// shown before a change of screen are still open on the next screen.
class UI_Global : public engine::KeptController<UI_Global> {
public:
    // Above every screen's own nodes.
    static constexpr int SORTING_ORDER = 200;

    // Builds the overlays, hidden, as a root node of `app` sized to the layout.
    static UI_Global& Create(engine::App& app, engine::Vec2 layoutSize);

    engine::Node* Panel_OutOfChips = nullptr;
    engine::Node* Panel_RoomEmpty = nullptr;
    engine::Node* Panel_Reward = nullptr;
    // Its first child carries the loader's message label.
    engine::Node* panel_Loader = nullptr;

    // The get-chips button of the out-of-chips panel also runs this, when set (the chip shop).
    std::function<void()> onGetChips;

    void SetActiveLoaderPanel(bool activeStatus, std::string message);
    void ShowPanel(engine::Node* panel);
    void HidePanel(engine::Node* panel);
    void ShowPanel_RoomEmpty() { ShowPanel(Panel_RoomEmpty); }
    void ShowPanel_OutofChips() { ShowPanel(Panel_OutOfChips); }
    void OnClick_Panel_OutOfChips_GetChips();
    void OnClick_Panel_OutOfChips_Cancel() { HidePanel(Panel_OutOfChips); }
    void OnClick_Panel_RoomEmpty_Okay() { HidePanel(Panel_RoomEmpty); }

    bool IsLoaderShown() const { return panel_Loader != nullptr && panel_Loader->ActiveSelf(); }
    const std::string& LoaderMessage() const;
};

// The full-screen loading screen, kept across screens. A join by room code shows it; the table
// screen hides it once the table shows, and a failed join hides it again.
class LoadingView : public engine::KeptController<LoadingView> {
public:
    static constexpr int SORTING_ORDER = 190;
    static LoadingView& Create(engine::App& app, engine::Vec2 layoutSize);

    void SetLoadingScreen(bool value);
    bool IsShown() const { return node().ActiveSelf(); }
};

}  // namespace lobby
