#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cards/Card.h"
#include "cards/CardsData.h"
#include "engine/Random.h"
#include "engine/Result.h"

// The master's commitment to a hand's cards. Before the deal it shuffles a whole deck, draws a
// salt, and announces the SHA-256 of (salt || deck); the deal then takes its cards from fixed
// places of that deck. Once the hand is settled it reveals deck and salt, and every peer checks
// that the deck hashes to what was announced and that each card it saw lies where the deck put
// it: the cards were fixed before the hand, not chosen as it went.
//
// The dealing order: seat s (0 to MAX_SEATS - 1) takes its hole card `slot` from place
// s * holeCards + slot, and the board's card `position` (0 to 4) comes from place
// MAX_SEATS * holeCards + position. A seat out of the hand leaves its places unused, so the
// place of every card depends on the game type alone, never on who plays.
namespace cards {

inline constexpr std::size_t DECK_SALT_BYTES = 32;
// The commitment as sent: 64 hexadecimal digits.
inline constexpr std::size_t DECK_COMMITMENT_CHARS = 64;

// The card indices of a deck from its top.
using Deck = std::array<std::int32_t, DECK_SIZE>;
using DeckSalt = std::array<std::uint8_t, DECK_SALT_BYTES>;

int HoleCardPlace(int seat, int slot, int holeCards);
int BoardCardPlace(int position, int holeCards);

// A shuffled deck and a fresh salt, with the commitment to them.
struct CommittedDeck {
    Deck deck{};
    DeckSalt salt{};
    std::string commitment;
};

// A uniform shuffle (Fisher-Yates) and a salt, both drawn from `random`. The product hands it
// the cryptographic generator: the salt is what keeps the commitment from giving the deck away.
CommittedDeck ShuffleAndCommit(engine::RandomSource& random);

// Lower-case hex of SHA-256 over the 32 salt bytes followed by the 52 card indices, one byte
// each, from the top of the deck.
std::string DeckCommitment(const Deck& deck, const DeckSalt& salt);

// The deal record the dealing order takes from the deck for the seats that `dealt` names.
template <typename SeatDealt>
CardsData DealFromDeck(const Deck& deck, int holeCards, int seats, SeatDealt&& dealt) {
    CardsData deal;
    for (int seat = 0; seat < seats && seat < MAX_SEATS; ++seat) {
        if (!dealt(seat)) continue;
        auto& slots = deal.playersCardInfo[static_cast<std::size_t>(seat)].cardIndices;
        for (int slot = 0; slot < holeCards && slot < RECORD_HOLE_SLOTS; ++slot) {
            slots[static_cast<std::size_t>(slot)] =
                deck[static_cast<std::size_t>(HoleCardPlace(seat, slot, holeCards))];
        }
    }
    for (int position = 0; position < RECORD_COMMUNITY_SLOTS; ++position) {
        deal.communityCardsIndices[static_cast<std::size_t>(position)] =
            deck[static_cast<std::size_t>(BoardCardPlace(position, holeCards))];
    }
    return deal;
}

// The wire forms of the reveal: the deck as its 52 card indices joined by ',' ("12,0,51,...")
// and the salt as 64 hex digits. The readers refuse anything else: another count, a card
// twice, a number that is no card, stray characters.
std::string DeckText(const Deck& deck);
engine::Result<Deck> ParseDeck(std::string_view text);
std::string SaltText(const DeckSalt& salt);
engine::Result<DeckSalt> ParseSalt(std::string_view text);
// Whether the text has the form of a commitment: 64 hex digits.
bool IsCommitmentText(std::string_view text);

enum class DeckVerdict {
    // The deck hashes to the commitment and every card seen lies where the deck put it.
    VERIFIED,
    // Something differs; `reason` names what.
    NOT_VERIFIED,
    // This peer cannot tell: it saw no commitment for the hand (it came in during it), or the
    // deck was never revealed.
    NOT_VERIFIABLE,
};

// What a peer made of one hand's deck.
struct DeckCheck {
    DeckVerdict verdict = DeckVerdict::NOT_VERIFIABLE;
    std::string reason;
};

// Checks a revealed deck against the commitment received for the hand and the cards this peer
// saw in it (`seen`: its deal record, NO_CARD where it saw nothing). Seats in the reason are
// counted from 1, as a hand history counts them.
DeckCheck CheckDeck(std::string_view commitment, const Deck& deck, const DeckSalt& salt, const CardsData& seen,
                    int holeCards);

// "Deck verified", "Deck not verified: <reason>" or "Deck not verifiable: <reason>".
std::string DeckVerdictLine(const DeckCheck& check);

}  // namespace cards
