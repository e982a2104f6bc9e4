/*
 * Hands chip amounts to the engine's short money format, adding nothing.
 */
#include "net/STATIC_STRINGS.h"

#include "engine/NumberText.h"

namespace net {

std::string STATIC_STRINGS::GetFormattedValue(float value) { return engine::FormatShortMoney(value); }

}  // namespace net
