/*
 * Turns pointer, typing and edit-key events into presses, slider drags and text edits on the
 * scene's nodes. PointerDown finds the target in a freshly collected draw list and sets held_,
 * dragging_ or focused_; the later events act on those three pointers. Since the tree may change
 * between events, Held, Focused and PointerMove test them with Live before use. Calls that change
 * a control run inside an AppScope.
 */
#include "render/InputRouter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "render/DrawList.h"

namespace render {
namespace {

// IsInTree must come before the other tests: it only looks the pointer up, while Destroyed and
// ActiveInHierarchy read the node, which may have been freed.
bool Live(engine::App& app, const engine::Node* node) {
    return node != nullptr && IsInTree(app.Root(), node) && !node->Destroyed() && node->ActiveInHierarchy();
}

}  // namespace

const engine::Node* InputRouter::Held(engine::App& app) {
    if (!Live(app, held_)) held_ = nullptr;
    return held_;
}

engine::TextInput* InputRouter::Focused(engine::App& app) {
    if (!Live(app, focused_) || !focused_->focused) focused_ = nullptr;
    return focused_;
}

void InputRouter::PointerDown(engine::App& app, engine::Vec2 layoutPoint) {
    engine::AppScope scope(app);
    const auto list = CollectDrawList(app.Root());
    const engine::Node* target = PointerTarget(list, layoutPoint);
    held_ = nullptr;
    dragging_ = nullptr;
    // Pressing the input already being edited keeps the edit going; a press elsewhere, even on
    // nothing, ends it.
    if (Focused(app) != nullptr && target != focused_) EndEdit(app);
    if (target == nullptr) return;
    // The pointer target is a node of this app's tree; the scene hands out const nodes only
    // for drawing, and input is the one place that acts on them.
    auto* node = const_cast<engine::Node*>(target);
    switch (node->Kind()) {
        case engine::NodeKind::BUTTON:
            // A button is held even when not interactable, because Click makes that check at
            // release.
            held_ = node;
            break;
        case engine::NodeKind::SLIDER: {
            auto* slider = static_cast<engine::Slider*>(node);
            if (!slider->interactable) break;
            held_ = node;
            dragging_ = slider;
            // The slider jumps to the pressed point at once, before the pointer moves.
            DragSlider(*slider, layoutPoint);
            break;
        }
        case engine::NodeKind::TEXT_INPUT: {
            auto* input = static_cast<engine::TextInput*>(node);
            if (!input->interactable) break;
            input->focused = true;
            focused_ = input;
            break;
        }
        default: break;
    }
}

void InputRouter::PointerMove(engine::App& app, engine::Vec2 layoutPoint) {
    if (dragging_ == nullptr) return;
    if (!Live(app, dragging_)) {
        dragging_ = nullptr;
        return;
    }
    engine::AppScope scope(app);
    DragSlider(*dragging_, layoutPoint);
}

void InputRouter::PointerUp(engine::App& app, engine::Vec2 layoutPoint) {
    // Held is read before held_ is cleared, and gives null if the button left the tree while
    // pressed.
    const engine::Node* held = Held(app);
    dragging_ = nullptr;
    held_ = nullptr;
    if (held == nullptr || held->Kind() != engine::NodeKind::BUTTON) return;
    engine::AppScope scope(app);
    const auto list = CollectDrawList(app.Root());
    // The release is hit-tested anew, so letting go elsewhere, or under something that now covers
    // the button, is no click.
    if (PointerTarget(list, layoutPoint) != held) return;
    // Click checks that the button is still shown and interactable.
    static_cast<engine::Button*>(const_cast<engine::Node*>(held))->Click();
}

void InputRouter::TextEntered(engine::App& app, std::string_view utf8) {
    engine::TextInput* input = Focused(app);
    if (input == nullptr || utf8.empty()) return;
    engine::AppScope scope(app);
    input->SetText(input->Text() + std::string(utf8));
}

void InputRouter::KeyPressed(engine::App& app, EditKey key) {
    engine::TextInput* input = Focused(app);
    if (input == nullptr) return;
    engine::AppScope scope(app);
    switch (key) {
        case EditKey::BACKSPACE: {
            std::string text = input->Text();
            // With empty text, size() - 1 would wrap round to a huge index.
            if (text.empty()) break;
            // Remove the whole last code point, not just its final byte.
            std::size_t cut = text.size() - 1;
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
            // For "aé" (bytes 61 C3 A9), cut starts at 2, steps back over the continuation byte A9
            // to 1, and leaves "a".
            text.resize(cut);
            input->SetText(std::move(text));
            break;
        }
        case EditKey::ENTER:
            // The focus is dropped before Submit, so whatever Submit sets off already finds no
            // edit under way.
            focused_ = nullptr;
            input->Submit();
            break;
        case EditKey::ESCAPE: EndEdit(app); break;
    }
}

void InputRouter::EndEdit(engine::App& app) {
    engine::TextInput* input = Focused(app);
    focused_ = nullptr;
    if (input == nullptr) return;
    engine::AppScope scope(app);
    input->EndEdit();
}

void InputRouter::DragSlider(engine::Slider& slider, engine::Vec2 layoutPoint) {
    if (!slider.interactable || slider.size.x <= 0) return;
    const engine::Affine world = slider.WorldTransform();
    // A node scaled to nothing has no inverse transform, so the slider keeps its value.
    if (std::fabs(world.a * world.d - world.b * world.c) < 1e-9f) return;
    const engine::Vec2 local = world.Inverse().Apply(layoutPoint);
    const float left = -slider.pivot.x * slider.size.x;
    // With pivot 0.5 and width 200, left is -100; a local x of 50 gives t = 0.75, which is 30 on a
    // range of 0 to 40. Points past the ends clamp to the end values.
    const float t = std::clamp((local.x - left) / slider.size.x, 0.0f, 1.0f);
    slider.SetValue(slider.minValue + t * (slider.maxValue - slider.minValue));
}

}  // namespace render
