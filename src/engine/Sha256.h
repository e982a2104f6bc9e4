#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// SHA-256 (FIPS 180-4), for commitments that peers check against each other: small enough to
// read, and the same digest on every machine. Not meant for passwords or for anything secret.
class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    // Adds bytes to the message; may be called any number of times.
    void Update(std::span<const std::uint8_t> bytes);
    void Update(std::string_view text);
    // The digest of everything added. The hasher is spent afterwards: start a new one.
    Digest Finish();

    static Digest Of(std::span<const std::uint8_t> bytes);
    static Digest Of(std::string_view text);

private:
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_{};
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;
};

// Bytes as lower-case hexadecimal, two digits a byte.
std::string ToHex(std::span<const std::uint8_t> bytes);
// Reads exactly `out.size()` bytes of hexadecimal (either case); false, with `out` unspecified,
// for text of another length or with another character.
bool FromHex(std::string_view text, std::span<std::uint8_t> out);

}  // namespace engine
