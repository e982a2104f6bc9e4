// The bank's crash writer: writes each player's record of BankCrash.h, then seats the player at
// one table through the chip bank (a buy-in, then a balance after one hand, then for some a
// return), many players at a time, and prints a line for each acknowledgement: "W <i>" for the
// record, "T <i>", "U <i>", "R <i>". The crash test kills it
// mid-stream and recovers the escrows it left.
#include <condition_variable>
#include <mutex>
#include <string>

#include "BankCrash.h"
#include "WriterOutput.h"
#include "server/bank/ChipBank.h"

using storage_test::Say;

int main(int argc, char** argv) {
    const auto opened = storage_test::OpenWritersStore(argc, argv, "bank_crash_writer");
    if (!opened) return 1;
    auto& store = *opened;
    server::bank::ChipBank bank(store);
    Say("ready\n");

    // Players at once, so that the store commits their updates in batches as a server would.
    constexpr int IN_FLIGHT = 48;
    std::mutex mutex;
    std::condition_variable freed;
    int inFlight = 0;
    const auto release = [&] {
        std::lock_guard lock(mutex);
        --inFlight;
        freed.notify_one();
    };
    using bank_test::TABLE;
    for (int i = 0; i < bank_test::PLAYERS; ++i) {
        {
            std::unique_lock lock(mutex);
            freed.wait(lock, [&] { return inFlight < IN_FLIGHT; });
            ++inFlight;
        }
        const auto uid = bank_test::Player(i);
        const auto seat = [&bank, &release, uid, i] {
            bank.TakeBuyIn(uid, TABLE, bank_test::BUY_IN, 100, [&bank, &release, uid, i](server::bank::BankAnswer taken) {
                if (!taken.ok()) return release();
                Say("T " + std::to_string(i) + "\n");
                bank.UpdateAtTable(uid, TABLE, bank_test::BalanceAfterHand(i), [&bank, &release, uid, i](auto recorded) {
                    if (!recorded.ok()) return release();
                    Say("U " + std::to_string(i) + "\n");
                    if (!bank_test::Leaves(i)) return release();
                    bank.Return(uid, TABLE, bank_test::BalanceAfterHand(i), [&release, i](auto returned) {
                        if (returned.ok()) Say("R " + std::to_string(i) + "\n");
                        release();
                    });
                });
            });
        };
        store.Write("users/" + uid, bank_test::PlayerRecord(i), [&release, seat, i](auto written) {
            if (!written.ok()) return release();
            Say("W " + std::to_string(i) + "\n");
            seat();
        });
    }
    store.Flush();
    return 0;
}
