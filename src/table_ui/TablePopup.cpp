#include "table_ui/TablePopup.h"

#include "table_ui/Layout.h"
#include "table_ui/TableDim.h"

namespace table_ui {

TablePopup CreateTablePopup(engine::Node& parent, const std::string& name, engine::Vec2 size) {
    const engine::Vec2 band{LAYOUT_SIZE.x, LAYOUT_SIZE.y - CONTROLS_BAND_HEIGHT};
    auto& root = parent.Create(name);
    root.anchor = {0.5f, 1};
    root.pivot = {0.5f, 1};
    root.size = band;
    // The dimming is a picture of its own: a tint on the root would fade the content too.
    auto& background = root.Create<engine::Picture>("PanelBackground");
    background.pictureId = "ui/dim";
    background.size = band;
    background.color = engine::Color::Clear();
    background.sortingOrder = SORTING_ORDER_POPUP;
    auto& blocker = root.Create<engine::Button>("Blocker");
    blocker.size = band;
    blocker.sortingOrder = SORTING_ORDER_POPUP;
    auto& sub = root.Create<engine::Picture>("SubPanel");
    sub.pictureId = "ui/panel";
    sub.size = size;
    sub.sortingOrder = SORTING_ORDER_POPUP + 1;
    auto& close = sub.Create<engine::Button>("BtnClose");
    close.pictureId = "ui/button_close";
    close.size = {100, 100};
    close.anchoredPosition = {size.x / 2 - 40, size.y / 2 - 40};
    close.sortingOrder = SORTING_ORDER_POPUP + 4;
    auto& effect = root.AddBehaviour<ui::PanelEffect>(ui::EnumEffect::Effect2, &background, &sub, &close);
    ui::PanelEffect* e = &effect;
    close.AddListener([e] { e->onClick_PanelDisable(); });
    root.SetActive(false);
    return {&root, &sub, &close, &effect};
}

engine::Picture& CreateTableNotice(engine::Node& parent, const std::string& name) {
    auto& notice = parent.Create<engine::Picture>(name);
    notice.pictureId = "ui/message_strip";
    notice.size = {700, 120};
    notice.anchoredPosition = {0, -200};
    notice.sortingOrder = SORTING_ORDER_NOTICE;
    auto& text = notice.Create<engine::Label>("Text");
    text.size = {660, 100};
    text.fontSize = 40;
    text.bold = true;
    text.sortingOrder = SORTING_ORDER_NOTICE + 1;
    // Long enough to be read.
    notice.AddBehaviour<ui::SinglePanelEffect>().DeactiveTime = 1.5f;
    notice.SetActive(false);
    return notice;
}

}  // namespace table_ui
