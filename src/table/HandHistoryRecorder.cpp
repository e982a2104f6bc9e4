#include "table/HandHistoryRecorder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "cards/CardsManager.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "table/PlayersManager.h"

namespace table {
namespace {

using Cents = long long;

Cents ToCents(float amount) {
    return std::isfinite(amount) ? std::llround(static_cast<double>(amount) * 100.0) : 0;
}
double Chips(Cents cents) {
    return static_cast<double>(cents) / 100.0;
}

Street StreetOf(CommunityCardsRound round) {
    // The counter may run past the river (an opening call after it); that is still the river.
    const int value = std::clamp(static_cast<int>(round), 0, STREET_COUNT - 1);
    return static_cast<Street>(value);
}

std::size_t BoardSizeOf(Street street) {
    static const std::size_t sizes[] = {0, 3, 4, 5};
    return sizes[static_cast<std::size_t>(street)];
}

// The length of the valid UTF-8 sequence at `at`, or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    std::uint32_t code = length == 1 ? c : c & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    static const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// A name as one line of the layout can carry it: valid UTF-8 (a broken byte becomes "?"), no
// control characters (they become spaces, so a name cannot break a line), no spaces at the ends.
std::string PlainText(std::string_view raw) {
    std::string text;
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t length = Utf8Length(raw, at);
        if (length == 0) {
            text += '?';
            ++at;
            continue;
        }
        const auto c = static_cast<unsigned char>(raw[at]);
        if (length == 1 && (c < 0x20 || c == 0x7F)) {
            text += ' ';
        } else {
            text.append(raw.substr(at, length));
        }
        at += length;
    }
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The reader tells the players apart by name, so every seat of a hand needs its own.
std::string SeatName(const std::string& playerName, int seatIndex, const std::vector<HandSeat>& named) {
    std::string name = PlainText(playerName);
    const std::string number = std::to_string(seatIndex + 1);
    if (name.empty()) name = "Player " + number;
    auto taken = [&named](const std::string& candidate) {
        return std::any_of(named.begin(), named.end(), [&](const HandSeat& seat) { return seat.name == candidate; });
    };
    return taken(name) ? name + " #" + number : name;
}

std::string FileNameFor(const std::string& tableName) {
    std::string name;
    for (char c : tableName) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        name += plain ? c : '_';
    }
    return (name.empty() ? std::string("table") : name) + ".txt";
}

// The seat's hole cards, when every one of them is known to this peer (another seat's are
// stand-ins until its hand is shown).
std::vector<std::string> KnownCards(const Player& player, int count) {
    std::vector<std::string> texts;
    for (int slot = 0; slot < count && slot < cards::HOLE_CARD_SLOTS; ++slot) {
        const cards::Card* card = player.cardsInHand[static_cast<std::size_t>(slot)];
        if (card == nullptr || !card->IsKnown()) return {};
        texts.push_back(cards::CardText(*card));
    }
    return texts;
}

int HoleCardCount() {
    auto* cardsManager = cards::CardsManager::Instance();
    return cardsManager ? cardsManager->cardsToBeDistributed : cards::TEXAS_HOLE_CARDS;
}

}  // namespace

HandHistoryRecorder::HandHistoryRecorder(HandHistorySettings settings)
    : settings_(std::move(settings)), nextHandNumber_(settings_.firstHandNumber) {}

HandHistoryRecorder::~HandHistoryRecorder() {
    WriteSettled("Deck not verifiable: the deck was not revealed");
}

void HandHistoryRecorder::StartTable(std::string tableName) {
    WriteSettled("Deck not verifiable: the deck was not revealed");
    settings_.tableName = std::move(tableName);
    hand_.reset();
    writeFailing_ = false;
}

std::filesystem::path HandHistoryRecorder::FilePath() const {
    return settings_.folder / FileNameFor(settings_.tableName);
}

bool HandHistoryRecorder::InHand(int seatIndex) const {
    return seatIndex >= 0 && seatIndex < static_cast<int>(seats_.size()) &&
           seats_[static_cast<std::size_t>(seatIndex)].inHand;
}

// ---- The hand's start ----

bool HandHistoryRecorder::FromRecordedPeer() const {
    return hand_.has_value() && engine::App::CurrentOrNull() == recordedPeer_;
}

