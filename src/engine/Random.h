#pragma once

#include <cstdint>

namespace engine {

// A source of unbiased whole numbers below a bound: either the app's seeded generator or the
// cryptographic one. Code that draws what players must not predict takes this interface so
// tests can hand it a seeded generator.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A whole number in [0, bound), unbiased; bound 0 gives 0.
    virtual std::uint32_t Below(std::uint32_t bound) = 0;
};

// The app's shared pseudo-random generator (xoshiro256**). Its output, and that of every
// helper below, is the same on every machine and standard library for a given seed, which
// replays and simulations rely on. The product seeds it from OS entropy; tests give a seed.
class Random final : public RandomSource {
public:
    explicit Random(std::uint64_t seed);
    static Random FromEntropy();

    void Seed(std::uint64_t seed);
    std::uint64_t NextU64();
    std::uint32_t NextU32() { return static_cast<std::uint32_t>(NextU64() >> 32); }

    // A whole number in [0, bound), unbiased; bound 0 gives 0.
    std::uint32_t Below(std::uint32_t bound) override;
    // A whole number in [min, maxExclusive); returns min when the range is empty.
    int Range(int min, int maxExclusive);
    // A float in [min, max] (both ends reachable, as game code expects of a float range).
    float Range(float min, float max);
    // A float in [0, 1).
    float Value01();

private:
    std::uint64_t s_[4]{};
};

// Cryptographic randomness for what players must not predict (the shuffle, room codes).
// Backed by the OS through libsodium.
class SecureRandom final : public RandomSource {
public:
    std::uint32_t Below(std::uint32_t bound) override;
    static std::uint64_t U64();
};

}  // namespace engine
