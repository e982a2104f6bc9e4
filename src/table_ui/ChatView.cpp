#include "table_ui/ChatView.h"

#include <algorithm>
#include <cmath>

#include "table_ui/ChatManager.h"

namespace table_ui {
namespace {

std::size_t CodePoints(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

}  // namespace

engine::Label& ChatLineTemplate::Instantiate(engine::Node& list, std::string name, float width) const {
    auto& line = list.Create<engine::Label>(std::move(name));
    line.anchor = {0.5f, 0};
    line.pivot = {0.5f, 0};
    line.size = {width, rowHeight};
    line.fontSize = fontSize;
    line.align = engine::TextAlign::LEFT;
    line.color = color;
    line.sortingOrder = sortingOrder;
    return line;
}

int ChatLineTemplate::RowsFor(const std::string& text, float width) const {
    // An average glyph of the game's font is a little over half the font size wide.
    const float perRow = std::max(1.0f, width / (fontSize * 0.52f));
    const auto rows = static_cast<int>(std::ceil(static_cast<float>(CodePoints(text)) / perRow));
    return std::clamp(rows, 1, MAX_ROWS);
}

void ChatView::OnClick_Preset(int messageIndex) {
    auto* manager = ChatManager::Instance();
    if (manager == nullptr || messageIndex < 0 || messageIndex >= static_cast<int>(manager->presetMessages.size())) {
        return;
    }
    manager->SendChatMessage(manager->presetMessages[static_cast<std::size_t>(messageIndex)]);
}

void ChatView::OnClick_Send() {
    if (if_chatMessage == nullptr) return;
    // The field keeps a line of white space, so the player sees why nothing was sent.
    const std::string typed = if_chatMessage->Text();
    if (IsBlank(typed)) return;
    if (auto* manager = ChatManager::Instance()) manager->SendChatMessage(typed);
    if_chatMessage->SetText("");
}

void ChatView::CreateChatMessage(const std::string& message, ChatLineSender sender) {
    if (parent_chatMessage == nullptr) return;
    const float width = parent_chatMessage->size.x - 2 * LIST_PADDING;
    const std::size_t number = parent_chatMessage->Children().size();
    engine::Label& line = chatMessageTemplate.Instantiate(*parent_chatMessage, "Line" + std::to_string(number), width);
    line.text = message;
    line.size.y = chatMessageTemplate.rowHeight * static_cast<float>(chatMessageTemplate.RowsFor(message, width));
    if (sender == ChatLineSender::LOCAL_PLAYER) line.color = chatMessageTemplate.ownColor;
    LayoutLines();
}

void ChatView::LayoutLines() {
    // Lines only ever move up as new ones arrive, so the walk from the newest stops at the first
    // line that was already out of view.
    const auto& lines = parent_chatMessage->Children();
    const float top = parent_chatMessage->size.y - LIST_PADDING;
    float bottom = LIST_PADDING;
    bool inView = true;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        engine::Node& line = **it;
        if (inView && bottom + line.size.y <= top) {
            line.anchoredPosition = {0, bottom};
            line.SetActive(true);
            bottom += line.size.y;
            continue;
        }
        const bool wasShown = line.ActiveSelf();
        line.SetActive(false);
        inView = false;
        if (!wasShown) break;
    }
}

std::vector<const engine::Label*> ChatView::VisibleLines() const {
    std::vector<const engine::Label*> shown;
    if (parent_chatMessage == nullptr) return shown;
    for (const auto& child : parent_chatMessage->Children()) {
        if (child->ActiveSelf() && child->Kind() == engine::NodeKind::LABEL) {
            shown.push_back(static_cast<const engine::Label*>(child.get()));
        }
    }
    return shown;
}

}  // namespace table_ui
