#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace engine {

// The characters (code points) of well-formed UTF-8 text: "Zoë" is 3, an emoji 1. Nullopt for
// anything else: a stray or truncated sequence, an overlong form, a surrogate, or a code point
// past U+10FFFF.
std::optional<std::size_t> Utf8Length(std::string_view text);

inline bool IsValidUtf8(std::string_view text) { return Utf8Length(text).has_value(); }

}  // namespace engine
