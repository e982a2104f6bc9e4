/*
 * Pins down the JSON form of a deal record: the exact text written, what a reader forgives, and
 * what it refuses. Expected texts are put together by hand, so a change in key order or spacing
 * shows up even if writing and reading still agree with each other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/CardsData.h"

namespace cards {
namespace {

std::string EmptyRecordJson() {
    std::string seats;
    for (int i = 0; i < MAX_SEATS; ++i) seats += std::string(i ? "," : "") + R"({"cardIndices":[-1,-1,-1,-1]})";
    return R"({"playersCardInfo":[)" + seats + R"(],"communityCardsIndices":[-1,-1,-1,-1,-1]})";
}

TEST(CardsData, WritesCompactJsonWithTheFieldsInOrder) {
    EXPECT_EQ(CardsData{}.ToJson(), EmptyRecordJson());

    CardsData data;
    // 0 and 51 are the two ends of the card range, and -1 marks an empty slot.
    data.playersCardInfo[0].cardIndices = {0, 51, -1, -1};
    data.playersCardInfo[8].cardIndices = {12, 13, 14, 15};
    data.communityCardsIndices = {1, 2, 3, 4, 5};
    const std::string json = data.ToJson();
    std::string expected = R"({"playersCardInfo":[{"cardIndices":[0,51,-1,-1]},)";
    // Seats 1 to 7 were left alone but are still written, so a seat's position in the array is its
    // number.
    for (int i = 1; i < 8; ++i) expected += R"({"cardIndices":[-1,-1,-1,-1]},)";
    expected += R"({"cardIndices":[12,13,14,15]}],"communityCardsIndices":[1,2,3,4,5]})";
    EXPECT_EQ(json, expected);

    auto back = CardsData::FromJson(json);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, data);
}

TEST(CardsData, ReadsKeysByNameAndToleratesMissingAndExtraKeys) {
    auto reordered =
        CardsData::FromJson(R"({"extra":{"nested":[1,2]},"communityCardsIndices":[7,8,9],)"
                            R"("playersCardInfo":[{"note":"x","cardIndices":[20,21]},{},null,{"cardIndices":null}]})");
    ASSERT_TRUE(reordered.ok()) << reordered.error();
    // A short array fills from the front and the rest stay -1.
    EXPECT_EQ(reordered->communityCardsIndices, (std::array<std::int32_t, 5>{7, 8, 9, -1, -1}));
    EXPECT_EQ(reordered->playersCardInfo[0].cardIndices, (std::array<std::int32_t, 4>{20, 21, -1, -1}));
    // Seats 1 to 3 were given as an empty object, null and a null list, and the later seats not at
    // all; they all read as empty.
    for (int seat = 1; seat < MAX_SEATS; ++seat) {
        EXPECT_EQ(reordered->playersCardInfo[seat], PlayersCardInfo{}) << seat;
    }

    auto empty = CardsData::FromJson("{}");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, CardsData{});

    // Numbers that name no card are kept; applying the record leaves those slots empty.
    auto strange = CardsData::FromJson(R"({"communityCardsIndices":[60,-7]})");
    ASSERT_TRUE(strange.ok());
    EXPECT_EQ(strange->communityCardsIndices[0], 60);
    EXPECT_EQ(strange->communityCardsIndices[1], -7);
}

TEST(CardsData, RejectsDamagedRecordsWithAReason) {
    const std::string full = CardsData{}.ToJson();
    // One seat too many. The empty objects themselves are acceptable, as the test above shows, so
    // only the count can be the reason for refusal.
    std::string tenSeats = R"({"playersCardInfo":[)";
    for (int i = 0; i < 10; ++i) tenSeats += std::string(i ? "," : "") + "{}";
    tenSeats += "]}";
    // Covers wrong top-level values, cut or trailing text, wrong types, lists that are too long
    // and numbers that are no 32-bit integer. 4294967296 is 2^32 and would wrap to 0 if merely
    // narrowed; -2147483649 is one below the smallest value. The last two nest thousands of levels
    // deep and must come back as errors, not exhaust the stack.
    const std::vector<std::string> bad{
        "",
        "not json",
        "[]",
        "42",
        "null",
        full.substr(0, full.size() / 2),
        full + "x",
        R"({"playersCardInfo":5})",
        R"({"playersCardInfo":[5]})",
        tenSeats,
        R"({"playersCardInfo":[{"cardIndices":[1,2,3,4,5]}]})",
        R"({"playersCardInfo":[{"cardIndices":"1,2"}]})",
        R"({"communityCardsIndices":[1,2,3,4,5,6]})",
        R"({"communityCardsIndices":[1.5]})",
        R"({"communityCardsIndices":["3"]})",
        R"({"communityCardsIndices":[true]})",
        R"({"communityCardsIndices":[4294967296]})",
        R"({"communityCardsIndices":[-2147483649]})",
        R"({"communityCardsIndices":[1e20]})",
        std::string(20000, '['),
        "{\"playersCardInfo\":" + std::string(5000, '[') + std::string(5000, ']') + "}",
    };
    for (const auto& text : bad) {
        auto result = CardsData::FromJson(text);
        // Only the first 80 characters are printed, because some of the inputs are thousands long.
        EXPECT_FALSE(result.ok()) << text.substr(0, 80);
        if (!result.ok()) {
            EXPECT_FALSE(result.error().empty());
        }
    }
}

}  // namespace
}  // namespace cards
