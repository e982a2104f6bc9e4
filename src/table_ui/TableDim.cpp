/*
 * Creates the dimming picture switched off and fully transparent, then fades it in or out on
 * request.
 */
#include "table_ui/TableDim.h"

#include "table_ui/Layout.h"

namespace table_ui {

engine::Picture& CreateTableDim(engine::Node& parent, int sortingOrder) {
    auto& dim = parent.Create<engine::Picture>("image_Dim");
    dim.pictureId = "ui/dim";
    dim.anchor = {0.5f, 1};
    // Anchor and pivot both sit at the top edge, so the 170 units taken off the height stay
    // uncovered at the bottom.
    dim.pivot = {0.5f, 1};
    dim.size = {LAYOUT_SIZE.x, LAYOUT_SIZE.y - CONTROLS_BAND_HEIGHT};
    dim.color = {0, 0, 0, 0};
    dim.sortingOrder = sortingOrder;
    dim.SetActive(false);
    return dim;
}

void ShowTableDim(engine::Tweens& tweens, engine::Picture& dim, bool shown, float seconds) {
    // A show during the fade-out wins: the fade-out's switch-off must not follow.
    tweens.Kill(dim);
    if (shown) {
        // Switched on before the fade, since the picture is inactive when created and after a
        // completed fade-out.
        dim.SetActive(true);
        tweens.Fade(dim, TABLE_DIM_ALPHA, seconds);
        return;
    }
    engine::Picture* self = &dim;
    tweens.Fade(dim, 0.0f, seconds).OnComplete([self] { self->SetActive(false); });
}

}  // namespace table_ui
