#include "table_ui/Panel_PlayerControls.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "cards/CardsManager.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "lobby/PlayerSelection.h"
#include "net/NetworkManager.h"
#include "net/NumberText.h"
#include "net/STATIC_STRINGS.h"
#include "table/GameManager.h"
#include "table/HandRules.h"
#include "table/PlayersManager.h"
#include "table/TableLinks.h"
#include "table_ui/Layout.h"
#include "table_ui/SpritesManager.h"
#include "ui/PanelEffect.h"

namespace table_ui {
namespace {

using table::AutoMoveType;
using table::MoveType;

// Both managers are looked up afresh on each use instead of being stored, and code that may run
// without a table tests the result for null.
table::PlayersManager* Players() {
    return table::PlayersManager::Instance();
}
table::GameManager* Game() {
    return table::GameManager::Instance();
}

void Show(engine::Node* node, bool shown) {
    if (node) node->SetActive(shown);
}

// Relies on the child label being named "Text", as MakeButton names it. A null button or a missing
// label is ignored.
void SetText(engine::Node* button, const std::string& text) {
    if (auto* label = button ? button->FindAs<engine::Label>("Text") : nullptr) label->text = text;
}

// The controls draw above the table, its seats and its cards.
constexpr int kControlsOrder = 30;

// The bars' buttons, one slot each from the left.
enum class Slot { FOLD, CHECK, CALL, RAISE, ALLIN };
constexpr engine::Vec2 kBarButtonSize{196, 110};
// The step is 12 wider than a button, which leaves a gap of 12 between neighbours.
constexpr float kSlotStep = 208;
constexpr float kMarkSize = 26;

// Centres the five slots on the bar: FOLD (0) lands at -416, CALL (2) at 0 and ALLIN (4) at 416.
// With half a button added the row reaches 514, inside the layout's half width of 540. A new slot
// would need both the 2 and the step changed.
constexpr float SlotX(Slot slot) {
    return (static_cast<float>(slot) - 2) * kSlotStep;
}

// The caption is a child as large as the button and one order above it, so it draws over the
// button's picture. Its name "Text" is what later lookups search for.
engine::Button& MakeButton(engine::Node& parent, const std::string& name, const std::string& text, engine::Vec2 at,
                           engine::Vec2 size) {
    auto& button = parent.Create<engine::Button>(name);
    button.pictureId = "ui/button";
    button.sortingOrder = kControlsOrder;
    button.anchoredPosition = at;
    button.size = size;
    auto& label = button.Create<engine::Label>("Text");
    label.text = text;
    label.size = size;
    label.fontSize = 34;
    label.bold = true;
    label.sortingOrder = kControlsOrder + 1;
    return button;
}

}  // namespace

// ---- Building ----

Panel_PlayerControls& Panel_PlayerControls::Create(engine::Node& parent) {
    auto& root = parent.Create("PlayerControls");
    root.anchor = {0.5f, 0};
    root.pivot = {0.5f, 0};
    root.size = {LAYOUT_SIZE.x, 420};

    auto& active = root.Create("Active");
    active.anchor = {0.5f, 0};
    active.size = {LAYOUT_SIZE.x, 150};
    active.anchoredPosition = {0, BAR_HIDDEN_Y};
    // One slot per move, and the passive bar's pre-selections in the slots of the moves they
    // stand for, so that a press aimed at a pre-selection just as the turn comes lands on the
    // same move (or on RAISE, which only opens the panel). ALLIN has no passive twin.
    MakeButton(active, "FOLD", "FOLD", {SlotX(Slot::FOLD), 0}, kBarButtonSize);
    MakeButton(active, "CHECK", "CHECK", {SlotX(Slot::CHECK), 0}, kBarButtonSize);
    MakeButton(active, "CALL", "CALL", {SlotX(Slot::CALL), 0}, kBarButtonSize);
    MakeButton(active, "RAISE", "RAISE", {SlotX(Slot::RAISE), 0}, kBarButtonSize);
    // Shares the slot of RAISE. The two take turns being active, so the same place on the bar
    // opens and closes the raise panel.
    MakeButton(active, "HIDE_RAISE", "CLOSE", {SlotX(Slot::RAISE), 0}, kBarButtonSize);
    MakeButton(active, "ALLIN", ALL_IN_TEXT, {SlotX(Slot::ALLIN), 0}, kBarButtonSize);

    auto& passive = root.Create("Passive");
    passive.anchor = {0.5f, 0};
    passive.size = {LAYOUT_SIZE.x, 150};
    passive.anchoredPosition = {0, BAR_HIDDEN_Y};
    // Node names are the AutoMoveType member names, so that no name holds a path separator.
    struct Auto {
        AutoMoveType type;
        const char* name;
        const char* text;
        Slot slot;
    };
    const Auto autos[] = {{AutoMoveType::FOLD, "Auto_FOLD", "FOLD", Slot::FOLD},
                          {AutoMoveType::CHECK_OR_FOLD, "Auto_CHECK_OR_FOLD", "CHECK/FOLD", Slot::CHECK},
                          {AutoMoveType::CALL, "Auto_CALL", "CALL", Slot::CALL},
                          {AutoMoveType::CALL_ANY, "Auto_CALL_ANY", "CALL ANY", Slot::RAISE}};
    for (const auto& [type, name, text, slot] : autos) {
        // Each text is moved right and narrowed for the mark: with a mark of 26 the label is 156
        // wide around x = 17, so it spans -61 to 95, while the mark spans -90 to -64.
        auto& button = MakeButton(passive, name, text, {SlotX(slot), 0}, kBarButtonSize);
        // The text keeps clear of the selection mark on the button's left.
        if (auto* label = button.FindAs<engine::Label>("Text")) {
            label->anchoredPosition = {kMarkSize / 2 + 4, 0};
            label->size = {kBarButtonSize.x - kMarkSize - 14, kBarButtonSize.y};
            label->fontSize = 28;
        }
        auto& mark = button.Create<engine::Picture>("Mark");
        mark.pictureId = "ui/check_mark";
        mark.size = {kMarkSize, kMarkSize};
        mark.anchoredPosition = {-kBarButtonSize.x / 2 + kMarkSize / 2 + 8, 0};
        // The mark stays active and is merely transparent; SetAction fades its alpha between 0 and
        // 1.
        mark.color.a = 0;
        mark.sortingOrder = kControlsOrder + 2;
        button.AddBehaviour<Button_AutoAction>(type);
    }
    // Added after the four buttons and their behaviours, because its Awake collects them from the
    // node's children.
    passive.AddBehaviour<PlayerControls_Passive>();

    auto& raise = root.Create("RaisePanel");
    raise.anchor = {0.5f, 0};
    raise.size = {380, 260};
    // Only x changes when the panel opens or closes. The height set here is kept, since both
    // slides reuse the node's current y.
    raise.anchoredPosition = {RAISE_PANEL_HIDDEN_X, 285};
    // A plain surface under the panel's own controls, not a screen-covering panel: the slider and
    // the buttons beside it draw, and take presses, above it.
    auto& background = raise.Create<engine::Picture>("Background");
    background.pictureId = "ui/chat_list";
    background.size = raise.size;
    background.sortingOrder = kControlsOrder;
    auto& amount = raise.Create<engine::Label>("Amount");
    amount.anchoredPosition = {0, 95};
    amount.size = {340, 50};
    amount.fontSize = 38;
    amount.bold = true;
    amount.sortingOrder = kControlsOrder + 1;
    auto& slider = raise.Create<engine::Slider>("Slider");
    // Fractions are allowed so that the slider can rest exactly on a fractional maximum, which
    // IsAllIn compares with. Whole amounts come from the truncation in OnSliderChange_Raise.
    slider.wholeNumbers = false;
    slider.size = {330, 36};
    slider.anchoredPosition = {0, 45};
    slider.sortingOrder = kControlsOrder + 1;
    struct Quick {
        QuickAmount amount;
        const char* name;
        const char* text;
    };
    const Quick quicks[] = {{QuickAmount::MIN, "Quick_MIN", "MIN"},
                            {QuickAmount::HALF_POT, "Quick_HALF_POT", "1/2 POT"},
                            {QuickAmount::POT, "Quick_POT", "POT"},
                            {QuickAmount::ALL_IN, "Quick_ALL_IN", ALL_IN_TEXT}};
    for (const auto& [quick, name, text] : quicks) {
        // The enum's number picks the column: 0 gives x = -132 and 3 gives 132. At a step of 88
        // and a width of 82 the buttons stand 6 apart.
        auto& button = MakeButton(raise, name, text, {(static_cast<float>(quick) - 1.5f) * 88, -20}, {82, 60});
        if (auto* label = button.FindAs<engine::Label>("Text")) label->fontSize = 20;
    }
    MakeButton(raise, "CONFIRM", "CONFIRM", {0, -88}, {240, 70});
    raise.AddBehaviour<Panel_Raise>();

    auto& cards = root.Create("MyCards");
    cards.anchor = {0.5f, 0};
    cards.anchoredPosition = {380, 250};
    cards.size = {260, 130};
    for (int i = 0; i < 4; ++i) {
        auto& picture = cards.Create<engine::Picture>(std::to_string(i));
        picture.size = {80, 116};
        // The centres are -90, -30, 30 and 90. Cards 80 wide therefore overlap by 20, and the
        // rising sorting order puts each card over the one to its left.
        picture.anchoredPosition = {-90.0f + 60.0f * static_cast<float>(i), 0};
        // A width scale of 0 keeps the card unseen until SetMyPlayerCards opens it to 1.
        picture.scale = {0, 1};
        picture.sortingOrder = kControlsOrder + i;
        picture.pictureId = "card/back";
    }
    // Added last, once the whole tree exists, because Awake resolves its parts by path.
    return root.AddBehaviour<Panel_PlayerControls>();
}

// Resolves the nodes by the names Create gave them and wires the buttons. A renamed node would
// leave a null pointer here and a button without a listener, with no error reported, so the names
// in both places have to change together.
void Panel_PlayerControls::Awake() {
    playerControls_Active = node().Find("Active");
    if (engine::Node* passive = node().Find("Passive")) {
        playerControls_Passive = passive->GetBehaviour<PlayerControls_Passive>();
    }
    button_FOLD = node().FindAs<engine::Button>("Active/FOLD");
    button_CHECK = node().FindAs<engine::Button>("Active/CHECK");
    button_CALL = node().FindAs<engine::Button>("Active/CALL");
    button_ALLIN = node().FindAs<engine::Button>("Active/ALLIN");
    button_OpenPanel_RAISE = node().FindAs<engine::Button>("Active/RAISE");
    button_HidePanel_RAISE = node().FindAs<engine::Button>("Active/HIDE_RAISE");
    if (engine::Node* raise = node().Find("RaisePanel")) panel_Raise = raise->GetBehaviour<Panel_Raise>();
    for (int i = 0; i < 4; ++i)
        image_myCards[static_cast<std::size_t>(i)] = node().FindAs<engine::Picture>("MyCards/" + std::to_string(i));

    if (button_FOLD) button_FOLD->AddListener([this] { OnClick_Move_FOLD(); });
    if (button_CHECK) button_CHECK->AddListener([this] { OnClick_Move_CHECK(); });
    if (button_CALL) button_CALL->AddListener([this] { OnClick_Move_CALL(); });
    if (button_ALLIN) button_ALLIN->AddListener([this] { OnClick_Move_ALLIN(); });
    if (button_OpenPanel_RAISE) button_OpenPanel_RAISE->AddListener([this] { OnClick_OpenRaisePanel(); });
    if (button_HidePanel_RAISE) {
        button_HidePanel_RAISE->AddListener([this] { OnClick_HideRaisePanel(); });
        button_HidePanel_RAISE->SetActive(false);
    }
    // Both bars start inactive as well as off their shown position. The Show methods activate a
    // bar before sliding it in.
    Show(playerControls_Active, false);
    if (playerControls_Passive) Show(&playerControls_Passive->node(), false);
}

// ---- Bars ----

void Panel_PlayerControls::ShowPlayerControls_Active() {
    if (playerControls_Active == nullptr) return;
    // The flag is what a finishing hide consults, so it has to say "shown" before the new slide
    // begins.
    activeShown_ = true;
    playerControls_Active->SetActive(true);
    app().GetTweens().Kill(*playerControls_Active);
    app().GetTweens().AnchoredMove(*playerControls_Active, {0, BAR_SHOWN_Y}, 0.2f);
    SetControls();
}

// Slides the bar out and deactivates it only at the end, so the movement stays visible. The raise
// panel is closed along with it, since it belongs to the same turn.
void Panel_PlayerControls::HidePlayerControls_Active() {
    if (playerControls_Active == nullptr) return;
    activeShown_ = false;
    engine::Node* bar = playerControls_Active;
    app().GetTweens().Kill(*bar);
    app().GetTweens().AnchoredMove(*bar, {0, BAR_HIDDEN_Y}, 0.2f).OnComplete([this, bar] {
        // The flag is read when the slide ends, not when it starts, so a bar that was shown again
        // in the meantime is not switched off.
        if (!activeShown_) bar->SetActive(false);
    });
    OnClick_HideRaisePanel();
}

void Panel_PlayerControls::ShowPlayerControls_Passive() {
    if (playerControls_Passive == nullptr) return;
    // Unlike the active bar, this one is shown without refreshing its buttons;
    // CheckPassiveControls and ResetPassiveControls decide which of them are visible.
    passiveShown_ = true;
    engine::Node& bar = playerControls_Passive->node();
    bar.SetActive(true);
    app().GetTweens().Kill(bar);
    app().GetTweens().AnchoredMove(bar, {0, BAR_SHOWN_Y}, 0.2f);
}

void Panel_PlayerControls::HidePlayerControls_Passive() {
    if (playerControls_Passive == nullptr) return;
    passiveShown_ = false;
    engine::Node* bar = &playerControls_Passive->node();
    app().GetTweens().Kill(*bar);
    app().GetTweens().AnchoredMove(*bar, {0, BAR_HIDDEN_Y}, 0.2f).OnComplete([this, bar] {
        if (!passiveShown_) bar->SetActive(false);
    });
}

// Shows the buttons for the moves that are legal at the current turn index. Outside a round, or
// without a turn player or a local player, it returns early and the buttons keep their last state.
// FOLD is offered in every other case.
void Panel_PlayerControls::SetControls() {
    auto* game = Game();
    auto* players = Players();
    if (game == nullptr || players == nullptr || !game->isRoundInProgress) return;
    const table::Player* turn = players->GetCurrentTurnPlayer();
    const table::Player* mine = players->GetMyPlayer();
    if (turn == nullptr || mine == nullptr) return;
    const table::rules::MoveOptions options = table::rules::LegalMoves(game->Hand(), game->currentTurnIndex);
    const bool call = options.call, check = options.check, allIn = options.allIn, raise = options.raise;
    Show(button_FOLD, true);
    Show(button_CALL, call);
    Show(button_CHECK, check);
    Show(button_ALLIN, allIn);
    Show(button_OpenPanel_RAISE, raise);
    // Puts the shared slot back to RAISE, or to nothing when raising is not legal.
    // OnClick_HideRaisePanel later reads this button's state to tell whether the panel was open.
    Show(button_HidePanel_RAISE, false);
    // The amount is written only when calling is legal, so a hidden CALL button may keep an old
    // text.
    if (call) SetText(button_CALL, "CALL " + net::STATIC_STRINGS::GetFormattedValue(options.toCall));
    if (panel_Raise) panel_Raise->SetPanel();
}

// ---- Moves ----

void Panel_PlayerControls::OnClick_Move_FOLD() {
    // The amount is 0 because the move type alone says what to do. Only a BET, sent from
    // OnClick_CONFIRM, carries an amount.
    Game()->MakeMove(MoveType::FOLD, 0);
}
void Panel_PlayerControls::OnClick_Move_CHECK() {
    Game()->MakeMove(MoveType::CHECK, 0);
}
void Panel_PlayerControls::OnClick_Move_CALL() {
    Game()->MakeMove(MoveType::CALL, 0);
}
void Panel_PlayerControls::OnClick_Move_ALLIN() {
    Game()->MakeMove(MoveType::ALLIN, 0);
}

// Slides the panel in, swaps RAISE for CLOSE and then sets the panel up again, so an amount chosen
// during an earlier opening is not carried over.
void Panel_PlayerControls::OnClick_OpenRaisePanel() {
    if (panel_Raise == nullptr) return;
    engine::Node& panel = panel_Raise->node();
    app().GetTweens().Kill(panel);
    app().GetTweens().AnchoredMove(panel, {RAISE_PANEL_SHOWN_X, panel.anchoredPosition.y}, 0.3f);
    Show(button_OpenPanel_RAISE, false);
    Show(button_HidePanel_RAISE, true);
    panel_Raise->SetPanel();
}

// Serves the CLOSE button, a confirmed raise and the hiding of the active bar, so it may be called
// when the panel is already closed.
void Panel_PlayerControls::OnClick_HideRaisePanel() {
    if (panel_Raise == nullptr) return;
    engine::Node& panel = panel_Raise->node();
    app().GetTweens().Kill(panel);
    app().GetTweens().AnchoredMove(panel, {RAISE_PANEL_HIDDEN_X, panel.anchoredPosition.y}, 0.3f);
    // Has to be read before CLOSE is hidden on the next line. RAISE comes back only if the panel
    // was open; otherwise closing would reveal a RAISE button that SetControls had hidden because
    // raising was not legal.
    const bool wasOpen = button_HidePanel_RAISE && button_HidePanel_RAISE->ActiveSelf();
    Show(button_HidePanel_RAISE, false);
    if (wasOpen) Show(button_OpenPanel_RAISE, true);
}

// ---- The local player's cards ----

void Panel_PlayerControls::SetMyPlayerCards() {
    auto* players = Players();
    auto* cardsManager = cards::CardsManager::Instance();
    const table::Player* mine = players ? players->GetMyPlayer() : nullptr;
    if (mine == nullptr || cardsManager == nullptr) return;
    auto* sprites = SpritesManager::Instance();
    for (int i = 0; i < cardsManager->cardsToBeDistributed && i < 4; ++i) {
        engine::Picture* picture = image_myCards[static_cast<std::size_t>(i)];
        const cards::Card* card = mine->cardsInHand[static_cast<std::size_t>(i)];
        if (picture == nullptr || card == nullptr || !card->IsKnown()) continue;
        picture->pictureId =
            sprites ? sprites->GetCardSprite_FrontSide(card->spriteIndex) : "card/" + std::to_string(card->spriteIndex);
        app().GetTweens().Kill(*picture);
        app().GetTweens().Scale(*picture, engine::Vec2{1, picture->scale.y}, 0.3f);
    }
}

void Panel_PlayerControls::ReturnCards() {
    auto* cardsManager = cards::CardsManager::Instance();
    // Without a CardsManager the number dealt is unknown, so all four pictures are closed. Closing
    // one that is already at width 0 changes nothing visible.
    const int count = cardsManager ? cardsManager->cardsToBeDistributed : 4;
    for (int i = 0; i < count && i < 4; ++i) {
        engine::Picture* picture = image_myCards[static_cast<std::size_t>(i)];
        if (picture == nullptr) continue;
        app().GetTweens().Kill(*picture);
        app().GetTweens().Scale(*picture, engine::Vec2{0, picture->scale.y}, 0.3f);
    }
}

// ---- Raise panel ----

void Panel_Raise::Awake() {
    text_raiseAmount = node().FindAs<engine::Label>("Amount");
    slider_raise = node().FindAs<engine::Slider>("Slider");
    // This listener keeps raiseAmount and the texts in step with the slider. Code that sets the
    // value without notifying has to call OnSliderChange_Raise itself, as SetPanel does.
    if (slider_raise) slider_raise->AddListener([this](float value) { OnSliderChange_Raise(value); });
    if (auto* confirm = node().FindAs<engine::Button>("CONFIRM")) {
        confirm->AddListener([this] { OnClick_CONFIRM(); });
        text_Confirm = confirm->FindAs<engine::Label>("Text");
    }
    const std::pair<QuickAmount, const char*> quicks[] = {{QuickAmount::MIN, "Quick_MIN"},
                                                          {QuickAmount::HALF_POT, "Quick_HALF_POT"},
                                                          {QuickAmount::POT, "Quick_POT"},
                                                          {QuickAmount::ALL_IN, "Quick_ALL_IN"}};
    for (const auto& [quick, name] : quicks) {
        if (auto* button = node().FindAs<engine::Button>(name)) {
            // The init capture copies the amount into the listener. The array is local to this
            // method and the loop variable is a structured binding, which cannot be captured by
            // plain name before C++20.
            button->AddListener([this, quick = quick] { OnClick_QuickAmount(quick); });
        }
    }
}

// Turns a quick button into a slider value. The pot counts the table's pot plus what each seat has
// bet in the current round: a pot of 90 with bets of 10 and 25 makes 125, so HALF_POT starts from
// 62 after truncation and POT from 125.
float Panel_Raise::QuickValue(QuickAmount quick) const {
    if (slider_raise == nullptr) return 0;
    const float least = slider_raise->minValue, most = slider_raise->maxValue;
    float pot = 0;
    if (auto* game = Game()) pot += game->tableInfo.potAmount;
    if (auto* players = Players()) {
        for (const table::Player* seat : players->GetPlayerList()) {
            if (seat != nullptr) pot += seat->betAmountInCurrentRound;
        }
    }
    float value = least;
    switch (quick) {
        case QuickAmount::MIN: value = least; break;
        case QuickAmount::HALF_POT: value = std::trunc(pot / 2); break;
        case QuickAmount::POT: value = std::trunc(pot); break;
        // Returns before the clamp and without truncation, so a fractional maximum is reached
        // exactly. With a maximum of 100.5, a truncated 100 would fall short of IsAllIn and be
        // sent as an ordinary bet.
        case QuickAmount::ALL_IN: return std::max(least, most);
    }
    // A short stack's range may end below the least raise; everything is then the only amount.
    if (most < least) return least;
    // std::clamp needs its lower bound not to exceed its upper one, which the check above ensures.
    // With a range of 40 to 100, a pot of 125 becomes 100; that is the maximum, so the press turns
    // into an all-in.
    return std::clamp(value, least, most);
}

void Panel_Raise::OnClick_QuickAmount(QuickAmount quick) {
    if (slider_raise == nullptr) return;
    slider_raise->SetValue(QuickValue(quick));
    // SetValue notifies only on a change; the label follows either way.
    OnSliderChange_Raise(slider_raise->Value());
}

// Compares the slider's own value, not the truncated raiseAmount. With a maximum of 250.75, a
// slider at 250.2 is still a bet of 250. The comparison is >= because a short stack's maximum can
// lie below the least raise.
bool Panel_Raise::IsAllIn() const {
    return slider_raise != nullptr && slider_raise->Value() >= slider_raise->maxValue;
}

// Fits the slider to the player whose turn it is and resets the amount. It runs on each
// SetControls and on each opening of the panel, so it also discards an amount the player was still
// choosing.
void Panel_Raise::SetPanel() {
    auto* game = Game();
    auto* players = Players();
    const table::Player* turn = players ? players->GetCurrentTurnPlayer() : nullptr;
    if (game == nullptr || turn == nullptr || slider_raise == nullptr) return;
    const table::rules::MoveOptions options = table::rules::LegalMoves(game->Hand(), game->currentTurnIndex);
    slider_raise->minValue = options.minRaise;
    // The call is taken off first, so the range covers only chips beyond it: a balance of 500 with
    // 120 to call leaves a maximum of 380.
    slider_raise->maxValue = turn->balance - options.toCall;
    raiseAmount = game->minimumRaiseAmount;
    slider_raise->SetValueWithoutNotify(0);
    // The silent set skips the listener, so the amount and texts are refreshed by hand, using the
    // value the slider reports back.
    OnSliderChange_Raise(slider_raise->Value());
}

void Panel_Raise::OnSliderChange_Raise(float value) {
    // Rounds towards zero to whole chips, so 187.6 becomes 187 and the amount never exceeds the
    // slider's position.
    raiseAmount = std::trunc(value);
    SetText_RaiseAmount();
}

void Panel_Raise::SetText_RaiseAmount() {
    if (text_raiseAmount) text_raiseAmount->text = "$" + net::FormatFixed(raiseAmount, 0);
    // Uses the same test as OnClick_CONFIRM, so the button's text names the move that a press
    // would send.
    if (text_Confirm) text_Confirm->text = IsAllIn() ? ALL_IN_TEXT : "CONFIRM";
}

void Panel_Raise::OnClick_CONFIRM() {
    if (slider_raise == nullptr) return;
    engine::Log::Info(LOG_SUBSYSTEM, net::FormatShortest(slider_raise->Value()));
    // At (or, when the chips do not reach the least raise, beyond) the slider's maximum the
    // player puts in everything: a bet the seat cannot cover would be refused by the master.
    if (IsAllIn()) {
        Game()->MakeMove(MoveType::ALLIN, 0);
    } else {
        // Sends the truncated amount shown on the label, not the slider's raw value.
        Game()->MakeMove(MoveType::BET, raiseAmount);
    }
    if (auto* controls = Panel_PlayerControls::Instance()) controls->OnClick_HideRaisePanel();
}

// ---- Pre-selected actions ----

void Button_AutoAction::Awake() {
    image_True = node().FindAs<engine::Picture>("Mark");
    // This behaviour sits on the button node itself, so the node is cast instead of searched for.
    // On a node of another kind the cast gives null and no listener is added.
    button = dynamic_cast<engine::Button*>(&node());
    if (button) button->AddListener([this] { OnClick_AutoAction(); });
}

// Makes the buttons act as a group with at most one selected. With CALL selected, a press on FOLD
// clears CALL and stores FOLD; a second press on FOLD clears it and stores NONE. The group is
// found through the parent, so the buttons must stay direct children of the passive bar's node.
void Button_AutoAction::OnClick_AutoAction() {
    auto* passive = node().Parent() ? node().Parent()->GetBehaviour<PlayerControls_Passive>() : nullptr;
    if (passive == nullptr) return;
    for (Button_AutoAction* other : passive->button_AutoActions) {
        if (other && other->moveType != moveType) other->SetAction(false);
    }
    SetAction(!isTrue);
    passive->autoMoveType = isTrue ? moveType : AutoMoveType::NONE;
}

// Changes only this button's flag and mark. The bar's autoMoveType is left to the caller, which
// has to keep the two in agreement.
void Button_AutoAction::SetAction(bool value) {
    isTrue = value;
    if (image_True) {
        app().GetTweens().Kill(*image_True);
        app().GetTweens().Fade(*image_True, value ? 1.0f : 0.0f, 0.2f);
    }
    // Remembers the highest bet at the moment CALL is marked, since the player agreed to that
    // price and not to a later one. CheckPassiveControls compares against it.
    if (value && moveType == AutoMoveType::CALL) {
        auto* passive = node().Parent() ? node().Parent()->GetBehaviour<PlayerControls_Passive>() : nullptr;
        auto* players = Players();
        if (passive && players) passive->callAmountMarked = players->GetHighestBetAmountInCurrentRound();
    }
}

// Collects the buttons in child order and packs them from the front of the array. Children without
// the behaviour are skipped, and buttons beyond the array's size are ignored.
void PlayerControls_Passive::Awake() {
    std::size_t i = 0;
    for (const auto& child : node().Children()) {
        if (auto* button = child->GetBehaviour<Button_AutoAction>(); button && i < button_AutoActions.size()) {
            button_AutoActions[i++] = button;
        }
    }
}

// Gives the first button with this type, or null when there is none, so callers have to test the
// result.
Button_AutoAction* PlayerControls_Passive::ButtonFor(AutoMoveType type) const {
    for (Button_AutoAction* button : button_AutoActions) {
        if (button && button->moveType == type) return button;
    }
    return nullptr;
}

void PlayerControls_Passive::CheckPassiveControls() {
    auto* players = Players();
    const table::Player* mine = players ? players->GetMyPlayer() : nullptr;
    if (mine == nullptr) return;
    const float highest = players->GetHighestBetAmountInCurrentRound();
    // Deactivates the button's node without touching its mark or flag. ResetPassiveControls makes
    // it visible again.
    auto hide = [this](AutoMoveType type) {
        if (Button_AutoAction* button = ButtonFor(type)) button->node().SetActive(false);
    };
    if (autoMoveType == AutoMoveType::CALL_ANY && highest == mine->betAmountInCurrentRound) {
        hide(AutoMoveType::CALL);
        autoMoveType = AutoMoveType::NONE;
    }
    // A CALL marked at a highest bet of 50 survives while the bet stays at 50, but is dropped once
    // someone raises to 120.
    if (autoMoveType == AutoMoveType::CALL && highest > callAmountMarked) {
        hide(AutoMoveType::CALL);
        autoMoveType = AutoMoveType::NONE;
    }
    // Compares the bet with all the seat could put in this round. With a balance of 80 and 20
    // already bet the reach is 100: a bet of 100 keeps both call buttons, and 130 hides them.
    if (highest > mine->balance + mine->betAmountInCurrentRound) {
        hide(AutoMoveType::CALL);
        hide(AutoMoveType::CALL_ANY);
        autoMoveType = AutoMoveType::NONE;
    }
}

// Clears the marks and the stored move together. Calling SetAction alone would leave the old
// pre-selection in autoMoveType.
void PlayerControls_Passive::DeselectAllAutoAction() {
    for (Button_AutoAction* button : button_AutoActions) {
        if (button) button->SetAction(false);
    }
    autoMoveType = AutoMoveType::NONE;
}

// Brings back the buttons that CheckPassiveControls hid and starts with nothing selected.
void PlayerControls_Passive::ResetPassiveControls() {
    DeselectAllAutoAction();
    for (Button_AutoAction* button : button_AutoActions) {
        if (button) button->node().SetActive(true);
    }
}

// ---- UIManager ----

void UIManager::Start() {
    if (playerControls == nullptr) playerControls = Panel_PlayerControls::Instance();
    auto* selection = lobby::PlayerSelection::Instance();
    if (button_Share) button_Share->SetActive(selection != nullptr && selection->isPrivateTable);
    Show(shareView, false);
    Show(Handranks, false);
}

void UIManager::OnClick_TipDealer() {
    auto* players = Players();
    auto* network = net::NetworkManager::Instance();
    table::Player* mine = players ? players->GetMyPlayer() : nullptr;
    // A tip needs a seat whose chips cover it, so a seat balance never goes below zero.
    if (mine == nullptr || network == nullptr || mine->balance < TIP_AMOUNT) return;
    // Counted only after all the checks above have passed, so a refused press leaves the total
    // unchanged. The seat's balance is not reduced here.
    tipped += TIP_AMOUNT;
    // The network manager charges the tip: the profile now, the seat once it comes back.
    network->TipEffect_OnNetwork(network->myAbsoluteIndex);
}

void UIManager::OnClick_Share() {
    // Showing the view plays its opening effect and puts the room's code in it.
    Show(shareView, true);
}

void UIManager::OnClick_Open_HandRanks() {
    Show(Handranks, true);
}
void UIManager::OnClick_Close_HandRanks() {
    if (Handranks == nullptr || !Handranks->ActiveSelf()) return;
    if (auto* effect = Handranks->GetBehaviour<ui::PanelEffect>()) {
        effect->onClick_PanelDisable();
    } else {
        Handranks->SetActive(false);
    }
}

}  // namespace table_ui
