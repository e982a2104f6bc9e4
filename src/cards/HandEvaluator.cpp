#include "cards/HandEvaluator.h"

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cards/CardsCombination.h"
#include "cards/HandRankTables.h"

namespace cards {
namespace {

// ---------------------------------------------------------------------------------------------
// Candidate orders, built at compile time from the combination tables.

constexpr std::uint8_t H0 = 0, H1 = 1;

constexpr std::uint8_t CommunitySlot(std::int32_t position) {
    return static_cast<std::uint8_t>(COMMUNITY_SLOT_BASE + position);
}

// The hole-card pairs of Omaha in the order they are tried.
constexpr std::array<std::array<std::uint8_t, 2>, 6> OMAHA_PAIRS{{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}};

// Up to 60 candidates (the Omaha river).
struct CandidateList {
    std::array<CandidateHand, 60> items{};
    std::size_t count = 0;

    // Hole-card slots first, then the combination's community positions in the entry's order.
    constexpr void Add(std::span<const std::uint8_t> holeSlots, std::span<const std::int32_t> positions) {
        CandidateHand candidate;
        std::size_t n = 0;
        for (const std::uint8_t slot : holeSlots) candidate.slots[n++] = slot;
        for (const std::int32_t position : positions) candidate.slots[n++] = CommunitySlot(position);
        items[count++] = candidate;
    }
    constexpr std::span<const CandidateHand> View() const { return {items.data(), count}; }
};

template <std::size_t N>
constexpr void AddEach(CandidateList& list, std::span<const std::uint8_t> holeSlots,
                       const std::array<CardsCombination, N>& combinations) {
    for (const CardsCombination& combination : combinations) list.Add(holeSlots, combination.Positions());
}

enum class Variant { TEXAS, OMAHA };
enum class Street { FLOP, TURN, RIVER };

constexpr CardsCombination FLOP_POSITIONS{{0, 1, 2, -1, -1}, 3};

constexpr CandidateList BuildCandidates(Variant variant, Street street) {
    CandidateList list;
    const std::array<std::uint8_t, 2> bothHoleCards{H0, H1};
    const std::array<std::uint8_t, 1> firstHoleCard{H0};
    const std::array<std::uint8_t, 1> secondHoleCard{H1};
    if (variant == Variant::TEXAS) {
        switch (street) {
            case Street::FLOP: list.Add(bothHoleCards, FLOP_POSITIONS.Positions()); break;
            case Street::TURN:
                AddEach(list, bothHoleCards, combination_TURN_3);
                AddEach(list, firstHoleCard, combination_TURN_4);
                AddEach(list, secondHoleCard, combination_TURN_4);
                break;
            case Street::RIVER:
                AddEach(list, bothHoleCards, combination_RIVER_3);
                AddEach(list, firstHoleCard, combination_RIVER_4);
                AddEach(list, secondHoleCard, combination_RIVER_4);
                AddEach(list, {}, combination_RIVER_5);
                break;
        }
        return list;
    }
    for (const auto& pair : OMAHA_PAIRS) {
        switch (street) {
            case Street::FLOP: list.Add(pair, FLOP_POSITIONS.Positions()); break;
            case Street::TURN: AddEach(list, pair, combination_TURN_3); break;
            case Street::RIVER: AddEach(list, pair, combination_RIVER_3); break;
        }
    }
    return list;
}

// A street's candidates as the fast evaluation walks them: every candidate is its first two
// cards (a "pair" of slots) and its last three (a "triple", always community cards), and the
// distinct pairs and triples are worked out once per seat.
struct Plan {
    CandidateList candidates;
    std::array<std::array<std::uint8_t, 2>, 8> pairs{};
    std::size_t pairCount = 0;
    std::array<std::array<std::uint8_t, 3>, 10> triples{};
    std::size_t tripleCount = 0;
    std::array<std::uint8_t, 60> pairOf{};
    std::array<std::uint8_t, 60> tripleOf{};
    // The hole-card slots and community positions the street reads, and the pairs that hold
    // no hole card.
    std::array<std::uint8_t, 4> holeSlots{};
    std::size_t holeSlotCount = 0;
    std::array<std::uint8_t, 5> boardSlots{};
    std::size_t boardSlotCount = 0;
    std::array<bool, 8> boardPair{};
    // Whether every triple is community cards only (it is, for both games on every street).
    bool triplesOnBoard = true;
};

template <typename Array, std::size_t N>
constexpr std::uint8_t FindOrAdd(Array& items, std::size_t& count, const std::array<std::uint8_t, N>& item) {
    for (std::size_t i = 0; i < count; ++i) {
        if (items[i] == item) return static_cast<std::uint8_t>(i);
    }
    items[count] = item;
    return static_cast<std::uint8_t>(count++);
}

constexpr Plan BuildPlan(Variant variant, Street street) {
    Plan plan;
    plan.candidates = BuildCandidates(variant, street);
    std::array<bool, 9> used{};
    for (std::size_t i = 0; i < plan.candidates.count; ++i) {
        const auto& slots = plan.candidates.items[i].slots;
        plan.pairOf[i] = FindOrAdd(plan.pairs, plan.pairCount, std::array{slots[0], slots[1]});
        plan.tripleOf[i] = FindOrAdd(plan.triples, plan.tripleCount, std::array{slots[2], slots[3], slots[4]});
        for (const std::uint8_t slot : slots) used[slot] = true;
    }
    for (std::uint8_t slot = 0; slot < used.size(); ++slot) {
        if (!used[slot]) continue;
        if (slot < COMMUNITY_SLOT_BASE) {
            plan.holeSlots[plan.holeSlotCount++] = slot;
        } else {
            plan.boardSlots[plan.boardSlotCount++] = slot;
        }
    }
    for (std::size_t p = 0; p < plan.pairCount; ++p) {
        plan.boardPair[p] = plan.pairs[p][0] >= COMMUNITY_SLOT_BASE && plan.pairs[p][1] >= COMMUNITY_SLOT_BASE;
    }
    for (std::size_t q = 0; q < plan.tripleCount; ++q) {
        for (const std::uint8_t slot : plan.triples[q])
            plan.triplesOnBoard = plan.triplesOnBoard && slot >= COMMUNITY_SLOT_BASE;
    }
    return plan;
}

template <Variant V, Street S>
inline constexpr Plan PLAN = BuildPlan(V, S);

static_assert(PLAN<Variant::TEXAS, Street::FLOP>.candidates.count == 1);
static_assert(PLAN<Variant::TEXAS, Street::TURN>.candidates.count == 6);
static_assert(PLAN<Variant::TEXAS, Street::RIVER>.candidates.count == 21);
static_assert(PLAN<Variant::OMAHA, Street::FLOP>.candidates.count == 6);
static_assert(PLAN<Variant::OMAHA, Street::TURN>.candidates.count == 24);
static_assert(PLAN<Variant::OMAHA, Street::RIVER>.candidates.count == 60);
static_assert(PLAN<Variant::TEXAS, Street::RIVER>.triplesOnBoard &&
              PLAN<Variant::OMAHA, Street::RIVER>.triplesOnBoard && PLAN<Variant::TEXAS, Street::TURN>.triplesOnBoard &&
              PLAN<Variant::OMAHA, Street::TURN>.triplesOnBoard && PLAN<Variant::TEXAS, Street::FLOP>.triplesOnBoard &&
              PLAN<Variant::OMAHA, Street::FLOP>.triplesOnBoard);

// ---------------------------------------------------------------------------------------------
// Classification, exactly as the rules state it. r and s are the ranks and suits of the five
// cards in ascending rank order.

struct Five {
    std::array<std::int32_t, HAND_SIZE> r{};
    std::array<std::int32_t, HAND_SIZE> s{};
};

void SetType(Hand& hand, HandType type, std::initializer_list<std::int32_t> weights) {
    hand.handType = type;
    for (const std::int32_t weight : weights) hand.weights.push_back(weight);
}

bool IsFlushRanks(const Five& f) {
    return f.s[0] == f.s[1] && f.s[1] == f.s[2] && f.s[2] == f.s[3] && f.s[3] == f.s[4];
}

bool IsConsecutive(const Five& f) {
    return f.r[1] == f.r[0] + 1 && f.r[2] == f.r[1] + 1 && f.r[3] == f.r[2] + 1 && f.r[4] == f.r[3] + 1;
}

bool IsWheel(const Five& f) {
    return f.r[0] == 2 && f.r[1] == 3 && f.r[2] == 4 && f.r[3] == 5 && f.r[4] == 14;
}

// The top card of a straight. In the 2-3-4-5-A straight the ace plays low, so the five is its
// top card: it loses to every other straight, including the six-high one.
std::int32_t StraightTop(const Five& f) {
    return IsWheel(f) ? 5 : f.r[4];
}

bool Is_Royal_Flush(Hand& hand, const Five& f) {
    if (!IsFlushRanks(f)) return false;
    if (f.r[0] != 10 || f.r[1] != 11 || f.r[2] != 12 || f.r[3] != 13 || f.r[4] != 14) return false;
    SetType(hand, HandType::ROYALFLUSH, {14});
    return true;
}

bool Is_Straight_Flush(Hand& hand, const Five& f) {
    if (!IsFlushRanks(f) || !(IsConsecutive(f) || IsWheel(f))) return false;
    SetType(hand, HandType::STRAIGHTFLUSH, {StraightTop(f)});
    return true;
}

bool Is_Four_Of_A_Kind(Hand& hand, const Five& f) {
    if (f.r[0] == f.r[3]) {
        SetType(hand, HandType::FOUROFAKIND, {f.r[0], f.r[4]});
        return true;
    }
    if (f.r[1] == f.r[4]) {
        SetType(hand, HandType::FOUROFAKIND, {f.r[4], f.r[0]});
        return true;
    }
    return false;
}

bool Is_Full_House(Hand& hand, const Five& f) {
    if (f.r[0] == f.r[2] && f.r[3] == f.r[4]) {
        SetType(hand, HandType::FULLHOUSE, {f.r[0], f.r[3]});
        return true;
    }
    if (f.r[0] == f.r[1] && f.r[2] == f.r[4]) {
        SetType(hand, HandType::FULLHOUSE, {f.r[2], f.r[0]});
        return true;
    }
    return false;
}

bool Is_Flush(Hand& hand, const Five& f) {
    if (!IsFlushRanks(f)) return false;
    SetType(hand, HandType::FLUSH, {f.r[4], f.r[3], f.r[2], f.r[1], f.r[0]});
    return true;
}

bool Is_Straight(Hand& hand, const Five& f) {
    if (!(IsConsecutive(f) || IsWheel(f))) return false;
    SetType(hand, HandType::STRAIGHT, {StraightTop(f)});
    return true;
}

bool Is_Three_Of_A_Kind(Hand& hand, const Five& f) {
    if (f.r[0] == f.r[2]) {
        SetType(hand, HandType::THREEOFKIND, {f.r[2], f.r[4], f.r[3]});
        return true;
    }
    if (f.r[1] == f.r[3]) {
        SetType(hand, HandType::THREEOFKIND, {f.r[3], f.r[4], f.r[0]});
        return true;
    }
    if (f.r[2] == f.r[4]) {
        SetType(hand, HandType::THREEOFKIND, {f.r[4], f.r[1], f.r[0]});
        return true;
    }
    return false;
}

bool Is_Two_Pair(Hand& hand, const Five& f) {
    if (f.r[0] == f.r[1] && f.r[2] == f.r[3]) {
        SetType(hand, HandType::TWOPAIR, {f.r[3], f.r[1], f.r[4]});
        return true;
    }
    if (f.r[1] == f.r[2] && f.r[3] == f.r[4]) {
        SetType(hand, HandType::TWOPAIR, {f.r[4], f.r[2], f.r[0]});
        return true;
    }
    if (f.r[0] == f.r[1] && f.r[3] == f.r[4]) {
        SetType(hand, HandType::TWOPAIR, {f.r[4], f.r[1], f.r[2]});
        return true;
    }
    return false;
}

bool Is_One_Pair(Hand& hand, const Five& f) {
    if (f.r[0] == f.r[1]) {
        SetType(hand, HandType::ONEPAIR, {f.r[1], f.r[4], f.r[3], f.r[2]});
        return true;
    }
    if (f.r[1] == f.r[2]) {
        SetType(hand, HandType::ONEPAIR, {f.r[2], f.r[4], f.r[3], f.r[0]});
        return true;
    }
    if (f.r[2] == f.r[3]) {
        SetType(hand, HandType::ONEPAIR, {f.r[3], f.r[4], f.r[1], f.r[0]});
        return true;
    }
    if (f.r[3] == f.r[4]) {
        SetType(hand, HandType::ONEPAIR, {f.r[4], f.r[2], f.r[1], f.r[0]});
        return true;
    }
    return false;
}

void Classify(Hand& hand, const Five& f) {
    hand.weights.clear();
    if (Is_Royal_Flush(hand, f)) return;
    if (Is_Straight_Flush(hand, f)) return;
    if (Is_Four_Of_A_Kind(hand, f)) return;
    if (Is_Full_House(hand, f)) return;
    if (Is_Flush(hand, f)) return;
    if (Is_Straight(hand, f)) return;
    if (Is_Three_Of_A_Kind(hand, f)) return;
    if (Is_Two_Pair(hand, f)) return;
    if (Is_One_Pair(hand, f)) return;
    SetType(hand, HandType::HIGHCARD, {f.r[4], f.r[3], f.r[2], f.r[1], f.r[0]});
}

// ---------------------------------------------------------------------------------------------
// Precomputed tables. A hand that is not a flush is classified by the multiset of its ranks
// alone, and a flush by the set of its ranks alone, so both are looked up. The five cards are
// split into the first two collected (a "pair" of slots) and the last three (a "triple"); the
// multiset of each part has a small index, and one table maps the two indices to the hand.
// Hands are numbered in the order they compare (0 meaning no hand), so the best candidate is
// the one with the greatest number, the first of equal ones winning.

constexpr int RANKS = RANKS_PER_SUIT;
constexpr int PAIR_MULTISETS = 91;     // multisets of two of thirteen ranks
constexpr int TRIPLE_MULTISETS = 455;  // multisets of three of thirteen ranks

using hand_tables::PackedKey;
using hand_tables::Unpack;
using hand_tables::WEIGHT_COUNT;

struct Tables {
    // Row offset into rankKey of a pair of ranks, in either order.
    std::array<std::uint32_t, RANKS * RANKS> pairBase{};
    // Column of a triple of ranks, in any order.
    std::array<std::uint16_t, RANKS * RANKS * RANKS> tripleIndex{};
    // Hands are numbered by strength ("ordinals"; 0 is no hand), which keeps the tables small
    // enough to stay in the cache.
    std::vector<std::uint16_t> rankOrdinal = std::vector<std::uint16_t>(PAIR_MULTISETS * TRIPLE_MULTISETS, 0);
    // By the mask of five ranks of one suit; every other mask (0 among them) is no hand.
    std::array<std::uint16_t, 1 << RANKS> flushOrdinal{};
    // The packed key of each ordinal.
    std::vector<std::uint32_t> ordinalKey;
};

Hand ClassifyRanks(const std::array<std::int32_t, HAND_SIZE>& ranks, const std::array<std::int32_t, HAND_SIZE>& suits) {
    std::array<Card, HAND_SIZE> cardsOfHand{};
    std::array<Card*, HAND_SIZE> pointers{};
    for (std::size_t i = 0; i < HAND_SIZE; ++i) {
        cardsOfHand[i].cardNumber = ranks[i] + LOWEST_CARD_NUMBER;
        cardsOfHand[i].cardType = static_cast<CardType>(suits[i]);
        pointers[i] = &cardsOfHand[i];
    }
    HandEvaluator::StableSortByRank(pointers);
    Hand hand;
    HandEvaluator::GetCardWeight(hand, pointers);
    return hand;
}

Tables BuildTables() {
    Tables t;
    std::vector<std::array<int, 2>> pairs;
    for (int a = 0; a < RANKS; ++a) {
        for (int b = a; b < RANKS; ++b) {
            const auto base = static_cast<std::uint32_t>(pairs.size() * TRIPLE_MULTISETS);
            t.pairBase[a * RANKS + b] = t.pairBase[b * RANKS + a] = base;
            pairs.push_back({a, b});
        }
    }
    std::vector<std::array<int, 3>> triples;
    for (int a = 0; a < RANKS; ++a) {
        for (int b = a; b < RANKS; ++b) {
            for (int c = b; c < RANKS; ++c) {
                const auto index = static_cast<std::uint16_t>(triples.size());
                for (const auto& [x, y, z] : {std::array{a, b, c}, std::array{a, c, b}, std::array{b, a, c},
                                              std::array{b, c, a}, std::array{c, a, b}, std::array{c, b, a}}) {
                    t.tripleIndex[(x * RANKS + y) * RANKS + z] = index;
                }
                triples.push_back({a, b, c});
            }
        }
    }
    POKER_ASSERT(pairs.size() == PAIR_MULTISETS && triples.size() == TRIPLE_MULTISETS, "multiset counts");

    // Classify every entry with the rules themselves, then number the distinct hands.
    std::vector<std::uint32_t> rankKeys(t.rankOrdinal.size(), 0);
    std::array<std::uint32_t, 1 << RANKS> flushKeys{};
    const auto keyOf = [](const Hand& hand) {
        POKER_ASSERT(hand.weights.size() == WEIGHT_COUNT[static_cast<std::size_t>(hand.handType)],
                     "weights per hand type");
        return PackedKey(hand);
    };
    // Suits that are never all equal, so no entry of the rank table is a flush.
    const std::array<std::int32_t, HAND_SIZE> mixedSuits{0, 1, 2, 3, 0};
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        for (std::size_t q = 0; q < triples.size(); ++q) {
            const std::array<std::int32_t, HAND_SIZE> ranks{pairs[p][0], pairs[p][1], triples[q][0], triples[q][1],
                                                            triples[q][2]};
            rankKeys[p * TRIPLE_MULTISETS + q] = keyOf(ClassifyRanks(ranks, mixedSuits));
        }
    }
    const std::array<std::int32_t, HAND_SIZE> oneSuit{0, 0, 0, 0, 0};
    for (unsigned mask = 0; mask < (1u << RANKS); ++mask) {
        if (std::popcount(mask) != static_cast<int>(HAND_SIZE)) continue;
        std::array<std::int32_t, HAND_SIZE> ranks{};
        std::size_t n = 0;
        for (int r = 0; r < RANKS; ++r) {
            if (mask & (1u << r)) ranks[n++] = r;
        }
        flushKeys[mask] = keyOf(ClassifyRanks(ranks, oneSuit));
    }
    t.ordinalKey = rankKeys;
    t.ordinalKey.insert(t.ordinalKey.end(), flushKeys.begin(), flushKeys.end());
    t.ordinalKey.push_back(0);
    std::sort(t.ordinalKey.begin(), t.ordinalKey.end());
    t.ordinalKey.erase(std::unique(t.ordinalKey.begin(), t.ordinalKey.end()), t.ordinalKey.end());
    const auto ordinalOf = [&t](std::uint32_t key) {
        return static_cast<std::uint16_t>(std::lower_bound(t.ordinalKey.begin(), t.ordinalKey.end(), key) -
                                          t.ordinalKey.begin());
    };
    for (std::size_t i = 0; i < rankKeys.size(); ++i) t.rankOrdinal[i] = ordinalOf(rankKeys[i]);
    for (unsigned mask = 0; mask < (1u << RANKS); ++mask) t.flushOrdinal[mask] = ordinalOf(flushKeys[mask]);
    return t;
}

const Tables& GetTables() {
    static const Tables tables = BuildTables();
    return tables;
}

// A card's rank as 0 (two) to 12 (ace), or -1 when the slot cannot take part.
int RankOf(const Card* card) {
    if (card == nullptr) return -1;
    const int suit = static_cast<int>(card->cardType);
    // Compared before subtracting, so that no card number can overflow.
    if (card->cardNumber < LOWEST_CARD_NUMBER || card->cardNumber >= LOWEST_CARD_NUMBER + RANKS || suit < 0 ||
        suit > 3) {
        return -1;
    }
    return card->cardNumber - LOWEST_CARD_NUMBER;
}

using Slots = std::array<Card*, 9>;

Slots SlotsOf(const CardsInHand& cardsInHand, const CommunityCards& communityCards) {
    Slots slots{};
    std::copy(cardsInHand.begin(), cardsInHand.end(), slots.begin());
    std::copy(communityCards.begin(), communityCards.end(), slots.begin() + COMMUNITY_SLOT_BASE);
    return slots;
}

// The direct form: every candidate is collected, sorted and classified, then offered.
int FoldEach(Hand& hand, const Slots& slots, std::span<const CandidateHand> candidates) {
    int evaluated = 0;
    for (const CandidateHand& candidate : candidates) {
        std::array<Card*, HAND_SIZE> selected{};
        bool complete = true;
        for (std::size_t i = 0; i < HAND_SIZE; ++i) {
            selected[i] = slots[candidate.slots[i]];
            complete = complete && RankOf(selected[i]) >= 0;
        }
        if (!complete) continue;
        HandEvaluator::StableSortByRank(selected);
        Hand offered;
        HandCards sorted;
        for (Card* card : selected) sorted.push_back(card);
        offered.list_Cards = sorted;
        HandEvaluator::GetCardWeight(offered, selected);
        ++evaluated;
        HandEvaluator::CompareWithCurrentHand(hand, offered, sorted);
    }
    return evaluated;
}

// Whether the hand of a packed key is better than `current`. A current hand that has the shape
// this evaluation gives compares by its packed key; any other is compared as IsBetterHand does.
bool Beats(std::uint32_t key, const Hand& current) {
    const auto type = static_cast<std::size_t>(current.handType);
    bool packable = type < HAND_TYPE_COUNT && current.weights.size() == WEIGHT_COUNT[type];
    for (const std::int32_t weight : current.weights) packable = packable && weight >= 0 && weight < 16;
    if (packable) return key > PackedKey(current);
    Hand candidate;
    Unpack(key, candidate);
    return HandEvaluator::IsBetterHand(candidate, current);
}

// Beats, with the common case of a seat's first evaluation (no hand yet, which every hand
// beats: every key has a type) decided inline.
inline bool BeatsQuickly(std::uint32_t key, const Hand& current) {
    return (current.handType == HandType::NONE && current.weights.empty()) || Beats(key, current);
}

// Orders a and b without a branch: the sorting networks below see random keys, where a
// mispredicted branch would cost more than the whole exchange.
void CompareExchange(std::uint32_t& a, std::uint32_t& b) {
    const std::uint32_t swap = (a ^ b) & (0u - static_cast<std::uint32_t>(b < a));
    a ^= swap;
    b ^= swap;
}

// Calls f(std::integral_constant<std::size_t, I>) for I from 0 to N - 1, unrolled.
template <typename F, std::size_t... I>
void UnrolledAt(F& f, std::index_sequence<I...>) {
    (f(std::integral_constant<std::size_t, I>{}), ...);
}
template <std::size_t N, typename F>
void Unrolled(F&& f) {
    UnrolledAt(f, std::make_index_sequence<N>{});
}

// The greatest of N values, compared pairwise in a tree so that the comparisons do not wait on
// one another.
template <std::size_t N>
std::uint32_t TreeMax(const std::array<std::uint32_t, N>& values) {
    if constexpr (N == 1) {
        return values[0];
    } else {
        std::array<std::uint32_t, (N + 1) / 2> half{};
        Unrolled<N / 2>([&](auto i) { half[i] = std::max(values[2 * i], values[2 * i + 1]); });
        if constexpr (N % 2 == 1) half[N / 2] = values[N - 1];
        return TreeMax(half);
    }
}

// The ordinals of a street's candidates; Best() gives the greatest and the first candidate that
// has it. Up to 24 candidates each ordinal carries its candidate's number in its low bits, so
// that one maximum finds both; for more (the Omaha turn and river) SSE2, which every x86-64
// processor has, compares eight ordinals at a time.
template <std::size_t N, bool VECTORS = (N > 24)>
struct Ordinals {
    std::array<std::uint32_t, N> keys{};

