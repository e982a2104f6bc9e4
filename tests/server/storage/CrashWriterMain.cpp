// The crash writer: writes records to the store named on its command line without end, and
// prints a line on standard output for each one acknowledged ("W <i>" for the record of i,
// "C <n>" when the counter is acknowledged at n). The crash test kills it mid-stream.
#include <condition_variable>
#include <mutex>
#include <string>

#include "CrashWriter.h"
#include "WriterOutput.h"

using storage_test::Say;

int main(int argc, char** argv) {
    const auto opened = storage_test::OpenWritersStore(argc, argv, "storage_crash_writer");
    if (!opened) return 1;
    auto& store = *opened;
    Say("ready\n");

    // Calls in flight at once, so that the store commits them in batches as a server would.
    constexpr int IN_FLIGHT = 128;
    std::mutex mutex;
    std::condition_variable freed;
    int inFlight = 0;
    const auto release = [&] {
        std::lock_guard lock(mutex);
        --inFlight;
        freed.notify_one();
    };
    const auto claim = [&] {
        std::unique_lock lock(mutex);
        freed.wait(lock, [&] { return inFlight < IN_FLIGHT; });
        ++inFlight;
    };
    for (long i = 0; i < 10'000'000; ++i) {
        claim();
        store.Write("users/k" + std::to_string(i), storage_test::CrashRecord(i), [i, &release](auto result) {
            if (result.ok()) Say("W " + std::to_string(i) + "\n");
            release();
        });
        if (i % 8 == 0) {
            claim();
            store.Increment(storage_test::CRASH_COUNTER, 1, [&release](auto result) {
                if (result.ok() && *result) Say("C " + (*result)->dump() + "\n");
                release();
            });
        }
    }
    store.Flush();
    return 0;
}
