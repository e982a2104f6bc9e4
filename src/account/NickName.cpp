/*
 * Measures a nickname in code points and compares that count with the exclusive minimum.
 */
#include "account/NickName.h"

#include "engine/Utf8.h"

namespace account {

engine::Result<std::size_t> CountCharacters(std::string_view utf8) {
    const auto count = engine::Utf8Length(utf8);
    if (!count) return engine::Fail("the text is not UTF-8");
    return *count;
}

bool IsNickNameLongEnough(std::string_view utf8) {
    const auto count = CountCharacters(utf8);
    // A failed count holds no value, so ok() has to be tested first.
    return count.ok() && count.value() > NICKNAME_MIN_EXCLUSIVE;
}

}  // namespace account
