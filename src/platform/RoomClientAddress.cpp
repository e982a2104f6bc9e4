/*
 * Turns a room service address into HOST:PORT text and back, putting an IPv6 host in brackets. The
 * path takes no part: ToString leaves it out and parsing keeps its default.
 */
#include "platform/RoomClientAddress.h"

#include <charconv>

namespace platform {

std::string RoomClientAddress::ToString() const {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

engine::Result<RoomClientAddress> ParseRoomClientAddress(std::string_view text) {
    const auto fail = [&] { return engine::Fail("\"" + std::string(text) + "\" is not HOST:PORT"); };
    RoomClientAddress address;
    std::string_view portText;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        // The size test comes before text[close + 1] is read, so "[::1]" with no port fails here.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return fail();
        address.host = std::string(text.substr(1, close - 1));
        portText = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        // A second colon outside brackets is refused: "::1:7777" could be split in more than one
        // way.
        if (colon == std::string_view::npos || text.find(':') != colon) return fail();
        address.host = std::string(text.substr(0, colon));
        portText = text.substr(colon + 1);
    }
    if (address.host.empty() || portText.empty()) return fail();
    unsigned port = 0;
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars stops at the first non-digit, so the end test refuses "80x". The range test must
    // precede the cast, which would turn 65536 into 0.
    if (error != std::errc() || end != portText.data() + portText.size() || port > 65535) {
        return engine::Fail("\"" + std::string(portText) + "\" is not a port number (0 to 65535)");
    }
    address.port = static_cast<std::uint16_t>(port);
    return address;
}

}  // namespace platform
