/*
 * Runs one table of byte strings through the code point count and the validity check. Well-formed
 * text has a length, and malformed text has none: Zo followed by a two-byte letter is four bytes
 * but counts 3.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/Utf8.h"

namespace {

TEST(Utf8, CountsTheCharactersOfWellFormedTextAndRefusesTheRest) {
    const struct {
        const char* what;
        std::string text;
        std::optional<std::size_t> length;
    } cases[] = {
        {"empty", "", 0},
        {"ASCII", "Ann", 3},
        {"two-byte letter", "Zo\xC3\xAB", 3},
        {"emoji", "\xF0\x9F\x82\xA1", 1},
        {"last code point", "\xF4\x8F\xBF\xBF", 1},
        {"stray continuation byte", "A\x80", std::nullopt},
        {"ends inside a character", "Zo\xC3", std::nullopt},
        {"overlong two-byte form", "\xC0\xAF", std::nullopt},
        {"overlong three-byte form", "\xE0\x80\xAF", std::nullopt},
        {"surrogate", "\xED\xA0\x80", std::nullopt},
        {"past U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
        {"byte that starts nothing", "\xF8\x88\x80\x80\x80", std::nullopt},
        {"broken continuation", "\xE2\x28\xA1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine::Utf8Length(c.text), c.length) << c.what;
        // Both functions must agree. Testing has_value, not the number, keeps the empty text valid
        // at length 0.
        EXPECT_EQ(engine::IsValidUtf8(c.text), c.length.has_value()) << c.what;
    }
}

}  // namespace
