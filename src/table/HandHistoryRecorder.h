#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "table/GameManager.h"
#include "table/HandHistory.h"

namespace engine {
class App;
}

namespace table {

// Whose hole cards a hand history shows in its "Dealt to" lines.
enum class DealtCards {
    // The local player's, as a player's own history has them.
    LOCAL_SEAT,
    // Every seat's: the view of an observer that sees the whole deal (the simulator's master).
    EVERY_SEAT,
};

struct HandHistorySettings {
    // Each table's hands go to <folder>/<table name>.txt; the folder is made when it is missing.
    std::filesystem::path folder{};
    std::string tableName{};
    DealtCards dealtCards = DealtCards::LOCAL_SEAT;
    long long firstHandNumber = 1;
    // When set, a hand is recorded only if it answers true at the hand's start, so that one
    // recorder can watch several peers' copies of a table and take one of them.
    std::function<bool()> takesHand{};
};

// Writes every hand a peer's copy of a table plays to a text file in the PokerStars hand-history
// layout. Each report is read against the table as it stands then: the seats, their bets and
// cards from PlayersManager, the board from CardsManager. A file that cannot be written costs
// that hand's history and one warning line; the table plays on. Each hand is recorded from the
// reports of the one app (peer) that reported its start.
class HandHistoryRecorder final : public TableObserver {
public:
    explicit HandHistoryRecorder(HandHistorySettings settings);
    // A settled hand still waiting for its deck's verdict is written as it stands.
    ~HandHistoryRecorder() override;

    // The hands from now on are another table's: the hand under way is dropped.
    void StartTable(std::string tableName);
    std::filesystem::path FilePath() const;
    int HandsWritten() const { return handsWritten_; }

    void OnHandStart() override;
    void OnDeal() override;
    void OnMove(int seatIndex, MoveType type, float amount, float paid) override;
    void OnPotTransfer(int seatIndex, float amount) override;
    void OnBetReturned(int seatIndex, float amount) override;
    void OnHandSettled(float removed) override;
    void OnDeckCommitted(const std::string& commitment) override;
    void OnDeckChecked(const cards::DeckCheck& check, const std::vector<std::string>& revealed,
                       const std::string& salt) override;

private:
    using Cents = long long;

    // A seat's chips in the hand, in whole cents, as this recorder has followed them.
    struct SeatChips {
        bool inHand = false;
        Cents stack = 0;
        Cents put = 0;
        Cents roundBet = 0;
        bool folded = false;
        bool allIn = false;
    };

    // The report comes from the app whose copy of the table the current hand is recorded from.
    bool FromRecordedPeer() const;
    bool InHand(int seatIndex) const;
    void FindButton();
    void FollowStreet(Street street);
    void FoldDepartedSeats(int movingSeat);
    Cents HighestRoundBet() const;
    bool GoesAllIn(int seatIndex, MoveType type);
    void RecordMove(int seatIndex, MoveType type, Cents put, Cents highestBefore, bool allIn);
    void ReadBoard(HandRecord& hand) const;
    void ReadShowdown(HandRecord& hand) const;
    std::vector<Collection> Collections() const;
    void Write(const HandRecord& hand);
    // Writes the settled hand that waits for its deck's verdict, with `verdict` when none came.
    void WriteSettled(const std::string& verdict);

    HandHistorySettings settings_;
    std::optional<HandRecord> hand_;
    // A hand whose master committed to its deck is settled before the reveal comes (the master
    // reveals once it has settled too): it waits here for the verdict.
    std::optional<HandRecord> settled_;
    const engine::App* settledPeer_ = nullptr;
    const engine::App* recordedPeer_ = nullptr;
    std::vector<SeatChips> seats_;
    Street street_ = Street::PREFLOP;
    // Where an unmatched bet stands when it is returned: the round of the hand's last action.
    Street lastActionStreet_ = Street::PREFLOP;
    bool buttonFound_ = false;
    bool dealRecorded_ = false;
    // What the pot paid, per seat in the order first paid, and in how many payments.
    std::vector<std::pair<int, Cents>> paid_;
    int payments_ = 0;
    long long nextHandNumber_ = 1;
    int handsWritten_ = 0;
    // The last write failed; the warning is not repeated until a write succeeds again.
    bool writeFailing_ = false;
};

}  // namespace table
