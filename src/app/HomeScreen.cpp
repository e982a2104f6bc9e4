/*
 * Builds the "Home" node tree and connects its controls to the callbacks in HomeActions. The tree
 * has a felt backdrop, a fan of cards, text lines, a menu panel and a row for playing with
 * friends. Buttons and the code field hold their own copies of the callbacks, and a behaviour on
 * the root takes over the struct itself to refresh two labels on every update. That hand-over has
 * to come last, because it moves the struct away.
 */
#include "app/HomeScreen.h"

#include <utility>

#include "table_ui/Layout.h"

namespace app {
namespace {

// Keeps the home screen's two text lines current.
class HomeLines final : public engine::Behaviour {
public:
    // Keeps plain pointers to the labels, so both must live as long as this behaviour; they are
    // children of the node it is attached to.
    HomeLines(engine::Label& player, engine::Label& message, HomeActions actions)
        : player_(&player), message_(&message), actions_(std::move(actions)) {}
    // A callback that was not set leaves its label's text as it is, which is empty from creation.
    void Update(float) override {
        if (actions_.playerLine) player_->text = actions_.playerLine();
        if (actions_.messageLine) message_->text = actions_.messageLine();
    }

private:
    engine::Label* player_;
    engine::Label* message_;
    HomeActions actions_;
};

engine::Label& MakeText(engine::Node& parent, const std::string& name, const std::string& text, engine::Vec2 at,
                        engine::Vec2 size, float fontSize, bool bold) {
    return engine::CreateLabel(parent, name, text, at, size, {.fontSize = fontSize, .bold = bold, .sortingOrder = 5});
}

// Sets a default size and centres the button horizontally; callers adjust the returned button
// afterwards. The caption is a child named "Text", and callers find it by that name to resize it.
engine::Button& MakeButton(engine::Node& parent, const std::string& name, const std::string& text, float y,
                           const char* picture, std::function<void()> action) {
    auto& button = parent.Create<engine::Button>(name);
    button.pictureId = picture;
    button.anchoredPosition = {0, y};
    button.size = {640, 120};
    button.sortingOrder = 4;
    engine::CreateLabel(button, "Text", text, {0, 0}, {600, 110}, {.fontSize = 40, .bold = true});
    button.AddListener(std::move(action));
    return button;
}

}  // namespace

void BuildHomeScreen(engine::App& app, HomeActions actions) {
    auto& home = app.CreateRoot("Home");
    home.size = table_ui::LAYOUT_SIZE;

    auto& felt = home.Create<engine::Picture>("Felt");
    felt.pictureId = "table/felt";
    // The table's own size, so the felt painted here serves the table too.
    felt.size = {1000, 1560};
    felt.anchoredPosition = {0, -40};
    felt.color.a = 0.55f;

    // A fan of the four aces above the title.
    for (int suit = 0; suit < 4; ++suit) {
        auto& card = home.Create<engine::Picture>("Ace" + std::to_string(suit));
        // Gives 12, 25, 38 and 51, the last picture in each run of thirteen.
        card.pictureId = "card/" + std::to_string(12 + 13 * suit);
        card.size = {200, 280};
        // Centres the fan on zero: k is -1.5, -0.5, 0.5, 1.5, so x is -165, -55, 55, 165. The
        // outer cards sit lower (577 against 599) and tilt further (16.5 degrees against 5.5).
        const float k = static_cast<float>(suit) - 1.5f;
        card.anchoredPosition = {k * 110, 610 - std::abs(k) * 22};
        card.rotation = -k * 11;
        card.sortingOrder = 1 + suit;
    }
    auto& title = MakeText(home, "Title", "POKER", {0, 360}, {900, 160}, 130, true);
    title.color = {1.0f, 0.84f, 0.32f, 1};
    MakeText(home, "Subtitle", "Texas Hold'em  ·  Omaha", {0, 255}, {900, 70}, 44, false);
    auto& player = MakeText(home, "Player", "", {0, 170}, {900, 60}, 34, false);
    auto& message = MakeText(home, "Message", "", {0, -870}, {940, 110}, 34, false);
    message.color = {1.0f, 0.85f, 0.55f, 1};

    auto& menu = home.Create<engine::Picture>("Menu");
    menu.pictureId = "ui/panel";
    menu.size = {760, 800};
    menu.anchoredPosition = {0, -250};
    menu.sortingOrder = 2;
    MakeText(menu, "Heading", "QUICK PLAY  ·  CASH TABLE", {0, 330}, {700, 60}, 34, true);
    // Copied so that each button's lambda owns its callback after this function returns; an unset
    // callback makes the press do nothing.
    const auto play = actions.quickPlay;
    MakeButton(menu, "TEXAS_5", "TEXAS HOLD'EM  ·  5 SEATS", 200, "ui/button",
               [play] { if (play) play(lobby::GameType::TEXASHOLDEM, 5); });
    MakeButton(menu, "TEXAS_9", "TEXAS HOLD'EM  ·  9 SEATS", 60, "ui/button",
               [play] { if (play) play(lobby::GameType::TEXASHOLDEM, 9); });
    MakeButton(menu, "OMAHA_5", "OMAHA  ·  5 SEATS", -80, "ui/button",
               [play] { if (play) play(lobby::GameType::OMAHAHOLDEM, 5); });
    MakeButton(menu, "OMAHA_9", "OMAHA  ·  9 SEATS", -220, "ui/button",
               [play] { if (play) play(lobby::GameType::OMAHAHOLDEM, 9); });
    const auto quit = actions.quit;
    auto& quitButton = MakeButton(menu, "QUIT", "QUIT", -340, "ui/button_small", [quit] { if (quit) quit(); });
    quitButton.size = {300, 90};
    // Replaces the y given to MakeButton. At 90 high the button spans -285 to -375, just under the
    // last table button, which ends at -280.
    quitButton.anchoredPosition.y = -330;

    // Play with friends: a private table, or a friend's table by its room code.
    auto& friends = home.Create<engine::Picture>("Friends");
    friends.pictureId = "ui/panel";
    friends.size = {960, 130};
    friends.anchoredPosition = {0, -735};
    friends.sortingOrder = 2;
    const auto openPrivate = actions.privateTable;
    auto& privateButton = MakeButton(friends, "PRIVATE", "PRIVATE TABLE", 0, "ui/button_small",
                                     [openPrivate] { if (openPrivate) openPrivate(lobby::GameType::TEXASHOLDEM, 5); });
    privateButton.size = {300, 96};
    // The row's three controls are placed with gaps of 20: this button spans -465 to -165, the
    // code field -145 to 235 and JOIN 255 to 455, within the panel's 480 either side.
    privateButton.anchoredPosition.x = -315;
    privateButton.Find("Text")->size = {280, 90};
    // The unchecked cast relies on MakeButton creating "Text" with CreateLabel.
    static_cast<engine::Label*>(privateButton.Find("Text"))->fontSize = 30;
    auto& code = friends.Create<engine::TextInput>("input_roomId");
    code.placeholder = "ROOM CODE";
    code.characterLimit = 14;
    code.fontSize = 36;
    code.size = {380, 96};
    code.anchoredPosition = {45, 0};
    code.sortingOrder = 4;
    const auto join = actions.joinByCode;
    code.onSubmit = [join](const std::string& text) { if (join && !text.empty()) join(text); };
    // The lambda refers to the input field itself, so it reads the text as it stands when the
    // button is pressed.
    auto& joinButton = MakeButton(friends, "JOIN", "JOIN", 0, "ui/button_small",
                                  [join, &code] { if (join) join(code.Text()); });
    joinButton.size = {200, 96};
    joinButton.anchoredPosition.x = 355;
    joinButton.Find("Text")->size = {180, 90};

    home.AddBehaviour<HomeLines>(player, message, std::move(actions));
}

}  // namespace app
