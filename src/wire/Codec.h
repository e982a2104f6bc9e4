#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Result.h"
#include "wire/Messages.h"

namespace wire {

// A frame is one WebSocket binary message (or one in-process delivery): one or more messages,
// each written as [type byte][payload length][payload]. Every field is checked against the
// limits of Limits.h when read; a frame that breaks any rule is refused whole.

// Appends one message to `frame`.
void AppendMessage(std::string& frame, const ClientMessage& message);
void AppendMessage(std::string& frame, const ServerMessage& message);

std::string EncodeFrame(const ClientMessage& message);
std::string EncodeFrame(const ServerMessage& message);

engine::Result<std::vector<ClientMessage>> DecodeClientFrame(std::string_view frame);
engine::Result<std::vector<ServerMessage>> DecodeServerFrame(std::string_view frame);

// Checks applied before sending, the same the reader applies, so a peer learns of a request
// it must not send before the service closes its connection for it.
engine::Status CheckName(std::string_view name, std::string_view what);
engine::Status CheckProperties(const Properties& properties, std::string_view what);
std::size_t EncodedSize(const Properties& properties);

// Messages whose type names read well in logs ("CreateRoom", "CallDelivery").
std::string_view MessageName(const ClientMessage& message);
std::string_view MessageName(const ServerMessage& message);

}  // namespace wire