    void Set(std::size_t i, std::uint16_t ordinal) {
        keys[i] = std::uint32_t{ordinal} << 6 | static_cast<std::uint32_t>(63 - i);
    }

    std::uint16_t Best(std::size_t& first) const {
        const std::uint32_t best = TreeMax(keys);
        first = 63 - (best & 63);
        return static_cast<std::uint16_t>(best >> 6);
    }
};

#if defined(__SSE2__)
template <std::size_t N>
struct Ordinals<N, true> {
    static constexpr std::size_t LANES = 8;
    static constexpr std::size_t PADDED = (N + LANES - 1) / LANES * LANES;
    // Padding holds 0, no hand, which never is the greatest: every candidate is some hand.
    alignas(16) std::array<std::int16_t, PADDED> values{};

    void Set(std::size_t i, std::uint16_t ordinal) { values[i] = static_cast<std::int16_t>(ordinal); }

    std::uint16_t Best(std::size_t& first) const {
        __m128i top = _mm_load_si128(reinterpret_cast<const __m128i*>(values.data()));
        for (std::size_t v = LANES; v < PADDED; v += LANES) {
            top = _mm_max_epi16(top, _mm_load_si128(reinterpret_cast<const __m128i*>(values.data() + v)));
        }
        top = _mm_max_epi16(top, _mm_shuffle_epi32(top, _MM_SHUFFLE(1, 0, 3, 2)));
        top = _mm_max_epi16(top, _mm_shuffle_epi32(top, _MM_SHUFFLE(2, 3, 0, 1)));
        top = _mm_max_epi16(
            top, _mm_shufflelo_epi16(_mm_shufflehi_epi16(top, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1)));
        first = 0;
        for (std::size_t v = 0; v < PADDED; v += LANES) {
            const __m128i equal =
                _mm_cmpeq_epi16(top, _mm_load_si128(reinterpret_cast<const __m128i*>(values.data() + v)));
            const int mask = _mm_movemask_epi8(equal);
            if (mask != 0) {
                first = v + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask))) / 2;
                break;
            }
        }
        return static_cast<std::uint16_t>(values[first]);
    }
};
#else
template <std::size_t N>
struct Ordinals<N, true> : Ordinals<N, false> {};
#endif

