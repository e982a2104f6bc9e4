/*
 * Stamps the template's id, size and drawing order onto a new picture, which belongs to the given
 * parent.
 */
#include "table_ui/PictureTemplate.h"

namespace table_ui {

engine::Picture& PictureTemplate::Instantiate(engine::Node& parent, std::string name) const {
    auto& picture = parent.Create<engine::Picture>(std::move(name));
    picture.pictureId = pictureId;
    picture.size = size;
    picture.sortingOrder = sortingOrder;
    return picture;
}

}  // namespace table_ui
