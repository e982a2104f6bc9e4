/*
 * Hands the settings to the maker function that matches the transport kind and returns the harness
 * it builds. A kind outside the two handled cases yields a null pointer.
 */
#include "RoomHarness.h"

namespace roomtest {

std::unique_ptr<RoomHarness> CreateInProcessHarness(server::RoomServiceSettings settings);
std::unique_ptr<RoomHarness> CreateWebSocketHarness(server::RoomServiceSettings settings);

std::unique_ptr<RoomHarness> RoomHarness::Create(TransportKind kind, server::RoomServiceSettings settings) {
    switch (kind) {
        case TransportKind::IN_PROCESS: return CreateInProcessHarness(settings);
        case TransportKind::WEBSOCKET: return CreateWebSocketHarness(settings);
    }
    return nullptr;
}

}  // namespace roomtest