// What a street's fast evaluation keeps of the last board it saw: at a showdown every seat is
// evaluated against the same community cards, so their share of the work is done once. The
// cache is keyed by the cards' ranks and suits themselves, never by where the cards live.
struct BoardCache {
    bool valid = false;
    std::array<std::int32_t, 5> cardNumber{};
    std::array<std::int32_t, 5> cardType{};
    std::array<unsigned, 9> rank{};
    std::array<unsigned, 9> suit{};
    std::uint64_t seen = 0;
    // Cards per suit, four bits each.
    unsigned suitCounts = 0;
    std::array<std::uint32_t, 10> tripleIndex{};
    std::array<unsigned, 10> tripleSuit{};
    std::array<unsigned, 10> tripleRanks{};
    std::array<std::uint32_t, 8> pairBase{};
    std::array<unsigned, 8> pairSuit{};
    std::array<unsigned, 8> pairRanks{};
};

// The suits with at least `atLeast` cards (1 to 8; counts at most 7) in nibble-packed suit
// counts, as the top bit of each suit's nibble.
constexpr unsigned SuitsReaching(unsigned counts, unsigned atLeast) {
    return (counts + (8 - atLeast) * 0x1111u) & 0x8888u;
}

// Fills the cache from the board; false when a board card is not a card of the deck or the
// board holds one card twice, which the direct form then handles.
template <Variant V, Street S>
bool LoadBoard(BoardCache& board, const CommunityCards& community, const Tables& t) {
    constexpr const Plan& plan = PLAN<V, S>;
    board.valid = false;
    board.seen = 0;
    board.suitCounts = 0;
    for (std::size_t u = 0; u < plan.boardSlotCount; ++u) {
        const std::size_t slot = plan.boardSlots[u];
        const Card* card = community[slot - COMMUNITY_SLOT_BASE];
        const int r = RankOf(card);
        if (r < 0) return false;
        board.cardNumber[u] = card->cardNumber;
        board.cardType[u] = static_cast<std::int32_t>(card->cardType);
        board.rank[slot] = static_cast<unsigned>(r);
        board.suit[slot] = static_cast<unsigned>(board.cardType[u]);
        const std::uint64_t bit = std::uint64_t{1} << (board.rank[slot] * 4 + board.suit[slot]);
        if ((board.seen & bit) != 0) return false;
        board.seen |= bit;
        board.suitCounts += 1u << (4 * board.suit[slot]);
    }
    const auto& r = board.rank;
    const auto& su = board.suit;
    for (std::size_t q = 0; q < plan.tripleCount; ++q) {
        const auto [a, b, c] = plan.triples[q];
        board.tripleIndex[q] = t.tripleIndex[(r[a] * RANKS + r[b]) * RANKS + r[c]];
        board.tripleSuit[q] = su[a] == su[b] && su[b] == su[c] ? 1u << su[a] : 0u;
        board.tripleRanks[q] = (1u << r[a]) | (1u << r[b]) | (1u << r[c]);
    }
    for (std::size_t p = 0; p < plan.pairCount; ++p) {
        if (!plan.boardPair[p]) continue;
        const auto [a, b] = plan.pairs[p];
        board.pairBase[p] = t.pairBase[r[a] * RANKS + r[b]];
        board.pairSuit[p] = su[a] == su[b] ? 1u << su[a] : 0u;
        board.pairRanks[p] = (1u << r[a]) | (1u << r[b]);
    }
    board.valid = true;
    return true;
}

