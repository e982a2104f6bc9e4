#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Controller.h"
#include "table_ui/EmojiView.h"
#include "table_ui/PictureTemplate.h"

namespace table_ui {

// The emoji a player makes pop up over their own seat: the picker, the emoji buttons and the
// effects that every seated peer shows over the sender's seat for a few seconds.
class EmojiManager : public engine::Controller<EmojiManager> {
public:
    static constexpr float SCALE_SECONDS = 0.3f;
    static constexpr double EFFECT_SECONDS = 5;
    // How long an effect takes to pop up, and to fade at the end of its time.
    static constexpr float POP_SECONDS = 0.3f;
    static constexpr float FADE_SECONDS = 0.4f;
    // Effects over one seat at once stand a little apart, so each can be seen.
    static constexpr float STACK_OFFSET = 46;
    // The emoji faces the art has painters for ("emoji/0" onwards).
    static constexpr int EMOJI_COUNT = 12;

    // Builds the emoji button on the table, the picker (hidden) and the layer the effects show
    // on, under `parent`, a screen-sized node centred on the screen; one template per emoji.
    static EmojiManager& Create(engine::Node& parent, std::string name);
    // Adds one button per emoji template to `grid`, in rows of `columns`, each sending its emoji.
    static void CreateEmojiButtons(engine::Node& grid, const std::vector<PictureTemplate>& templates, int columns,
                                   float cell, int sortingOrder);
    static std::string EmojiPictureId(int emojiIndex) { return "emoji/" + std::to_string(emojiIndex); }

    EmojiView* emojiView = nullptr;
    // The dimming behind the open picker, shown and faded with it.
    engine::Picture* image_Dim = nullptr;
    std::vector<PictureTemplate> emojiTemplates;
    engine::Button* button_Emoji = nullptr;
    engine::Node* effectsLayer = nullptr;
    // The world position of a seat's avatar by seat index; the table screen sets it. It answers
    // for any index.
    std::function<engine::Vec2(int)> seatPositionOf;

    void OnClick_OpenEmojiView();
    void OnClick_CloseEmojiView();
    // Sends emoji `emojiType` from the local seat, then closes the chat window.
    void OnClick_Emoji(int emojiType);
    // Shows emoji `emojiIndex` over seat `playerIndex` for EFFECT_SECONDS.
    void PlayEmoji(int playerIndex, int emojiIndex);

    struct Effect {
        int seat = -1;
        int emojiIndex = -1;
        engine::Picture* picture = nullptr;
    };
    // The effects on show now, oldest first.
    const std::vector<Effect>& Effects() const { return effects_; }

private:
    void Remove(engine::Picture* picture);
    std::vector<Effect> effects_;
    int made_ = 0;
};

}  // namespace table_ui
