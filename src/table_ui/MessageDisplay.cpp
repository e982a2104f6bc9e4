/*
 * Slides one reusable message strip between a height above the screen and one near its centre.
 * Both ShowMessageDialog overloads go through DropIn, which cancels the earlier hide and movement
 * before starting anew. The timed overload then plans a hide, whose handle pendingHide_ lets a
 * later show or hide cancel it.
 */
#include "table_ui/MessageDisplay.h"

#include <algorithm>
#include <cmath>

#include "table_ui/Layout.h"

namespace table_ui {

MessageDisplay& MessageDisplay::Create(engine::Node& parent, std::string name) {
    auto& strip = parent.Create<engine::Picture>(std::move(name));
    strip.pictureId = "ui/message_strip";
    strip.size = {LAYOUT_SIZE.x, STRIP_HEIGHT};
    strip.anchoredPosition = {0, HIDDEN_Y};
    strip.sortingOrder = 20;
    auto& text = strip.Create<engine::Label>("text_Message");
    text.size = {LAYOUT_SIZE.x - 80, STRIP_HEIGHT - 20};
    text.fontSize = 44;
    text.bold = true;
    text.sortingOrder = 21;

    auto& display = strip.AddBehaviour<MessageDisplay>();
    display.text_Message = &text;
    return display;
}

void MessageDisplay::DropIn(std::string message, engine::Ease ease) {
    // A new message replaces the one on show, including its planned hide.
    if (pendingHide_) StopRoutine(std::exchange(pendingHide_, {}));
    auto& tweens = app().GetTweens();
    tweens.Kill(node());
    text_Message->text = std::move(message);
    node().anchoredPosition = {0, HIDDEN_Y};
    tweens.AnchoredMove(node(), {0, SHOWN_Y}, MOVE_SECONDS).SetEase(ease);
}

void MessageDisplay::ShowMessageDialog(std::string message, float hideAfterSeconds) {
    DropIn(std::move(message), engine::Ease::DEFAULT);
    // Infinite, NaN and negative times all become 0, so -2 plans the hide with no delay.
    const double after = std::isfinite(hideAfterSeconds) ? std::max(0.0f, hideAfterSeconds) : 0.0;
    // The handle is cleared first, so that HideMessageDialog does not try to stop the routine it
    // is being called from.
    pendingHide_ = Invoke(after, [this] {
        pendingHide_ = {};
        HideMessageDialog();
    });
}

void MessageDisplay::ShowMessageDialog(std::string message) {
    DropIn(std::move(message), engine::Ease::OUT_ELASTIC);
}

void MessageDisplay::HideMessageDialog() {
    if (pendingHide_) StopRoutine(std::exchange(pendingHide_, {}));
    auto& tweens = app().GetTweens();
    tweens.Kill(node());
    tweens.AnchoredMove(node(), {0, HIDDEN_Y}, MOVE_SECONDS);
}

}  // namespace table_ui
