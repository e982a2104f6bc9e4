#include "cards/HandEvaluator.h"

#include <algorithm>
#include <bit>
#include <map>
#include <vector>

#include "cards/CardsCombination.h"

namespace cards {
namespace {

// ---------------------------------------------------------------------------------------------
// Candidate orders.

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
    void Add(std::span<const std::uint8_t> holeSlots, std::span<const std::int32_t> positions) {
        CandidateHand candidate;
        std::size_t n = 0;
        for (const std::uint8_t slot : holeSlots) candidate.slots[n++] = slot;
        for (const std::int32_t position : positions) candidate.slots[n++] = CommunitySlot(position);
        POKER_ASSERT(n == HAND_SIZE, "a candidate hand has five cards");
        items[count++] = candidate;
    }
    std::span<const CandidateHand> View() const { return {items.data(), count}; }
};

template <std::size_t N>
void AddEach(CandidateList& list, std::span<const std::uint8_t> holeSlots,
             const std::array<CardsCombination, N>& combinations) {
    for (const CardsCombination& combination : combinations) list.Add(holeSlots, combination.Positions());
}

enum class Variant { TEXAS, OMAHA };
enum class Street { FLOP, TURN, RIVER };
constexpr int VARIANTS = 2, STREETS = 3;

constexpr CardsCombination FLOP_POSITIONS{{0, 1, 2, -1, -1}, 3};

CandidateList BuildCandidates(Variant variant, Street street) {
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
// Hands are numbered by strength ("ordinals", 0 meaning no hand), so the best candidate is the
// greatest number and the first of equal ones is kept by a strict comparison.

constexpr int RANKS = RANKS_PER_SUIT;
constexpr int PAIR_MULTISETS = 91;     // multisets of two of thirteen ranks
constexpr int TRIPLE_MULTISETS = 455;  // multisets of three of thirteen ranks
// One extra row and column of zeros stand for a pair or triple that needs an empty slot.
constexpr int NO_PAIR = PAIR_MULTISETS;
constexpr int NO_TRIPLE = TRIPLE_MULTISETS;
constexpr int TRIPLE_STRIDE = TRIPLE_MULTISETS + 1;

struct OrdinalHand {
    HandType handType = HandType::NONE;
    std::uint8_t count = 0;
    std::array<std::uint8_t, HAND_SIZE> weights{};
};

struct Tables {
    std::array<std::uint16_t, RANKS * RANKS> pairIndex{};
    std::array<std::uint16_t, RANKS * RANKS * RANKS> tripleIndex{};
    std::vector<std::uint16_t> rankOrdinal = std::vector<std::uint16_t>((PAIR_MULTISETS + 1) * TRIPLE_STRIDE, 0);
    std::array<std::uint16_t, 1 << RANKS> flushOrdinal{};
    std::vector<OrdinalHand> hands;
};

// Orders hands exactly as IsBetterHand does: type first, then the weights from the first. Hands
// of one type carry the same number of weights, and every weight fits in four bits.
std::uint32_t PackedKey(const Hand& hand) {
    std::uint32_t key = static_cast<std::uint32_t>(hand.handType) << 20;
    for (std::size_t i = 0; i < hand.weights.size(); ++i) {
        key |= static_cast<std::uint32_t>(hand.weights[i]) << (16 - 4 * i);
    }
    return key;
}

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
            const auto index = static_cast<std::uint16_t>(pairs.size());
            t.pairIndex[a * RANKS + b] = t.pairIndex[b * RANKS + a] = index;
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
    std::map<std::uint32_t, OrdinalHand> distinct;
    const auto remember = [&distinct](const Hand& hand) {
        const std::uint32_t key = PackedKey(hand);
        OrdinalHand entry;
        entry.handType = hand.handType;
        entry.count = static_cast<std::uint8_t>(hand.weights.size());
        for (std::size_t i = 0; i < hand.weights.size(); ++i)
            entry.weights[i] = static_cast<std::uint8_t>(hand.weights[i]);
        distinct.emplace(key, entry);
        return key;
    };
    // Suits that are never all equal, so no entry of the rank table is a flush.
    const std::array<std::int32_t, HAND_SIZE> mixedSuits{0, 1, 2, 3, 0};
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        for (std::size_t q = 0; q < triples.size(); ++q) {
            const std::array<std::int32_t, HAND_SIZE> ranks{pairs[p][0], pairs[p][1], triples[q][0], triples[q][1],
                                                            triples[q][2]};
            rankKeys[p * TRIPLE_STRIDE + q] = remember(ClassifyRanks(ranks, mixedSuits));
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
        flushKeys[mask] = remember(ClassifyRanks(ranks, oneSuit));
    }

    std::map<std::uint32_t, std::uint16_t> ordinalOf;
    t.hands.push_back(OrdinalHand{});  // ordinal 0: no hand
    for (const auto& [key, entry] : distinct) {
        ordinalOf[key] = static_cast<std::uint16_t>(t.hands.size());
        t.hands.push_back(entry);
    }
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        for (std::size_t q = 0; q < triples.size(); ++q) {
            t.rankOrdinal[p * TRIPLE_STRIDE + q] = ordinalOf.at(rankKeys[p * TRIPLE_STRIDE + q]);
        }
    }
    for (unsigned mask = 0; mask < (1u << RANKS); ++mask) {
        if (flushKeys[mask] != 0) t.flushOrdinal[mask] = ordinalOf.at(flushKeys[mask]);
    }
    return t;
}