void HandHistoryRecorder::OnHandStart() {
    // The next hand begins: the last one's deck will not be shown any more.
    if (settled_ && engine::App::CurrentOrNull() == settledPeer_) {
        WriteSettled("Deck not verifiable: the deck was not revealed");
    }
    if (settings_.takesHand && !settings_.takesHand()) return;
    hand_.reset();
    recordedPeer_ = engine::App::CurrentOrNull();
    auto* players = PlayersManager::Instance();
    auto* game = GameManager::Instance();
    if (players == nullptr || game == nullptr) return;
    HandRecord hand;
    hand.handNumber = nextHandNumber_;
    hand.game = HoleCardCount() == cards::OMAHA_HOLE_CARDS ? HandGame::OMAHA : HandGame::HOLDEM;
    hand.smallBlind = Chips(ToCents(game->tableInfo.smallBlindAmount));
    hand.bigBlind = Chips(ToCents(game->tableInfo.bigBlindAmount));
    if (const engine::App* app = engine::App::CurrentOrNull()) hand.startTime = app->Calendar().NowUtc();
    hand.tableName = PlainText(settings_.tableName);
    hand.maxSeats = players->SeatCount();
    seats_.assign(static_cast<std::size_t>(players->SeatCount()), SeatChips{});
    for (int i = 0; i < players->SeatCount(); ++i) {
        const Player* player = players->GetPlayer(i);
        if (player == nullptr || !player->isActive) continue;
        SeatChips& seat = seats_[static_cast<std::size_t>(i)];
        seat.inHand = true;
        seat.stack = ToCents(player->balance);
        hand.seats.push_back({i, SeatName(player->playerName, i, hand.seats), Chips(seat.stack)});
    }
    street_ = Street::PREFLOP;
    lastActionStreet_ = Street::PREFLOP;
    buttonFound_ = false;
    dealRecorded_ = false;
    paid_.clear();
    payments_ = 0;
    hand_ = std::move(hand);
}

// The blind seats are announced just after the start report, so the button is found at the
// first report after it (the deal or a blind).
void HandHistoryRecorder::FindButton() {
    auto* game = GameManager::Instance();
    if (buttonFound_ || game == nullptr || !hand_) return;
    buttonFound_ = true;
    const int count = static_cast<int>(seats_.size());
    const int small = game->smallBlindIndex;
    hand_->buttonSeat = small;
    // Heads-up the small blind has the button; otherwise it sits on the seat before.
    if (hand_->seats.size() <= 2 || count == 0) return;
    for (int step = 1; step < count; ++step) {
        const int seat = ((small - step) % count + count) % count;
        if (InHand(seat)) {
            hand_->buttonSeat = seat;
            return;
        }
    }
}

void HandHistoryRecorder::OnDeal() {
    if (!FromRecordedPeer()) return;
    FindButton();
    // The deal is what the first record told; the records that follow it during the hand tell
    // the streets and the hands shown, which the board and the showdown take up.
    if (dealRecorded_) return;
    dealRecorded_ = true;
    auto* players = PlayersManager::Instance();
    auto* game = GameManager::Instance();
    if (players == nullptr || game == nullptr) return;
    hand_->dealt.clear();
    for (const HandSeat& seat : hand_->seats) {
        if (settings_.dealtCards == DealtCards::LOCAL_SEAT && seat.seat != game->MySeat()) continue;
        const Player* player = players->GetPlayer(seat.seat);
        auto cards = player ? KnownCards(*player, HoleCardCount()) : std::vector<std::string>{};
        if (!cards.empty()) hand_->dealt.push_back({seat.seat, std::move(cards)});
    }
}

// ---- Moves ----

void HandHistoryRecorder::FollowStreet(Street street) {
    if (street == street_) return;
    // The table clears the round's bets before it opens a street.
    for (SeatChips& seat : seats_) seat.roundBet = 0;
    street_ = street;
}

// The table drops a seat whose holder left during the hand without a move of its own; the layout
// has that seat fold where the hand stands. The seat whose move is being reported has been
// changed by that move already, a fold included.
void HandHistoryRecorder::FoldDepartedSeats(int movingSeat) {
    auto* players = PlayersManager::Instance();
    if (players == nullptr || !hand_) return;
    for (int i = 0; i < static_cast<int>(seats_.size()); ++i) {
        SeatChips& seat = seats_[static_cast<std::size_t>(i)];
        const Player* player = players->GetPlayer(i);
        if (i == movingSeat || !seat.inHand || seat.folded) continue;
        if (player != nullptr && player->Get_IsActiveAndNotFolded()) continue;
        seat.folded = true;
        hand_->actions[static_cast<std::size_t>(street_)].push_back({i, ActionType::FOLD});
    }
}

HandHistoryRecorder::Cents HandHistoryRecorder::HighestRoundBet() const {
    Cents highest = 0;
    for (const SeatChips& seat : seats_) highest = std::max(highest, seat.roundBet);
    return highest;
}

