#include "table/HandRules.h"

#include <algorithm>
#include <cmath>

namespace table::rules {
namespace {

int Next(int index, int count) { return count > 0 ? (index + 1) % count : 0; }
int Previous(int index, int count) { return count > 0 ? (index + count - 1) % count : 0; }

MoveCheck Accept(MoveType type, float amount) { return {true, type, amount, {}}; }
MoveCheck Refuse(std::string reason) { return {false, MoveType::NONE, 0, std::move(reason)}; }

}  // namespace

float HighestBet(const HandState& hand) {
    float highest = 0;
    for (const SeatState& seat : hand.seats) {
        if (seat.active) highest = std::max(highest, seat.bet);
    }
    return highest;
}

float TotalBets(const HandState& hand) {
    float total = 0;
    for (const SeatState& seat : hand.seats) {
        if (seat.active) total += seat.bet;
    }
    return total;
}

float AmountToCall(const HandState& hand, int seat) {
    return hand.ValidSeat(seat) ? HighestBet(hand) - hand.Seat(seat).bet : 0;
}

int CountInHand(const HandState& hand) {
    return static_cast<int>(std::count_if(hand.seats.begin(), hand.seats.end(), [](const SeatState& s) { return s.InHand(); }));
}

int CountCanBet(const HandState& hand) {
    return static_cast<int>(std::count_if(hand.seats.begin(), hand.seats.end(), [](const SeatState& s) { return s.CanBet(); }));
}

int LastSurvivor(const HandState& hand) {
    if (CountInHand(hand) != 1) return -1;
    for (int i = 0; i < hand.SeatCount(); ++i) {
        if (hand.Seat(i).InHand()) return i;
    }
    return -1;
}

// The controls' choice: facing a bet, a seat whose chips do not cover the call, or cover it but
// not the minimum raise, can only fold or go all-in; otherwise it calls, and raises while
// another seat can still answer. With the bets level it checks, and raises with chips left.
MoveOptions LegalMoves(const HandState& hand, int seat) {
    MoveOptions options;
    if (!hand.ValidSeat(seat)) return options;
    const SeatState& s = hand.Seat(seat);
    options.toCall = AmountToCall(hand, seat);
    if (options.toCall > 0) {
        if (s.balance <= options.toCall || s.balance < hand.minimumRaise) {
            options.allIn = true;
        } else {
            options.call = true;
            options.raise = CountCanBet(hand) > 1;
        }
    } else {
        options.check = true;
        options.raise = s.balance > 0;
    }
    if (s.balance < hand.minimumRaise) options.raise = false;
    options.minRaise = hand.minimumRaise;
    options.maxRaise = std::max(0.0f, s.balance - options.toCall);
    return options;
}

MoveCheck CheckMove(const HandState& hand, int seat, MoveType type, float amount) {
    if (!hand.ValidSeat(seat)) return Refuse("seat out of range");
    const SeatState& s = hand.Seat(seat);
    if (!s.CanBet()) return Refuse("the seat cannot bet in this hand");
    if (!std::isfinite(amount) || amount < 0) return Refuse("not an amount");
    const float toCall = AmountToCall(hand, seat);
    switch (type) {
        case MoveType::FOLD: return Accept(type, 0);
        case MoveType::CHECK:
            if (toCall > 0) return Refuse("a check facing a bet");
            return Accept(type, 0);
        case MoveType::CALL:
            if (toCall >= s.balance && toCall > 0) return Accept(MoveType::ALLIN, 0);
            return Accept(type, 0);
        case MoveType::BET:
        case MoveType::RAISE: {
            const float due = toCall + amount;
            if (due > s.balance) return Refuse("a bet the seat's chips do not cover");
            if (due == s.balance) return Accept(MoveType::ALLIN, 0);
            if (amount < hand.minimumRaise) return Refuse("a raise below the minimum");
            return Accept(type, amount);
        }
        case MoveType::ALLIN: return Accept(type, 0);
        default: return Refuse("not a move");
    }
}

MoveCheck CheckBlind(const HandState& hand, int seat, MoveType type) {
    if (!hand.ValidSeat(seat)) return Refuse("seat out of range");
    if (type == MoveType::SMALL_BLIND) {
        if (seat != hand.smallBlindIndex) return Refuse("not the small blind's seat");
        if (hand.smallBlindPosted) return Refuse("the small blind is posted already");
    } else if (type == MoveType::BIG_BLIND) {
        if (seat != hand.bigBlindIndex) return Refuse("not the big blind's seat");
        if (hand.bigBlindPosted) return Refuse("the big blind is posted already");
    } else {
        return Refuse("not a blind");
    }
    if (!hand.Seat(seat).active) return Refuse("the seat does not play this hand");
    return Accept(type, 0);
}

Payment PaymentFor(const HandState& hand, int seat, MoveType type, float amount) {
    Payment payment;
    if (!hand.ValidSeat(seat)) return payment;
    const SeatState& s = hand.Seat(seat);
    const float highest = HighestBet(hand);
    float due = 0;
    switch (type) {
        case MoveType::SMALL_BLIND: due = hand.smallBlind; break;
        case MoveType::BIG_BLIND: due = hand.bigBlind; break;
        case MoveType::CALL: due = highest - s.bet; break;
        case MoveType::BET:
        case MoveType::RAISE:
            due = highest - s.bet + amount;
            payment.raises = true;
            break;
        case MoveType::ALLIN:
            due = s.balance;
            // The balance alone against the highest bet decides whether this counts as a raise;
            // the seat's bet already in the round is not added.
            payment.raises = s.balance > highest;
            break;
        default: return payment;
    }
    payment.paid = std::clamp(due, 0.0f, std::max(0.0f, s.balance));
    payment.allIn = type == MoveType::ALLIN || (payment.paid > 0 && payment.paid >= s.balance);
    return payment;
}

Payment ApplyMove(HandState& hand, int seat, MoveType type, float amount) {
    if (!hand.ValidSeat(seat)) return {};
    if (type == MoveType::FOLD) {
        hand.Seat(seat).folded = true;
        if (hand.turn == hand.cycleOverIndex) hand.cycleOverIndex = MarkerAfterFold(hand);
        return {};
    }
    const Payment payment = PaymentFor(hand, seat, type, amount);
    SeatState& s = hand.Seat(seat);
    s.bet += payment.paid;
    s.contributed += payment.paid;
    s.balance -= payment.paid;
    if (payment.allIn) s.allIn = true;
    if (payment.raises) hand.cycleOverIndex = hand.turn;
    if (type == MoveType::SMALL_BLIND) hand.smallBlindPosted = true;
    if (type == MoveType::BIG_BLIND) hand.bigBlindPosted = true;
    return payment;
}

int NextToAct(const HandState& hand, int from) {
    const int count = hand.SeatCount();
    int index = from;
    for (int step = 0; step < count; ++step) {
        index = Next(index, count);
        if (hand.Seat(index).InHand()) return index;
    }
    return from;
}

int MarkerAfterFold(const HandState& hand) {
    const int count = hand.SeatCount();
    int index = hand.cycleOverIndex;
    for (int step = 0; step < count; ++step) {
        index = Previous(index, count);
        if (hand.Seat(index).InHand()) return index;
    }
    return hand.cycleOverIndex;
}

std::pair<int, int> NextBlindSeats(const HandState& hand, int previousSmallBlind) {
    const int count = hand.SeatCount();
    auto nextActive = [&](int from) {
        int index = from;
        for (int step = 0; step < count; ++step) {
            index = Next(index, count);
            if (hand.Seat(index).active) break;
        }
        return index;
    };
    const int small = nextActive(previousSmallBlind);
    return {small, nextActive(small)};
}

AfterMove Outcome(const HandState& hand) {
    AfterMove after;
    after.survivor = LastSurvivor(hand);
    after.next = NextToAct(hand, hand.turn);
    after.roundOver = after.next == hand.cycleOverIndex;
    after.runOut = after.survivor == -1 && after.roundOver && CountCanBet(hand) < 2;
    return after;
}

float EntitlementOf(const HandState& hand, int seat, float potBeforeRound) {
    float entitlement = potBeforeRound;
    const float own = hand.Seat(seat).bet;
    for (const SeatState& other : hand.seats) entitlement += std::min(other.bet, own);
    return entitlement;
}

// A seat that went all-in on an earlier round (it bets nothing now) keeps the entitlement of
// that round: what went into the pot after it was all in is not its to win.
void SetEntitlementsAtCollection(HandState& hand) {
    for (int i = 0; i < hand.SeatCount(); ++i) {
        SeatState& s = hand.Seat(i);
        if (s.allIn && s.bet != 0) s.entitlement = EntitlementOf(hand, i, hand.pot);
    }
}

void CollectBets(HandState& hand) {
    SetEntitlementsAtCollection(hand);
    hand.pot += TotalBets(hand);
}

// The entitlement is the one the collection gave, counted from the pot as it stood before the
// round's bets, so that they are not counted twice.
void CreateSidePots(HandState& hand) {
    const float potBeforeRound = hand.pot - TotalBets(hand);
    for (int i = 0; i < hand.SeatCount(); ++i) {
        SeatState& s = hand.Seat(i);
        if (s.InHand() && s.allIn && s.bet != 0) s.entitlement = EntitlementOf(hand, i, potBeforeRound);
    }
}

void NewBettingRound(HandState& hand) {
    for (SeatState& s : hand.seats) s.bet = 0;
}

namespace {

// Adds `amount` for `seat` to a list of payments, one entry per seat in the order first paid.
void Credit(std::vector<Transfer>& payments, int seat, float amount) {
    for (Transfer& t : payments) {
        if (t.seat == seat) {
            t.amount += amount;
            return;
        }
    }
    payments.push_back({seat, amount});
}

// Whether the seats' contributions account for the pot: a copy of the table that saw the whole
// hand has them; one that arrived during it does not, and pays by the entitlements alone.
bool ContributionsMakeThePot(const HandState& hand) {
    float total = 0;
    for (const SeatState& seat : hand.seats) total += seat.contributed;
    return total > 0 && std::fabs(total - hand.pot) <= std::max(0.01f, 1e-5f * hand.pot);
}

// The payout by entitlements: each rank shares the pot as it stands when the rank's turn comes,
// the share taken once: the capped seats first, each at most its entitlement, then the others
// their share while the pot holds anything.
Settlement SettleByEntitlements(const HandState& hand, const std::vector<std::vector<int>>& ranks) {
    Settlement settlement;
    float pot = hand.pot;
    for (const std::vector<int>& rank : ranks) {
        std::vector<Transfer>& paid = settlement.ranks.emplace_back();
        if (pot <= 0 || rank.empty()) continue;
        const float share = pot / static_cast<float>(rank.size());
        for (int seat : rank) {
            const float cap = hand.Seat(seat).entitlement;
            if (cap <= 0) continue;
            const float amount = std::min(cap, share);
            paid.push_back({seat, amount});
            pot -= amount;
        }
        if (pot <= 0) continue;
        for (int seat : rank) {
            if (hand.Seat(seat).entitlement > 0) continue;
            paid.push_back({seat, share});
            pot -= share;
        }
    }
    if (pot > 0) {
        const int fallback = !ranks.empty() && !ranks.front().empty() ? ranks.front().front() : -1;
        settlement.returned = ReturnUnmatched(hand, pot, fallback);
    }
    return settlement;
}

// The payout by the pots the contributions make. Every distinct contribution is a level; the
// layer between two levels holds as much from each seat that reached the upper one. The best
// rank among the unfolded seats that reached it takes a layer, shared within the rank; a layer
// only one seat put in was never matched and goes back to it, as does a layer only folded seats
// made (back to those seats).
Settlement SettleByContributions(const HandState& hand, const std::vector<std::vector<int>>& ranks) {
    Settlement settlement;
    settlement.ranks.resize(ranks.size());
    std::vector<int> rankOf(static_cast<std::size_t>(hand.SeatCount()), -1);
    for (std::size_t r = 0; r < ranks.size(); ++r) {
        for (int seat : ranks[r]) rankOf[static_cast<std::size_t>(seat)] = static_cast<int>(r);
    }
    std::vector<float> levels;
    for (const SeatState& seat : hand.seats) {
        if (seat.contributed > 0) levels.push_back(seat.contributed);
    }
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    float below = 0;
    for (const float level : levels) {
        std::vector<int> makers;
        int best = -1;
        for (int i = 0; i < hand.SeatCount(); ++i) {
            if (hand.Seat(i).contributed < level) continue;
            makers.push_back(i);
            const int r = rankOf[static_cast<std::size_t>(i)];
            if (r != -1 && (best == -1 || r < best)) best = r;
        }
        const float layer = (level - below) * static_cast<float>(makers.size());
        below = level;
        if (makers.size() == 1 || best == -1) {
            for (int seat : makers) Credit(settlement.returned, seat, layer / static_cast<float>(makers.size()));
            continue;
        }
        std::vector<int> winners;
        for (int seat : ranks[static_cast<std::size_t>(best)]) {
            if (hand.Seat(seat).contributed >= level) winners.push_back(seat);
        }
        for (int seat : winners) {
            Credit(settlement.ranks[static_cast<std::size_t>(best)], seat, layer / static_cast<float>(winners.size()));
        }
    }
    // The pot is paid in order, ranks first: the last payment takes what it still holds, so that
    // it ends at exactly 0 whatever the rounding of the layers.
    Transfer* last = nullptr;
    float pot = hand.pot;
    for (auto& rank : settlement.ranks) {
        for (Transfer& t : rank) {
            if (last) pot -= last->amount;
            last = &t;
        }
    }
    for (Transfer& t : settlement.returned) {
        if (last) pot -= last->amount;
        last = &t;
    }
    if (last) last->amount = pot;
    return settlement;
}

}  // namespace

bool SettlesAlike(const HandState& hand) { return ContributionsMakeThePot(hand); }

Settlement SettleShowdown(const HandState& hand, const std::vector<std::vector<int>>& ranks) {
    if (ContributionsMakeThePot(hand)) return SettleByContributions(hand, ranks);
    return SettleByEntitlements(hand, ranks);
}

Settlement SettleSurvivor(const HandState& hand, int seat) {
    Settlement settlement;
    settlement.ranks.push_back({{seat, hand.pot}});
    return settlement;
}

// The contributions, largest first, are peeled level by level: the seats at the top put in
// (top - next level) each that nobody below matched, and take that back first.
std::vector<Transfer> ReturnUnmatched(const HandState& hand, float leftover, int fallbackSeat) {
    std::vector<Transfer> returned;
    if (!(leftover > 0)) return returned;
    std::vector<int> order;
    for (int i = 0; i < hand.SeatCount(); ++i) {
        if (hand.Seat(i).contributed > 0) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return hand.Seat(a).contributed > hand.Seat(b).contributed; });
    std::vector<float> amounts(static_cast<std::size_t>(hand.SeatCount()), 0.0f);
    float remaining = leftover;
    std::size_t top = 0;
    while (remaining > 0 && top < order.size()) {
        const float level = hand.Seat(order[top]).contributed;
        std::size_t end = top;
        while (end < order.size() && hand.Seat(order[end]).contributed == level) ++end;
        const float below = end < order.size() ? hand.Seat(order[end]).contributed : 0.0f;
        // Every seat from the first to `end` put in at least `level`.
        const float give = std::min(remaining, (level - below) * static_cast<float>(end));
        for (std::size_t k = 0; k < end; ++k) amounts[static_cast<std::size_t>(order[k])] += give / static_cast<float>(end);
        remaining -= give;
        top = end;
    }
    for (int i : order) {
        if (amounts[static_cast<std::size_t>(i)] > 0) returned.push_back({i, amounts[static_cast<std::size_t>(i)]});
    }
    if (returned.empty()) {
        if (hand.ValidSeat(fallbackSeat)) returned.push_back({fallbackSeat, leftover});
        return returned;
    }
    // The last seat takes what the pot still holds, so the pot ends at exactly 0.
    float pot = leftover;
    for (std::size_t k = 0; k + 1 < returned.size(); ++k) pot -= returned[k].amount;
    returned.back().amount = pot;
    return returned;
}

}  // namespace table::rules