// The fast form for one street of one game, with the street's plan known at compile time so
// that every slot, pair and triple is a constant and the work is fully unrolled.
template <Variant V, Street S>
int FoldFast(Hand& hand, const CardsInHand& hole, const CommunityCards& community) {
    // The plan is named through PLAN in the unrolled bodies below (not through a local
    // reference), which g++ 12 needs.
    const Tables& t = GetTables();
    static thread_local BoardCache board;
    const auto direct = [&] { return FoldEach(hand, SlotsOf(hole, community), PLAN<V, S>.candidates.View()); };

    bool sameBoard = board.valid;
    Unrolled<PLAN<V, S>.boardSlotCount>([&](auto u) {
        const Card* card = community[PLAN<V, S>.boardSlots[u] - COMMUNITY_SLOT_BASE];
        sameBoard = sameBoard && card != nullptr && card->cardNumber == board.cardNumber[u] &&
                    static_cast<std::int32_t>(card->cardType) == board.cardType[u];
    });
    if (!sameBoard && !LoadBoard<V, S>(board, community, t)) return direct();

    // The hole cards. An empty slot, a card that is no card of the deck or one card in two
    // slots (none of which a deal produces) go the direct way, which handles them exactly.
    std::array<unsigned, 9> rank = board.rank;
    std::array<unsigned, 9> suit = board.suit;
    std::uint64_t seen = board.seen;
    unsigned holeSuitCounts = 0;
    bool usable = true;
    Unrolled<PLAN<V, S>.holeSlotCount>([&](auto u) {
        constexpr std::size_t slot = PLAN<V, S>.holeSlots[u];
        const Card* card = hole[slot];
        const int r = RankOf(card);
        if (r < 0) {
            usable = false;
            return;
        }
        rank[slot] = static_cast<unsigned>(r);
        suit[slot] = static_cast<unsigned>(card->cardType);
        const std::uint64_t bit = std::uint64_t{1} << (rank[slot] * 4 + suit[slot]);
        usable = usable && (seen & bit) == 0;
        seen |= bit;
        holeSuitCounts += 1u << (4 * suit[slot]);
    });
    if (!usable) return direct();

    std::array<std::uint32_t, PLAN<V, S>.pairCount> pairBase{};
    Unrolled<PLAN<V, S>.pairCount>([&](auto p) {
        constexpr std::size_t a = PLAN<V, S>.pairs[p][0], b = PLAN<V, S>.pairs[p][1];
        if constexpr (PLAN<V, S>.boardPair[p]) {
            pairBase[p] = board.pairBase[p];
        } else {
            pairBase[p] = t.pairBase[rank[a] * RANKS + rank[b]];
        }
    });

    // Only a suit with enough cards can make a flush: five of the seven in Texas Hold'em, two
    // hole cards and three community cards in Omaha.
    const unsigned flushSuits = V == Variant::TEXAS
                                    ? SuitsReaching(board.suitCounts + holeSuitCounts, 5)
                                    : SuitsReaching(board.suitCounts, 3) & SuitsReaching(holeSuitCounts, 2);

    // The strongest candidate and, among equal ones, the one found first.
    const std::uint16_t* rankOrdinal = t.rankOrdinal.data();
    Ordinals<PLAN<V, S>.candidates.count> ordinals;
    if (flushSuits == 0) {
        Unrolled<PLAN<V, S>.candidates.count>([&](auto i) {
            constexpr std::size_t p = PLAN<V, S>.pairOf[i], q = PLAN<V, S>.tripleOf[i];
            ordinals.Set(i, rankOrdinal[pairBase[p] + board.tripleIndex[q]]);
        });
    } else {
        std::array<unsigned, PLAN<V, S>.pairCount> pairSuit{}, pairRanks{};
        Unrolled<PLAN<V, S>.pairCount>([&](auto p) {
            constexpr std::size_t a = PLAN<V, S>.pairs[p][0], b = PLAN<V, S>.pairs[p][1];
            pairSuit[p] = suit[a] == suit[b] ? 1u << suit[a] : 0u;
            pairRanks[p] = (1u << rank[a]) | (1u << rank[b]);
        });
        const std::uint16_t* flushOrdinal = t.flushOrdinal.data();
        Unrolled<PLAN<V, S>.candidates.count>([&](auto i) {
            constexpr std::size_t p = PLAN<V, S>.pairOf[i], q = PLAN<V, S>.tripleOf[i];
            // Five suited cards of five ranks are a flush or better, which beats whatever the
            // same ranks make unsuited.
            const unsigned flushRanks =
                (pairSuit[p] & board.tripleSuit[q]) != 0 ? pairRanks[p] | board.tripleRanks[q] : 0u;
            ordinals.Set(i, std::max(rankOrdinal[pairBase[p] + board.tripleIndex[q]], flushOrdinal[flushRanks]));
        });
    }
    std::size_t bestCandidate = 0;
    const std::uint16_t best = ordinals.Best(bestCandidate);
    const int evaluated = static_cast<int>(PLAN<V, S>.candidates.count);

    const std::uint32_t bestKey = t.ordinalKey[static_cast<std::size_t>(best)];
    if (!Beats(bestKey, hand)) return evaluated;
    Unpack(bestKey, hand);

    // The kept cards in ascending rank order, equal ranks in the order collected: a sorting
    // network over (rank, position) keys.
    const auto& chosen = PLAN<V, S>.candidates.items[bestCandidate].slots;
    std::array<std::uint32_t, HAND_SIZE> key{};
    for (std::uint32_t j = 0; j < HAND_SIZE; ++j) key[j] = rank[chosen[j]] << 3 | j;
    CompareExchange(key[0], key[1]);
    CompareExchange(key[3], key[4]);
    CompareExchange(key[2], key[4]);
    CompareExchange(key[2], key[3]);
    CompareExchange(key[1], key[4]);
    CompareExchange(key[0], key[3]);
    CompareExchange(key[0], key[2]);
    CompareExchange(key[1], key[3]);
    CompareExchange(key[1], key[2]);
    hand.list_Cards.resize(HAND_SIZE);
    for (std::size_t j = 0; j < HAND_SIZE; ++j) {
        const std::size_t slot = chosen[key[j] & 7];
        hand.list_Cards[j] = slot < COMMUNITY_SLOT_BASE ? hole[slot] : community[slot - COMMUNITY_SLOT_BASE];
    }
    return evaluated;
}

