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

float ChatView::LineWidth() const {
    return parent_chatMessage == nullptr ? 0 : parent_chatMessage->size.x - 2 * LIST_PADDING - SCROLL_COLUMN;
}

void ChatView::CreateChatMessage(const std::string& message, ChatLineSender sender) {
    if (parent_chatMessage == nullptr) return;
    const float width = LineWidth();
    const std::size_t number = parent_chatMessage->Children().size();
    engine::Label& line = chatMessageTemplate.Instantiate(*parent_chatMessage, "Line" + std::to_string(number), width);
    line.anchoredPosition.x = -SCROLL_COLUMN / 2;
    line.text = message;
    line.size.y = chatMessageTemplate.rowHeight * static_cast<float>(chatMessageTemplate.RowsFor(message, width));
    if (sender == ChatLineSender::LOCAL_PLAYER) line.color = chatMessageTemplate.ownColor;
    line.SetActive(false);
    // A player reading older lines keeps them in view.
    if (scrolledBack_ > 0) ++scrolledBack_;
    LayoutLines();
}

void ChatView::OnClick_ScrollOlder() {
    // Nothing older to bring in once the oldest line is in view.
    if (shownFirst_ == 0 || shownFirst_ > shownLast_) return;
    const int lines = static_cast<int>(parent_chatMessage->Children().size());
    scrolledBack_ = std::min(scrolledBack_ + SCROLL_LINES, lines - 1);
    LayoutLines();
}

void ChatView::OnClick_ScrollNewer() {
    scrolledBack_ = std::max(0, scrolledBack_ - SCROLL_LINES);
    LayoutLines();
}

void ChatView::LayoutLines() {
    // Only the lines in view are touched: the ones shown so far go out, then the view is filled
    // from its bottom edge up, starting at the newest line not scrolled below it.
    const auto& lines = parent_chatMessage->Children();
    for (std::size_t i = shownFirst_; i <= shownLast_ && i < lines.size(); ++i) lines[i]->SetActive(false);
    shownFirst_ = 1;
    shownLast_ = 0;
    if (lines.empty()) return;
    const float top = parent_chatMessage->size.y - LIST_PADDING;
    float bottom = LIST_PADDING;
    const std::size_t newest = lines.size() - 1 - static_cast<std::size_t>(scrolledBack_);
    for (std::size_t i = newest + 1; i-- > 0;) {
        engine::Node& line = *lines[i];
        // The newest line in view always shows, cut off at the top if it is taller than the list.
        if (i != newest && bottom + line.size.y > top) break;
        line.anchoredPosition.y = bottom;
        line.SetActive(true);
        bottom += line.size.y;
        shownFirst_ = i;
        shownLast_ = newest;
    }
    if (button_ScrollOlder != nullptr) button_ScrollOlder->interactable = shownFirst_ > 0;
    if (button_ScrollNewer != nullptr) button_ScrollNewer->interactable = scrolledBack_ > 0;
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
