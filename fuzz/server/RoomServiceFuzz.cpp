// Drives the room service with what four peers might send, in any order: the input is a
// sequence of [peer byte][length byte][frame bytes], plus a byte of 0xFF that lets time pass
// (so timeouts fire). Whatever arrives, the service must not crash and its books must balance.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "server/rooms/RoomService.h"
#include "server/rooms/TableRoomRules.h"
#include "wire/Codec.h"

namespace {

struct NullLink final : server::PeerLink {
    void Send(std::shared_ptr<const std::string> frame) override {
        // Whatever the service sends must be readable by a client.
        if (!wire::DecodeServerFrame(*frame).ok()) std::abort();
    }
    void Close() override { closed = true; }
    bool closed = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr int PEERS = 4;
    // The table's property rules, so that their checks meet every kind of input too.
    server::RoomServiceSettings settings = server::TableRoomServiceSettings();
    settings.peerTimeoutSeconds = 5.0;
    server::RoomService service(std::move(settings));
    double now = 0;
    std::vector<server::PeerId> ids;
    std::vector<std::shared_ptr<NullLink>> links;
    for (int i = 0; i < PEERS; ++i) {
        links.push_back(std::make_shared<NullLink>());
        ids.push_back(service.Connect(links.back(), "fuzz", now));
    }
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t peer = data[at++];
        if (peer == 0xFF) {
            now += 3.0;
            service.Advance(now);
            continue;
        }
        if (at >= size) break;
        const std::size_t length = data[at++];
        const std::size_t take = length < size - at ? length : size - at;
        const std::string_view frame(reinterpret_cast<const char*>(data + at), take);
        at += take;
        const auto index = peer % PEERS;
        if (peer & 0x80) {
            service.Disconnect(ids[index], now);  // the connection drops; reconnect it
            links[index] = std::make_shared<NullLink>();
            ids[index] = service.Connect(links[index], "fuzz", now);
        } else {
            service.Receive(ids[index], frame, now);
        }
        const auto metrics = service.Metrics();
        if (metrics.playersInRooms > metrics.connections || metrics.rooms > metrics.playersInRooms) std::abort();
    }
    service.Shutdown();
    const auto metrics = service.Metrics();
    if (metrics.connections != 0 || metrics.rooms != 0 || metrics.playersInRooms != 0) std::abort();
    return 0;
}
