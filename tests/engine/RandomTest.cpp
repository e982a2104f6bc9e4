#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>

#include "engine/Random.h"

namespace {

TEST(Random, SameSeedGivesSameSequenceOnEveryMachine) {
    engine::Random a(42), b(42);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.NextU64(), b.NextU64());
}

// Known outputs pin the algorithm (xoshiro256** seeded through SplitMix64, bounded draws by
// multiply-and-reject): a change here changes every replay and simulation. The values come from
// the published reference algorithms, not from this code.
TEST(Random, KnownSeedsGiveTheReferenceOutputs) {
    engine::Random raw(42);
    const std::array<std::uint64_t, 4> words{0x15780b2e0c2ec716ULL, 0x6104d9866d113a7eULL, 0xae17533239e499a1ULL,
                                             0xecb8ad4703b360a1ULL};
    for (std::uint64_t word : words) EXPECT_EQ(raw.NextU64(), word);

    engine::Random cards(1);
    const std::array<std::uint32_t, 8> draws{36, 27, 29, 20, 36, 7, 3, 19};
    for (std::uint32_t draw : draws) EXPECT_EQ(cards.Below(52), draw);
}

TEST(Random, RangesStayInsideTheirBounds) {
    engine::Random random(7);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int value = random.Range(-3, 4);
        ASSERT_GE(value, -3);
        ASSERT_LT(value, 4);
        seen.insert(value);
        const float f = random.Range(0.5f, 1.5f);
        ASSERT_GE(f, 0.5f);
        ASSERT_LE(f, 1.5f);
    }
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(random.Range(5, 5), 5);
    EXPECT_EQ(random.Below(0), 0u);
}

TEST(SecureRandom, StaysBelowItsBound) {
    engine::SecureRandom secure;
    for (int i = 0; i < 1000; ++i) ASSERT_LT(secure.Below(52), 52u);
}

}  // namespace