const Tables& GetTables() {
    static const Tables tables = BuildTables();
    return tables;
}

// The distinct pairs and triples of slots that a street's candidates use, and each candidate
// as one of each.
struct Plan {
    CandidateList candidates;
    std::array<std::array<std::uint8_t, 2>, 16> pairs{};
    std::size_t pairCount = 0;
    std::array<std::array<std::uint8_t, 3>, 16> triples{};
    std::size_t tripleCount = 0;
    std::array<std::uint8_t, 60> pairOf{};
    std::array<std::uint8_t, 60> tripleOf{};
};

template <typename Array, std::size_t N>
std::uint8_t FindOrAdd(Array& items, std::size_t& count, const std::array<std::uint8_t, N>& item) {
    for (std::size_t i = 0; i < count; ++i) {
        if (items[i] == item) return static_cast<std::uint8_t>(i);
    }
    POKER_ASSERT(count < items.size(), "plan has room");
    items[count] = item;
    return static_cast<std::uint8_t>(count++);
}

struct Catalogue {
    std::array<std::array<Plan, STREETS>, VARIANTS> plans;
};

Catalogue BuildCatalogue() {
    Catalogue catalogue;
    for (int v = 0; v < VARIANTS; ++v) {
        for (int s = 0; s < STREETS; ++s) {
            Plan& plan = catalogue.plans[v][s];
            plan.candidates = BuildCandidates(static_cast<Variant>(v), static_cast<Street>(s));
            const CandidateList& list = plan.candidates;
            for (std::size_t i = 0; i < list.count; ++i) {
                const auto& slots = list.items[i].slots;
                plan.pairOf[i] = FindOrAdd(plan.pairs, plan.pairCount, std::array{slots[0], slots[1]});
                plan.tripleOf[i] = FindOrAdd(plan.triples, plan.tripleCount, std::array{slots[2], slots[3], slots[4]});
            }
        }
    }
    return catalogue;
}

const Catalogue& GetCatalogue() {
    static const Catalogue catalogue = BuildCatalogue();
    return catalogue;
}

const Plan* PlanFor(int cardsToBeDistributed, CommunityCardsRound street) {
    const auto round = static_cast<std::int32_t>(street);
    if (round < static_cast<std::int32_t>(CommunityCardsRound::FLOP)) return nullptr;
    // Every opening call raises the counter, also after the river; all five cards are open then.
    const int s = std::min(round, static_cast<std::int32_t>(CommunityCardsRound::RIVER)) - 1;
    const int v = cardsToBeDistributed == TEXAS_HOLE_CARDS ? 0 : 1;
    return &GetCatalogue().plans[v][s];
}

// A card's rank as 0 (two) to 12 (ace), or -1 when the slot cannot take part.
int RankOf(const Card* card) {
    if (card == nullptr) return -1;
    const int rank = card->cardNumber - LOWEST_CARD_NUMBER;
    const int suit = static_cast<int>(card->cardType);
    if (rank < 0 || rank >= RANKS || suit < 0 || suit > 3) return -1;
    return rank;
}

Hand MakeHand(const OrdinalHand& entry) {
    Hand hand;
    hand.handType = entry.handType;
    for (std::size_t i = 0; i < entry.count; ++i) hand.weights.push_back(entry.weights[i]);
    return hand;
}

// The direct form: every candidate is collected, sorted and classified, then offered.
int FoldEach(Hand& hand, const std::array<Card*, 9>& slots, std::span<const CandidateHand> candidates) {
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

std::array<Card*, 9> SlotsOf(const CardsInHand& cardsInHand, const CommunityCards& communityCards) {
    std::array<Card*, 9> slots{};
    std::copy(cardsInHand.begin(), cardsInHand.end(), slots.begin());
    std::copy(communityCards.begin(), communityCards.end(), slots.begin() + COMMUNITY_SLOT_BASE);
    return slots;
}

}  // namespace

int HandEvaluator::FoldEachCandidate(Hand& hand, const CardsInHand& cardsInHand, const CommunityCards& communityCards,
                                     CommunityCardsRound street, int cardsToBeDistributed) {
    return FoldEach(hand, SlotsOf(cardsInHand, communityCards), CandidateHands(cardsToBeDistributed, street));
}