// The move's amount in the report is the request's (0 for blinds, calls and all-ins), so what a
// move put in is read from the seat's bet in the round against the bet before it.
void HandHistoryRecorder::OnMove(int seatIndex, MoveType type, float, float) {
    if (!FromRecordedPeer() || !InHand(seatIndex)) return;
    auto* players = PlayersManager::Instance();
    auto* game = GameManager::Instance();
    const Player* player = players ? players->GetPlayer(seatIndex) : nullptr;
    if (player == nullptr || game == nullptr) return;
    FindButton();
    FollowStreet(StreetOf(game->communityCardsRound));
    FoldDepartedSeats(seatIndex);
    SeatChips& seat = seats_[static_cast<std::size_t>(seatIndex)];
    const Cents highestBefore = HighestRoundBet();
    const Cents put = ToCents(player->betAmountInCurrentRound) - seat.roundBet;
    // A seat with no chip left still gets its turns at this table; its move then puts in nothing
    // and is no action in the layout, where an all-in seat does not act again.
    if (type != MoveType::FOLD && put == 0 && seat.allIn) return;
    seat.roundBet += put;
    seat.put += put;
    const bool allIn = type != MoveType::FOLD && (put != 0 || type == MoveType::ALLIN) && GoesAllIn(seatIndex, type);
    RecordMove(seatIndex, type, put, highestBefore, allIn);
}

bool HandHistoryRecorder::GoesAllIn(int seatIndex, MoveType type) {
    SeatChips& seat = seats_[static_cast<std::size_t>(seatIndex)];
    const Cents left = seat.stack - seat.put;
    if (type == MoveType::ALLIN && left > 0) {
        // The seat went all-in with less than it sat down with: chips left it during the hand
        // outside its moves (a tip to the dealer), so it played this hand with what it put in.
        seat.stack -= left;
        for (HandSeat& entry : hand_->seats) {
            if (entry.seat == seatIndex) entry.chips = Chips(seat.stack);
        }
    }
    seat.allIn = seat.stack - seat.put <= 0;
    return seat.allIn;
}

void HandHistoryRecorder::RecordMove(int seatIndex, MoveType type, Cents put, Cents highestBefore, bool allIn) {
    if (type == MoveType::SMALL_BLIND || type == MoveType::BIG_BLIND) {
        // The two blinds are requested by their seats separately and may arrive in either order;
        // the layout lists the small blind first.
        const BlindType blind = type == MoveType::SMALL_BLIND ? BlindType::SMALL : BlindType::BIG;
        const auto before = blind == BlindType::SMALL ? hand_->posts.begin() : hand_->posts.end();
        hand_->posts.insert(before, {seatIndex, blind, Chips(put), allIn});
        return;
    }
    lastActionStreet_ = street_;
    SeatChips& seat = seats_[static_cast<std::size_t>(seatIndex)];
    HandAction action{seatIndex, ActionType::CHECK, 0, 0, allIn};
    // The layout names a move by what it did to the round's bet, whatever the request called it:
    // a call that takes the last chip is a call, an all-in above the bet a raise.
    if (type == MoveType::FOLD) {
        seat.folded = true;
        action.type = ActionType::FOLD;
    } else if (put == 0) {
        action.type = ActionType::CHECK;
    } else if (highestBefore == 0) {
        action = {seatIndex, ActionType::BET, Chips(put), 0, allIn};
    } else if (seat.roundBet > highestBefore) {
        action = {seatIndex, ActionType::RAISE, Chips(seat.roundBet - highestBefore), Chips(seat.roundBet), allIn};
    } else {
        action = {seatIndex, ActionType::CALL, Chips(put), 0, allIn};
    }
    hand_->actions[static_cast<std::size_t>(street_)].push_back(action);
}

// ---- The end of the hand ----

void HandHistoryRecorder::OnPotTransfer(int seatIndex, float amount) {
    if (!FromRecordedPeer()) return;
    ++payments_;
    const auto it =
        std::find_if(paid_.begin(), paid_.end(), [seatIndex](const auto& entry) { return entry.first == seatIndex; });
    if (it == paid_.end()) {
        paid_.emplace_back(seatIndex, ToCents(amount));
    } else {
        it->second += ToCents(amount);
    }
}

void HandHistoryRecorder::OnBetReturned(int seatIndex, float amount) {
    if (!FromRecordedPeer() || !InHand(seatIndex)) return;
    const Cents cents = ToCents(amount);
    seats_[static_cast<std::size_t>(seatIndex)].put -= cents;
    hand_->returned.push_back({seatIndex, Chips(cents), lastActionStreet_});
}

