#include "server/storage/CallQueue.h"

#include <exception>
#include <future>

#include "engine/Log.h"

namespace server::storage::detail {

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
        call.key = DocumentKey(*segments);
        call.segments = std::move(*segments);
    }
    return call;
}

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

CallQueue::CallQueue(std::string name, std::size_t maxBatch, RunBatch run)
    : name_(std::move(name)), maxBatch_(maxBatch), run_(std::move(run)), thread_([this] { Loop(); }) {}

CallQueue::~CallQueue() {
    if (!Close() && thread_.joinable()) thread_.detach();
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
    if (call.kind != StoreCall::Kind::FLUSH) Complete(call.done, engine::Fail("the record store is closed"));
}

void CallQueue::Flush() {
    if (std::this_thread::get_id() == thread_.get_id()) return;
    std::promise<void> flushed;
    auto future = flushed.get_future();
    StoreCall call;
    call.kind = StoreCall::Kind::FLUSH;
    call.done = [&flushed](Outcome) { flushed.set_value(); };
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        queue_.push_back(std::move(call));
        wake_.notify_one();
    }
    future.wait();
}

bool CallQueue::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        wake_.notify_one();
    }
    if (std::this_thread::get_id() == thread_.get_id()) return false;
    std::lock_guard lock(joinMutex_);
    if (thread_.joinable()) thread_.join();
    return true;
}

void CallQueue::Loop() {
    while (true) {
        std::vector<StoreCall> batch;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return closed_ || !queue_.empty(); });
            if (queue_.empty()) return;  // closed and drained
            const auto take = std::min(queue_.size(), maxBatch_);
            batch.reserve(take);
            for (std::size_t i = 0; i < take; ++i) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        std::vector<Outcome> outcomes;
        outcomes.reserve(batch.size());
        bool work = false;
        for (const auto& call : batch) {
            if (call.refused) {
                outcomes.emplace_back(*call.refused);
            } else {
                outcomes.emplace_back(engine::Fail("the record store did not run the call"));
                work = work || call.kind != StoreCall::Kind::FLUSH;
            }
        }
        if (work) {
            try {
                run_(batch, outcomes);
            } catch (const std::exception& e) {
                // A backend fails its batch through StoreFailure; anything else is a fault of
                // its own, reported the same way rather than ending the thread.
                engine::Log::Error("storage", name_ + ": a batch failed: " + e.what());
            } catch (...) {
                engine::Log::Error("storage", name_ + ": a batch failed");
            }
        }
        for (std::size_t i = 0; i < batch.size(); ++i) Complete(batch[i].done, std::move(outcomes[i]));
    }
}

DocumentEdits::Entry& DocumentEdits::Find(const std::string& key, const Loader& load) {
    if (const auto found = documents_.find(key); found != documents_.end()) return found->second;
    Entry entry;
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

Outcome DocumentEdits::Apply(StoreCall& call, const Loader& load) {
    auto& entry = Find(call.key, load);
    if (entry.unreadable) return engine::Fail("the stored document \"" + call.key + "\" cannot be read");
    if (call.kind == StoreCall::Kind::READ) return NodeIn(entry.value, call.segments, DocumentDepth(call.segments));
    try {
        auto edited = EditNode(entry.value, call.segments, call.update);
        if (!edited) return engine::Error{edited.error()};
        if (!edited->changed) return std::move(edited->node);
        std::optional<std::string> text;
        // Strings that are not UTF-8 cannot be written as JSON: dump throws, and the call fails.
        if (edited->document) text = edited->document->dump();
        entry.value = std::move(edited->document);
        entry.text = std::move(text);
        entry.changed = true;
        return std::move(edited->node);
    } catch (const std::exception& e) {
        return engine::Fail(std::string("the update failed: ") + e.what());
    } catch (...) {
        return engine::Fail("the update failed");
    }
}

std::vector<DocumentEdits::Change> DocumentEdits::Changes() const {
    std::vector<Change> changes;
    for (const auto& [key, entry] : documents_) {
        if (entry.changed) changes.push_back({key, entry.text, entry.existed});
    }
    return changes;
}

}  // namespace server::storage::detail