std::span<const CandidateHand> HandEvaluator::CandidateHands(int cardsToBeDistributed, CommunityCardsRound street) {
    const Plan* plan = PlanFor(cardsToBeDistributed, street);
    return plan ? plan->candidates.View() : std::span<const CandidateHand>{};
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

int HandEvaluator::FoldBestCandidate(Hand& hand, const CardsInHand& cardsInHand, const CommunityCards& communityCards,
                                     CommunityCardsRound street, int cardsToBeDistributed) {
    const Plan* plan = PlanFor(cardsToBeDistributed, street);
    if (plan == nullptr) return 0;
    const Tables& t = GetTables();

    const std::array<Card*, 9> slots = SlotsOf(cardsInHand, communityCards);
    std::array<int, 9> rank{};
    std::array<unsigned, 9> suitBit{};
    std::array<unsigned, 9> rankBit{};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        rank[i] = RankOf(slots[i]);
        if (rank[i] >= 0) {
            suitBit[i] = 1u << static_cast<int>(slots[i]->cardType);
            rankBit[i] = 1u << rank[i];
        }
    }

    std::array<std::uint32_t, 16> pairBase{};
    std::array<unsigned, 16> pairSuits{}, pairRanks{};
    unsigned anyPairSuit = 0;
    bool allComplete = true;
    for (std::size_t p = 0; p < plan->pairCount; ++p) {
        const auto [a, b] = plan->pairs[p];
        const bool complete = rank[a] >= 0 && rank[b] >= 0;
        allComplete = allComplete && complete;
        const int index = complete ? t.pairIndex[rank[a] * RANKS + rank[b]] : NO_PAIR;
        pairBase[p] = static_cast<std::uint32_t>(index * TRIPLE_STRIDE);
        pairSuits[p] = suitBit[a] & suitBit[b];
        pairRanks[p] = rankBit[a] | rankBit[b];
        anyPairSuit |= pairSuits[p];
    }
    std::array<std::uint32_t, 16> tripleIndex{};
    std::array<unsigned, 16> tripleSuits{}, tripleRanks{};
    unsigned anyTripleSuit = 0;
    for (std::size_t q = 0; q < plan->tripleCount; ++q) {
        const auto [a, b, c] = plan->triples[q];
        const bool complete = rank[a] >= 0 && rank[b] >= 0 && rank[c] >= 0;
        allComplete = allComplete && complete;
        tripleIndex[q] = complete ? t.tripleIndex[(rank[a] * RANKS + rank[b]) * RANKS + rank[c]] : NO_TRIPLE;
        tripleSuits[q] = suitBit[a] & suitBit[b] & suitBit[c];
        tripleRanks[q] = rankBit[a] | rankBit[b] | rankBit[c];
        anyTripleSuit |= tripleSuits[q];
    }

    const std::size_t count = plan->candidates.count;
    std::uint32_t best = 0;
    std::size_t bestCandidate = 0;
    if ((anyPairSuit & anyTripleSuit) == 0) {
        // No candidate can be a flush, which is by far the common case.
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t ordinal = t.rankOrdinal[pairBase[plan->pairOf[i]] + tripleIndex[plan->tripleOf[i]]];
            if (ordinal > best) {
                best = ordinal;
                bestCandidate = i;
            }
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t p = plan->pairOf[i], q = plan->tripleOf[i];
            std::uint32_t ordinal = t.rankOrdinal[pairBase[p] + tripleIndex[q]];
            if ((pairSuits[p] & tripleSuits[q]) != 0) {
                const unsigned ranks = pairRanks[p] | tripleRanks[q];
                // Five suited cards with fewer than five ranks means one card sits in two
                // slots, which no deal produces; the direct form handles such input exactly.
                if (std::popcount(ranks) != static_cast<int>(HAND_SIZE)) {
                    return FoldEach(hand, slots, plan->candidates.View());
                }
                ordinal = t.flushOrdinal[ranks];
            }
            if (ordinal > best) {
                best = ordinal;
                bestCandidate = i;
            }
        }
    }
    if (best == 0) return 0;
    int evaluated = static_cast<int>(count);
    if (!allComplete) {
        evaluated = 0;
        for (std::size_t i = 0; i < count; ++i) {
            evaluated +=
                pairBase[plan->pairOf[i]] != NO_PAIR * TRIPLE_STRIDE && tripleIndex[plan->tripleOf[i]] != NO_TRIPLE;
        }
    }

    Hand offered = MakeHand(t.hands[best]);
    if (IsBetterHand(offered, hand)) {
        std::array<Card*, HAND_SIZE> selected{};
        for (std::size_t i = 0; i < HAND_SIZE; ++i) selected[i] = slots[plan->candidates.items[bestCandidate].slots[i]];
        StableSortByRank(selected);
        for (Card* card : selected) offered.list_Cards.push_back(card);
        hand = offered;
    }
    return evaluated;
}

}  // namespace cards
