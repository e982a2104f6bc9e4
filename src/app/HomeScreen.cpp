#include "app/HomeScreen.h"

#include <utility>

#include "table_ui/Layout.h"

namespace app {
namespace {

// Keeps the home screen's message line current.
class HomeLines final : public engine::Behaviour {
public:
    HomeLines(engine::Label& message, std::function<std::string()> messageLine)
        : message_(&message), messageLine_(std::move(messageLine)) {}
    void Update(float) override {
        if (messageLine_) message_->text = messageLine_();
    }

private:
    engine::Label* message_;
    std::function<std::string()> messageLine_;
};

}  // namespace

void BuildHomeScreen(engine::App& app, const lobby::LobbyContent& content, HomeActions actions) {
    auto& home = app.CreateRoot("Home");
    home.size = table_ui::LAYOUT_SIZE;

    auto& felt = home.Create<engine::Picture>("Felt");
    felt.pictureId = "table/felt";
    // The table's own size, so the felt painted here serves the table too.
    felt.size = {1000, 1560};
    felt.anchoredPosition = {0, -40};
    felt.color.a = 0.55f;

    // Two aces fanned beside the title.
    for (int suit = 0; suit < 2; ++suit) {
        auto& card = home.Create<engine::Picture>("Ace" + std::to_string(suit));
        card.pictureId = "card/" + std::to_string(12 + 13 * suit);
        card.size = {110, 154};
        const float k = static_cast<float>(suit) - 0.5f;
        card.anchoredPosition = {-330 + k * 60, 395};
        card.rotation = -k * 16;
        card.sortingOrder = 1 + suit;
    }
    auto& title = engine::CreateLabel(home, "Title", "POKER", {40, 410}, {700, 120},
                                      {.fontSize = 104, .bold = true, .sortingOrder = 5});
    title.color = {1.0f, 0.84f, 0.32f, 1};
    engine::CreateLabel(home, "Subtitle", "Texas Hold'em  ·  Omaha", {40, 330}, {700, 56},
                        {.fontSize = 38, .bold = false, .sortingOrder = 5});
    auto& message = engine::CreateLabel(home, "Message", "", {0, -700}, {940, 110},
                                        {.fontSize = 34, .bold = false, .sortingOrder = 5});
    message.color = {1.0f, 0.85f, 0.55f, 1};

    lobby::BuildHomeView(home, content, std::move(actions.lobby), std::move(actions.home));
    home.AddBehaviour<HomeLines>(message, std::move(actions.messageLine));
}

}  // namespace app
