#pragma once

#include <string>

#include "engine/Scene.h"

namespace table_ui {

// The private table's code, kept in view on the band above the table's rail, between the menu
// button and the share button, so that it can be read out to the friends being asked.
engine::Label& ShowRoomCode(engine::Node& screen, const std::string& code);

}  // namespace table_ui
