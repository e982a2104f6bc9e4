#pragma once

#include <cstddef>
#include <string_view>

#include "engine/Result.h"

namespace account {

// A nickname must be longer than this many characters.
inline constexpr std::size_t NICKNAME_MIN_EXCLUSIVE = 3;
inline constexpr std::string_view NICKNAME_TOO_SHORT_MESSAGE = "Nick Name Is Too Short";

// The characters a player sees in a UTF-8 text: its code points ("Zoë" is 3, an emoji is 1).
// Text that is not valid UTF-8 (a stray or truncated sequence, an overlong form, a surrogate)
// is an error.
engine::Result<std::size_t> CountCharacters(std::string_view utf8);

// Whether the nickname is long enough: more than NICKNAME_MIN_EXCLUSIVE characters, so 4 is
// the shortest accepted. Invalid UTF-8 is never accepted.
bool IsNickNameLongEnough(std::string_view utf8);

}  // namespace account
