/*
 * Queues record store calls, runs them in batches on one thread and delivers their outcomes on a
 * second, so a slow callback does not hold up the next batch. MakeCall turns a request into a
 * call, Push queues it, Loop hands a batch to the run function, and CompleteLoop calls back in the
 * order the calls were queued. Flush and Close rely on that order to know when earlier work is
 * finished. DocumentEdits holds documents in memory while calls are applied to them: Apply edits
 * the held copy, and Changes then lists what differs from storage.
 */
#include "server/storage/CallQueue.h"

#include <exception>
#include <future>

#include "engine/Log.h"

namespace server::storage::detail {

// A bad path does not fail here: the error is stored in the call, which is queued like any other,
// so the caller hears of it through its callback and in order. Such a call has no key or segments.
StoreCall MakeCall(StoreCall::Kind kind, std::string_view path, UpdateFn update, NodeDone done) {
    StoreCall call;
    call.kind = kind;
    call.update = std::move(update);
    call.done = std::move(done);
    auto segments = SplitPath(path);
    if (!segments) {
        call.refused = engine::Error{segments.error()};
    } else if (DocumentDepth(*segments) == 0) {
        call.refused = engine::Fail(kind == StoreCall::Kind::READ ? "a collection is not read whole"
                                                                  : "a collection is not written whole");
    } else {
        // The key is built first because the next line moves the segments away.
        call.key = DocumentKey(*segments);
        call.segments = std::move(*segments);
    }
    return call;
}

// Exceptions from a callback stop here; one escaping on the completion thread would end the
// process.
void Complete(const NodeDone& done, Outcome outcome) {
    if (!done) return;
    try {
        done(std::move(outcome));
    } catch (const std::exception& e) {
        engine::Log::Error("storage", std::string("a record store completion threw: ") + e.what());
    } catch (...) {
        engine::Log::Error("storage", "a record store completion threw");
    }
}

// Members are initialised in declaration order and both threads start at once, so everything they
// use must be declared before them. The batch limit must be at least 1: with 0, Loop would take
// nothing and never drain the queue.
CallQueue::CallQueue(std::string name, std::size_t maxBatch, RunBatch run)
    : name_(std::move(name)),
      maxBatch_(maxBatch),
      run_(std::move(run)),
      completer_([this] { CompleteLoop(); }),
      thread_([this] { Loop(); }) {}

CallQueue::~CallQueue() {
    if (!Close()) {
        if (thread_.joinable()) thread_.detach();
        if (completer_.joinable()) completer_.detach();
    }
}

bool CallQueue::OnStoreThread() const {
    const auto self = std::this_thread::get_id();
    return self == thread_.get_id() || self == completer_.get_id();
}

void CallQueue::Push(StoreCall call) {
    {
        std::lock_guard lock(mutex_);
        if (!closed_) {
            queue_.push_back(std::move(call));
            wake_.notify_one();
            return;
        }
    }
    // Reached only when closed, with the call not yet moved from. The callback runs on the
    // caller's thread after the lock is released, so it may call Push again.
    if (call.kind != StoreCall::Kind::FLUSH) Complete(call.done, engine::Fail("the record store is closed"));
}

void CallQueue::Flush() {
    // Either thread would be waiting for a marker that it has to pass on itself.
    if (OnStoreThread()) return;
    std::promise<void> flushed;
    auto future = flushed.get_future();
    StoreCall call;
    call.kind = StoreCall::Kind::FLUSH;
    // The marker travels through both threads, so when it completes, the callbacks of all calls
    // queued before it have returned. Its outcome is ignored.
    call.done = [&flushed](Outcome) { flushed.set_value(); };
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        queue_.push_back(std::move(call));
        wake_.notify_one();
    }
    future.wait();
}

// Stops new calls, but those already queued still run and complete before the joins return.
// Repeated calls find nothing left to join.
bool CallQueue::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        wake_.notify_one();
    }
    if (OnStoreThread()) return false;
    std::lock_guard lock(joinMutex_);
    if (thread_.joinable()) thread_.join();
    if (completer_.joinable()) completer_.join();
    return true;
}

void CallQueue::Loop() {
    while (true) {
        Batch batch;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return closed_ || !queue_.empty(); });
            if (queue_.empty()) break;  // closed and drained
            // With 5 calls queued and a limit of 2, the batches hold 2, 2 and 1.
            const auto take = std::min(queue_.size(), maxBatch_);
            batch.calls.reserve(take);
            for (std::size_t i = 0; i < take; ++i) {
                batch.calls.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        batch.outcomes.reserve(batch.calls.size());
        bool work = false;
        for (const auto& call : batch.calls) {
            if (call.refused) {
                batch.outcomes.emplace_back(*call.refused);
            } else {
                // Outcomes match calls by index. This failure stands for any call the run function
                // leaves unanswered, including when it throws.
                batch.outcomes.emplace_back(engine::Fail("the record store did not run the call"));
                // A batch of only flush markers and refused calls never reaches the run function.
                work = work || call.kind != StoreCall::Kind::FLUSH;
            }
        }
        if (work) {
            try {
                run_(batch.calls, batch.outcomes);
            } catch (const std::exception& e) {
                // A backend fails its batch through StoreFailure; anything else is a fault of
                // its own, reported the same way rather than ending the thread.
                engine::Log::Error("storage", name_ + ": a batch failed: " + e.what());
            } catch (...) {
                engine::Log::Error("storage", name_ + ": a batch failed");
            }
        }
        // The next batch runs while this one's completions are called.
        std::lock_guard lock(completeMutex_);
        completions_.push_back(std::move(batch));
        completeWake_.notify_one();
    }
    std::lock_guard lock(completeMutex_);
    // Set after the last batch is handed over, so the completion thread cannot leave with outcomes
    // undelivered.
    storeDone_ = true;
    completeWake_.notify_one();
}

