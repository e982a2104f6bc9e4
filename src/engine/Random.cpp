/*
 * Provides a repeatable generator and a cryptographic one behind the same bounded draw. Random
 * expands its seed into four state words, and each helper draws from NextU64, so the order and
 * number of calls decide all later values. SecureRandom keeps no state of its own and asks
 * libsodium, initialised on first use.
 */
#include "engine/Random.h"

#include <sodium.h>

#include "engine/Assert.h"

namespace engine {
namespace {

std::uint64_t SplitMix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// k must lie from 1 to 63, since a shift by 64 is undefined.
std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

void EnsureSodium() {
    static const bool ready = sodium_init() >= 0;
    POKER_ASSERT(ready, "libsodium failed to initialise");
}

}  // namespace

Random::Random(std::uint64_t seed) { Seed(seed); }

Random Random::FromEntropy() { return Random(SecureRandom::U64()); }

void Random::Seed(std::uint64_t seed) {
    std::uint64_t state = seed;
    // Four successive outputs differ from one another, so even seed 0 avoids the all-zero state,
    // from which the generator would return only zeros.
    for (auto& word : s_) word = SplitMix64(state);
}

std::uint64_t Random::NextU64() {
    const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    // Taken before s_[1] changes below; reordering these steps changes every seeded sequence.
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

std::uint32_t Random::Below(std::uint32_t bound) {
    if (bound == 0) return 0;
    // Lemire's multiply-and-reject: unbiased, and the same sequence on every platform.
    std::uint64_t product = std::uint64_t{NextU32()} * bound;
    auto low = static_cast<std::uint32_t>(product);
    if (low < bound) {
        // This is 2^32 mod bound, 4 for bound 6, and draws with a lower half under it are
        // repeated. A draw of 3000000000 gives product 18000000000, whose upper half is 4.
        const std::uint32_t threshold = static_cast<std::uint32_t>(-bound) % bound;
        while (low < threshold) {
            product = std::uint64_t{NextU32()} * bound;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<std::uint32_t>(product >> 32);
}

int Random::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    // Subtracting in 64 bits avoids overflow when the ends are far apart.
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(maxExclusive) - min);
    return static_cast<int>(static_cast<std::int64_t>(min) + Below(span));
}

float Random::Range(float min, float max) {
    if (!(max > min)) return min;
    // 24 random bits over 2^24 - 1 steps reach both ends exactly.
    const float t = static_cast<float>(NextU32() >> 8) / 16777215.0f;
    return min + (max - min) * t;
}

float Random::Value01() { return static_cast<float>(NextU32() >> 8) / 16777216.0f; }

std::uint32_t SecureRandom::Below(std::uint32_t bound) {
    if (bound == 0) return 0;
    EnsureSodium();
    return randombytes_uniform(bound);
}

std::uint64_t SecureRandom::U64() {
    EnsureSodium();
    std::uint64_t value = 0;
    randombytes_buf(&value, sizeof value);
    return value;
}

}  // namespace engine
