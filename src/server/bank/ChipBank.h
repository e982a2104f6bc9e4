#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/storage/RecordStore.h"

namespace server::bank {

// How a bank operation ended. REFUSED: the request cannot be granted (an amount that is
// negative or not finite, a name that cannot be stored, too few chips, no chips at that table);
// nothing changed. FAILED: the store failed or the record does not read as a user record;
// nothing changed either, and the caller may try again later.
enum class BankStatus { OK, REFUSED, FAILED };

struct BankAnswer {
    BankStatus status = BankStatus::OK;
    // The chips the operation moved: taken to the table, paid back or credited (0 for a
    // repeated Return or Credit, which pays nothing), or the balance recorded at the table.
    double amount = 0;
    // Why, when not OK; it names no token and no chips of another player.
    std::string message;

    bool ok() const { return status == BankStatus::OK; }
};

// A completion. It runs on a store thread: post it to your own.
using BankDone = std::function<void(BankAnswer)>;

struct RecoveryReport {
    std::uint64_t escrows = 0;    // table escrows paid back to their owners
    double chips = 0;             // what they held
    std::uint64_t failedOwners = 0;  // records that could not be updated; kept for the next start
};
using RecoveryDone = std::function<void(engine::Result<RecoveryReport>)>;

struct BankMetrics {
    std::uint64_t operations = 0;      // every operation answered OK
    std::uint64_t refusals = 0;        // answered REFUSED
    std::uint64_t failures = 0;        // answered FAILED
    std::uint64_t recoveredEscrows = 0;
};

// The chips of signed-in players seated at tables the server deals. Each operation is one
// atomic update of the player's record "users/<uid>": its "chips" (kept in the record's own chip
// text) and, while the player sits, the chips at each table in the server-only member
// "_tables"/<tableKey> (also chip text). So at every moment a player's chips are either in
// "chips" or at exactly one table's escrow, and a crash loses none of them: RecoverAll at the next
// start pays every escrow back with the last balance the dealer recorded (UpdateAtTable), never
// more.
//
// "_credits"/<key> remembers each credit paid once (tournament prizes), and the documents
// "_bank/escrows-<shard>" list every player who took a buy-in since the last recovery, so
// RecoverAll need not read every record. Owners are added before their buy-in is taken and
// removed only by RecoverAll, so the lists never miss an escrow; they are spread over
// OWNER_SHARDS documents so that no one document is rewritten by every first buy-in, or grows
// with every player.
//
// Thread-safe: calls may come from any thread; calls for one player complete in call order.
// The store must outlive the bank's calls (Flush it before destroying it).
class ChipBank {
public:
    explicit ChipBank(storage::RecordStore& store);

    // Moves min(wanted, chips) from the record to the table. REFUSED when that is below
    // `minimum`, when the player already has chips at this table, or when there is no record.
    // The answer's amount is what was taken, as the record now holds it.
    void TakeBuyIn(std::string uid, std::string tableKey, double wanted, double minimum, BankDone done);
    // Records the seat's balance after a hand: what a crash would pay back. REFUSED when the
    // player has no chips at this table (it left, or a recovery paid them back).
    void UpdateAtTable(std::string uid, std::string tableKey, double balance, BankDone done);
    // The player leaves the table: chips += balance and the escrow is gone. Once the escrow is
    // gone (a second Return, or a recovery came first) it pays nothing and answers OK with 0.
    void Return(std::string uid, std::string tableKey, double balance, BankDone done);
    // The player leaves before the table gave them the buy-in it took: the escrow goes back to
    // "chips" whole, as TakeBuyIn left it (no balance was recorded at the table since). Like
    // Return, it pays nothing once the escrow is gone; the answer's amount is what it paid.
    void CancelBuyIn(std::string uid, std::string tableKey, BankDone done);
    // Pays `amount` once per `key`: a second credit of the same key answers OK with 0.
    void Credit(std::string uid, double amount, std::string key, BankDone done);
    // At server start, before any buy-in is taken: every escrow left by a crash goes back to
    // its owner's chips. An error only when the list of owners cannot be read.
    void RecoverAll(RecoveryDone done);

    BankMetrics Metrics() const;

    struct Counters {
        std::atomic<std::uint64_t> operations{0}, refusals{0}, failures{0}, recoveredEscrows{0};
    };

private:
    // Pays every escrow of the listed owners back, then shortens their lists.
    void PayBack(std::vector<std::string> uids, RecoveryDone done);
    // Starts a call for `uid` now, or, while a buy-in of theirs is listing its owner, once the
    // calls before it have started: the store keeps the order of the record updates it is given,
    // and a buy-in gives its own only after the listing. A buy-in (`lists`) holds the calls after
    // it until it calls Listed.
    void InOrder(const std::string& uid, bool lists, std::function<void()> start);
    void Listed(const std::string& uid);

    storage::RecordStore& store_;
    std::shared_ptr<Counters> counters_;
    struct Held {
        bool lists = false;
        std::function<void()> start;
    };
    std::mutex orderMutex_;
    // By user id: the calls waiting behind a buy-in that lists its owner, in call order.
    std::map<std::string, std::deque<Held>> listing_;
};

// The server-only members the bank keeps in a user record.
inline constexpr const char* TABLES_MEMBER = "_tables";
inline constexpr const char* CREDITS_MEMBER = "_credits";
// The documents listing the owners of escrows since the last recovery: "_bank/escrows-00" to
// "_bank/escrows-3f", the shard of a user id chosen by a hash that is the same on every build.
inline constexpr int OWNER_SHARDS = 64;
std::string EscrowOwnersPath(int shard);
int OwnerShardOf(std::string_view uid);

// Whether a user document holds chips at any table (a non-empty "_tables").
bool HoldsEscrow(const storage::Json& document);

}  // namespace server::bank
