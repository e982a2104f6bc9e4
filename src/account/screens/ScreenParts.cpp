/*
 * Builds the labels, buttons, text fields and covers that the account screens are made of, and
 * keeps password text out of the visible field. MakePasswordInput attaches a MaskedInput to an
 * ordinary field; from then on the real text lives in the MaskedInput and the field holds only
 * bullets. Each edit goes through Changed, which updates the secret and redraws the mask. Code
 * that needs the typed text should call InputText, which works for both kinds of field.
 */
#include "account/screens/ScreenParts.h"

#include <utility>

namespace account::screens {
namespace {

// The number of UTF-8 code points in `text` (continuation bytes are not counted).
std::size_t CodePoints(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        // Continuation bytes have the form 10xxxxxx. For "é", stored as C3 A9, C3 is counted and
        // A9 is not, giving 1.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

// The first `points` code points of `text`.
std::string FirstCodePoints(const std::string& text, std::size_t points) {
    std::size_t at = 0, seen = 0;
    while (at < text.size()) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            // Stops only at the start of the next character, so the last one kept retains all its
            // bytes. For "aéb" and 2 points it stops at byte 3 and returns "aé"; asking for more
            // points than there are returns the whole text.
            if (seen == points) break;
            ++seen;
        }
        ++at;
    }
    return text.substr(0, at);
}

}  // namespace

engine::Label& MakeText(engine::Node& parent, const std::string& name, const std::string& text, engine::Vec2 at,
                        engine::Vec2 size, float fontSize, int sortingOrder) {
    return engine::CreateLabel(parent, name, text, at, size, {.fontSize = fontSize, .bold = false, .sortingOrder = sortingOrder});
}

engine::Button& MakeButton(engine::Node& parent, const std::string& name, const std::string& caption, engine::Vec2 at,
                           engine::Vec2 size, std::function<void()> action, int sortingOrder) {
    auto& button = parent.Create<engine::Button>(name);
    // Widths from 500 up take the large picture: a 640 wide button gets "ui/button", a 420 wide
    // one "ui/button_small".
    button.pictureId = size.x >= 500 ? "ui/button" : "ui/button_small";
    button.anchoredPosition = at;
    button.size = size;
    button.sortingOrder = sortingOrder;
    engine::CreateLabel(button, "Text", caption, {0, 0}, {size.x - 24, size.y - 12},
                        {.fontSize = 38, .bold = true, .sortingOrder = sortingOrder + 1});
    // An empty action adds no listener, which lets a caller attach one later.
    if (action) button.AddListener(std::move(action));
    return button;
}

engine::TextInput& MakeInput(engine::Node& parent, const std::string& name, const std::string& placeholder,
                             engine::Vec2 at, int sortingOrder) {
    auto& input = parent.Create<engine::TextInput>(name);
    input.placeholder = placeholder;
    input.characterLimit = 128;
    input.fontSize = 38;
    input.size = {760, 100};
    input.anchoredPosition = at;
    input.sortingOrder = sortingOrder;
    return input;
}

engine::Picture& MakeCover(engine::Node& parent, const std::string& name, engine::Vec2 panelSize, int sortingOrder,
                           float dim) {
    // A button under the cover's pictures swallows presses, so nothing behind it answers.
    auto& cover = parent.Create<engine::Picture>(name);
    cover.pictureId = "ui/dim";
    cover.size = SCREEN_SIZE;
    cover.color = {0, 0, 0, dim};
    cover.sortingOrder = sortingOrder;
    auto& blocker = cover.Create<engine::Button>("Blocker");
    blocker.size = SCREEN_SIZE;
    blocker.sortingOrder = sortingOrder;
    auto& panel = cover.Create<engine::Picture>("Panel");
    panel.pictureId = "ui/panel";
    panel.size = panelSize;
    // One above the dimming, so contents need at least sortingOrder + 2.
    panel.sortingOrder = sortingOrder + 1;
    return cover;
}

MaskedInput::MaskedInput(engine::TextInput& input) : input_(&input) {
    // The listener keeps `this`, so this object must live as long as the field reports changes. As
    // a behaviour of that same field, it does.
    input.onValueChanged = [this](const std::string& shown) { Changed(shown); };
    Show();
}

void MaskedInput::SetSecret(std::string secret) {
    secret_ = std::move(secret);
    Show();
}

void MaskedInput::Changed(const std::string& shown) {
    if (showing_) return;
    // The leading mask characters that survived stand for that many characters of the secret;
    // whatever follows them was just typed.
    std::size_t kept = 0, at = 0;
    while (shown.compare(at, MASK.size(), MASK) == 0) {
        ++kept;
        at += MASK.size();
    }
    // With the secret "abc", deleting one character leaves two bullets, so it is cut to "ab".
    // Typing d gives three bullets and "d": nothing is cut and the secret becomes "abcd".
    if (kept < CodePoints(secret_)) secret_ = FirstCodePoints(secret_, kept);
    secret_ += shown.substr(at);
    Show();
}

void MaskedInput::Show() {
    std::string mask;
    for (std::size_t i = CodePoints(secret_); i > 0; --i) mask += MASK;
    // While this is set Changed returns at once, so a change reported by SetText itself is not
    // taken for typing.
    showing_ = true;
    input_->SetText(std::move(mask));
    showing_ = false;
}

std::string InputText(const engine::TextInput& input) {
    if (auto* masked = input.GetBehaviour<MaskedInput>()) return masked->Secret();
    return input.Text();
}

engine::TextInput& MakePasswordInput(engine::Node& parent, const std::string& name, const std::string& placeholder,
                                     engine::Vec2 at, int sortingOrder) {
    auto& input = MakeInput(parent, name, placeholder, at, sortingOrder);
    input.AddBehaviour<MaskedInput>(input);
    return input;
}

}  // namespace account::screens