// ---------------------------------------------------------------------------------------------
// The river straight from the rank tables (HandRankTables), with boards of their own per seat:
// the best hand's ordinal comes from one or a few lookups, and the five cards of the first
// candidate that makes it are found from its rank counts afterwards.

// The Omaha river's candidate p * 10 + q is hole pair p with board triple q.
constexpr bool OmahaRiverIsPairMajor() {
    const Plan& plan = PLAN<Variant::OMAHA, Street::RIVER>;
    if (plan.pairCount != 6 || plan.tripleCount != 10) return false;
    for (std::size_t i = 0; i < plan.candidates.count; ++i) {
        if (plan.pairOf[i] != i / 10 || plan.tripleOf[i] != i % 10) return false;
    }
    return true;
}
static_assert(OmahaRiverIsPairMajor());

// 1 in each three-bit field of rank counts: counts times this are the running sums.
constexpr std::uint64_t EVERY_RANK_FIELD = 0x249249249249ull;

// What one card adds to the Texas river's sums, by its suit (0 to 15) times 16 plus its rank
// (0 to 15): its bit in the cards-by-suit mask (sixteen bits a suit), and its share of the
// counts below. A rank or suit beyond the deck's adds to the bad count instead, so that one
// sum both classifies and checks the seven cards.
struct CardShare {
    std::uint64_t bit = 0;
    std::uint64_t counts = 0;
};

