#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "wire/Value.h"

namespace net {

// Room and player properties are read the same whether a peer wrote the native value or its
// text form ("True", "40", "12.5"); an unreadable value reads as absent.

// The value as text: whole numbers in decimal, floats in their shortest form, flags as
// "True"/"False".
std::string ValueText(const wire::Value& value);
const wire::Value* FindProperty(const wire::Properties& properties, std::string_view key);
// An unpublished or unreadable flag reads as false.
bool ReadFlag(const wire::Properties& properties, std::string_view key);
std::optional<int> ReadInt(const wire::Properties& properties, std::string_view key);
std::optional<float> ReadFloat(const wire::Properties& properties, std::string_view key);

}  // namespace net
