#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Result.h"
#include "wire/Value.h"

namespace wire {

// The arguments of a remote call, encoded by the sending peer and decoded by each receiving
// peer. The service relays these bytes untouched and never decodes them.
engine::Result<std::string> EncodeArguments(std::span<const Value> arguments);
engine::Result<std::vector<Value>> DecodeArguments(std::string_view bytes);

}  // namespace wire
