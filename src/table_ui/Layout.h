#pragma once

#include <string_view>

#include "engine/Geometry.h"

namespace table_ui {

// The table screen is laid out in portrait layout units with the origin at the screen's centre
// and y pointing up; render/ scales this rectangle to the window.
inline constexpr engine::Vec2 LAYOUT_SIZE{1080, 1920};

// The log subsystem of the table's feedback and controls.
inline constexpr std::string_view LOG_SUBSYSTEM = "table_ui";

// Pictures drawn above the cards (the cards use orders 9 and 10).
inline constexpr int SORTING_ORDER_LABEL_BOX = 10;
inline constexpr int SORTING_ORDER_LABEL_ICON = 11;
inline constexpr int SORTING_ORDER_FLYING_CHIP = 12;

}  // namespace table_ui
