/*
 * Builds the hidden challenges panel from pictures, labels and buttons, and wires it to the
 * behaviours that run it. The cards hang on the "Content" body, and a card's ChallengeCard gets
 * pointers to the labels, button and chip effect made just before it. A press on a claim button
 * goes to that card's OnClick_Claim, one on the close button to the view.
 */
#include <string>

#include "engine/App.h"
#include "rewards/ChallengeManager.h"

namespace rewards {

namespace {

// Base of the drawing order: the dim backdrop takes 120, the body 121, the cards 122, texts and
// claim buttons 123, claim captions and the close button 124, the flying chips 125.
constexpr int PANEL_ORDER = 120;

engine::Label& CardLabel(engine::Node& parent, std::string name, engine::Vec2 at, engine::Vec2 size, float fontSize,
                         bool bold = false, engine::TextAlign align = engine::TextAlign::LEFT) {
    auto& label = engine::CreateLabel(parent, std::move(name), "", at, size,
                                      {.fontSize = fontSize, .bold = bold, .sortingOrder = PANEL_ORDER + 3});
    label.align = align;
    return label;
}

}  // namespace

ChallengesView& BuildChallengesView(engine::Node& parent) {
    auto& panel = parent.Create<engine::Picture>(std::string(ChallengesView::NAME));
    panel.pictureId = "ui/dim";
    panel.size = {1080, 1920};
    panel.sortingOrder = PANEL_ORDER;
    panel.SetActive(false);
    auto& body = panel.Create<engine::Picture>("Content");
    body.pictureId = "ui/panel";
    body.size = {980, 1400};
    body.sortingOrder = PANEL_ORDER + 1;
    engine::CreateLabel(body, "Title", "CHALLENGES", {0, 620}, {900, 90}, {.fontSize = 56, .bold = true, .sortingOrder = PANEL_ORDER + 3});
    auto& view = panel.AddBehaviour<ChallengesView>();
    view.BG_Color = {0, 0, 0, 1};

    for (int type = 0; type < account::CHALLENGE_TYPE_COUNT; ++type) {
        auto& card = body.Create<engine::Picture>("Card" + std::to_string(type));
        card.pictureId = "ui/message_strip";
        card.sortingOrder = PANEL_ORDER + 2;
        card.size = {900, 200};
        // Cards are 200 high and 230 apart, which leaves a gap of 30: type 0 sits at y 440, type 1
        // at 210, type 4 at -480.
        card.anchoredPosition = {0, 440.0f - static_cast<float>(type) * 230};
        auto& info = CardLabel(card, "text_challengeInfo", {-110, 45}, {620, 60}, 38, true);
        auto& status = CardLabel(card, "text_challengeStatus", {-110, -40}, {620, 50}, 32);
        auto& reward = CardLabel(card, "text_challengeReward", {320, 45}, {220, 60}, 38, true, engine::TextAlign::CENTER);
        auto& claim = card.Create<engine::Button>("button_ClaimReward");
        claim.pictureId = "ui/button_small";
        claim.sortingOrder = PANEL_ORDER + 3;
        claim.size = {220, 80};
        claim.anchoredPosition = {320, -40};
        engine::CreateLabel(claim, "Text", "CLAIM", {0, 0}, {200, 70}, {.fontSize = 34, .bold = true, .sortingOrder = PANEL_ORDER + 4});
        auto& flying = card.Create<engine::ParticleEffect>("ps_chipsFlying");
        flying.pictureId = "chip/1";
        flying.loop = false;
        flying.sortingOrder = PANEL_ORDER + 5;

        auto& behaviour = card.AddBehaviour<ChallengeCard>();
        behaviour.challengeType = static_cast<ChallengeType>(type);
        behaviour.text_challengeInfo = &info;
        behaviour.text_challengeStatus = &status;
        behaviour.text_challengeReward = &reward;
        behaviour.button_ClaimReward = &claim;
        behaviour.ps_chipsFlying = &flying;
        // The lambda refers to the behaviour object, not to the loop's variable, so it stays
        // usable after this function for as long as the card lives.
        claim.AddListener([&behaviour] { behaviour.OnClick_Claim(); });
        view.cards.push_back(&behaviour);
    }

    auto& close = body.Create<engine::Button>("Close");
    close.pictureId = "ui/button_close";
    close.sortingOrder = PANEL_ORDER + 4;
    close.size = {90, 90};
    close.anchoredPosition = {440, 650};
    close.AddListener([&view] { view.OnClick_Close(); });
    return view;
}

}  // namespace rewards
