#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Result.h"

namespace platform {

// Where a room service listens: "HOST:PORT", with an IPv6 host in brackets ("[::1]:7777").
struct RoomClientAddress {
    std::string host;
    std::uint16_t port = 0;
    std::string path = "/rooms";

    std::string ToString() const;
};

engine::Result<RoomClientAddress> ParseRoomClientAddress(std::string_view text);

}  // namespace platform
