#include "server/bank/ChipBank.h"

#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "account/ChipText.h"
#include "account/User.h"
#include "engine/Log.h"

namespace server::bank {
namespace {

using storage::Json;

constexpr std::string_view LOG = "bank";

// What one run of an update decided. An update may run more than once (a retried
// transaction), so each run starts from a fresh state.
struct Outcome {
    BankStatus status = BankStatus::OK;
    double amount = 0;
    std::string message;

    void Refuse(std::string why) {
        status = BankStatus::REFUSED;
        message = std::move(why);
    }
    void Break(std::string why) {
        status = BankStatus::FAILED;
        message = std::move(why);
    }
};

engine::Status CheckAmount(double amount, std::string_view what) {
    if (!std::isfinite(amount) || amount < 0) return engine::Fail(std::string(what) + " is negative or not finite");
    // Chips are kept as single-precision chip text; a larger amount cannot be written back.
    if (amount > 1e30) return engine::Fail(std::string(what) + " is too large");
    return engine::Ok{};
}

// A name the bank keeps as a member of a record: one path segment (no '/', '.', control
// characters; UTF-8; at most 128 bytes).
engine::Status CheckSegment(const std::string& name, std::string_view what) {
    auto segments = storage::SplitPath(name);
    if (!segments || segments->size() != 1) return engine::Fail(std::string(what) + " cannot be stored");
    return engine::Ok{};
}

// The record's path: a user id that is one segment and not one of the server's names.
engine::Result<std::string> RecordPath(const std::string& uid) {
    if (auto checked = CheckSegment(uid, "the user id"); !checked) return engine::Error{checked.error()};
    if (uid.front() == '_') return engine::Fail("the user id cannot be stored");
    return "users/" + uid;
}

// Chip text as the record keeps it, and the amount that text stands for (the text form keeps
// seven significant digits, so an amount is what its text reads back as).
std::string ChipText(double amount) { return account::FormatChipText(static_cast<float>(amount)); }
double Settled(double amount) {
    auto parsed = account::ParseChipText(ChipText(amount));
    return parsed ? static_cast<double>(*parsed) : amount;
}

// The record's chips, or why the record cannot be used (the outcome is set then).
std::optional<double> ChipsOf(const std::optional<Json>& document, Outcome& outcome) {
    if (!document) {
        outcome.Refuse("there is no record for this player");
        return std::nullopt;
    }
    auto user = account::User::FromJsonValue(*document);
    if (!user) {
        outcome.Break("the record does not read as a user record: " + user.error());
        return std::nullopt;
    }
    auto chips = account::ParseChipText(user->chips);
    if (!chips || !std::isfinite(*chips) || *chips < 0) {
        outcome.Break("the record's chips do not read as chips");
        return std::nullopt;
    }
    return static_cast<double>(*chips);
}

// The chips at one table in a record, when it has any; a malformed escrow breaks the outcome.
std::optional<double> EscrowOf(const Json& document, const std::string& tableKey, Outcome& outcome) {
    const auto tables = document.find(TABLES_MEMBER);
    if (tables == document.end() || !tables->is_object()) return std::nullopt;
    const auto found = tables->find(tableKey);
    if (found == tables->end()) return std::nullopt;
    if (!found->is_string()) {
        outcome.Break("the chips at table " + tableKey + " do not read as chips");
        return std::nullopt;
    }
    auto amount = account::ParseChipText(found->get<std::string>());
    if (!amount || !std::isfinite(*amount) || *amount < 0) {
        outcome.Break("the chips at table " + tableKey + " do not read as chips");
        return std::nullopt;
    }
    return static_cast<double>(*amount);
}

void RemoveEscrow(Json& document, const std::string& tableKey) {
    const auto tables = document.find(TABLES_MEMBER);
    if (tables == document.end()) return;
    if (tables->is_object()) tables->erase(tableKey);
    if (!tables->is_object() || tables->empty()) document.erase(TABLES_MEMBER);
}

// Runs `edit` inside one atomic update of the player's record and answers from the outcome of
// its last run. `edit` changes the document (answering true) or leaves it as it is.
using Edit = std::function<bool(Json& document, double chips, Outcome& outcome)>;

void RunOnRecord(storage::RecordStore& store, const std::shared_ptr<ChipBank::Counters>& counters,
                 std::string_view operation, const std::string& uid, Edit edit, BankDone done) {
    auto path = RecordPath(uid);
    if (!path) {
        ++counters->refusals;
        return done({BankStatus::REFUSED, 0, path.error()});
    }
    auto outcome = std::make_shared<Outcome>();
    auto update = [outcome, edit = std::move(edit)](const std::optional<Json>& current) -> std::optional<Json> {
        *outcome = Outcome{};
        const auto chips = ChipsOf(current, *outcome);
        if (!chips) return std::nullopt;
        Json document = *current;
        if (!edit(document, *chips, *outcome) || outcome->status != BankStatus::OK) return std::nullopt;
        return document;
    };
    store.Update(*path, std::move(update),
                 [outcome, counters, operation, done = std::move(done)](engine::Result<std::optional<Json>> result) {
                     if (!result) outcome->Break("the record store failed: " + result.error());
                     switch (outcome->status) {
                         case BankStatus::OK:
                             ++counters->operations;
                             break;
                         case BankStatus::REFUSED:
                             ++counters->refusals;
                             break;
                         case BankStatus::FAILED:
                             ++counters->failures;
                             engine::Log::Warning(LOG, std::string(operation) + " failed: " + outcome->message);
                             break;
                     }
                     done({outcome->status, outcome->amount, outcome->message});
                 });
}

}  // namespace

std::string EscrowOwnersPath(int shard) {
    static constexpr char HEX[] = "0123456789abcdef";
    return std::string("_bank/escrows-") + HEX[(shard >> 4) & 15] + HEX[shard & 15];
}

int OwnerShardOf(std::string_view uid) {
    // FNV-1a: stable across builds and runs, which std::hash is not.
    std::uint32_t hash = 2166136261u;
    for (const char c : uid) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return static_cast<int>(hash % OWNER_SHARDS);
}

bool HoldsEscrow(const Json& document) {
    if (!document.is_object()) return false;
    const auto tables = document.find(TABLES_MEMBER);
    return tables != document.end() && tables->is_object() && !tables->empty();
}

ChipBank::ChipBank(storage::RecordStore& store) : store_(store), counters_(std::make_shared<Counters>()) {}

BankMetrics ChipBank::Metrics() const {
    return {counters_->operations.load(), counters_->refusals.load(), counters_->failures.load(),
            counters_->recoveredEscrows.load()};
}

void ChipBank::InOrder(const std::string& uid, bool lists, std::function<void()> start) {
    {
        std::lock_guard lock(orderMutex_);
        if (const auto found = listing_.find(uid); found != listing_.end()) {
            found->second.push_back({lists, std::move(start)});
            return;
        }
        if (lists) listing_[uid];
    }
    start();
}

void ChipBank::Listed(const std::string& uid) {
    // The held calls start one by one, the entry staying until the last has: a call made
    // meanwhile waits behind them. The next buy-in among them holds the rest again.
    while (true) {
        Held next;
        {
            std::lock_guard lock(orderMutex_);
            const auto found = listing_.find(uid);
            if (found == listing_.end()) return;
            if (found->second.empty()) {
                listing_.erase(found);
                return;
            }
            next = std::move(found->second.front());
            found->second.pop_front();
        }
        next.start();
        if (next.lists) return;
    }
}

void ChipBank::TakeBuyIn(std::string uid, std::string tableKey, double wanted, double minimum, BankDone done) {
    const auto refuse = [&](std::string why) {
        ++counters_->refusals;
        done({BankStatus::REFUSED, 0, std::move(why)});
    };
    if (auto checked = CheckAmount(wanted, "the buy-in"); !checked) return refuse(checked.error());
    if (auto checked = CheckAmount(minimum, "the minimum buy-in"); !checked) return refuse(checked.error());
    if (auto checked = CheckSegment(tableKey, "the table key"); !checked) return refuse(checked.error());
    if (auto path = RecordPath(uid); !path) return refuse(path.error());

    Edit take = [tableKey, wanted, minimum](Json& document, double chips, Outcome& outcome) {
        if (EscrowOf(document, tableKey, outcome) || outcome.status != BankStatus::OK) {
            if (outcome.status == BankStatus::OK) outcome.Refuse("the player has chips at this table already");
            return false;
        }
        const double taken = Settled(std::min(wanted, chips));
        if (taken < minimum || taken <= 0) {
            outcome.Refuse("the player's chips do not cover the minimum buy-in");
            return false;
        }
        // A rounded amount may read a little above the chips it came from; the record never goes
        // below zero for it.
        document["chips"] = ChipText(std::max(0.0, chips - taken));
        auto& tables = document[TABLES_MEMBER];
        if (!tables.is_object()) tables = Json::object();
        tables[tableKey] = ChipText(taken);
        outcome.amount = taken;
        return true;
    };
    // The owner is listed first and durably: an escrow is never written that RecoverAll would
    // not find. Listing an owner twice writes nothing.
    auto list = [uid](const std::optional<Json>& current) -> std::optional<Json> {
        if (current && current->is_object() && current->contains(uid)) return std::nullopt;
        Json owners = current && current->is_object() ? *current : Json::object();
        owners[uid] = true;
        return owners;
    };
    InOrder(uid, true, [this, uid, list = std::move(list), take = std::move(take), done = std::move(done)]() mutable {
        store_.Update(EscrowOwnersPath(OwnerShardOf(uid)), std::move(list),
                      [this, counters = counters_, uid, take = std::move(take),
                       done = std::move(done)](engine::Result<std::optional<Json>> listed) mutable {
                          if (!listed) {
                              ++counters->failures;
                              engine::Log::Warning(LOG, "TakeBuyIn failed: the record store failed: " + listed.error());
                              done({BankStatus::FAILED, 0, "the record store failed: " + listed.error()});
                          } else {
                              RunOnRecord(store_, counters, "TakeBuyIn", uid, std::move(take), std::move(done));
                          }
                          Listed(uid);
                      });
    });
}

void ChipBank::UpdateAtTable(std::string uid, std::string tableKey, double balance, BankDone done) {
    const auto refuse = [&](std::string why) {
        ++counters_->refusals;
        done({BankStatus::REFUSED, 0, std::move(why)});
    };
    if (auto checked = CheckAmount(balance, "the balance"); !checked) return refuse(checked.error());
    if (auto checked = CheckSegment(tableKey, "the table key"); !checked) return refuse(checked.error());
    Edit record = [tableKey, balance](Json& document, double, Outcome& outcome) {
        if (!EscrowOf(document, tableKey, outcome)) {
            if (outcome.status == BankStatus::OK) outcome.Refuse("the player has no chips at this table");
            return false;
        }
        document[TABLES_MEMBER][tableKey] = ChipText(balance);
        outcome.amount = Settled(balance);
        return true;
    };
    InOrder(uid, false, [this, uid, record = std::move(record), done = std::move(done)]() mutable {
        RunOnRecord(store_, counters_, "UpdateAtTable", uid, std::move(record), std::move(done));
    });
}

void ChipBank::Return(std::string uid, std::string tableKey, double balance, BankDone done) {
    const auto refuse = [&](std::string why) {
        ++counters_->refusals;
        done({BankStatus::REFUSED, 0, std::move(why)});
    };
    if (auto checked = CheckAmount(balance, "the balance"); !checked) return refuse(checked.error());
    if (auto checked = CheckSegment(tableKey, "the table key"); !checked) return refuse(checked.error());
    Edit give = [tableKey, balance](Json& document, double chips, Outcome& outcome) {
        // Nothing at the table: returned already, or recovered after a crash. Pays nothing.
        if (!EscrowOf(document, tableKey, outcome)) return false;
        const double paid = Settled(balance);
        document["chips"] = ChipText(chips + paid);
        RemoveEscrow(document, tableKey);
        outcome.amount = paid;
        return true;
    };
    InOrder(uid, false, [this, uid, give = std::move(give), done = std::move(done)]() mutable {
        RunOnRecord(store_, counters_, "Return", uid, std::move(give), std::move(done));
    });
}

void ChipBank::CancelBuyIn(std::string uid, std::string tableKey, BankDone done) {
    if (auto checked = CheckSegment(tableKey, "the table key"); !checked) {
        ++counters_->refusals;
        return done({BankStatus::REFUSED, 0, checked.error()});
    }
    Edit giveBack = [tableKey](Json& document, double chips, Outcome& outcome) {
        const auto held = EscrowOf(document, tableKey, outcome);
        if (!held) return false;
        document["chips"] = ChipText(chips + *held);
        RemoveEscrow(document, tableKey);
        outcome.amount = *held;
        return true;
    };
    InOrder(uid, false, [this, uid, giveBack = std::move(giveBack), done = std::move(done)]() mutable {
        RunOnRecord(store_, counters_, "CancelBuyIn", uid, std::move(giveBack), std::move(done));
    });
}

void ChipBank::Credit(std::string uid, double amount, std::string key, BankDone done) {
    const auto refuse = [&](std::string why) {
        ++counters_->refusals;
        done({BankStatus::REFUSED, 0, std::move(why)});
    };
    if (auto checked = CheckAmount(amount, "the credit"); !checked) return refuse(checked.error());
    if (auto checked = CheckSegment(key, "the credit's key"); !checked) return refuse(checked.error());
    Edit pay = [key, amount](Json& document, double chips, Outcome& outcome) {
        // Paid already: the update is abandoned, so the record stays as it is.
        auto& credits = document[CREDITS_MEMBER];
        if (credits.is_object() && credits.contains(key)) return false;
        if (!credits.is_object()) credits = Json::object();
        credits[key] = true;
        const double paid = Settled(amount);
        document["chips"] = ChipText(chips + paid);
        outcome.amount = paid;
        return true;
    };
    InOrder(uid, false, [this, uid, pay = std::move(pay), done = std::move(done)]() mutable {
        RunOnRecord(store_, counters_, "Credit", uid, std::move(pay), std::move(done));
    });
}

namespace {

// The owners listed in every shard, gathered before any record is touched.
struct Gathering {
    std::mutex mutex;
    int pending = OWNER_SHARDS;
    std::vector<std::string> uids;
    std::string error;
};

// The state of one recovery while its owners' records are updated.
struct Recovery {
    std::mutex mutex;
    std::size_t pending = 0;
    RecoveryReport report;
    std::vector<std::string> recovered;  // owners whose records hold no escrow any more
    RecoveryDone done;
};

}  // namespace

void ChipBank::RecoverAll(RecoveryDone done) {
    auto gathering = std::make_shared<Gathering>();
    auto shared = std::make_shared<RecoveryDone>(std::move(done));
    for (int shard = 0; shard < OWNER_SHARDS; ++shard) {
        store_.Read(EscrowOwnersPath(shard), [this, gathering, shared](engine::Result<std::optional<Json>> owners) {
            {
                std::lock_guard lock(gathering->mutex);
                if (!owners) {
                    gathering->error = owners.error();
                } else if (*owners && (*owners)->is_object()) {
                    for (const auto& [uid, listed] : (*owners)->items()) gathering->uids.push_back(uid);
                }
                if (--gathering->pending != 0) return;
            }
            if (!gathering->error.empty()) {
                return (*shared)(engine::Fail("cannot read the owners of escrows: " + gathering->error));
            }
            PayBack(std::move(gathering->uids), std::move(*shared));
        });
    }
}

void ChipBank::PayBack(std::vector<std::string> uids, RecoveryDone done) {
    auto counters = counters_;
    if (uids.empty()) return done(RecoveryReport{});
    auto recovery = std::make_shared<Recovery>();
    recovery->pending = uids.size();
    recovery->done = std::move(done);
    // Once every record is done, the owners that hold nothing any more leave their lists.
    auto finish = [this, recovery] {
        std::map<int, std::vector<std::string>> byShard;
        for (const auto& uid : recovery->recovered) byShard[OwnerShardOf(uid)].push_back(uid);
        auto left = std::make_shared<std::atomic<std::size_t>>(byShard.size());
        const auto report = [recovery] {
            engine::Log::Info(LOG, "recovered " + std::to_string(recovery->report.escrows) + " escrows holding " +
                                       account::FormatChipText(static_cast<float>(recovery->report.chips)) +
                                       " chips");
            recovery->done(recovery->report);
        };
        if (byShard.empty()) return report();
        for (auto& [shard, recovered] : byShard) {
            auto unlist = [recovered = std::move(recovered)](const std::optional<Json>& current) -> std::optional<Json> {
                if (!current || !current->is_object()) return std::nullopt;
                Json kept = *current;
                for (const auto& uid : recovered) kept.erase(uid);
                return kept.empty() ? Json() : kept;
            };
            store_.Update(EscrowOwnersPath(shard), std::move(unlist),
                          [left, report](engine::Result<std::optional<Json>> result) {
                              // A list that could not be shortened only costs the next start a few reads.
                              if (!result) engine::Log::Warning(LOG, "cannot shorten the owners of escrows: " + result.error());
                              if (--*left == 0) report();
                          });
        }
    };
    for (const auto& uid : uids) {
        auto path = RecordPath(uid);
        auto outcome = std::make_shared<RecoveryReport>();
        auto payBack = [outcome](const std::optional<Json>& current) -> std::optional<Json> {
            *outcome = RecoveryReport{};
            if (!current || !HoldsEscrow(*current)) return std::nullopt;
            Outcome check;
            const auto chips = ChipsOf(current, check);
            if (!chips) {
                outcome->failedOwners = 1;
                return std::nullopt;
            }
            Json document = *current;
            double total = 0;
            for (const auto& [tableKey, held] : (*current)[TABLES_MEMBER].items()) {
                const auto amount = EscrowOf(*current, tableKey, check);
                if (!amount) {
                    outcome->failedOwners = 1;
                    return std::nullopt;
                }
                total += *amount;
                ++outcome->escrows;
            }
            document["chips"] = ChipText(*chips + total);
            document.erase(TABLES_MEMBER);
            outcome->chips = total;
            return document;
        };
        const auto recorded = [recovery, outcome, counters, uid, finish](engine::Result<std::optional<Json>> result) {
            bool last = false;
            {
                std::lock_guard lock(recovery->mutex);
                if (!result || outcome->failedOwners) {
                    ++recovery->report.failedOwners;
                    engine::Log::Warning(LOG, "cannot pay back the escrows of a record" +
                                                  (result ? std::string() : ": " + result.error()));
                } else {
                    recovery->report.escrows += outcome->escrows;
                    recovery->report.chips += outcome->chips;
                    counters->recoveredEscrows += outcome->escrows;
                    recovery->recovered.push_back(uid);
                }
                last = --recovery->pending == 0;
            }
            if (last) finish();
        };
        if (!path) {
            // A name that is no record's: nothing to pay back, and it leaves the list.
            recorded(std::optional<Json>());
            continue;
        }
        store_.Update(*path, std::move(payBack), recorded);
    }
}

}  // namespace server::bank
