/*
 * Builds a seat's move label and animates it from hidden, through open, to collected. The laid-out
 * position, icon offset and box scale are recorded once, before any animation changes them, and
 * later runs return to those values. Showing a move chains tweens through their completion
 * callbacks, while collecting runs as a routine that closes the box, launches a coin and hides the
 * label. Both entry points first stop a running collect and kill the label's tweens, so two
 * animations never drive the same nodes. Hidden here means scaled to zero, not switched off.
 */
#include "table_ui/PlayerStatusLabel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/App.h"
#include "engine/Log.h"
#include "table_ui/Layout.h"
#include "table_ui/SpritesManager.h"

namespace table_ui {

PlayerStatusLabel& PlayerStatusLabel::Create(engine::Node& parent, std::string name) {
    auto& root = parent.Create(std::move(name));
    root.size = {240, 64};

    auto& box = root.Create("container_AmountText");
    box.pivot = {0, 0.5f};  // the box opens from the icon towards the right
    box.anchoredPosition = {-80, 0};
    box.size = {190, 48};
    // The background has to stay the box's first child, because ShowPlayerStatusLabel reaches it
    // through Child(0).
    auto& background = box.Create<engine::Picture>("Background");
    background.pictureId = "label/amount_box";
    background.size = box.size;
    background.sortingOrder = SORTING_ORDER_LABEL_BOX;
    auto& text = box.Create<engine::Label>("text_Amount");
    text.anchoredPosition = {15, 0};
    text.size = {150, 44};
    text.fontSize = 30;
    text.bold = true;
    text.sortingOrder = SORTING_ORDER_LABEL_BOX;

    auto& icon = root.Create<engine::Picture>("sr_status");
    // At 64 wide the icon covers x -120 to -56, so it overlaps the box's left edge at -80 and the
    // box seems to open from behind it.
    icon.anchoredPosition = {-88, 0};
    icon.size = {64, 64};
    icon.sortingOrder = SORTING_ORDER_LABEL_ICON;

    auto& label = root.AddBehaviour<PlayerStatusLabel>();
    label.sr_status = &icon;
    label.container_AmountText = &box;
    label.text_Amount = &text;
    return label;
}

std::string PlayerStatusLabel::DefaultFormatAmount(float amount) {
    // NaN and infinity would otherwise print as words. Finite amounts round to whole dollars: 12.6
    // gives "$13", and -0.4 rounds to negative zero, which is replaced so that it reads "$0"
    // rather than "$-0".
    if (!std::isfinite(amount)) return "$0";
    const double whole = std::round(static_cast<double>(amount));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "$%.0f", whole == 0 ? 0.0 : whole);
    return buffer;
}

void PlayerStatusLabel::Start() {
    // A move that came before the start has already recorded the layout and may be showing; hiding
    // the label here would wipe it out.
    if (layoutRecorded_) return;
    RecordLayout();
    node().scale = {0, 0};
}

// Has to run while the nodes still stand as built: once a show has begun, the icon's x and the
// box's x scale are 0 and would be recorded as the defaults.
void PlayerStatusLabel::RecordLayout() {
    defaultPosition = node().anchoredPosition;
    defaultLocalX_sr_Status = sr_status->anchoredPosition.x;
    defaultScale_container_AmountText = container_AmountText->scale;
    layoutRecorded_ = true;
}

void PlayerStatusLabel::KillTweens() {
    auto& tweens = app().GetTweens();
    tweens.Kill(node());
    tweens.Kill(*sr_status);
    tweens.Kill(*container_AmountText);
    tweens.Kill(*text_Amount);
}

// The move's enum value is the index of its icon. Without a sprite store the id is built directly
// from the same number.
void PlayerStatusLabel::SetStatus_Sprite(table::MoveType moveType) {
    const int index = static_cast<int>(moveType);
    const SpritesManager* sprites = SpritesManager::Of(app());
    sr_status->pictureId =
        sprites != nullptr ? sprites->GetSprite_MoveStatus(index) : SpritesManager::MoveStatusId(index);
}

// An emptied formatAmount falls back to whole dollars, since calling an empty std::function
// throws.
void PlayerStatusLabel::SetStatus_Amount(float amount) {
    text_Amount->text = formatAmount ? formatAmount(amount) : DefaultFormatAmount(amount);
}

