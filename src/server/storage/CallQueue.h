#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/storage/RecordStore.h"

// What the disk-backed stores share: the queue of calls one store thread takes in batches, and
// the edits a batch makes to the documents it touches before they are written back.
namespace server::storage::detail {

using Outcome = engine::Result<std::optional<Json>>;

struct StoreCall {
    enum class Kind { READ, UPDATE, FLUSH };
    Kind kind = Kind::READ;
    std::vector<std::string> segments;
    std::string key;  // the document's key
    UpdateFn update;
    NodeDone done;
    // Set when the call was refused before it was queued (a bad path): it completes with this.
    std::optional<engine::Error> refused;
};

// A read or an update of `path`, its path checked.
StoreCall MakeCall(StoreCall::Kind kind, std::string_view path, UpdateFn update, NodeDone done);

// One store thread taking every queued call in batches. `run` is given a batch and the outcome
// of each of its calls (each starting as an error, refused and flush calls left as they are);
// it runs the batch in one transaction and sets the outcomes. Completions run after it, in the
// order the calls were made, on a second store thread, while the next batch runs.
class CallQueue {
public:
    using RunBatch = std::function<void(std::vector<StoreCall>& calls, std::vector<Outcome>& outcomes)>;

    CallQueue(std::string name, std::size_t maxBatch, RunBatch run);
    // Drains the queue.
    ~CallQueue();
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;

    // Queues a call. Once the queue is closed the call completes at once, on the caller's
    // thread, with an error.
    void Push(StoreCall call);
    // Returns once every call pushed before it has completed. Called from a completion (on a
    // store thread) it cannot wait for the batch it runs in, and returns at once.
    void Flush();
    // Runs every queued call, then stops the store thread; later calls complete with an error.
    // True once the thread has stopped (false when called from the store thread itself, which
    // stops after the batch it runs).
    bool Close();

private:
    struct Batch {
        std::vector<StoreCall> calls;
        std::vector<Outcome> outcomes;
    };
    void Loop();
    void CompleteLoop();
    bool OnStoreThread() const;

    const std::string name_;
    const std::size_t maxBatch_;
    RunBatch run_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<StoreCall> queue_;
    bool closed_ = false;
    // Committed batches waiting for their completions, run in order on a thread of their own.
    std::mutex completeMutex_;
    std::condition_variable completeWake_;
    std::deque<Batch> completions_;
    bool storeDone_ = false;
    std::mutex joinMutex_;
    std::thread completer_;
    std::thread thread_;
};

// Runs a completion, so that a throwing one cannot take the store thread down.
void Complete(const NodeDone& done, Outcome outcome);

// The documents one batch reads and edits, each loaded once. The caller writes back `Changes`
// after the batch's calls have been applied.
class DocumentEdits {
public:
    // The stored text of a document, or nullopt when there is none. Throws StoreFailure when
    // the store cannot read it, which fails the whole batch.
    using Loader = std::function<std::optional<std::string>(const std::string& key)>;

    // Applies one read or update to its document: the call's outcome. A failing update (its
    // function throws, or the path crosses a value) fails that call alone.
    Outcome Apply(StoreCall& call, const Loader& load);

    struct Change {
        std::string key;
        std::optional<std::string> text;  // nullopt: the document is removed
        bool existed = false;             // it was stored when the batch began
    };
    // In key order.
    std::vector<Change> Changes() const;
    bool Empty() const { return documents_.empty(); }

private:
    struct Entry {
        std::optional<Json> value;
        std::optional<std::string> text;
        bool existed = false;
        bool unreadable = false;
        bool changed = false;
    };
    std::map<std::string, Entry> documents_;  // by key, so that changes come in key order
    Entry& Find(const std::string& key, const Loader& load);
};

// The store cannot go on with a batch: it is rolled back and every call in it fails with this.
struct StoreFailure {
    std::string message;
    bool logged = false;  // the backend has logged it already
};

}  // namespace server::storage::detail
