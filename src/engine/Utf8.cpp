/*
 * Walks the bytes once, checking each sequence in full before stepping past it, so a single bad
 * byte voids the whole count and empty text counts as 0.
 */
#include "engine/Utf8.h"

#include <cstdint>

namespace engine {

std::optional<std::size_t> Utf8Length(std::string_view text) {
    std::size_t count = 0;
    std::size_t i = 0;
    const auto n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        ++count;
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        // 0xC0 and 0xC1 could only start overlong forms; past 0xF4 lies beyond U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            return std::nullopt;
        }
        // Must come before the loop below, which reads text[i + k] up to k = length - 1.
        if (i + length > n) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            // Each continuation byte adds six bits: 0xC3 0xAB starts as 3, then 3 * 64 + 0x2B =
            // 0xEB, the ë.
            code = (code << 6) | (next & 0x3F);
        }
        // The lead byte alone cannot rule these out: 0xE0 0x80 0x80 decodes to 0, and 0xF4 0x90
        // 0x80 0x80 to 0x110000.
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))) return std::nullopt;
        if (code >= 0xD800 && code <= 0xDFFF) return std::nullopt;
        i += length;
    }
    return count;
}

}  // namespace engine
