#pragma once

#include "server/rooms/RoomService.h"

namespace server {

// Who may write which property of a poker table's room: the rules every room service of this
// game runs with (the daemon, and the in-process network of tests, the simulator and the
// client's offline play).
RoomPropertyRules TablePropertyRules();

// The default settings of a table's room service: the usual peer timeout and the table's rules.
RoomServiceSettings TableRoomServiceSettings();

}  // namespace server
