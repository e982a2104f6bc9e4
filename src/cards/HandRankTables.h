#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "cards/Hand.h"

namespace cards {

// Lookup tables for the river, built once from GetCardWeight itself: every rank multiset is
// classified by the rules, so the tables can never disagree with them.
//
// Hands are numbered by strength ("ordinals": 0 is no hand, a greater ordinal a better hand,
// equal ordinals equal type and weights). A hand that is not a flush is classified by the
// multiset of its ranks alone and a flush by the set of its ranks alone, so multisets are
// looked up by their index in the combinatorial number system (ColexIndex) or, for seven
// cards, by a perfect hash of their rank counts, and flushes by their rank mask.
namespace hand_tables {

inline constexpr int RANKS = 13;
// Multisets of five of the thirteen ranks, including the thirteen impossible ones (five of a
// rank), which stay 0.
inline constexpr std::size_t MULTISETS_5 = 6188;   // C(17, 5)
inline constexpr std::size_t PAIR_MULTISETS = 91;  // C(14, 2)
// How many weights a hand of each type carries.
inline constexpr std::array<std::size_t, HAND_TYPE_COUNT> WEIGHT_COUNT{0, 5, 4, 3, 3, 1, 5, 2, 2, 1, 1};

// One hand's type and weights in 24 bits, ordered exactly as IsBetterHand orders hands: type
// first, then the weights from the first. Hands of one type carry the same number of weights,
// and every weight fits in four bits.
inline std::uint32_t PackedKey(const Hand& hand) {
    std::uint32_t key = static_cast<std::uint32_t>(hand.handType) << 20;
    for (std::size_t i = 0; i < hand.weights.size(); ++i) {
        key |= static_cast<std::uint32_t>(hand.weights[i]) << (16 - 4 * i);
    }
    return key;
}

// The type and weights of a packed key. All five places are written whatever the type (the
// unused ones get 0), which keeps the loop free of branches on the type.
inline void Unpack(std::uint32_t key, Hand& hand) {
    hand.handType = static_cast<HandType>(key >> 20);
    hand.weights.resize(HAND_SIZE);
    for (std::size_t i = 0; i < HAND_SIZE; ++i) hand.weights[i] = static_cast<std::int32_t>((key >> (16 - 4 * i)) & 15);
    hand.weights.resize(WEIGHT_COUNT[static_cast<std::size_t>(hand.handType)]);
}

// The rank counts of a hand, three bits a rank from the two up: one card of rank r is
// 1 << (3 * r). Five or seven cards never overflow a field, as no rank has more than four.
constexpr std::uint64_t RankCode(unsigned rank) {
    return std::uint64_t{1} << (3 * rank);
}

// What an ordinal stands for: its packed key (bits 40 up) and the rank counts of its five
// cards (RankCode sums, bits 0 to 38).
inline constexpr unsigned INFO_KEY_SHIFT = 40;
inline constexpr std::uint64_t INFO_COUNTS_MASK = (std::uint64_t{1} << 39) - 1;

struct Common {
    // Term[i][r]: the share of the i-th smallest rank r in a multiset's index, C(r + i, i + 1).
    std::array<std::array<std::uint32_t, RANKS>, HAND_SIZE> colexTerm{};
    // By ordinal.
    std::vector<std::uint64_t> ordinalInfo;
    // By the ColexIndex of five ranks.
    std::vector<std::uint16_t> rank5;
    // By the mask of five ranks; every other mask is 0.
    std::array<std::uint16_t, 1 << RANKS> flush5{};
    // The index of a multiset of two ranks, in either order.
    std::array<std::uint8_t, RANKS * RANKS> pairIndex{};
};

// Texas Hold'em on the river: two hole cards and five community cards, every five of the seven.
struct Texas {
    // The best five of seven ranks, by CountsSlot of the seven's rank counts: a perfect hash of
    // the 49205 multisets of seven ranks, a bucket's displacement moving its multisets to free
    // slots, so that the counts summed card by card need no sorting.
    std::vector<std::uint16_t> rank7;
    std::vector<std::uint16_t> displacement;
    std::uint64_t bucketFactor = 0;
    std::uint64_t slotFactor = 0;
    // The best flush of a suit's rank mask (five to seven ranks; 0 for fewer).
    std::array<std::uint16_t, 1 << RANKS> flush7{};
    // By ordinal: its packed key (from bit INFO_KEY_SHIFT) and its five cards as picks of
    // PICK_BITS each, the lowest first: 4 * rank + n for the n-th card of the rank (from 0),
    // ranks ascending, so that picks name places in a table of each rank's cards in slot order.
    std::vector<std::uint64_t> ordinalPicks;
};

inline constexpr unsigned PICK_BITS = 6;

inline constexpr unsigned COUNTS_SLOT_BITS = 16;
inline constexpr unsigned COUNTS_BUCKET_BITS = 14;

inline std::uint32_t CountsSlot(const Texas& t, std::uint64_t counts) {
    const auto bucket = static_cast<std::uint32_t>((counts * t.bucketFactor) >> (64 - COUNTS_BUCKET_BITS));
    const auto slot = static_cast<std::uint32_t>((counts * t.slotFactor) >> (64 - COUNTS_SLOT_BITS));
    return slot ^ t.displacement[bucket];
}

// Omaha on the river: exactly two of the four hole cards with exactly three of the five
// community cards.
struct Omaha {
    // The best non-flush hand of a pair of hole ranks with any three of five board ranks, by
    // the board's ColexIndex times PAIR_MULTISETS plus the pair's index: one board's entries
    // lie together, so a seat touches a few cache lines.
    std::vector<std::uint16_t> pairWithBoard;
};

// The index of K ranks given in ascending order among all multisets of K ranks: the
// non-decreasing r0..rK-1 become the strictly increasing r_i + i, whose combinatorial number is
// the sum of C(r_i + i, i + 1).
template <std::size_t K>
std::uint32_t ColexIndex(const Common& c, const std::array<int, K>& sortedRanks) {
    static_assert(K <= HAND_SIZE, "colexTerm has a row for each of five ranks");
    std::uint32_t index = 0;
    for (std::size_t i = 0; i < K; ++i) index += c.colexTerm[i][static_cast<std::size_t>(sortedRanks[i])];
    return index;
}

const Common& GetCommon();
// Built on first use; each holds only what its game needs.
const Texas& GetTexas();
const Omaha& GetOmaha();

// Bytes the three tables hold, for the record.
std::size_t TableBytes();

}  // namespace hand_tables
}  // namespace cards
