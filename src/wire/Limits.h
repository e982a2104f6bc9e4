#pragma once

#include <cstddef>
#include <cstdint>

namespace wire {

// Version of the frame format below. A server refuses a peer that speaks another one.
inline constexpr std::uint32_t PROTOCOL_VERSION = 1;

// A frame from a peer to the service (one WebSocket message holding one or more messages).
inline constexpr std::size_t MAX_CLIENT_FRAME_BYTES = 64 * 1024;
// Messages in one frame from a peer. Each costs the service work to answer, however small it
// is, so a frame may not pack tens of thousands of them.
inline constexpr std::size_t MAX_CLIENT_FRAME_MESSAGES = 256;
// A frame from the service may hold a room snapshot with every player's properties.
inline constexpr std::size_t MAX_SERVER_FRAME_BYTES = 4 * 1024 * 1024;
// The service stops adding messages to an outgoing frame once it reaches this size.
inline constexpr std::size_t SERVER_BATCH_BYTES = 256 * 1024;

// Room names, nicknames, game versions, remote-call names and property keys.
inline constexpr std::size_t MAX_NAME_BYTES = 64;
// An access token in a Hello (a signed JWT of a few hundred bytes).
inline constexpr std::size_t MAX_ACCESS_TOKEN_BYTES = 2048;
// A text value inside a property table.
inline constexpr std::size_t MAX_PROPERTY_TEXT_BYTES = 1024;
// Keys in one property table, and the size of the whole table once encoded.
inline constexpr std::size_t MAX_PROPERTIES = 64;
inline constexpr std::size_t MAX_PROPERTIES_BYTES = 8 * 1024;
// Names of lobby-visible properties given when a room is created.
inline constexpr std::size_t MAX_LOBBY_KEYS = 16;
// A remote call: its argument count, one text argument, and all arguments once encoded.
inline constexpr std::size_t MAX_ARGUMENTS = 32;
inline constexpr std::size_t MAX_TEXT_ARGUMENT_BYTES = 32 * 1024;
inline constexpr std::size_t MAX_ARGUMENTS_BYTES = 48 * 1024;
// The largest room; a room created with maximum 0 takes this many.
inline constexpr int MAX_ROOM_PLAYERS = 255;
// Players listed in one room snapshot.
inline constexpr std::size_t MAX_SNAPSHOT_PLAYERS = MAX_ROOM_PLAYERS;

}  // namespace wire
