#include "lobby/TableOptions.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/App.h"
#include "engine/NumberText.h"
#include "lobby/CashBuyIn.h"
#include "lobby/PlayerSelection.h"
#include "lobby/UI_Global.h"

namespace lobby {
namespace {

std::string Money(float amount) { return engine::FormatShortMoney(amount); }

float Chips(const LobbyLinks& links) { return links.chips ? links.chips() : 0.0f; }

// Shows a panel that may be open already: a second press replays its opening (and its reset),
// as a first one does.
void Reopen(engine::Node& panel) {
    if (panel.ActiveSelf()) panel.SetActive(false);
    panel.SetActive(true);
}

// ---- Building ----

struct Builder {
    engine::Node& home;
    int order;

    // A full-screen backdrop with a centred content panel, hidden.
    engine::Node& Panel(const std::string& name, engine::Vec2 contentSize, const std::string& title) const {
        auto& backdrop = home.Create<engine::Picture>(name);
        backdrop.pictureId = "ui/dim";
        backdrop.size = {1080, 1920};
        backdrop.sortingOrder = order;
        backdrop.SetActive(false);
        auto& content = backdrop.Create<engine::Picture>("Content");
        content.pictureId = "ui/panel";
        content.size = contentSize;
        content.sortingOrder = order + 1;
        Label(content, "text_Title", title, {0, contentSize.y / 2 - 80}, {contentSize.x - 160, 80}, 52, true);
        return content;
    }
    engine::Label& Label(engine::Node& parent, const std::string& name, const std::string& text, engine::Vec2 at,
                         engine::Vec2 size, float fontSize, bool bold = false) const {
        return engine::CreateLabel(parent, name, text, at, size,
                                   {.fontSize = fontSize, .bold = bold, .sortingOrder = order + 3});
    }
    engine::Button& Button(engine::Node& parent, const std::string& name, const std::string& text, engine::Vec2 at,
                           engine::Vec2 size, std::function<void()> action, const char* picture = "ui/button") const {
        auto& button = parent.Create<engine::Button>(name);
        button.pictureId = picture;
        button.anchoredPosition = at;
        button.size = size;
        button.sortingOrder = order + 2;
        if (!text.empty()) {
            engine::CreateLabel(button, "Text", text, {0, 0}, {size.x - 20, size.y - 10},
                                {.fontSize = std::min(40.0f, size.y * 0.4f), .bold = true, .sortingOrder = order + 3});
        }
        button.AddListener(std::move(action));
        return button;
    }
    engine::Slider& Slider(engine::Node& parent, const std::string& name, engine::Vec2 at, float width) const {
        auto& slider = parent.Create<engine::Slider>(name);
        slider.anchoredPosition = at;
        slider.size = {width, 44};
        slider.sortingOrder = order + 2;
        return slider;
    }
    // The close button at the content's top right corner.
    void Close(engine::Node& content, ui::View& view) const {
        auto& button = Button(content, "button_Close", "", {content.size.x / 2 - 70, content.size.y / 2 - 70}, {90, 90},
                              [&view] { view.OnClick_Close(); }, "ui/button_close");
        button.sortingOrder = order + 4;
    }
    // A switch row: its caption, and a box whose check mark shows while the switch is on.
    engine::Node& Switch(engine::Node& content, const std::string& name, const std::string& caption, float y,
                         std::function<void()> action) const {
        auto& button = Button(content, name, "", {0, y}, {720, 86}, std::move(action), "ui/button_small");
        auto& label = Label(button, "Text", caption, {-60, 0}, {560, 76}, 36, true);
        label.align = engine::TextAlign::LEFT;
        auto& box = button.Create<engine::Picture>("Box");
        box.pictureId = "label/amount_box";
        box.size = {70, 70};
        box.anchoredPosition = {300, 0};
        box.sortingOrder = order + 3;
        auto& check = box.Create<engine::Picture>("Check");
        check.pictureId = "ui/check_mark";
        check.size = {60, 60};
        check.sortingOrder = order + 4;
        return check;
    }
    // A two-way choice: its caption, its value label and an icon that slides between two spots.
    engine::Node& Toggle(engine::Node& content, const std::string& name, const std::string& caption, float y,
                         std::function<void()> action, engine::Label*& value, std::array<engine::Vec2, 2>& spots) const {
        auto& button = Button(content, name, "", {0, y}, {720, 86}, std::move(action), "ui/button_small");
        auto& label = Label(button, "Caption", caption, {-140, 0}, {400, 76}, 36, true);
        label.align = engine::TextAlign::LEFT;
        value = &Label(button, "Text", "", {240, 0}, {200, 76}, 36, true);
        spots = {engine::Vec2{110, 0}, engine::Vec2{330, 0}};
        auto& icon = button.Create<engine::Picture>("Icon");
        icon.pictureId = "chip/coin";
        icon.size = {56, 56};
        icon.anchoredPosition = spots[0];
        icon.sortingOrder = order + 4;
        return icon;
    }
    // A slider over the levels with the minus and plus buttons beside it.
    engine::Slider& Stepper(engine::Node& content, float y, std::function<void()> minus, std::function<void()> plus) const {
        Button(content, "button_Minus", "-", {-380, y}, {100, 100}, std::move(minus), "ui/button_small");
        Button(content, "button_Plus", "+", {380, y}, {100, 100}, std::move(plus), "ui/button_small");
        return Slider(content, "slider", {0, y}, 580);
    }
};

TableOptions_Holdem& BuildHoldem(const Builder& b, const LobbyContent& content, const LobbyLinks& links) {
    auto& body = b.Panel("TableOptions_Holdem", {960, 1380}, "CASH TABLE");
    auto& view = body.Parent()->AddBehaviour<TableOptions_Holdem>(content.smallBlinds, links);
    view.BG_Color = {0, 0, 0, 1};
    TableOptions_Holdem* v = &view;
    view.text_Title = body.FindAs<engine::Label>("text_Title");
    b.Label(body, "Caption_Stakes", "STAKES", {-200, 480}, {360, 60}, 34, true);
    view.text_Stakes = &b.Label(body, "text_Stakes", "", {200, 480}, {360, 60}, 40, true);
    view.slider_Stakes = &b.Slider(body, "slider_Stakes", {0, 400}, 760);
    view.slider_Stakes->wholeNumbers = true;
    view.slider_Stakes->minValue = 0;
    view.slider_Stakes->maxValue = static_cast<float>(content.smallBlinds.size() - 1);
    view.slider_Stakes->AddListener([v](float value) { v->OnSliderValueChanged(value); });
    b.Label(body, "Caption_BuyIn", "BUY-IN", {-200, 320}, {360, 60}, 34, true);
    view.text_BuyIn = &b.Label(body, "text_BuyIn", "", {200, 320}, {360, 60}, 40, true);
    view.image_AutoRebuyCheck = &b.Switch(body, "button_AutoRebuy", "AUTO REBUY", 200, [v] { v->OnClick_AutoRebuy(); });
    view.image_AutoTopOffCheck =
        &b.Switch(body, "button_AutoTopOff", "AUTO TOP-OFF", 95, [v] { v->OnClick_AutoTopOff(); });
    view.image_BuyInAtMaxCheck =
        &b.Switch(body, "button_BuyInAtMax", "BUY-IN AT MAXIMUM", -10, [v] { v->OnClick_BuyInAtMax(); });
    view.image_GameSpeedIcon = &b.Toggle(body, "button_GameSpeed", "SPEED", -130, [v] { v->OnClick_GameSpeed(); },
                                         view.text_GameSpeed, view.gameSpeedIconPositions);
    view.image_MaxPlayersIcon = &b.Toggle(body, "button_MaxPlayers", "SEATS", -235, [v] { v->OnClick_MaxPlayers(); },
                                          view.text_MaxPlayers, view.maxPlayersIconPositions);
    view.text_NotEnoughBalance = &b.Label(body, "text_NotEnoughBalance", "", {0, -360}, {860, 110}, 34);
    view.text_NotEnoughBalance->color = {1.0f, 0.55f, 0.45f, 1};
    view.text_NotEnoughBalance->SetActive(false);
    view.button_Play = &b.Button(body, "button_Play", "PLAY", {0, -520}, {480, 120}, [v] { v->OnClick_Play(); });
    b.Close(body, view);
    return view;
}

Panel_SelectBuyIn& BuildSelectBuyIn(const Builder& b, const LobbyLinks& links) {
    auto& body = b.Panel("Panel_SelectBuyIn", {900, 820}, "BUY-IN");
    auto& view = body.Parent()->AddBehaviour<Panel_SelectBuyIn>(links);
    view.BG_Color = {0, 0, 0, 1};
    Panel_SelectBuyIn* v = &view;
    b.Label(body, "Caption_Balance", "YOUR CHIPS", {-180, 220}, {380, 60}, 34, true);
    view.text_playerBalance = &b.Label(body, "text_playerBalance", "", {200, 220}, {360, 60}, 40, true);
    view.text_buyInValue = &b.Label(body, "text_buyInValue", "", {0, 110}, {600, 80}, 60, true);
    b.Button(body, "button_Minus", "-", {-360, 0}, {100, 100}, [v] { v->OnClick_ChangeBuyIn(-1); }, "ui/button_small");
    b.Button(body, "button_Plus", "+", {360, 0}, {100, 100}, [v] { v->OnClick_ChangeBuyIn(+1); }, "ui/button_small");
    view.slider_BuyIn = &b.Slider(body, "slider_BuyIn", {0, 0}, 560);
    view.slider_BuyIn->AddListener([v](float value) { v->OnSliderValueChanged_BuyIn(value); });
    b.Button(body, "button_Play", "PLAY", {0, -230}, {480, 120}, [v] { v->OnClick_Play(); });
    b.Close(body, view);
    return view;
}

TableOptions_SitNGo& BuildSitNGo(const Builder& b, const LobbyContent& content, const LobbyLinks& links) {
    auto& body = b.Panel("TableOptions_SitNGo", {960, 1000}, "SIT & GO");
    auto& view = body.Parent()->AddBehaviour<TableOptions_SitNGo>(content.sitNGoOptions, links);
    view.BG_Color = {0, 0, 0, 1};
    TableOptions_SitNGo* v = &view;
    b.Label(body, "Caption", "5 PLAYERS  ·  THE LAST ONE LEFT WINS", {0, 300}, {860, 60}, 32);
    b.Label(body, "Caption_BuyIn", "BUY-IN", {-200, 200}, {360, 60}, 34, true);
    view.text_BuyInAmount = &b.Label(body, "text_BuyInAmount", "", {200, 200}, {360, 70}, 46, true);
    view.slider = &b.Stepper(body, 90, [v] { v->OnClick_MinusSliderValue(); }, [v] { v->OnClick_PlusSliderValue(); });
    view.slider->wholeNumbers = true;
    view.slider->maxValue = static_cast<float>(content.sitNGoOptions.size() - 1);
    view.slider->AddListener([v](float value) { v->SliderValueChanged(value); });
    b.Label(body, "Caption_First", "1ST PRIZE", {-200, -30}, {360, 60}, 34, true);
    view.text_FirstPlacePrize = &b.Label(body, "text_FirstPlacePrize", "", {200, -30}, {360, 60}, 40, true);
    b.Label(body, "Caption_Second", "2ND PRIZE", {-200, -110}, {360, 60}, 34, true);
    view.text_SecondPlacePrize = &b.Label(body, "text_SecondPlacePrize", "", {200, -110}, {360, 60}, 40, true);
    b.Button(body, "button_Play", "PLAY", {0, -330}, {480, 120}, [v] { v->OnClick_Play(); });
    b.Close(body, view);
    return view;
}

TableOptions_SpinNWin& BuildSpinNWin(const Builder& b, const LobbyContent& content, const LobbyLinks& links) {
    auto& body = b.Panel("TableOptions_SpinNWin", {960, 1000}, "SPIN & WIN");
    auto& view = body.Parent()->AddBehaviour<TableOptions_SpinNWin>(content.allSpinNWinOption, links);
    view.BG_Color = {0, 0, 0, 1};
    TableOptions_SpinNWin* v = &view;
    b.Label(body, "Caption", "3 PLAYERS  ·  A WHEEL SETS THE PRIZE", {0, 300}, {860, 60}, 32);
    b.Label(body, "Caption_BuyIn", "BUY-IN", {-200, 200}, {360, 60}, 34, true);
    view.text_BuyInAmount = &b.Label(body, "text_BuyInAmount", "", {200, 200}, {360, 70}, 46, true);
    view.slider = &b.Stepper(body, 90, [v] { v->OnClick_MinusSliderValue(); }, [v] { v->OnClick_PlusSliderValue(); });
    view.slider->wholeNumbers = true;
    view.slider->maxValue = static_cast<float>(content.allSpinNWinOption.size() - 1);
    view.slider->AddListener([v](float value) { v->SliderValueChanged(value); });
    b.Label(body, "Caption_Prize", "THE WINNER GETS", {0, -30}, {700, 60}, 34, true);
    view.text_WinnerGetsBetween = &b.Label(body, "text_WinnerGetsBetween", "", {0, -110}, {700, 70}, 46, true);
    b.Button(body, "button_Play", "PLAY", {0, -330}, {480, 120}, [v] { v->OnClick_Play(); });
    b.Close(body, view);
    return view;
}

}  // namespace

// ---- TableOptions_Holdem ----

float TableOptions_Holdem::GetSelectedSmallBlindValue() const {
    if (smallBlinds.empty()) return 0;
    const float position = slider_Stakes != nullptr ? slider_Stakes->Value() : 0.0f;
    const auto index = static_cast<std::size_t>(std::clamp(position, 0.0f, static_cast<float>(smallBlinds.size() - 1)));
    return smallBlinds[index];
}

float TableOptions_Holdem::GetMinimumBuyIn() const { return lobby::GetMinimumBuyIn(GetSelectedSmallBlindValue()); }

float TableOptions_Holdem::GetMaximumBuyIn() const { return lobby::GetMaximumBuyIn(GetSelectedSmallBlindValue()); }

bool TableOptions_Holdem::CanAffordStake() const { return Chips(links_) >= GetMinimumBuyIn(); }

void TableOptions_Holdem::Open() { Reopen(node()); }

void TableOptions_Holdem::OnEnable() {
    ResetChoices();
    ActivatePanelEffect();
}

void TableOptions_Holdem::ResetChoices() {
    if (text_Title != nullptr) {
        const auto* selection = PlayerSelection::Instance();
        const bool omaha = selection != nullptr && selection->gameType == GameType::OMAHAHOLDEM;
        const bool isPrivate = selection != nullptr && selection->isPrivateTable;
        text_Title->text = std::string(omaha ? "OMAHA" : "TEXAS HOLD'EM") + (isPrivate ? "  ·  PRIVATE" : "");
    }
    if (slider_Stakes != nullptr) slider_Stakes->SetValueWithoutNotify(0);
    OnSliderValueChanged(0);
    isAutoRebuy = isAutoTopOff = isBuyInAtMax = true;
    for (engine::Node* check : {image_AutoRebuyCheck, image_AutoTopOffCheck, image_BuyInAtMaxCheck}) {
        ShowSwitch(check, true, false);
    }
    selectedGameSpeed = GameSpeed::NORMAL;
    selectedMaxPlayers = 5;
    auto& tweens = app().GetTweens();
    for (auto [label, icon, at, text] : {std::tuple{text_GameSpeed, image_GameSpeedIcon, gameSpeedIconPositions[0], "Normal"},
                                         std::tuple{text_MaxPlayers, image_MaxPlayersIcon, maxPlayersIconPositions[0], "5"}}) {
        if (label != nullptr) {
            tweens.Kill(*label);
            label->text = text;
            label->color.a = 1;
        }
        if (icon != nullptr) {
            tweens.Kill(*icon);
            icon->anchoredPosition = at;
        }
    }
}

void TableOptions_Holdem::Update(float) { RefreshBalanceCheck(); }

void TableOptions_Holdem::RefreshBalanceCheck() {
    const bool affordable = CanAffordStake();
    if (button_Play != nullptr) button_Play->interactable = affordable;
    if (text_NotEnoughBalance != nullptr) {
        text_NotEnoughBalance->SetActive(!affordable);
        if (!affordable) {
            text_NotEnoughBalance->text =
                "Not enough balance: this table needs at least " + Money(GetMinimumBuyIn()) + " chips.";
        }
    }
}

void TableOptions_Holdem::OnSliderValueChanged(float) {
    const float smallBlind = GetSelectedSmallBlindValue();
    selectedBlind = smallBlind;
    if (text_Stakes != nullptr) text_Stakes->text = Money(smallBlind) + "/" + Money(2 * smallBlind);
    if (text_BuyIn != nullptr) text_BuyIn->text = Money(GetMinimumBuyIn()) + "/" + Money(GetMaximumBuyIn());
    RefreshBalanceCheck();
}

void TableOptions_Holdem::ShowSwitch(engine::Node* check, bool on, bool animated) {
    if (check == nullptr) return;
    auto& tweens = app().GetTweens();
    tweens.Kill(*check);
    if (!animated) {
        check->color.a = on ? 1.0f : 0.0f;
        check->scale = on ? engine::Vec2{1, 1} : engine::Vec2{0, 0};
        return;
    }
    if (on) {
        tweens.Fade(*check, 1.0f, SWITCH_SECONDS);
        tweens.Scale(*check, 1.0f, SWITCH_SECONDS).SetEase(engine::Ease::OUT_ELASTIC);
    } else {
        tweens.Fade(*check, 0.0f, SWITCH_SECONDS).OnComplete([check] { check->scale = {0, 0}; });
    }
}

void TableOptions_Holdem::OnClick_AutoRebuy() {
    isAutoRebuy = !isAutoRebuy;
    ShowSwitch(image_AutoRebuyCheck, isAutoRebuy, true);
}

void TableOptions_Holdem::OnClick_AutoTopOff() {
    isAutoTopOff = !isAutoTopOff;
    ShowSwitch(image_AutoTopOffCheck, isAutoTopOff, true);
}

void TableOptions_Holdem::OnClick_BuyInAtMax() {
    isBuyInAtMax = !isBuyInAtMax;
    ShowSwitch(image_BuyInAtMaxCheck, isBuyInAtMax, true);
}

void TableOptions_Holdem::SwapLabel(engine::Label* label, engine::Node* icon, engine::Vec2 iconAt, std::string text) {
    auto& tweens = app().GetTweens();
    if (icon != nullptr) {
        tweens.Kill(*icon);
        tweens.AnchoredMove(*icon, iconAt, SWITCH_SECONDS);
    }
    if (label == nullptr) return;
    tweens.Kill(*label);
    tweens.Fade(*label, 0.0f, LABEL_FADE_SECONDS).OnComplete([&tweens, label, text = std::move(text)] {
        label->text = text;
        tweens.Fade(*label, 1.0f, LABEL_FADE_SECONDS);
    });
}

void TableOptions_Holdem::OnClick_GameSpeed() {
    selectedGameSpeed = selectedGameSpeed == GameSpeed::NORMAL ? GameSpeed::FAST : GameSpeed::NORMAL;
    const bool fast = selectedGameSpeed == GameSpeed::FAST;
    SwapLabel(text_GameSpeed, image_GameSpeedIcon, gameSpeedIconPositions[fast ? 1 : 0], fast ? "Fast" : "Normal");
}

void TableOptions_Holdem::OnClick_MaxPlayers() {
    selectedMaxPlayers = selectedMaxPlayers == 5 ? 9 : 5;
    const bool nine = selectedMaxPlayers == 9;
    SwapLabel(text_MaxPlayers, image_MaxPlayersIcon, maxPlayersIconPositions[nine ? 1 : 0], nine ? "9" : "5");
}

void TableOptions_Holdem::OnClick_Play() {
    auto* selection = PlayerSelection::Instance();
    if (selection == nullptr || !CanAffordStake()) return;
    selection->smallBlindIndex = static_cast<std::int32_t>(slider_Stakes != nullptr ? slider_Stakes->Value() : 0.0f);
    if (!isBuyInAtMax) {
        if (panel_SelectBuyIn != nullptr) panel_SelectBuyIn->Open();
        return;
    }
    selection->smallBlind = GetSelectedSmallBlindValue();
    selection->maxPlayers = selectedMaxPlayers;
    selection->gameSpeed = selectedGameSpeed;
    selection->SetPlayerSelection_Normal(isAutoRebuy, isAutoTopOff);
    selection->buyInAmount = BuyInAtMaximum(selection->smallBlind, Chips(links_));
    RequestTable();
}

void TableOptions_Holdem::RequestTable() const {
    const auto* selection = PlayerSelection::Instance();
    if (selection == nullptr) return;
    const auto& ask = selection->isPrivateTable ? links_.createRoom : links_.joinOrCreateRoom;
    if (ask) ask();
}

// ---- Panel_SelectBuyIn ----

void Panel_SelectBuyIn::Open() {
    if (tableOptions == nullptr || !tableOptions->CanAffordStake()) return;
    Reopen(node());
}

void Panel_SelectBuyIn::OnEnable() {
    Prepare();
    ActivatePanelEffect();
}

void Panel_SelectBuyIn::Prepare() {
    if (tableOptions == nullptr || slider_BuyIn == nullptr) return;
    const float chips = Chips(links_);
    const float bottom = tableOptions->GetMinimumBuyIn();
    // Fewer chips than the minimum never open this panel; the guard keeps the range the right
    // way round should the chips drop while it is open.
    const float top = std::max(bottom, std::min(tableOptions->GetMaximumBuyIn(), chips));
    slider_BuyIn->minValue = bottom;
    slider_BuyIn->maxValue = top;
    slider_BuyIn->SetValueWithoutNotify(top);
    OnSliderValueChanged_BuyIn(top);
    if (text_playerBalance != nullptr) text_playerBalance->text = Money(chips);
}

void Panel_SelectBuyIn::OnSliderValueChanged_BuyIn(float value) {
    if (text_buyInValue != nullptr) text_buyInValue->text = Money(value);
}

void Panel_SelectBuyIn::OnClick_ChangeBuyIn(int dir) {
    if (slider_BuyIn == nullptr || (dir != 1 && dir != -1)) return;
    const float step = (slider_BuyIn->maxValue - slider_BuyIn->minValue) / 10;
    slider_BuyIn->SetValue(slider_BuyIn->Value() + static_cast<float>(dir) * step);
}

void Panel_SelectBuyIn::OnClick_Play() {
    auto* selection = PlayerSelection::Instance();
    if (selection == nullptr || tableOptions == nullptr || slider_BuyIn == nullptr) return;
    // The chips may have dropped below the slider's value while the panel was open.
    const float buyIn = std::min(slider_BuyIn->Value(), Chips(links_));
    if (buyIn < tableOptions->GetMinimumBuyIn()) return;
    selection->smallBlind = tableOptions->GetSelectedSmallBlindValue();
    selection->buyInAmount = buyIn;
    selection->maxPlayers = tableOptions->selectedMaxPlayers;
    selection->gameSpeed = tableOptions->selectedGameSpeed;
    selection->SetPlayerSelection_Normal(tableOptions->isAutoRebuy, tableOptions->isAutoTopOff);
    tableOptions->RequestTable();
}

// ---- Tournament panels ----

namespace {

std::size_t Position(const engine::Slider* slider, std::size_t count) {
    if (slider == nullptr || count == 0) return 0;
    return static_cast<std::size_t>(std::clamp(slider->Value(), 0.0f, static_cast<float>(count - 1)));
}

void Step(engine::Slider* slider, float by) {
    if (slider != nullptr) slider->SetValue(slider->Value() + by);
}

// The table a tournament Play asks for: the chips are only checked here, and taken when the
// seat is taken at the table, so that a player who never reaches a seat loses nothing.
bool ChooseTournament(GameMode mode, std::int32_t maxPlayers, float smallBlind, float buyIn, float reward,
                      const LobbyLinks& links) {
    auto* selection = PlayerSelection::Instance();
    if (selection == nullptr || !(Chips(links) > buyIn)) return false;
    selection->isPrivateTable = false;
    selection->gameMode = mode;
    selection->maxPlayers = maxPlayers;
    selection->smallBlind = smallBlind;
    selection->buyInAmount = buyIn;
    if (mode == GameMode::SITNGO) {
        selection->selection_SitNGo.reward = reward;
        selection->SetPlayerSelection_SitNGo();
    } else {
        selection->selection_SpinNWin.reward = reward;
        selection->SetPlayerSelection_SpinNWin();
    }
    if (links.joinOrCreateRoom) links.joinOrCreateRoom();
    return true;
}

}  // namespace

void TableOptions_SitNGo::Open() { Reopen(node()); }

void TableOptions_SitNGo::OnEnable() {
    if (slider != nullptr) slider->SetValueWithoutNotify(0);
    SliderValueChanged(0);
    ActivatePanelEffect();
}

void TableOptions_SitNGo::SliderValueChanged(float) {
    if (sitNGoOptions.empty()) return;
    currentSitNGoOption = sitNGoOptions[Position(slider, sitNGoOptions.size())];
    const float buyIn = currentSitNGoOption.buyInAmount;
    if (text_BuyInAmount != nullptr) text_BuyInAmount->text = Money(buyIn);
    if (text_FirstPlacePrize != nullptr) text_FirstPlacePrize->text = Money(FIRST_PRIZE_BUY_INS * buyIn);
    if (text_SecondPlacePrize != nullptr) text_SecondPlacePrize->text = Money(SECOND_PRIZE_BUY_INS * buyIn);
}

void TableOptions_SitNGo::OnClick_PlusSliderValue() { Step(slider, 1); }

void TableOptions_SitNGo::OnClick_MinusSliderValue() { Step(slider, -1); }

void TableOptions_SitNGo::OnClick_Play() {
    const SitNGoOption& option = currentSitNGoOption;
    ChooseTournament(GameMode::SITNGO, MAX_PLAYERS, option.smallBlind, option.buyInAmount,
                     FIRST_PRIZE_BUY_INS * option.buyInAmount, links_);
}

void TableOptions_SpinNWin::Open() { Reopen(node()); }

void TableOptions_SpinNWin::OnEnable() {
    if (slider != nullptr) slider->SetValueWithoutNotify(0);
    SliderValueChanged(0);
    ActivatePanelEffect();
}

void TableOptions_SpinNWin::SliderValueChanged(float) {
    if (allSpinNWinOption.empty()) return;
    currentSpinNWinOption = allSpinNWinOption[Position(slider, allSpinNWinOption.size())];
    const float buyIn = currentSpinNWinOption.buyInAmount;
    if (text_BuyInAmount != nullptr) text_BuyInAmount->text = Money(buyIn);
    if (text_WinnerGetsBetween != nullptr) {
        text_WinnerGetsBetween->text = Money(LEAST_PRIZE_BUY_INS * buyIn) + " - " + Money(MOST_PRIZE_BUY_INS * buyIn);
    }
}

void TableOptions_SpinNWin::OnClick_PlusSliderValue() { Step(slider, 1); }

void TableOptions_SpinNWin::OnClick_MinusSliderValue() { Step(slider, -1); }

void TableOptions_SpinNWin::OnClick_Play() {
    const SpinNWinOption& option = currentSpinNWinOption;
    ChooseTournament(GameMode::SPINNWIN, MAX_PLAYERS, option.smallBlind, option.buyInAmount, option.buyInAmount,
                     links_);
}

// ---- Play with friends ----

void CreateTable_SelectGameMode::Open() { Reopen(node()); }

namespace {

void ChoosePrivate(TableOptions_Holdem* cash, GameType type) {
    auto* selection = PlayerSelection::Instance();
    if (selection == nullptr) return;
    selection->isPrivateTable = true;
    selection->SetGameType(type);
    selection->SetGameMode(GameMode::NORMAL);
    if (cash != nullptr) cash->Open();
}

}  // namespace

void CreateTable_SelectGameMode::OnClick_Texas() { ChoosePrivate(tableOptions, GameType::TEXASHOLDEM); }

void CreateTable_SelectGameMode::OnClick_Omaha() { ChoosePrivate(tableOptions, GameType::OMAHAHOLDEM); }

void JoinTable_EnterRoomID::Open() { Reopen(node()); }

void JoinTable_EnterRoomID::OnClick_JoinRoom() {
    if (input_roomId == nullptr || !links_.joinRoom) return;
    if (auto* loading = LoadingView::Instance()) loading->SetLoadingScreen(true);
    links_.joinRoom(input_roomId->Text());
}

void JoinTable_EnterRoomID::JoinTableFailed(const std::string& errorMessage) {
    if (text_errorMessage != nullptr) text_errorMessage->text = errorMessage;
    if (auto* loading = LoadingView::Instance()) loading->SetLoadingScreen(false);
}

void Options_PlayWithFriends::Open() { Reopen(node()); }

void Options_PlayWithFriends::OnClick_Option_Create() {
    if (createTable_SelectGameMode != nullptr) createTable_SelectGameMode->Open();
}

void Options_PlayWithFriends::OnClick_Option_Join() {
    if (joinTable_EnterRoomID != nullptr) joinTable_EnterRoomID->Open();
}

// ---- Building ----

LobbyPanels BuildLobbyPanels(engine::Node& home, const LobbyContent& content, const LobbyLinks& links) {
    engine::AppScope scope(home.app());
    LobbyPanels panels;
    const Builder base{home, LOBBY_PANEL_ORDER};
    const Builder over{home, LOBBY_PANEL_ORDER + 10};
    const Builder top{home, LOBBY_PANEL_ORDER + 20};

    panels.sitNGo = &BuildSitNGo(base, content, links);
    panels.spinNWin = &BuildSpinNWin(base, content, links);

    auto& friends = base.Panel("Options_PlayWithFriends", {900, 700}, "PLAY WITH FRIENDS");
    panels.playWithFriends = &friends.Parent()->AddBehaviour<Options_PlayWithFriends>();
    panels.playWithFriends->BG_Color = {0, 0, 0, 1};
    Options_PlayWithFriends* f = panels.playWithFriends;
    base.Label(friends, "Caption", "Open a private table and tell your friends its code, or type theirs.", {0, 150},
               {800, 110}, 32);
    base.Button(friends, "button_Create", "CREATE TABLE", {0, 0}, {600, 120}, [f] { f->OnClick_Option_Create(); });
    base.Button(friends, "button_Join", "JOIN TABLE", {0, -160}, {600, 120}, [f] { f->OnClick_Option_Join(); });
    base.Close(friends, *panels.playWithFriends);

    auto& modes = over.Panel("CreateTable_SelectGameMode", {900, 620}, "PRIVATE TABLE");
    panels.selectGameMode = &modes.Parent()->AddBehaviour<CreateTable_SelectGameMode>();
    panels.selectGameMode->BG_Color = {0, 0, 0, 1};
    CreateTable_SelectGameMode* m = panels.selectGameMode;
    over.Button(modes, "button_Texas", "TEXAS HOLD'EM", {0, 60}, {600, 120}, [m] { m->OnClick_Texas(); });
    over.Button(modes, "button_Omaha", "OMAHA", {0, -100}, {600, 120}, [m] { m->OnClick_Omaha(); });
    over.Close(modes, *panels.selectGameMode);

    auto& join = over.Panel("JoinTable_EnterRoomID", {900, 680}, "JOIN TABLE");
    panels.enterRoomID = &join.Parent()->AddBehaviour<JoinTable_EnterRoomID>(links);
    panels.enterRoomID->BG_Color = {0, 0, 0, 1};
    JoinTable_EnterRoomID* j = panels.enterRoomID;
    auto& field = join.Create<engine::TextInput>("input_roomId");
    field.placeholder = "ROOM CODE";
    field.characterLimit = 14;
    field.fontSize = 44;
    field.size = {640, 110};
    field.anchoredPosition = {0, 120};
    field.sortingOrder = over.order + 2;
    field.onSubmit = [j](const std::string&) { j->OnClick_JoinRoom(); };
    panels.enterRoomID->input_roomId = &field;
    panels.enterRoomID->text_errorMessage = &over.Label(join, "text_errorMessage", "", {0, -10}, {800, 110}, 32);
    panels.enterRoomID->text_errorMessage->color = {1.0f, 0.55f, 0.45f, 1};
    over.Button(join, "button_Join", "JOIN", {0, -180}, {480, 120}, [j] { j->OnClick_JoinRoom(); });
    over.Close(join, *panels.enterRoomID);

    // The cash panel comes after the friends' panels so that a private table's choice opens it
    // over them, and the buy-in panel over the cash panel.
    panels.holdem = &BuildHoldem(top, content, links);
    panels.selectBuyIn = &BuildSelectBuyIn(Builder{home, LOBBY_PANEL_ORDER + 30}, links);
    panels.holdem->panel_SelectBuyIn = panels.selectBuyIn;
    panels.selectBuyIn->tableOptions = panels.holdem;
    panels.playWithFriends->createTable_SelectGameMode = panels.selectGameMode;
    panels.playWithFriends->joinTable_EnterRoomID = panels.enterRoomID;
    panels.selectGameMode->tableOptions = panels.holdem;
    return panels;
}

}  // namespace lobby
