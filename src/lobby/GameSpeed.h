#pragma once

#include <cstdint>

namespace lobby {

// The speed chosen for a cash table; it travels as its number in the room code.
enum class GameSpeed : std::int32_t {
    NORMAL = 0,
    FAST = 1,
};

}  // namespace lobby
