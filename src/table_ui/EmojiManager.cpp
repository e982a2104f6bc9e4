/*
 * Lets the player pick an emoji and shows the emoji of all seats as short effects on the table.
 * Picking and showing are separate paths: OnClick_Emoji only passes the choice to the network and
 * closes the windows, while PlayEmoji puts a picture over a seat and draws nothing until
 * seatPositionOf is set. Each effect is listed in effects_ from its creation until its timer calls
 * Remove, and that list decides how emoji on the same seat are spread out.
 */
#include "table_ui/EmojiManager.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/Log.h"
#include "net/NetworkManager.h"
#include "table_ui/ChatManager.h"
#include "table_ui/Layout.h"
#include "table_ui/TableDim.h"

namespace table_ui {
namespace {

// Effects draw above the seats, their cards and move labels, below the player's controls.
constexpr int kEffectOrder = 22;
// Base of the picker's layers: the dimming lies at 39, the panel at 40, the emoji buttons at 41
// and the close button at 42.
constexpr int kPickerOrder = 40;
constexpr float kEffectSize = 150;

}  // namespace

EmojiManager& EmojiManager::Create(engine::Node& parent, std::string name) {
    auto& root = parent.Create(std::move(name));
    root.size = LAYOUT_SIZE;

    auto& layer = root.Create("Effects");
    layer.size = LAYOUT_SIZE;

    // Above the chat button at the lower right of the table, over the hole cards: the raise
    // panel opens at the lower left.
    auto& button = root.Create<engine::Button>("button_Emoji");
    button.pictureId = "ui/button_emoji";
    button.anchor = {1, 0};
    button.anchoredPosition = {-95, 510};
    button.size = {120, 120};
    button.sortingOrder = 24;

    std::vector<PictureTemplate> templates;
    for (int k = 0; k < EMOJI_COUNT; ++k)
        templates.push_back({EmojiPictureId(k), {kEffectSize, kEffectSize}, kEffectOrder});

    constexpr int columns = 4;
    constexpr float cell = 150;
    // Rounds up so that a partly filled last row still gets its height: nine emoji would take (9 +
    // 3) / 4 = 3 rows.
    const int rows = (EMOJI_COUNT + columns - 1) / columns;
    // The open picker sits over the table dimmed behind it, like the chat window.
    auto& dim = CreateTableDim(root, kPickerOrder - 1);
    auto& picker = root.Create<engine::Picture>("EmojiView");
    picker.pictureId = "ui/panel";
    picker.size = {cell * columns + 80, cell * static_cast<float>(rows) + 150};
    picker.anchoredPosition = {0, -250};
    picker.sortingOrder = kPickerOrder;
    auto& close = picker.Create<engine::Button>("button_Close");
    close.pictureId = "ui/button_close";
    close.anchoredPosition = {picker.size.x / 2 - 50, picker.size.y / 2 - 50};
    close.size = {80, 80};
    close.sortingOrder = kPickerOrder + 2;
    auto& grid = picker.Create("Grid");
    grid.size = {cell * columns, cell * static_cast<float>(rows)};
    grid.anchoredPosition = {0, -30};
    // The templates are still needed here for their picture ids; they are moved into the manager
    // only further down. The buttons can be built before the manager exists because they look it
    // up when clicked.
    CreateEmojiButtons(grid, templates, columns, cell, kPickerOrder + 1);
    auto& view = picker.AddBehaviour<EmojiView>();
    view.button_Close = &close;
    view.grid = &grid;
    EmojiView* viewSelf = &view;
    close.AddListener([viewSelf] { viewSelf->OnClick_CloseEmojiView(); });
    picker.SetActive(false);

    auto& manager = root.AddBehaviour<EmojiManager>();
    manager.emojiView = &view;
    manager.image_Dim = &dim;
    manager.emojiTemplates = std::move(templates);
    manager.button_Emoji = &button;
    manager.effectsLayer = &layer;
    EmojiManager* self = &manager;
    button.AddListener([self] { self->OnClick_OpenEmojiView(); });
    return manager;
}

// Fills the grid row by row from the upper left, centred on the grid node. The buttons hold no
// pointer to a manager or window, so the same grid can also serve the chat window's emoji tab.
void EmojiManager::CreateEmojiButtons(engine::Node& grid, const std::vector<PictureTemplate>& templates, int columns,
                                      float cell, int sortingOrder) {
    const int count = static_cast<int>(templates.size());
    const int rows = (count + columns - 1) / std::max(1, columns);
    for (int k = 0; k < count; ++k) {
        const int column = k % columns, row = k / columns;
        auto& button = grid.Create<engine::Button>("button_Emoji" + std::to_string(k));
        button.pictureId = templates[static_cast<std::size_t>(k)].pictureId;
        button.size = {cell * 0.86f, cell * 0.86f};
        // With 4 columns of 150 the centres lie at x = -225, -75, 75 and 225; three rows lie at y
        // = 150, 0 and -150.
        button.anchoredPosition = {(static_cast<float>(column) - static_cast<float>(columns - 1) / 2) * cell,
                                   (static_cast<float>(rows - 1) / 2 - static_cast<float>(row)) * cell};
        button.sortingOrder = sortingOrder;
        button.AddListener([k] {
            if (auto* manager = EmojiManager::Instance()) manager->OnClick_Emoji(k);
        });
    }
}

void EmojiManager::OnClick_OpenEmojiView() {
    engine::Node& picker = emojiView->node();
    auto& tweens = app().GetTweens();
    // A close still under way would go on shrinking the picker and switch it off at its end, so it
    // has to go before the picker grows again.
    tweens.Kill(picker);
    picker.scale = {0, 0};
    picker.SetActive(true);
    tweens.Scale(picker, 1.0f, SCALE_SECONDS);
    if (image_Dim) ShowTableDim(tweens, *image_Dim, true, SCALE_SECONDS);
}

void EmojiManager::OnClick_CloseEmojiView() {
    engine::Node* picker = &emojiView->node();
    auto& tweens = app().GetTweens();
    tweens.Kill(*picker);
    // The picker is switched off only after the shrink, otherwise the animation would not be seen.
    // Until then ActiveSelf still answers true.
    tweens.Scale(*picker, 0.0f, SCALE_SECONDS).OnComplete([picker] { picker->SetActive(false); });
    if (image_Dim) ShowTableDim(tweens, *image_Dim, false, SCALE_SECONDS);
}

// Sends the choice without drawing anything itself; the picture appears only through PlayEmoji.
// The windows close whether or not the emoji was sent.
void EmojiManager::OnClick_Emoji(int emojiType) {
    auto* network = net::NetworkManager::Instance();
    // Only seated peers show emoji, and a peer without a seat has none to show it over.
    if (network != nullptr && network->myAbsoluteIndex != -1) {
        network->PlayEmoji_OnNetwork(emojiType);
    } else {
        engine::Log::Info(LOG_SUBSYSTEM, "an emoji was chosen without a seat; it is not sent");
    }
    // The choice is made: neither the chat window nor the picker stays in the way.
    if (auto* chat = ChatManager::Instance()) chat->CloseChat();
    if (emojiView != nullptr && emojiView->node().ActiveSelf()) OnClick_CloseEmojiView();
}

void EmojiManager::PlayEmoji(int playerIndex, int emojiIndex) {
    // Checked before anything is created, since the index is used directly to pick a template
    // below.
    if (emojiIndex < 0 || emojiIndex >= static_cast<int>(emojiTemplates.size())) {
        engine::Log::Warning(LOG_SUBSYSTEM, "emoji " + std::to_string(emojiIndex) + " of seat " +
                                                std::to_string(playerIndex) + " is not one of the table's emoji");
        return;
    }
    if (!seatPositionOf || effectsLayer == nullptr) {
        engine::Log::Warning(LOG_SUBSYSTEM, "an emoji arrived before the table knew the seats' positions");
        return;
    }
    const auto onSeat = std::count_if(effects_.begin(), effects_.end(),
                                      [playerIndex](const Effect& e) { return e.seat == playerIndex; });
    // Emoji still showing on a seat push the next one aside: with two there, the third moves 2 *
    // STACK_OFFSET to the right and 1 * STACK_OFFSET up. The fifth starts again at the seat
    // itself, so the row does not wander off.
    const float step = static_cast<float>(onSeat % 4);
    engine::Picture& picture = emojiTemplates[static_cast<std::size_t>(emojiIndex)].Instantiate(
        *effectsLayer, "Emoji" + std::to_string(made_++) + "_Seat" + std::to_string(playerIndex));
    picture.SetWorldPosition(seatPositionOf(playerIndex) +
                             engine::Vec2{STACK_OFFSET * step, 0.5f * STACK_OFFSET * step});
    picture.scale = {0, 0};
    auto& tweens = app().GetTweens();
    tweens.Scale(picture, 1.0f, POP_SECONDS).SetEase(engine::Ease::OUT_BACK);
    // The delay makes the fade end at EFFECT_SECONDS, just when the timer below removes the
    // picture.
    tweens.Fade(picture, 0, FADE_SECONDS).SetDelay(static_cast<float>(EFFECT_SECONDS) - FADE_SECONDS);
    effects_.push_back({playerIndex, emojiIndex, &picture});
    engine::Picture* shown = &picture;
    // Every effect has its own timer, so several can overlap and a new emoji does not shorten an
    // older one.
    Invoke(EFFECT_SECONDS, [this, shown] { Remove(shown); });
}

// Looks the picture up by address and does nothing if it is no longer listed. The entry goes
// before the picture is destroyed, so effects_ does not keep a pointer to a destroyed node, and
// the seat's count drops for the next PlayEmoji.
void EmojiManager::Remove(engine::Picture* picture) {
    const auto it =
        std::find_if(effects_.begin(), effects_.end(), [picture](const Effect& e) { return e.picture == picture; });
    if (it == effects_.end()) return;
    effects_.erase(it);
    picture->Destroy();
}

}  // namespace table_ui
