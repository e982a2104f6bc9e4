#include "account/NickName.h"

#include <cstdint>

namespace account {

engine::Result<std::size_t> CountCharacters(std::string_view utf8) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
        } else {
            return engine::Fail("the text is not UTF-8: a stray byte at " + std::to_string(i));
        }
        if (i + length > utf8.size()) return engine::Fail("the text is not UTF-8: it ends inside a character");
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) return engine::Fail("the text is not UTF-8: a broken character at " + std::to_string(i));
            point = (point << 6) | (next & 0x3F);
        }
        constexpr std::uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < SMALLEST[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return engine::Fail("the text is not UTF-8: an invalid character at " + std::to_string(i));
        }
        i += length;
        ++count;
    }
    return count;
}

bool IsNickNameLongEnough(std::string_view utf8) {
    const auto count = CountCharacters(utf8);
    return count.ok() && count.value() > NICKNAME_MIN_EXCLUSIVE;
}

}  // namespace account
