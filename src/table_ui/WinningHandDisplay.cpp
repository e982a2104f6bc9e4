/*
 * Shows a line of text in a label that is built once, hidden, and then switched on and off.
 */
#include "table_ui/WinningHandDisplay.h"

namespace table_ui {

WinningHandDisplay& WinningHandDisplay::Create(engine::Node& parent, std::string name) {
    auto& root = parent.Create(std::move(name));
    root.anchoredPosition = {0, -170};
    root.size = {700, 90};
    auto& text = root.Create<engine::Label>("text_winningHand");
    text.size = root.size;
    text.fontSize = 52;
    text.bold = true;
    text.color = {1.0f, 0.85f, 0.3f, 1};
    text.sortingOrder = 13;
    text.SetActive(false);

    // Show and Hide use this pointer untested, so a display must come from Create.
    auto& display = root.AddBehaviour<WinningHandDisplay>();
    display.text_winningHand = &text;
    return display;
}

void WinningHandDisplay::Show(std::string hand) {
    text_winningHand->text = std::move(hand);
    text_winningHand->SetActive(true);
}

// The old text stays in the hidden label until Show replaces it.
void WinningHandDisplay::Hide() {
    text_winningHand->SetActive(false);
}

}  // namespace table_ui