void CallQueue::CompleteLoop() {
    while (true) {
        Batch batch;
        {
            std::unique_lock lock(completeMutex_);
            completeWake_.wait(lock, [this] { return storeDone_ || !completions_.empty(); });
            if (completions_.empty()) return;
            batch = std::move(completions_.front());
            completions_.pop_front();
        }
        // No lock is held here, so a callback may push further calls.
        for (std::size_t i = 0; i < batch.calls.size(); ++i) {
            Complete(batch.calls[i].done, std::move(batch.outcomes[i]));
        }
    }
}

DocumentEdits::Entry& DocumentEdits::Find(const std::string& key, const Loader& load) {
    if (const auto found = documents_.find(key); found != documents_.end()) return found->second;
    Entry entry;
    // A missing document is remembered too, as an entry without value or text, so each key is
    // loaded only once.
    if (auto text = load(key)) {
        entry.existed = true;
        entry.text = std::move(*text);
        auto parsed = Json::parse(*entry.text, nullptr, false);
        if (parsed.is_discarded()) {
            entry.unreadable = true;
            engine::Log::Error("storage", "the stored document \"" + key + "\" is not JSON; it is left as it is");
        } else {
            entry.value = std::move(parsed);
        }
    }
    return documents_.emplace(key, std::move(entry)).first->second;
}

namespace {

// Whether a node can be set at segments[depth...]: every node on the way is absent or an object.
bool Reachable(const std::optional<Json>& document, const std::vector<std::string>& segments, std::size_t depth) {
    // For {"a":{"b":5}}, the remaining segments a, b, c fail because 5 is not an object, while a,
    // x, c pass because x is absent. The last node itself may hold anything, and null counts as
    // absent.
    if (!document) return true;
    const Json* node = &*document;
    for (std::size_t i = depth; i < segments.size(); ++i) {
        if (node->is_null()) return true;
        if (!node->is_object()) return false;
        const auto found = node->find(segments[i]);
        if (found == node->end()) return true;
        node = &*found;
    }
    return true;
}

}  // namespace

// The one store thread does every batch's edits, so they copy as little as they can: an update of
// a whole document is given the cached document itself, and the edited document is moved back.
Outcome DocumentEdits::Apply(StoreCall& call, const Loader& load) {
    auto& entry = Find(call.key, load);
    if (entry.unreadable) return engine::Fail("the stored document \"" + call.key + "\" cannot be read");
    const auto depth = DocumentDepth(call.segments);
    const bool whole = depth == call.segments.size();
    // A read sees the edits of calls applied before it, even though they are not stored yet.
    if (call.kind == StoreCall::Kind::READ) return whole ? entry.value : NodeIn(entry.value, call.segments, depth);
    try {
        std::optional<Json> copied;
        if (!whole) copied = NodeIn(entry.value, call.segments, depth);
        const std::optional<Json>& current = whole ? entry.value : copied;
        auto next = call.update(current);
        // Returning nothing leaves the document unchanged and unmarked; returning a JSON null
        // deletes the node.
        if (!next) return current;
        if (TooDeep(*next)) {
            return engine::Fail("a value nested deeper than " + std::to_string(MAX_VALUE_DEPTH) + " levels");
        }
        if (!Reachable(entry.value, call.segments, depth)) {
            return engine::Fail("a node on the path holds a value, not an object");
        }
        // Written out first: a string that is not UTF-8 throws here and fails this call alone,
        // before anything of the batch's copy of the document changes.
        auto nodeText = next->is_null() ? std::string() : next->dump();
        // Copied now because the new value is moved into the document below.
        Outcome outcome = next->is_null() ? std::nullopt : std::optional<Json>(*next);
        if (whole) {
            if (next->is_null()) {
                entry.value.reset();
                entry.text.reset();
            } else {
                entry.value = std::move(*next);
                entry.text = std::move(nodeText);
            }
        } else {
            // The document is moved out here, so after a failure there is no copy to go on with.
            // That is why this throws instead of failing one call.
            auto replaced = WithNode(std::move(entry.value), call.segments, depth, std::move(*next));
            if (!replaced) throw StoreFailure{"the record store lost its copy of \"" + call.key + "\": " + replaced.error()};
            entry.value = std::move(*replaced);
            entry.text = entry.value ? std::optional<std::string>(entry.value->dump()) : std::nullopt;
        }
        entry.changed = true;
        return outcome;
    } catch (const StoreFailure&) {
        // Passed on before the handlers below can reduce it to the failure of a single call.
        throw;
    } catch (const std::exception& e) {
        return engine::Fail(std::string("the update failed: ") + e.what());
    } catch (...) {
        return engine::Fail("the update failed");
    }
}

// Several edits of one document give one change with its final text. No text means the document is
// gone, and the last field tells whether it was there when loaded.
std::vector<DocumentEdits::Change> DocumentEdits::Changes() const {
    std::vector<Change> changes;
    for (const auto& [key, entry] : documents_) {
        if (entry.changed) changes.push_back({key, entry.text, entry.existed});
    }
    return changes;
}

}  // namespace server::storage::detail
