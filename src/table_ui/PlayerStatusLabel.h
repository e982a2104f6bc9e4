#pragma once

#include <functional>
#include <string>

#include "engine/Scene.h"
#include "table/TableTypes.h"

namespace table_ui {

// A seat's move label: the icon of the seat's last move and its bet in the betting round. It
// grows in when the seat moves and, when the betting round ends, closes and sends a coin to the
// main pot.
class PlayerStatusLabel : public engine::Behaviour {
public:
    static constexpr float GROW_SECONDS = 0.3f;
    static constexpr float ICON_SLIDE_SECONDS = 0.3f;
    static constexpr float BOX_OPEN_SECONDS = 0.4f;
    static constexpr float TEXT_FADE_SECONDS = 0.3f;

    // Builds the label (icon on the left, amount box opening to its right) under `parent`. The
    // builder places it and sets `mainPotContainer`; the laid-out values are recorded when the
    // screen starts, or by the first move if that comes earlier.
    static PlayerStatusLabel& Create(engine::Node& parent, std::string name);

    // Whole dollars, until the table screen hands in the short money form.
    static std::string DefaultFormatAmount(float amount);

    engine::Picture* sr_status = nullptr;
    // The amount box; its first child is the box's background picture.
    engine::Node* container_AmountText = nullptr;
    engine::Label* text_Amount = nullptr;
    engine::Vec2 defaultPosition;
    float defaultLocalX_sr_Status = 0;
    engine::Vec2 defaultScale_container_AmountText{1, 1};
    // Where collected bets fly to.
    engine::Node* mainPotContainer = nullptr;
    std::function<std::string(float)> formatAmount = DefaultFormatAmount;

    void ShowPlayerStatusLabel(table::MoveType moveType, float amountInCurrentRound);
    void CollectToMainPotAnimationEffect(float aniamtionDuration, float betAmountCurrentRound);
    void SetStatus_Sprite(table::MoveType moveType);
    void SetStatus_Amount(float amount);

    void Start() override;

private:
    void RecordLayout();
    void KillTweens();
    void ResetToLaidOutHidden();
    void SendCoinToPot(float duration);
    engine::Routine Collect(float duration, float bet);

    bool layoutRecorded_ = false;
    engine::RoutineHandle collecting_;
};

}  // namespace table_ui