void PlayerStatusLabel::ShowPlayerStatusLabel(table::MoveType moveType, float amountInCurrentRound) {
    if (!layoutRecorded_) RecordLayout();
    // A move during the collect of the previous betting round takes over from it.
    if (collecting_) StopRoutine(std::exchange(collecting_, {}));
    KillTweens();

    text_Amount->sortingOrder = SORTING_ORDER_LABEL_BOX;
    if (auto* background = dynamic_cast<engine::Picture*>(container_AmountText->Child(0))) {
        background->sortingOrder = SORTING_ORDER_LABEL_BOX;
    }
    sr_status->sortingOrder = SORTING_ORDER_LABEL_ICON;

    // The closed starting pose: icon centred, box squeezed to no width at its normal height, text
    // transparent. The tweens below open it from here.
    node().scale = {0, 0};
    sr_status->anchoredPosition = {0, 0};
    container_AmountText->scale = {0, defaultScale_container_AmountText.y};
    text_Amount->color.a = 0;
    SetStatus_Sprite(moveType);

    auto& tweens = app().GetTweens();
    // A fold with nothing in front of the seat shows its icon alone: no empty chip box.
    const bool showsAmount = !(moveType == table::MoveType::FOLD && !(amountInCurrentRound > 0));
    // The steps run one after another: 0.3 s to grow, 0.4 s for the box to open while the icon
    // slides aside, then 0.3 s for the text, so an amount is readable after about 1 s. A fold with
    // 0 stops after the growth; a check with 0 still opens its box.
    tweens.Scale(node(), 1.0f, GROW_SECONDS).OnComplete([this, amountInCurrentRound, showsAmount] {
        auto& t = app().GetTweens();
        SetStatus_Amount(amountInCurrentRound);
        if (!showsAmount) return;
        t.AnchoredMove(*sr_status, {defaultLocalX_sr_Status, sr_status->anchoredPosition.y}, ICON_SLIDE_SECONDS);
        t.Scale(*container_AmountText, defaultScale_container_AmountText, BOX_OPEN_SECONDS).OnComplete([this] {
            app().GetTweens().ColorTo(*text_Amount, engine::Color::White(), TEXT_FADE_SECONDS);
        });
    });
}

void PlayerStatusLabel::CollectToMainPotAnimationEffect(float aniamtionDuration, float betAmountCurrentRound) {
    if (!layoutRecorded_) RecordLayout();
    if (collecting_) StopRoutine(std::exchange(collecting_, {}));
    KillTweens();
    // A negative or non-finite duration becomes 0, which keeps the wait and the tweens finite.
    const float duration = std::isfinite(aniamtionDuration) ? std::max(0.0f, aniamtionDuration) : 0.0f;
    collecting_ = StartRoutine(Collect(duration, betAmountCurrentRound));
}

engine::Routine PlayerStatusLabel::Collect(float duration, float bet) {
    const float half = duration / 2;
    auto& tweens = app().GetTweens();
    tweens.AnchoredMove(*sr_status, {0, sr_status->anchoredPosition.y}, half);
    tweens.Scale(*container_AmountText, {0, container_AmountText->scale.y}, half);
    co_await engine::Wait(half);
    // The coin goes first because it starts from the label's current position. Its tween belongs
    // to the coin, so the reset's KillTweens does not stop the flight.
    if (bet > 0) SendCoinToPot(half);
    ResetToLaidOutHidden();
    // Clears the handle so that a later show or collect does not try to stop a finished routine.
    collecting_ = {};
}

void PlayerStatusLabel::SendCoinToPot(float duration) {
    // Without a pot the coin is skipped with a warning, and Collect still goes on to reset the
    // label.
    if (mainPotContainer == nullptr || mainPotContainer->Destroyed()) {
        engine::Log::Warning(LOG_SUBSYSTEM, "a bet was collected with no main pot to fly to");
        return;
    }
    const SpritesManager* sprites = SpritesManager::Of(app());
    const PictureTemplate coinLook =
        sprites != nullptr ? sprites->coinTemplate
                           : PictureTemplate{SpritesManager::COIN_ID, {64, 64}, SORTING_ORDER_FLYING_CHIP};
    // The coin flies in the pot's layer so that it stays visible while the label is hidden.
    engine::Node& layer = mainPotContainer->Parent() != nullptr ? *mainPotContainer->Parent() : *node().Parent();
    engine::Picture& coin = coinLook.Instantiate(layer, node().name + "_Coin");
    auto& face = coin.Create<engine::Picture>("Icon");
    face.pictureId = sr_status->pictureId;
    // The move's icon rides on the coin at 70% of its size, 44.8 units on a 64-unit coin, one
    // sorting step above it.
    face.size = coin.size * 0.7f;
    face.sortingOrder = coin.sortingOrder + 1;
    coin.SetWorldPosition(node().WorldPosition());
    engine::Picture* flying = &coin;
    app().GetTweens().Move(coin, mainPotContainer->WorldPosition(), duration).OnComplete([flying] {
        flying->Destroy();
    });
}

void PlayerStatusLabel::ResetToLaidOutHidden() {
    // Tweens still running would overwrite the restored values on their next step.
    KillTweens();
    node().anchoredPosition = defaultPosition;
    sr_status->anchoredPosition.x = defaultLocalX_sr_Status;
    container_AmountText->scale = defaultScale_container_AmountText;
    node().scale = {0, 0};
}

}  // namespace table_ui