// The seven cards' counts in one word: the rank counts (RankCode, bits 0 to 38), four bits of
// suit count a suit from bit 40 and the number of cards that are no card of the deck from bit
// 60.
inline constexpr unsigned SUIT_COUNTS_SHIFT = 40;
inline constexpr unsigned BAD_COUNT_SHIFT = 60;

constexpr std::array<CardShare, 256> MakeCardShares() {
    std::array<CardShare, 256> shares{};
    for (unsigned index = 0; index < shares.size(); ++index) {
        const unsigned rank = index & 15, suit = index >> 4;
        if (rank < static_cast<unsigned>(RANKS) && suit < 4) {
            shares[index] = {std::uint64_t{1} << (16 * suit + rank),
                             hand_tables::RankCode(rank) | std::uint64_t{1} << (SUIT_COUNTS_SHIFT + 4 * suit)};
        } else {
            shares[index] = {0, std::uint64_t{1} << BAD_COUNT_SHIFT};
        }
    }
    return shares;
}
alignas(64) constexpr std::array<CardShare, 256> CARD_SHARES = MakeCardShares();

// How many bits each sixteen-bit lane of x holds, in the lane.
constexpr std::uint64_t LaneBitCounts(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return (x + (x >> 8)) & 0x00FF00FF00FF00FFull;
}

// The Texas river: seven cards, every five of them a candidate.
//
// The best hand's ordinal comes from the seven ranks (one perfect-hash lookup) or, when five
// cards share a suit, from that suit's ranks. Its five cards follow from the candidate order:
// the candidates leave out two of the seven slots (0 and 1 the hole cards, 2 to 6 the
// community positions) in falling order of the lower slot and then of the higher one (checked
// when the tables are built), so among equal hands the first one found leaves out the last
// card of each rank it leaves out. The five are therefore, rank by rank from the lowest, the
// first cards of each rank in slot order, which the ordinal's picks name directly.
int FoldTexasRiver(Hand& hand, const CardsInHand& hole, const CommunityCards& community) {
    constexpr std::size_t CARDS = 7;
    constexpr int evaluated = static_cast<int>(PLAN<Variant::TEXAS, Street::RIVER>.candidates.count);
    static const hand_tables::Texas& t = hand_tables::GetTexas();
    const std::array<Card*, CARDS> cards{hole[0],      hole[1],      community[0], community[1],
                                         community[2], community[3], community[4]};
    const auto direct = [&] {
        return FoldEach(hand, SlotsOf(hole, community), PLAN<Variant::TEXAS, Street::RIVER>.candidates.View());
    };
    // The cards by rank, each rank's in slot order: byRank[4 * rank + n] is its n-th card. The
    // places past the deck's thirteen ranks and four cards a rank take the cards of hands that
    // go the direct way below (a rank beyond the deck's, one card given twice).
    std::array<Card*, 16 * 4 + 8> byRank;
    std::uint64_t bySuit = 0, sums = 0;
    for (std::size_t i = 0; i < CARDS; ++i) {
        Card* card = cards[i];
        // An empty slot, or a rank or suit too large for the share table, goes the direct way,
        // which handles it exactly (as it does a card given twice, found below).
        if (card == nullptr) return direct();
        const auto rank = static_cast<std::uint32_t>(card->cardNumber) - std::uint32_t{LOWEST_CARD_NUMBER};
        const auto suit = static_cast<std::uint32_t>(card->cardType);
        if ((rank | suit) > 15) return direct();
        const std::uint32_t index = suit << 4 | rank;
        // The cards of this rank read so far, from the running counts. For a rank past the
        // deck's the field read is another's, but such a hand goes the direct way below, and
        // the place stays within byRank all the same.
        const auto n = static_cast<unsigned>(sums >> (3 * (rank & 15))) & 7;
        bySuit |= CARD_SHARES[index].bit;
        sums += CARD_SHARES[index].counts;
        byRank[4 * rank + n] = card;
    }
    // Seven distinct cards of the deck: nothing counted bad, and seven bits in the mask.
    const std::uint64_t perSuit = LaneBitCounts(bySuit);
    if ((sums >> BAD_COUNT_SHIFT) != 0 || ((perSuit * 0x0001000100010001ull) >> 48) != CARDS) return direct();

    const std::uint16_t unsuited = t.rank7[hand_tables::CountsSlot(t, sums & hand_tables::INFO_COUNTS_MASK)];
    std::uint64_t picks = t.ordinalPicks[unsuited];
    // Only a suit with five of the seven cards makes a flush, and only one suit can.
    const unsigned flushSuits = SuitsReaching(static_cast<unsigned>(sums >> SUIT_COUNTS_SHIFT) & 0xFFFFu, 5);
    if (flushSuits != 0) [[unlikely]] {
        const auto suit = static_cast<unsigned>(std::countr_zero(flushSuits)) / 4;
        const std::uint16_t flush = t.flush7[(bySuit >> (16 * suit)) & ((1u << RANKS) - 1)];
        if (flush > unsuited) {
            picks = t.ordinalPicks[flush];
            const auto packed = static_cast<std::uint32_t>(picks >> hand_tables::INFO_KEY_SHIFT);
            if (!BeatsQuickly(packed, hand)) return evaluated;
            // A flush's five cards are the suit's cards of its ranks, one card a rank.
            Unpack(packed, hand);
            hand.list_Cards.resize(HAND_SIZE);
            for (std::size_t j = 0; j < HAND_SIZE; ++j) {
                const auto rank = static_cast<int>(picks >> (hand_tables::PICK_BITS * j + 2)) & 15;
                for (Card* card : cards) {
                    if (static_cast<unsigned>(card->cardType) == suit && card->cardNumber - LOWEST_CARD_NUMBER == rank) {
                        hand.list_Cards[j] = card;
                    }
                }
            }
            return evaluated;
        }
    }
    const auto packed = static_cast<std::uint32_t>(picks >> hand_tables::INFO_KEY_SHIFT);
    if (!BeatsQuickly(packed, hand)) return evaluated;
    Unpack(packed, hand);
    hand.list_Cards.resize(HAND_SIZE);
    for (std::size_t j = 0; j < HAND_SIZE; ++j) {
        hand.list_Cards[j] = byRank[(picks >> (hand_tables::PICK_BITS * j)) & 63];
    }
    return evaluated;
}

