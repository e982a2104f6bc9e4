#include "cards/HandRankTables.h"

#include <algorithm>
#include <bit>
#include <span>

#include "cards/HandEvaluator.h"
#include "engine/Assert.h"

namespace cards::hand_tables {
namespace {

// Multiplies before dividing because each intermediate result is itself a binomial, so the
// division leaves no remainder: for n = 5, k = 2 the steps give 4, then 4 * 5 / 2 = 10. The early
// return also keeps the unsigned n - k from wrapping.
constexpr std::uint32_t Binomial(std::uint32_t n, std::uint32_t k) {
    if (k > n) return 0;
    std::uint64_t result = 1;
    for (std::uint32_t i = 1; i <= k; ++i) result = result * (n - k + i) / i;
    return static_cast<std::uint32_t>(result);
}

// Classifies five ranks with GetCardWeight, as cards of the given suits.
Hand ClassifyRanks(const std::array<int, HAND_SIZE>& ranks, const std::array<int, HAND_SIZE>& suits) {
    std::array<Card, HAND_SIZE> cardsOfHand{};
    std::array<Card*, HAND_SIZE> pointers{};
    for (std::size_t i = 0; i < HAND_SIZE; ++i) {
        cardsOfHand[i].cardNumber = ranks[i] + LOWEST_CARD_NUMBER;
        cardsOfHand[i].cardType = static_cast<CardType>(suits[i]);
        pointers[i] = &cardsOfHand[i];
    }
    // GetCardWeight expects ascending ranks, so the sort must come first.
    HandEvaluator::StableSortByRank(pointers);
    Hand hand;
    HandEvaluator::GetCardWeight(hand, pointers);
    POKER_ASSERT(hand.weights.size() == WEIGHT_COUNT[static_cast<std::size_t>(hand.handType)],
                 "weights per hand type");
    return hand;
}

// Calls f(sorted ranks) for every non-decreasing K-tuple of ranks with no rank more than four
// times.
template <std::size_t K, typename F>
void ForEachMultiset(F&& f) {
    std::array<int, K> ranks{};
    const auto recurse = [&](auto& self, std::size_t at, int from) -> void {
        if (at == K) {
            f(ranks);
            return;
        }
        for (int r = from; r < RANKS; ++r) {
            // The tuple is non-decreasing, so if the entry four places back equals r, the three
            // between do too. After 0,0,0,0 the fifth place therefore starts at rank 1.
            if (at >= 4 && ranks[at - 4] == r) continue;  // a fifth card of one rank
            ranks[at] = r;
            self(self, at + 1, r);
        }
    };
    recurse(recurse, 0, 0);
}

// A sum does not depend on order, so the same ranks give the same key however the cards are
// arranged.
std::uint64_t CountsOf(std::span<const int> ranks) {
    std::uint64_t counts = 0;
    for (const int r : ranks) counts += RankCode(static_cast<unsigned>(r));
    return counts;
}

// Must not reach GetCommon, not even through the HandEvaluator calls, since it runs while that
// function's static is being initialised.
Common BuildCommon() {
    Common c;
    // The term of rank r at sorted position i is C(r + i, i + 1). Summed over the five positions,
    // these terms number the non-decreasing rank tuples from 0 without gaps: 0,0,0,0,0 gives 0 and
    // 0,0,0,0,1 gives C(5, 5) = 1. They are filled first because ColexIndex is called with c
    // further down.
    for (std::uint32_t i = 0; i < HAND_SIZE; ++i) {
        for (std::uint32_t r = 0; r < RANKS; ++r) c.colexTerm[i][r] = Binomial(r + i, i + 1);
    }
    std::uint8_t pairs = 0;
    for (int a = 0; a < RANKS; ++a) {
        for (int b = a; b < RANKS; ++b) {
            // Both orders of a pair share one number, so a reader need not sort the two ranks
            // first.
            c.pairIndex[static_cast<std::size_t>(a * RANKS + b)] = pairs;
            c.pairIndex[static_cast<std::size_t>(b * RANKS + a)] = pairs;
            ++pairs;
        }
    }
    POKER_ASSERT(pairs == PAIR_MULTISETS, "pair multisets");

    // Every hand the rules know, with the rank counts that make it.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> hands{{0, 0}};
    // Five of one rank is never visited below, so its key stays 0 and it ends up with ordinal 0.
    std::vector<std::uint32_t> rankKeys(MULTISETS_5, 0);
    // Suits that are never all equal, so that no multiset is classified as a flush.
    const std::array<int, HAND_SIZE> mixedSuits{0, 1, 2, 3, 0};
    ForEachMultiset<HAND_SIZE>([&](const std::array<int, HAND_SIZE>& ranks) {
        const std::uint32_t key = PackedKey(ClassifyRanks(ranks, mixedSuits));
        rankKeys[ColexIndex(c, ranks)] = key;
        hands.emplace_back(key, CountsOf(ranks));
    });
    std::array<std::uint32_t, 1 << RANKS> flushKeys{};
    const std::array<int, HAND_SIZE> oneSuit{0, 0, 0, 0, 0};
    // A flush has five different ranks, so a bit mask of ranks describes it completely.
    for (unsigned mask = 0; mask < (1u << RANKS); ++mask) {
        if (std::popcount(mask) != static_cast<int>(HAND_SIZE)) continue;
        std::array<int, HAND_SIZE> ranks{};
        std::size_t n = 0;
        for (int r = 0; r < RANKS; ++r) {
            if (mask & (1u << r)) ranks[n++] = r;
        }
        flushKeys[mask] = PackedKey(ClassifyRanks(ranks, oneSuit));
        hands.emplace_back(flushKeys[mask], CountsOf(ranks));
    }

    // One ordinal per distinct key. Hands with one key have one rank multiset, as the weights
    // name every rank of the five cards (the wheel's five stands for 2-3-4-5-A).
    std::sort(hands.begin(), hands.end());
    for (std::size_t i = 1; i < hands.size(); ++i) {
        POKER_ASSERT(hands[i].first != hands[i - 1].first || hands[i].second == hands[i - 1].second,
                     "one rank multiset per hand");
    }
    // The check above makes equal keys carry equal counts, so removing equal pairs leaves one
    // entry per key.
    hands.erase(std::unique(hands.begin(), hands.end()), hands.end());
    std::vector<std::uint32_t> keys;
    for (const auto& [key, counts] : hands) {
        keys.push_back(key);
        // keys and ordinalInfo grow together, so one ordinal indexes both. The counts must stay
        // below the shift, or they would run into the key.
        c.ordinalInfo.push_back(std::uint64_t{key} << INFO_KEY_SHIFT | counts);
    }
    // The keys are sorted and contain whatever is looked up here, so the lower bound is an exact
    // match. Ordinals rise with the keys, which lets later code compare hands by ordinal alone.
    const auto ordinalOf = [&keys](std::uint32_t key) {
        return static_cast<std::uint16_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
    };
    c.rank5.resize(MULTISETS_5);
    for (std::size_t i = 0; i < MULTISETS_5; ++i) c.rank5[i] = ordinalOf(rankKeys[i]);
    for (unsigned mask = 0; mask < (1u << RANKS); ++mask) {
        c.flush5[mask] = flushKeys[mask] == 0 ? std::uint16_t{0} : ordinalOf(flushKeys[mask]);
    }
    return c;
}

// The five-card subsets of seven positions, as masks.
std::vector<unsigned> FiveOfSeven() {
    std::vector<unsigned> subsets;
    for (unsigned mask = 0; mask < 128; ++mask) {
        if (std::popcount(mask) == 5) subsets.push_back(mask);
    }
    return subsets;
}

// Finds the bucket displacements that give every multiset a slot of its own, the largest
// buckets first, and fills rank7; false when no factors tried work.
bool PlaceSevens(Texas& t, const std::vector<std::pair<std::uint64_t, std::uint16_t>>& sevens) {
    constexpr std::size_t SLOTS = std::size_t{1} << COUNTS_SLOT_BITS, BUCKETS = std::size_t{1} << COUNTS_BUCKET_BITS;
    // Odd factors with well-mixed bits; the first pair that works is kept.
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    const auto next = [&seed] {
        seed += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = seed;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        // An odd factor maps distinct 64-bit values to distinct products, so no two multisets are
        // merged before the shift. The seed is fixed, so each run tries the same factors in the
        // same order.
        return (z ^ (z >> 31)) | 1;
    };
    for (int attempt = 0; attempt < 64; ++attempt) {
        t.bucketFactor = next();
        t.slotFactor = next();
        t.displacement.assign(BUCKETS, 0);
        std::vector<std::vector<std::size_t>> buckets(BUCKETS);
        for (std::size_t i = 0; i < sevens.size(); ++i) {
            buckets[(sevens[i].first * t.bucketFactor) >> (64 - COUNTS_BUCKET_BITS)].push_back(i);
        }
        std::vector<std::size_t> order(BUCKETS);
        for (std::size_t b = 0; b < BUCKETS; ++b) order[b] = b;
        // Large buckets need several free slots under a single displacement, so they go first
        // while the table is still mostly empty.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });
        std::vector<bool> taken(SLOTS, false);
        bool placed = true;
        for (const std::size_t b : order) {
            // Sizes are in descending order, so the remaining buckets are empty too and keep
            // displacement 0.
            if (buckets[b].empty()) break;
            std::vector<std::uint32_t> base;
            for (const std::size_t i : buckets[b]) {
                base.push_back(static_cast<std::uint32_t>((sevens[i].first * t.slotFactor) >> (64 - COUNTS_SLOT_BITS)));
            }
            bool found = false;
            for (std::uint32_t d = 0; d < SLOTS && !found; ++d) {
                found = true;
                for (std::size_t k = 0; k < base.size() && found; ++k) {
                    found = !taken[base[k] ^ d];
                    // Two members with the same base slot collide under any displacement. Such a
                    // bucket finds no place, and the whole attempt is repeated with new factors.
                    for (std::size_t j = 0; j < k && found; ++j) found = (base[j] ^ d) != (base[k] ^ d);
                }
                if (found) {
                    t.displacement[b] = static_cast<std::uint16_t>(d);
                    for (const std::uint32_t slot : base) taken[slot ^ d] = true;
                }
            }
            if (!found) {
                placed = false;
                break;
            }
        }
        if (!placed) continue;
        t.rank7.assign(SLOTS, 0);
        // The table stores no keys, so a lookup is meaningful only for counts that were placed
        // here; others would read 0 or another multiset's ordinal.
        for (const auto& [counts, ordinal] : sevens) t.rank7[CountsSlot(t, counts)] = ordinal;
        return true;
    }
    return false;
}

Texas BuildTexas() {
    const Common& c = GetCommon();
    Texas t;
    const std::vector<unsigned> subsets = FiveOfSeven();
    std::vector<std::pair<std::uint64_t, std::uint16_t>> sevens;
    ForEachMultiset<7>([&](const std::array<int, 7>& ranks) {
        std::uint16_t best = 0;
        for (const unsigned subset : subsets) {
            std::array<int, HAND_SIZE> five{};
            std::size_t n = 0;
            for (std::size_t i = 0; i < 7; ++i) {
                if (subset & (1u << i)) five[n++] = ranks[i];
            }
            best = std::max(best, c.rank5[ColexIndex(c, five)]);  // a subset of sorted ranks is sorted
        }
        sevens.emplace_back(CountsOf(ranks), best);
    });
    POKER_ASSERT(PlaceSevens(t, sevens), "a perfect hash of the seven-rank multisets");
    for (unsigned mask = 0; mask < (1u << RANKS); ++mask) {
        if (std::popcount(mask) < static_cast<int>(HAND_SIZE)) continue;
        // Every five of the mask's ranks: drop bits until five are left.
        std::uint16_t best = 0;
        for (unsigned sub = mask; sub != 0; sub = (sub - 1) & mask) {
            if (std::popcount(sub) == static_cast<int>(HAND_SIZE)) best = std::max(best, c.flush5[sub]);
        }
        t.flush7[mask] = best;
    }

    // FoldTexasRiver takes, among equal hands, the first cards of each rank in slot order. That
    // holds because the candidates leave out two of the seven slots (0 and 1 the hole cards, 2
    // to 6 the community positions) in falling order of the lower slot and then of the higher
    // one: the first candidate that leaves out one card of the slots in a and one of the slots
    // in b (one rank's cards each, or twice the same rank's) leaves out the last of each.
    const auto candidates = HandEvaluator::CandidateHands(TEXAS_HOLE_CARDS, CommunityCardsRound::RIVER);
    std::vector<unsigned> leftOut;
    for (const CandidateHand& candidate : candidates) {
        unsigned kept = 0;
        for (const std::uint8_t slot : candidate.slots) {
            kept |= 1u << (slot < COMMUNITY_SLOT_BASE ? slot : slot - COMMUNITY_SLOT_BASE + TEXAS_HOLE_CARDS);
        }
        leftOut.push_back(127u & ~kept);
    }
    const auto last = [](unsigned mask) { return 1u << (31 - std::countl_zero(mask)); };
    for (unsigned a = 1; a < 128; ++a) {
        for (unsigned b = 1; b < 128; ++b) {
            if ((a & b) != 0 && a != b) continue;  // two ranks share no slot
            if (a == b && std::popcount(a) < 2) continue;
            const unsigned expected = a == b ? last(a) | last(a & ~last(a)) : last(a) | last(b);
            for (const unsigned out : leftOut) {
                const unsigned low = out & (0u - out), high = out & ~low;
                if (((low & a) && (high & b)) || ((low & b) && (high & a))) {
                    POKER_ASSERT(out == expected, "Texas candidates leave out the last cards of a rank first");
                    break;
                }
            }
        }
    }

    t.ordinalPicks.reserve(c.ordinalInfo.size());
    for (const std::uint64_t info : c.ordinalInfo) {
        std::uint64_t picks = info >> INFO_KEY_SHIFT << INFO_KEY_SHIFT;
        unsigned placed = 0;
        for (unsigned rank = 0; rank < static_cast<unsigned>(RANKS); ++rank) {
            const auto count = static_cast<unsigned>((info >> (3 * rank)) & 7);
            for (unsigned n = 0; n < count; ++n) picks |= std::uint64_t{4 * rank + n} << (PICK_BITS * placed++);
        }
        POKER_ASSERT(placed == (info == 0 ? 0 : HAND_SIZE), "five cards an ordinal");
        t.ordinalPicks.push_back(picks);
    }
    return t;
}

Omaha BuildOmaha() {
    const Common& c = GetCommon();
    Omaha o;
    o.pairWithBoard.assign(MULTISETS_5 * PAIR_MULTISETS, 0);
    constexpr std::array<std::array<std::size_t, 3>, 10> TRIPLES{
        {{0, 1, 2}, {0, 1, 3}, {0, 1, 4}, {0, 2, 3}, {0, 2, 4}, {0, 3, 4}, {1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}}};
    // Boards with five of a rank cannot be dealt; their entries stay 0.
    ForEachMultiset<HAND_SIZE>([&](const std::array<int, HAND_SIZE>& board) {
        // A board owns a row of PAIR_MULTISETS entries, and the hole pair selects the column. Only
        // rank5 is consulted, so the entries ignore flushes.
        const std::size_t row = ColexIndex(c, board) * PAIR_MULTISETS;
        for (int a = 0; a < RANKS; ++a) {
            for (int b = a; b < RANKS; ++b) {
                std::uint16_t best = 0;
                for (const auto& [x, y, z] : TRIPLES) {
                    // The pair merged into the (sorted) triple keeps the five ranks sorted.
                    std::array<int, HAND_SIZE> five{board[x], board[y], board[z], a, b};
                    // Insertion sort of the last two places only: 2,5,9 with the pair 1,7 becomes
                    // 1,2,5,9,7 and then 1,2,5,7,9. ColexIndex needs this ascending order.
                    for (std::size_t i = 3; i < HAND_SIZE; ++i) {
                        for (std::size_t j = i; j > 0 && five[j - 1] > five[j]; --j) std::swap(five[j - 1], five[j]);
                    }
                    // Five of one rank (four on the board and the pair) is no hand of the deck.
                    if (five[0] == five[4]) continue;
                    best = std::max(best, c.rank5[ColexIndex(c, five)]);
                }
                o.pairWithBoard[row + c.pairIndex[static_cast<std::size_t>(a * RANKS + b)]] = best;
            }
        }
    });
    return o;
}

}  // namespace

// A function-local static is initialised once even when several threads call first, and the
// reference stays valid until the program's static objects are destroyed.
const Common& GetCommon() {
    static const Common common = BuildCommon();
    return common;
}

const Texas& GetTexas() {
    static const Texas texas = BuildTexas();
    return texas;
}

const Omaha& GetOmaha() {
    static const Omaha omaha = BuildOmaha();
    return omaha;
}

std::size_t TableBytes() {
    const Common& c = GetCommon();
    const Texas& t = GetTexas();
    const Omaha& o = GetOmaha();
    return sizeof(c.colexTerm) + c.ordinalInfo.size() * sizeof(std::uint64_t) +
           c.rank5.size() * sizeof(std::uint16_t) + sizeof(c.flush5) + sizeof(c.pairIndex) +
           (t.rank7.size() + t.displacement.size()) * sizeof(std::uint16_t) + sizeof(t.flush7) +
           t.ordinalPicks.size() * sizeof(std::uint64_t) +
           o.pairWithBoard.size() * sizeof(std::uint16_t);
}

}  // namespace cards::hand_tables
