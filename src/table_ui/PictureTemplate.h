#pragma once

#include <string>

#include "engine/Geometry.h"
#include "engine/Scene.h"

namespace table_ui {

// The look of a small object that is made, flown across the table and removed again (the coin
// of a collected bet, the chip of a tip): each use makes a fresh picture from it.
struct PictureTemplate {
    std::string pictureId;
    engine::Vec2 size{64, 64};
    int sortingOrder = 0;

    engine::Picture& Instantiate(engine::Node& parent, std::string name) const;
};

}  // namespace table_ui