// The Omaha river: each of the six hole-card pairs with each of the ten board triples.
int FoldOmahaRiver(Hand& hand, const CardsInHand& hole, const CommunityCards& community) {
    constexpr std::size_t CARDS = 9, PAIRS = 6, TRIPLES = 10;
    constexpr int evaluated = static_cast<int>(PLAN<Variant::OMAHA, Street::RIVER>.candidates.count);
    static const hand_tables::Common& c = hand_tables::GetCommon();
    static const hand_tables::Omaha& o = hand_tables::GetOmaha();
    const std::array<Card*, CARDS> cards{hole[0],      hole[1],      hole[2],      hole[3],     community[0],
                                         community[1], community[2], community[3], community[4]};
    const auto direct = [&] {
        return FoldEach(hand, SlotsOf(hole, community), PLAN<Variant::OMAHA, Street::RIVER>.candidates.View());
    };
    // Each card as its share index (suit times 16 plus rank), and the sums of the shares of the
    // hole cards and of the board, as in FoldTexasRiver.
    std::array<unsigned, CARDS> rank{}, suit{};
    std::uint64_t bySuit = 0, holeSums = 0, boardSums = 0;
    const auto read = [&](std::size_t i, std::uint64_t& sums) {
        const Card* card = cards[i];
        // An empty slot, or a rank or suit too large for the share table, goes the direct way
        // (as does any other card that is no card of the deck, or a card given twice).
        if (card == nullptr) return false;
        rank[i] = static_cast<std::uint32_t>(card->cardNumber) - std::uint32_t{LOWEST_CARD_NUMBER};
        suit[i] = static_cast<std::uint32_t>(card->cardType);
        if ((rank[i] | suit[i]) > 15) return false;
        const CardShare& share = CARD_SHARES[suit[i] << 4 | rank[i]];
        bySuit |= share.bit;
        sums += share.counts;
        return true;
    };
    // The board first: its row of the table is far more often out of the cache than not, so
    // it is asked for while the hole cards are read.
    for (std::size_t i = COMMUNITY_SLOT_BASE; i < CARDS; ++i) {
        if (!read(i, boardSums)) return direct();
    }
    std::array<std::uint32_t, HAND_SIZE> board{};
    // Clamped, so that a card that is no card of the deck (which goes the direct way below)
    // still names a row of the table.
    for (std::size_t i = 0; i < HAND_SIZE; ++i) board[i] = std::min(rank[COMMUNITY_SLOT_BASE + i], RANKS - 1u);
    CompareExchange(board[0], board[1]);
    CompareExchange(board[3], board[4]);
    CompareExchange(board[2], board[4]);
    CompareExchange(board[2], board[3]);
    CompareExchange(board[1], board[4]);
    CompareExchange(board[0], board[3]);
    CompareExchange(board[0], board[2]);
    CompareExchange(board[1], board[3]);
    CompareExchange(board[1], board[2]);
    std::uint32_t boardIndex = 0;
    for (std::size_t i = 0; i < HAND_SIZE; ++i) boardIndex += c.colexTerm[i][board[i]];
    const std::uint16_t* row = &o.pairWithBoard[boardIndex * hand_tables::PAIR_MULTISETS];
    for (std::size_t line = 0; line < hand_tables::PAIR_MULTISETS; line += 32) __builtin_prefetch(row + line);
    __builtin_prefetch(row + hand_tables::PAIR_MULTISETS - 1);
    for (std::size_t i = 0; i < COMMUNITY_SLOT_BASE; ++i) {
        if (!read(i, holeSums)) return direct();
    }
    // Nine distinct cards of the deck: nothing counted bad, and nine bits in the mask.
    if (((holeSums | boardSums) >> BAD_COUNT_SHIFT) != 0 ||
        ((LaneBitCounts(bySuit) * 0x0001000100010001ull) >> 48) != CARDS) {
        return direct();
    }

    const auto& candidates = PLAN<Variant::OMAHA, Street::RIVER>.candidates.items;
    const auto pairSlots = [&](std::size_t p) {
        return std::array{candidates[p * TRIPLES].slots[0], candidates[p * TRIPLES].slots[1]};
    };
    const auto tripleSlots = [&](std::size_t q) {
        return std::array{candidates[q].slots[2], candidates[q].slots[3], candidates[q].slots[4]};
    };
    // The best hand without flushes, and the first pair that makes it.
    std::array<std::uint16_t, PAIRS> ofPair{};
    for (std::size_t p = 0; p < PAIRS; ++p) {
        const auto [a, b] = pairSlots(p);
        ofPair[p] = row[c.pairIndex[rank[a] * hand_tables::RANKS + rank[b]]];
    }
    std::uint16_t best = ofPair[0];
    for (std::size_t p = 1; p < PAIRS; ++p) best = std::max(best, ofPair[p]);
    unsigned pairsAtBest = 0;  // a mask, which keeps this free of branches on the cards
    for (std::size_t p = 0; p < PAIRS; ++p) pairsAtBest |= static_cast<unsigned>(ofPair[p] == best) << p;
    auto bestPair = static_cast<std::size_t>(std::countr_zero(pairsAtBest));
    std::size_t bestTriple = TRIPLES;  // found below

    // A flush takes two hole cards and three community cards of one suit; only one suit can
    // have three of the five. The first of equal flushes wins, as the candidates come.
    const unsigned flushSuits = SuitsReaching(static_cast<unsigned>(boardSums >> SUIT_COUNTS_SHIFT) & 0xFFFFu, 3) &
                                SuitsReaching(static_cast<unsigned>(holeSums >> SUIT_COUNTS_SHIFT) & 0xFFFFu, 2);
    if (flushSuits != 0) {
        const auto s = static_cast<unsigned>(std::countr_zero(flushSuits)) / 4;
        // The pairs and triples of the suit, as masks, so that only they are tried.
        unsigned suitedPairs = 0, suitedTriples = 0;
        for (std::size_t p = 0; p < PAIRS; ++p) {
            const auto [a, b] = pairSlots(p);
            suitedPairs |= static_cast<unsigned>(suit[a] == s && suit[b] == s) << p;
        }
        for (std::size_t q = 0; q < TRIPLES; ++q) {
            const auto [x, y, z] = tripleSlots(q);
            suitedTriples |= static_cast<unsigned>(suit[x] == s && suit[y] == s && suit[z] == s) << q;
        }
        std::uint16_t bestFlush = 0;
        std::size_t flushPair = 0, flushTriple = 0;
        for (unsigned pairs = suitedPairs; pairs != 0; pairs &= pairs - 1) {
            const auto p = static_cast<std::size_t>(std::countr_zero(pairs));
            const auto [a, b] = pairSlots(p);
            for (unsigned triples = suitedTriples; triples != 0; triples &= triples - 1) {
                const auto q = static_cast<std::size_t>(std::countr_zero(triples));
                const auto [x, y, z] = tripleSlots(q);
                const unsigned ranks = 1u << rank[a] | 1u << rank[b] | 1u << rank[x] | 1u << rank[y] | 1u << rank[z];
                const std::uint16_t ordinal = c.flush5[ranks];
                if (ordinal > bestFlush) {
                    bestFlush = ordinal;
                    flushPair = p;
                    flushTriple = q;
                }
            }
        }
        // A suited candidate is a flush or better, which beats whatever its ranks make unsuited.
        if (bestFlush > best) {
            best = bestFlush;
            bestPair = flushPair;
            bestTriple = flushTriple;
        }
    }

    const std::uint64_t info = c.ordinalInfo[best];
    const auto packed = static_cast<std::uint32_t>(info >> hand_tables::INFO_KEY_SHIFT);
    if (!BeatsQuickly(packed, hand)) return evaluated;
    const std::uint64_t fiveCounts = info & hand_tables::INFO_COUNTS_MASK;
    const auto [a, b] = pairSlots(bestPair);
    if (bestTriple == TRIPLES) {
        // The first triple with the ranks the pair needs.
        const std::uint64_t need = fiveCounts - hand_tables::RankCode(rank[a]) - hand_tables::RankCode(rank[b]);
        std::array<std::uint64_t, CARDS> code{};
        for (std::size_t i = COMMUNITY_SLOT_BASE; i < CARDS; ++i) code[i] = hand_tables::RankCode(rank[i]);
        unsigned matching = 0;
        for (std::size_t q = 0; q < TRIPLES; ++q) {
            const auto [x, y, z] = tripleSlots(q);
            matching |= static_cast<unsigned>(code[x] + code[y] + code[z] == need) << q;
        }
        if (matching == 0) return direct();  // cannot happen; stay exact
        bestTriple = static_cast<std::size_t>(std::countr_zero(matching));
    }

    // The kept cards in ascending rank order, equal ranks in the order collected: a card's place
    // is the number of kept cards of lower ranks (the running sums of the rank counts, three
    // bits a rank) plus those of its rank already placed.
    const auto& chosen = candidates[bestPair * TRIPLES + bestTriple].slots;
    std::uint64_t before = (fiveCounts << 3) * EVERY_RANK_FIELD;
    std::array<Card*, 8> placed{};
    for (const std::uint8_t slot : chosen) {
        const unsigned shift = 3 * rank[slot];
        placed[(before >> shift) & 7] = cards[slot];
        before += std::uint64_t{1} << shift;
    }
    Unpack(packed, hand);
    hand.list_Cards.resize(HAND_SIZE);
    for (std::size_t j = 0; j < HAND_SIZE; ++j) hand.list_Cards[j] = placed[j];
    return evaluated;
}

