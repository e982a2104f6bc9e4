#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Sha256.h"

namespace {

std::string HexOf(std::string_view message) {
    return engine::ToHex(engine::Sha256::Of(message));
}

// The FIPS 180-4 examples and the NIST byte-oriented vectors: the empty message, one block, a
// message whose padding needs a second block, two blocks, and a million bytes.
TEST(Sha256, StandardVectors) {
    struct Case {
        std::string message;
        std::string_view digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqr"
         "stu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // 55 and 56 bytes: the last length that fits the first block, and the first that does not.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.message.size()));
        EXPECT_EQ(HexOf(c.message), c.digest);
    }
}

// Feeding a message in pieces of any size gives the digest of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::string message;
    for (int i = 0; i < 300; ++i) message += static_cast<char>(i * 7 + 3);
    const auto whole = engine::Sha256::Of(message);
    for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 128u}) {
        engine::Sha256 hasher;
        for (std::size_t at = 0; at < message.size(); at += piece) {
            hasher.Update(std::string_view(message).substr(at, piece));
        }
        EXPECT_EQ(hasher.Finish(), whole) << "pieces of " << piece;
    }
}

TEST(Sha256, HexReadsBackAndRefusesWhatIsNotHex) {
    const std::array<std::uint8_t, 4> bytes{0x00, 0x9f, 0xa0, 0xff};
    EXPECT_EQ(engine::ToHex(bytes), "009fa0ff");
    std::array<std::uint8_t, 4> read{};
    EXPECT_TRUE(engine::FromHex("009FA0ff", read));
    EXPECT_EQ(read, bytes);
    for (std::string_view bad : {"", "009fa0f", "009fa0ff0", "009fa0fg", "0x9fa0ff", " 09fa0ff"}) {
        EXPECT_FALSE(engine::FromHex(bad, read)) << '"' << bad << '"';
    }
}

}  // namespace
