#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Result.h"
#include "engine/Scene.h"
#include "table_ui/PictureTemplate.h"

namespace table_ui {

// The dealer figure above the table: its hand that reaches out for each dealt card, the chip of
// a tip that flies to it and the speech cloud with one of its lines.
class Dealer : public engine::Behaviour {
public:
    static constexpr float REACH_SECONDS = 0.15f;
    static constexpr float TIP_FLIGHT_SECONDS = 1;
    static constexpr float CLOUD_SCALE_SECONDS = 0.3f;
    static constexpr float CLOUD_STAY_SECONDS = 2;

    // Builds the dealer under `parent`: resting hand shown, cloud shrunk to nothing. The screen
    // builder fills `messages` (LoadMessages) and `seatPositionOf`.
    static Dealer& Create(engine::Node& parent, std::string name);

    // The dealer's lines from a content file: a JSON array of non-empty texts.
    static engine::Result<std::vector<std::string>> LoadMessages(const std::string& path);
    // The same from the file's text; `fileName` names the file in errors.
    static engine::Result<std::vector<std::string>> ParseMessages(std::string_view json, std::string_view fileName);

    engine::Picture* handIn = nullptr;
    engine::Picture* handOut = nullptr;
    PictureTemplate chipTemplate{"chip/tip", {56, 56}, 12};
    std::vector<std::string> messages;
    engine::Node* dialogCloud = nullptr;
    engine::Label* text_dialog = nullptr;
    // The world position of a seat by seat index; the table screen sets it. It receives the index
    // of the tip message as it came and answers for any value.
    std::function<engine::Vec2(int)> seatPositionOf;

    void DealCard();
    // A chip flies from the seat to the dealer, who says one of its lines.
    void TipEffect(int playerIndex);
    void ShowDialogCloud();

private:
    engine::Routine Cloud();
    engine::RoutineHandle handBack_;
    engine::RoutineHandle cloud_;
};

}  // namespace table_ui
