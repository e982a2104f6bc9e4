#pragma once

#include <functional>
#include <string>

#include "engine/Scene.h"

namespace account::screens {

// The account screens' layout size (the portrait phone layout every screen shares).
inline constexpr engine::Vec2 SCREEN_SIZE{1080, 1920};

// A text label at `at`.
engine::Label& MakeText(engine::Node& parent, const std::string& name, const std::string& text, engine::Vec2 at,
                        engine::Vec2 size, float fontSize = 36, int sortingOrder = 0);
// A button with a centred caption child "Text".
engine::Button& MakeButton(engine::Node& parent, const std::string& name, const std::string& caption, engine::Vec2 at,
                           engine::Vec2 size, std::function<void()> action, int sortingOrder = 0);
engine::TextInput& MakeInput(engine::Node& parent, const std::string& name, const std::string& placeholder,
                             engine::Vec2 at, int sortingOrder = 0);
// A full-screen cover: a dimming background that takes the presses meant for what lies under
// it, and a panel picture in the middle ("Panel") for the contents.
engine::Picture& MakeCover(engine::Node& parent, const std::string& name, engine::Vec2 panelSize, int sortingOrder,
                           float dim = 0.7f);

// A password field: the player's text is kept here and the field shows one mask character per
// character typed, so the password is never drawn. Typing and deleting at the end of the field
// (all the field allows) keep the two in step.
class MaskedInput final : public engine::Behaviour {
public:
    static constexpr std::string_view MASK = "\xE2\x80\xA2";  // U+2022 BULLET

    explicit MaskedInput(engine::TextInput& input);
    const std::string& Secret() const { return secret_; }
    void SetSecret(std::string secret);
    void Clear() { SetSecret({}); }

private:
    void Changed(const std::string& shown);
    void Show();

    engine::TextInput* input_;
    std::string secret_;
    bool showing_ = false;
};

// The secret of a password field made by MakePasswordInput, or its plain text.
std::string InputText(const engine::TextInput& input);
engine::TextInput& MakePasswordInput(engine::Node& parent, const std::string& name, const std::string& placeholder,
                                     engine::Vec2 at, int sortingOrder = 0);

}  // namespace account::screens
