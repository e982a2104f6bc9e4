/*
 * Opens a panel by fading in its background and then growing its content, and closes it in reverse
 * order. Both paths kill the tweens still running on either node first, so an opening and a
 * closing don't compete.
 */
#include "ui/View.h"

#include "engine/App.h"

namespace ui {

engine::Node* View::Content() const { return node().Child(0); }

void View::ActivatePanelEffect() {
    auto& tweens = app().GetTweens();
    engine::Node& background = node();
    engine::Node* content = Content();
    tweens.Kill(background);
    background.color = BG_Color;
    if (content != nullptr) {
        tweens.Kill(*content);
        content->scale = {0, 0};
    }
    tweens.Fade(background, BG_FadeValue, 0.2f).OnComplete([&tweens, content] {
        if (content != nullptr) tweens.Scale(*content, 1.0f, 0.3f);
    });
}

void View::OnClick_Close() {
    auto& tweens = app().GetTweens();
    engine::Node& background = node();
    engine::Node* content = Content();
    tweens.Kill(background);
    // Runs at once when there is no content, otherwise after the 0.2 s shrink; the node is
    // deactivated last.
    auto fadeOut = [&tweens, &background] {
        tweens.ColorTo(background, engine::Color::Clear(), 0.4f).OnComplete([&background] {
            background.SetActive(false);
        });
    };
    if (content == nullptr) {
        fadeOut();
        return;
    }
    tweens.Kill(*content);
    tweens.Scale(*content, 0.0f, 0.2f).OnComplete(fadeOut);
}

}  // namespace ui
