#include "table_ui/HandRanksChart.h"

#include <sstream>
#include <string>

#include "cards/Card.h"
#include "cards/CardsManager.h"
#include "table_ui/SpritesManager.h"

namespace table_ui {
namespace {

constexpr engine::Vec2 kPanelSize{900, 1380};
constexpr float kRowStep = 118;
constexpr float kFirstRowY = 500;
// The cards of a row, at a scale that fits five in the right half of the panel.
constexpr float kCardScale = 0.07f;
constexpr float kCardStep = 76;
constexpr float kFirstCardX = -10;

}  // namespace

TablePopup CreateHandRanksChart(engine::Node& parent) {
    TablePopup popup = CreateTablePopup(parent, "Handranks", kPanelSize);
    engine::Picture& sub = *popup.subPanel;
    auto& title = sub.Create<engine::Label>("Title");
    title.text = "HAND RANKINGS";
    title.anchoredPosition = {0, 610};
    title.size = {700, 80};
    title.fontSize = 52;
    title.bold = true;
    title.sortingOrder = SORTING_ORDER_POPUP + 3;
    for (std::size_t k = 0; k < HAND_RANK_EXAMPLES.size(); ++k) {
        const HandRankExample& example = HAND_RANK_EXAMPLES[k];
        auto& row = sub.Create("Row" + std::to_string(k));
        row.anchoredPosition = {0, kFirstRowY - kRowStep * static_cast<float>(k)};
        row.size = {840, kRowStep};
        auto& rank = row.Create<engine::Label>("Rank");
        rank.text = std::to_string(k + 1);
        rank.anchoredPosition = {-390, 0};
        rank.size = {50, 60};
        rank.fontSize = 34;
        rank.bold = true;
        rank.color = {1.0f, 0.86f, 0.45f, 1};
        rank.sortingOrder = SORTING_ORDER_POPUP + 3;
        auto& name = row.Create<engine::Label>("Name");
        name.text = std::string(cards::HandTypeProfileText(example.handType));
        name.anchoredPosition = {-225, 0};
        name.size = {270, 60};
        name.fontSize = 34;
        name.align = engine::TextAlign::LEFT;
        name.sortingOrder = SORTING_ORDER_POPUP + 3;
        std::istringstream texts{std::string(example.cards)};
        std::string text;
        for (int i = 0; texts >> text; ++i) {
            const auto index = cards::ParseCardIndex(text);
            auto& card = row.Create<engine::Picture>("Card" + std::to_string(i));
            card.pictureId = index ? SpritesManager::CardFrontId(*index) : SpritesManager::CARD_BACK_ID;
            card.size = cards::CARD_PICTURE_SIZE;
            card.scale = {kCardScale, kCardScale};
            card.anchoredPosition = {kFirstCardX + kCardStep * static_cast<float>(i), 0};
            card.sortingOrder = SORTING_ORDER_POPUP + 2;
        }
    }
    return popup;
}

}  // namespace table_ui