struct StreetEntry {
    std::span<const CandidateHand> candidates;
    int (*fold)(Hand&, const CardsInHand&, const CommunityCards&);
};

// By game (Texas, Omaha) and street (flop, turn, river).
const std::array<std::array<StreetEntry, 3>, 2> STREETS_OF{{
    {{{PLAN<Variant::TEXAS, Street::FLOP>.candidates.View(), &FoldFast<Variant::TEXAS, Street::FLOP>},
      {PLAN<Variant::TEXAS, Street::TURN>.candidates.View(), &FoldFast<Variant::TEXAS, Street::TURN>},
      {PLAN<Variant::TEXAS, Street::RIVER>.candidates.View(), &FoldTexasRiver}}},
    {{{PLAN<Variant::OMAHA, Street::FLOP>.candidates.View(), &FoldFast<Variant::OMAHA, Street::FLOP>},
      {PLAN<Variant::OMAHA, Street::TURN>.candidates.View(), &FoldFast<Variant::OMAHA, Street::TURN>},
      {PLAN<Variant::OMAHA, Street::RIVER>.candidates.View(), &FoldOmahaRiver}}},
}};

const StreetEntry* EntryFor(int cardsToBeDistributed, CommunityCardsRound street) {
    const auto round = static_cast<std::int32_t>(street);
    if (round < static_cast<std::int32_t>(CommunityCardsRound::FLOP)) return nullptr;
    // Every opening call raises the counter, also after the river; all five cards are open then.
    const int s = std::min(round, static_cast<std::int32_t>(CommunityCardsRound::RIVER)) - 1;
    const int v = cardsToBeDistributed == TEXAS_HOLE_CARDS ? 0 : 1;
    return &STREETS_OF[static_cast<std::size_t>(v)][static_cast<std::size_t>(s)];
}

}  // namespace

int HandEvaluator::FoldEachCandidate(Hand& hand, const CardsInHand& cardsInHand, const CommunityCards& communityCards,
                                     CommunityCardsRound street, int cardsToBeDistributed) {
    const StreetEntry* entry = EntryFor(cardsToBeDistributed, street);
    return entry ? FoldEach(hand, SlotsOf(cardsInHand, communityCards), entry->candidates) : 0;
}

int HandEvaluator::FoldBestCandidate(Hand& hand, const CardsInHand& cardsInHand, const CommunityCards& communityCards,
                                     CommunityCardsRound street, int cardsToBeDistributed) {
    const StreetEntry* entry = EntryFor(cardsToBeDistributed, street);
    return entry ? entry->fold(hand, cardsInHand, communityCards) : 0;
}

std::span<const CandidateHand> HandEvaluator::CandidateHands(int cardsToBeDistributed, CommunityCardsRound street) {
    const StreetEntry* entry = EntryFor(cardsToBeDistributed, street);
    return entry ? entry->candidates : std::span<const CandidateHand>{};
}

void HandEvaluator::StableSortByRank(std::span<Card*> cards) {
    // Insertion sort: stable, and for five cards faster than anything that needs a buffer.
    for (std::size_t i = 1; i < cards.size(); ++i) {
        Card* card = cards[i];
        std::size_t j = i;
        while (j > 0 && cards[j - 1]->cardNumber > card->cardNumber) {
            cards[j] = cards[j - 1];
            --j;
        }
        cards[j] = card;
    }
}

void HandEvaluator::GetCardWeight(Hand& hand, std::span<Card* const> list_selectedCards) {
    if (list_selectedCards.size() != HAND_SIZE) return;
    Five five;
    for (std::size_t i = 0; i < HAND_SIZE; ++i) {
        const Card* card = list_selectedCards[i];
        if (card == nullptr) return;
        five.r[i] = card->cardNumber;
        five.s[i] = static_cast<std::int32_t>(card->cardType);
    }
    Classify(hand, five);
}

bool HandEvaluator::IsBetterHand(const Hand& candidate, const Hand& current) {
    if (candidate.handType != current.handType) return candidate.handType > current.handType;
    const std::size_t n = std::min(candidate.weights.size(), current.weights.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (candidate.weights[i] != current.weights[i]) return candidate.weights[i] > current.weights[i];
    }
    return false;
}

void HandEvaluator::CompareWithCurrentHand(Hand& current, const Hand& handToBeCompared,
                                           const HandCards& selectedCards) {
    if (!IsBetterHand(handToBeCompared, current)) return;
    current = handToBeCompared;
    current.list_Cards = selectedCards;
}

}  // namespace cards
