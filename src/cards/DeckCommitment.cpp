#include "cards/DeckCommitment.h"

#include <algorithm>
#include <charconv>

#include "engine/Sha256.h"

namespace cards {

int HoleCardPlace(int seat, int slot, int holeCards) {
    return seat * holeCards + slot;
}

int BoardCardPlace(int position, int holeCards) {
    return MAX_SEATS * holeCards + position;
}

// The last board card of an Omaha table of nine is place 9 * 4 + 4 = 40: every place is in the deck.
static_assert(MAX_SEATS * RECORD_HOLE_SLOTS + RECORD_COMMUNITY_SLOTS <= DECK_SIZE);

CommittedDeck ShuffleAndCommit(engine::RandomSource& random) {
    CommittedDeck committed;
    for (int i = 0; i < DECK_SIZE; ++i) committed.deck[static_cast<std::size_t>(i)] = i;
    for (std::size_t i = committed.deck.size() - 1; i > 0; --i) {
        const std::size_t j = random.Below(static_cast<std::uint32_t>(i + 1));
        std::swap(committed.deck[i], committed.deck[j]);
    }
    for (std::uint8_t& byte : committed.salt) byte = static_cast<std::uint8_t>(random.Below(256));
    committed.commitment = DeckCommitment(committed.deck, committed.salt);
    return committed;
}

std::string DeckCommitment(const Deck& deck, const DeckSalt& salt) {
    std::array<std::uint8_t, DECK_SALT_BYTES + DECK_SIZE> message{};
    std::copy(salt.begin(), salt.end(), message.begin());
    for (std::size_t i = 0; i < deck.size(); ++i) message[DECK_SALT_BYTES + i] = static_cast<std::uint8_t>(deck[i]);
    return engine::ToHex(engine::Sha256::Of(message));
}

std::string DeckText(const Deck& deck) {
    std::string text;
    for (std::size_t i = 0; i < deck.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(deck[i]);
    }
    return text;
}

engine::Result<Deck> ParseDeck(std::string_view text) {
    Deck deck{};
    std::array<bool, DECK_SIZE> seen{};
    std::size_t count = 0;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (true) {
        if (count == deck.size()) return engine::Fail("the deck has more than 52 cards");
        int card = -1;
        const auto [next, error] = std::from_chars(at, end, card);
        // from_chars takes a leading '-'; a card index never has one, nor a sign of any kind.
        if (error != std::errc{} || at == end || *at == '-' || next - at > 2) {
            return engine::Fail("the deck's card " + std::to_string(count + 1) + " is not a card index");
        }
        if (card < 0 || card >= DECK_SIZE) return engine::Fail("the deck holds " + std::to_string(card) + ", no card");
        if (seen[static_cast<std::size_t>(card)]) {
            return engine::Fail("the deck holds card " + std::to_string(card) + " twice");
        }
        seen[static_cast<std::size_t>(card)] = true;
        deck[count++] = card;
        at = next;
        if (at == end) break;
        if (*at != ',') return engine::Fail("the deck's cards are not separated by commas");
        ++at;
    }
    if (count != deck.size()) return engine::Fail("the deck has " + std::to_string(count) + " cards, not 52");
    return deck;
}

std::string SaltText(const DeckSalt& salt) {
    return engine::ToHex(salt);
}

engine::Result<DeckSalt> ParseSalt(std::string_view text) {
    DeckSalt salt{};
    if (!engine::FromHex(text, salt)) return engine::Fail("the salt is not 64 hex digits");
    return salt;
}

bool IsCommitmentText(std::string_view text) {
    std::array<std::uint8_t, DECK_COMMITMENT_CHARS / 2> bytes{};
    return engine::FromHex(text, bytes);
}

namespace {

std::string CardName(std::int32_t cardIndex) {
    return cardIndex >= 0 && cardIndex < DECK_SIZE ? CardText(Card::FromIndex(cardIndex))
                                                   : "card " + std::to_string(cardIndex);
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    return lower;
}

}  // namespace

DeckCheck CheckDeck(std::string_view commitment, const Deck& deck, const DeckSalt& salt, const CardsData& seen,
                    int holeCards) {
    if (DeckCommitment(deck, salt) != Lower(commitment)) {
        return {DeckVerdict::NOT_VERIFIED, "the revealed deck and salt do not hash to the commitment"};
    }
    std::string differences;
    auto differ = [&differences](const std::string& what) {
        if (!differences.empty()) differences += "; ";
        differences += what;
    };
    for (int seat = 0; seat < MAX_SEATS; ++seat) {
        const auto& slots = seen.playersCardInfo[static_cast<std::size_t>(seat)].cardIndices;
        for (int slot = 0; slot < RECORD_HOLE_SLOTS; ++slot) {
            const std::int32_t card = slots[static_cast<std::size_t>(slot)];
            if (card == NO_CARD) continue;
            const std::string where = "seat " + std::to_string(seat + 1) + " hole card " + std::to_string(slot + 1);
            if (slot >= holeCards) {
                differ(where + " is " + CardName(card) + ", beyond the game's hole cards");
                continue;
            }
            const std::int32_t placed = deck[static_cast<std::size_t>(HoleCardPlace(seat, slot, holeCards))];
            if (card != placed) differ(where + " is " + CardName(card) + ", the deck has " + CardName(placed));
        }
    }
    for (int position = 0; position < RECORD_COMMUNITY_SLOTS; ++position) {
        const std::int32_t card = seen.communityCardsIndices[static_cast<std::size_t>(position)];
        if (card == NO_CARD) continue;
        const std::int32_t placed = deck[static_cast<std::size_t>(BoardCardPlace(position, holeCards))];
        if (card != placed) {
            differ("board card " + std::to_string(position + 1) + " is " + CardName(card) + ", the deck has " +
                   CardName(placed));
        }
    }
    if (!differences.empty()) return {DeckVerdict::NOT_VERIFIED, differences};
    return {DeckVerdict::VERIFIED, ""};
}

std::string DeckVerdictLine(const DeckCheck& check) {
    switch (check.verdict) {
        case DeckVerdict::VERIFIED: return "Deck verified";
        case DeckVerdict::NOT_VERIFIED: return "Deck not verified: " + check.reason;
        case DeckVerdict::NOT_VERIFIABLE: return "Deck not verifiable: " + check.reason;
    }
    return "Deck not verifiable: " + check.reason;
}

}  // namespace cards