void HandHistoryRecorder::OnHandSettled(float) {
    // A second settling reported for the same hand finds no hand under way.
    if (!FromRecordedPeer()) return;
    FindButton();
    if (auto* game = GameManager::Instance()) FollowStreet(StreetOf(game->communityCardsRound));
    FoldDepartedSeats(-1);
    HandRecord hand = std::move(*hand_);
    hand_.reset();
    ReadBoard(hand);
    ReadShowdown(hand);
    hand.collected = Collections();
    if (!hand.deckCommitment.empty() && hand.deckVerdict.empty()) {
        WriteSettled("Deck not verifiable: the deck was not revealed");
        settled_ = std::move(hand);
        settledPeer_ = recordedPeer_;
        return;
    }
    Write(hand);
}

void HandHistoryRecorder::OnDeckCommitted(const std::string& commitment) {
    if (FromRecordedPeer()) hand_->deckCommitment = commitment;
}

void HandHistoryRecorder::OnDeckChecked(const cards::DeckCheck& check, const std::vector<std::string>& revealed,
                                        const std::string& salt) {
    const bool settled = settled_ && engine::App::CurrentOrNull() == settledPeer_;
    HandRecord* hand = settled ? &*settled_ : FromRecordedPeer() ? &*hand_ : nullptr;
    if (hand == nullptr) return;
    hand->deckRevealed = revealed;
    hand->deckSalt = salt;
    hand->deckVerdict = cards::DeckVerdictLine(check);
    if (settled) WriteSettled("");
}

void HandHistoryRecorder::WriteSettled(const std::string& verdict) {
    if (!settled_) return;
    HandRecord hand = std::move(*settled_);
    settled_.reset();
    settledPeer_ = nullptr;
    if (hand.deckVerdict.empty()) hand.deckVerdict = verdict;
    Write(hand);
}

void HandHistoryRecorder::ReadBoard(HandRecord& hand) const {
    auto* cardsManager = cards::CardsManager::Instance();
    auto* game = GameManager::Instance();
    if (cardsManager == nullptr || game == nullptr) return;
    const std::size_t open = BoardSizeOf(StreetOf(game->communityCardsRound));
    for (std::size_t position = 0; position < open; ++position) {
        const cards::Card* card = cardsManager->communityCards[position];
        if (card == nullptr) break;
        hand.board.push_back(cards::CardText(*card));
    }
}

void HandHistoryRecorder::ReadShowdown(HandRecord& hand) const {
    auto* players = PlayersManager::Instance();
    if (players == nullptr) return;
    std::vector<int> inHand;
    for (const HandSeat& seat : hand.seats) {
        if (!seats_[static_cast<std::size_t>(seat.seat)].folded) inHand.push_back(seat.seat);
    }
    if (inHand.size() < 2) return;
    for (int seatIndex : inHand) {
        const Player* player = players->GetPlayer(seatIndex);
        if (player == nullptr) continue;
        // A hand not shown to this peer has no cards here and goes in mucked.
        auto cards = KnownCards(*player, HoleCardCount());
        std::string description = cards.empty() ? std::string() : DescribeHand(player->hand);
        hand.shown.push_back({seatIndex, std::move(cards), std::move(description)});
    }
}

// The table splits a pot in float chips, so shares rounded to the cent can miss the pot by a
// cent or so; that difference goes to the first seat paid, as a dealer gives the odd chip. A
// larger difference is chips the table lost or made, and stays for the reader to see.
std::vector<Collection> HandHistoryRecorder::Collections() const {
    Cents pot = 0;
    for (const SeatChips& seat : seats_) pot += seat.put;
    Cents paid = 0;
    for (const auto& entry : paid_) paid += entry.second;
    std::vector<Collection> collections;
    for (const auto& [seat, cents] : paid_) collections.push_back({seat, Chips(cents)});
    if (!collections.empty() && paid != pot && std::llabs(pot - paid) <= payments_) {
        collections.front().amount = Chips(paid_.front().second + pot - paid);
    }
    return collections;
}

void HandHistoryRecorder::Write(const HandRecord& hand) {
    ++nextHandNumber_;
    const std::filesystem::path path = FilePath();
    std::error_code error;
    errno = 0;
    std::filesystem::create_directories(settings_.folder, error);
    std::string reason = error ? error.message() : "";
    if (!error) {
        std::ofstream out(path, std::ios::app | std::ios::binary);
        // A blank line after every hand separates it from the next.
        if (out) out << FormatHandHistory(hand) << "\n\n";
        out.flush();
        if (!out) reason = errno != 0 ? std::strerror(errno) : "the file cannot be written";
    }
    if (reason.empty()) {
        writeFailing_ = false;
        ++handsWritten_;
        return;
    }
    if (!writeFailing_) {
        engine::Log::Warning("table", "hand history not written to " + path.string() + ": " + reason);
    }
    writeFailing_ = true;
}

}  // namespace table
