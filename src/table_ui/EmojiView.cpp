/*
 * Passes the picker's close press on to the EmojiManager, if one exists.
 */
#include "table_ui/EmojiView.h"

#include "table_ui/EmojiManager.h"

namespace table_ui {

void EmojiView::OnClick_CloseEmojiView() {
    if (auto* manager = EmojiManager::Instance()) manager->OnClick_CloseEmojiView();
}

}  // namespace table_ui
