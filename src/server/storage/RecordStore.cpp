/*
 * Turns slash-separated paths into edits of whole JSON documents, and builds the other store
 * operations on Read and Update. A path is split and checked, its first one or two segments name
 * the document, and the rest walk down inside it. An edit looks up the node, asks the caller's
 * function for the next one and puts that into a copy of the document, pruning parents left empty.
 * Write, Create and Increment are such updates, and the Now variants block until the completion
 * has run. The in-memory store runs these helpers under one mutex, and OpenRecordStore picks a
 * backend by the form of its argument.
 */
#include "server/storage/RecordStore.h"

#include "server/storage/PostgresRecordStore.h"
#include "server/storage/SqliteRecordStore.h"

#include <condition_variable>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>

#include "engine/Utf8.h"

namespace server::storage {

// An empty segment is refused wherever it falls, so "/users", "users//42" and "users/" fail, while
// "users/42/chips" gives three segments.
engine::Result<std::vector<std::string>> SplitPath(std::string_view path) {
    std::vector<std::string> segments;
    if (path.empty()) return engine::Fail("an empty path");
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        const auto segment = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment.empty()) return engine::Fail("a path with an empty segment");
        if (segment.size() > MAX_SEGMENT_BYTES) {
            return engine::Fail("a path segment over " + std::to_string(MAX_SEGMENT_BYTES) + " bytes");
        }
        for (const char c : segment) {
            const auto u = static_cast<unsigned char>(c);
            // The test is on the unsigned byte: where char is signed, the bytes of a multi-byte
            // UTF-8 character would be negative and pass for control characters.
            if (u < 0x20 || u == 0x7f || c == '.' || c == '#' || c == '$' || c == '[' || c == ']') {
                return engine::Fail("a path segment holding a character paths may not hold");
            }
        }
        // Keys are stored as text, which a database may require to be UTF-8: a path that is not
        // is refused here rather than failing the transaction it would have joined.
        if (!engine::IsValidUtf8(segment)) return engine::Fail("a path segment that is not UTF-8");
        segments.emplace_back(segment);
        // Checked as segments are added, so that splitting stops one past the limit instead of
        // copying a long path to its end.
        if (segments.size() > MAX_PATH_SEGMENTS) {
            return engine::Fail("a path of more than " + std::to_string(MAX_PATH_SEGMENTS) + " segments");
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return segments;
}

// This decides where documents begin, and so their keys: a name added or taken out here would
// leave the documents already stored under it out of reach.
bool IsCollection(std::string_view topSegment) {
    return topSegment == "users" || topSegment == "ReferralCodes" || (!topSegment.empty() && topSegment[0] == '_');
}

// How many leading segments name the document: "users/42/chips" gives 2, and a path whose top
// segment is no collection gives 1. Zero means no document is named (an empty path, or a
// collection alone); callers must check for it before using the key.
std::size_t DocumentDepth(const std::vector<std::string>& segments) {
    if (segments.empty()) return 0;
    if (!IsCollection(segments[0])) return 1;
    return segments.size() >= 2 ? 2 : 0;
}

namespace detail {

// Walks with a list of its own instead of recursing, so that the depth of the value cannot exhaust
// the call stack. The root is at depth 0, so exactly MAX_VALUE_DEPTH nested arrays or objects pass
// and one more fails; plain values add no level.
bool TooDeep(const Json& value) {
    std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        if (depth >= MAX_VALUE_DEPTH) return true;
        for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
    }
    return false;
}

// A segment from SplitPath holds no slash, so two different documents cannot join to the same key.
// For "users/42/chips" the key is "users/42"; at depth 0 it is empty.
std::string DocumentKey(const std::vector<std::string>& segments) {
    const auto depth = DocumentDepth(segments);
    std::string key;
    for (std::size_t i = 0; i < depth; ++i) {
        if (i) key += '/';
        key += segments[i];
    }
    return key;
}

// Follows the segments after the document's own. A missing member, a plain value or array on the
// way, and a null at the end all read as no node; the result is a copy, independent of the
// document.
std::optional<Json> NodeIn(const std::optional<Json>& document, const std::vector<std::string>& segments,
                           std::size_t depth) {
    if (!document) return std::nullopt;
    const Json* node = &*document;
    for (std::size_t i = depth; i < segments.size(); ++i) {
        if (!node->is_object()) return std::nullopt;
        const auto found = node->find(segments[i]);
        if (found == node->end()) return std::nullopt;
        node = &*found;
    }
    if (node->is_null()) return std::nullopt;
    return *node;
}

namespace {

// Sets or removes the member at segments[at...] of `value`; true when `value` is left empty.
engine::Result<bool> Assign(Json& value, const std::vector<std::string>& segments, std::size_t at,
                            const std::optional<Json>& node) {
    // The end of the path. True asks the caller one level up to erase this member, since a value
    // cannot remove itself from its parent; an empty object put here is kept, as it returns false.
    if (at == segments.size()) {
        if (node && !node->is_null()) {
            value = *node;
            return false;
        }
        return true;
    }
    // A null stands for something not there yet, so parents missing on the path are made as
    // objects on the way down.
    if (value.is_null()) value = Json::object();
    if (!value.is_object()) return engine::Fail("a node on the path holds a value, not an object");
    const bool removing = !node || node->is_null();
    auto found = value.find(segments[at]);
    if (found == value.end()) {
        // Removing what is not there creates no parents.
        if (removing) return value.empty();
        found = value.emplace(segments[at], Json()).first;
    }
    auto emptied = Assign(*found, segments, at + 1, node);
    if (!emptied) return emptied;
    // Pruning climbs as the calls return: removing a/b from {"a":{"b":1}} erases b, which empties
    // a, which is erased too and leaves the document empty, so it goes as well.
    if (*emptied) value.erase(segments[at]);
    return value.empty();
}

}  // namespace

// Works on its own document, so a failure leaves the caller's as it was. No value in the result
// means that the document is to be removed.
engine::Result<std::optional<Json>> WithNode(std::optional<Json> document, const std::vector<std::string>& segments,
                                             std::size_t depth, std::optional<Json> node) {
    Json value = document ? std::move(*document) : Json();
    auto emptied = Assign(value, segments, depth, node);
    if (!emptied) return engine::Error{emptied.error()};
    if (*emptied) return std::optional<Json>();
    return std::optional<Json>(std::move(value));
}

engine::Result<Edited> EditNode(const std::optional<Json>& document, const std::vector<std::string>& segments,
                                const UpdateFn& update) {
    const auto depth = DocumentDepth(segments);
    Edited edited;
    const auto current = NodeIn(document, segments, depth);
    auto next = update(current);
    // No value from the update means leave the node alone, and the outcome is the current node. A
    // JSON null is different: it removes the node.
    if (!next) {
        edited.document = document;
        edited.node = current;
        return edited;
    }
    auto replaced = WithNode(document, segments, depth, *next);
    if (!replaced) return engine::Error{replaced.error()};
    edited.document = std::move(*replaced);
    edited.node = next->is_null() ? std::nullopt : std::optional<Json>(*next);
    edited.changed = true;
    return edited;
}

}  // namespace detail

namespace {

// The value a Write or a Create puts in place. Copying a JSON value recurses, so one nested too
// deep is refused (the update throws, failing its call in turn) before anything copies it.
class Placed {
public:
    // The depth is measured once here, and copies of the closure holding this share the one value
    // instead of copying the JSON.
    explicit Placed(Json value) : value_(std::make_shared<Json>(std::move(value))), deep_(detail::TooDeep(*value_)) {}
    Json Copy() const {
        if (deep_) throw std::length_error("a value nested deeper than " + std::to_string(MAX_VALUE_DEPTH) + " levels");
        return *value_;
    }

private:
    // Must stay declared before deep_, whose initialiser reads the value through it.
    std::shared_ptr<const Json> value_;
    bool deep_;
};

}  // namespace

void RecordStore::Write(std::string path, Json value, NodeDone done) {
    Update(
        std::move(path),
        [placed = Placed(std::move(value))](const std::optional<Json>&) { return std::optional<Json>(placed.Copy()); },
        std::move(done));
}

void RecordStore::Increment(std::string path, std::int64_t by, NodeDone done) {
    // A node that is not a whole number is left alone; the completion then reports it.
    auto failed = std::make_shared<bool>(false);
    // The flag is shared because the update and the completion are separate closures. A store may
    // run the update again, as the PostgreSQL one does when it retries a batch, so each run clears
    // the flag first and the completion sees the last run's result.
    Update(
        std::move(path),
        [by, failed](const std::optional<Json>& current) -> std::optional<Json> {
            *failed = false;
            // A missing node counts as zero.
            if (!current) return Json(by);
            // A sum past the 64-bit range is refused like a value that is not a whole number.
            std::int64_t sum = 0;
            // The order matters: is_number_integer also accepts unsigned values, and one above the
            // signed maximum must be turned away before get<std::int64_t> would wrap it. So 5 and
            // -7 give -2, while 9223372036854775807 and 1 are refused.
            if (!current->is_number_integer() ||
                (current->is_number_unsigned() &&
                 current->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) ||
                __builtin_add_overflow(current->get<std::int64_t>(), by, &sum)) {
                *failed = true;
                return std::nullopt;
            }
            return Json(sum);
        },
        [failed, done = std::move(done)](engine::Result<std::optional<Json>> result) {
            // An error from the store itself is passed on unchanged.
            if (result.ok() && *failed) return done(engine::Fail("the node holds something other than a whole number"));
            done(std::move(result));
        });
}

// When the node exists nothing is written, and the completion gets the existing node, not the
// value offered.
void RecordStore::Create(std::string path, Json value, NodeDone done) {
    Update(
        std::move(path),
        [placed = Placed(std::move(value))](const std::optional<Json>& current) -> std::optional<Json> {
            if (current) return std::nullopt;
            return placed.Copy();
        },
        std::move(done));
}

namespace {

// The completion must run exactly once: without it the wait never ends, and a second set_value
// throws. Called from a completion on a store thread, this can wait for a completion that the same
// thread has yet to run.
engine::Result<std::optional<Json>> Wait(const std::function<void(NodeDone)>& start) {
    std::promise<engine::Result<std::optional<Json>>> promise;
    auto future = promise.get_future();
    start([&promise](engine::Result<std::optional<Json>> result) { promise.set_value(std::move(result)); });
    return future.get();
}

// Every document in a map under one lock: the semantics of the real backends without a disk.
class MemoryRecordStore final : public RecordStore {
public:
    void Read(std::string path, NodeDone done) override {
        auto segments = SplitPath(path);
        if (!segments) return done(engine::Error{segments.error()});
        if (DocumentDepth(*segments) == 0) return done(engine::Fail("a collection is not read whole"));
        std::optional<Json> node;
        {
            std::lock_guard lock(mutex_);
            const auto found = documents_.find(detail::DocumentKey(*segments));
            if (found != documents_.end()) node = detail::NodeIn(found->second, *segments, DocumentDepth(*segments));
        }
        // Called with the lock released, so that the completion may use the store again.
        done(std::move(node));
    }

    void Update(std::string path, UpdateFn update, NodeDone done) override {
        auto segments = SplitPath(path);
        if (!segments) return done(engine::Error{segments.error()});
        if (DocumentDepth(*segments) == 0) return done(engine::Fail("a collection is not written whole"));
        engine::Result<std::optional<Json>> outcome = std::optional<Json>();
        {
            // Held from lookup to write-back, which makes the read-modify-write atomic. The update
            // function runs under it and must not call this store, as the mutex is not recursive.
            std::lock_guard lock(mutex_);
            const auto key = detail::DocumentKey(*segments);
            const auto found = documents_.find(key);
            std::optional<Json> document;
            // The edit gets a copy, so a failed one leaves the map untouched.
            if (found != documents_.end()) document = found->second;
            auto edited = Edit(document, *segments, update);
            if (!edited) {
                outcome = engine::Error{edited.error()};
            } else {
                if (edited->changed) {
                    if (edited->document) {
                        documents_[key] = std::move(*edited->document);
                    } else {
                        documents_.erase(key);
                    }
                }
                outcome = std::move(edited->node);
            }
        }
        done(std::move(outcome));
    }

    // Calls complete before they return, so nothing is ever waiting.
    void Flush() override {}
    std::string Kind() const override { return "memory"; }

private:
    // Fails as the disk stores do: an update that throws, and a value the JSON writer refuses
    // (a string that is not UTF-8), fail their call alone.
    static engine::Result<detail::Edited> Edit(const std::optional<Json>& document,
                                               const std::vector<std::string>& segments, const UpdateFn& update) {
        try {
            bool deep = false;
            // The depth is tested before EditNode can copy the value, which recurses. Returning
            // nothing makes EditNode take its unchanged way out, and the flag then turns that into
            // an error.
            auto checked = [&update, &deep](const std::optional<Json>& current) {
                auto next = update(current);
                deep = next && detail::TooDeep(*next);
                return deep ? std::nullopt : next;
            };
            auto edited = detail::EditNode(document, segments, checked);
            if (deep) return engine::Fail("a value nested deeper than " + std::to_string(MAX_VALUE_DEPTH) + " levels");
            // The text is thrown away: dump throws on a string that is not UTF-8, and does so
            // before the map is changed.
            if (edited && edited->changed && edited->document) (void)edited->document->dump();
            return edited;
        } catch (const std::exception& e) {
            return engine::Fail(std::string("the update failed: ") + e.what());
        } catch (...) {
            return engine::Fail("the update failed");
        }
    }

    std::mutex mutex_;
    // Guarded by mutex_, by document key; a document left empty is erased, not kept as null.
    std::map<std::string, Json> documents_;
};

}  // namespace

engine::Result<std::optional<Json>> RecordStore::ReadNow(std::string path) {
    return Wait([&](NodeDone done) { Read(std::move(path), std::move(done)); });
}

engine::Result<std::optional<Json>> RecordStore::UpdateNow(std::string path, UpdateFn update) {
    return Wait([&](NodeDone done) { Update(std::move(path), std::move(update), std::move(done)); });
}

engine::Result<std::optional<Json>> RecordStore::WriteNow(std::string path, Json value) {
    return Wait([&](NodeDone done) { Write(std::move(path), std::move(value), std::move(done)); });
}

std::unique_ptr<RecordStore> MakeMemoryRecordStore() { return std::make_unique<MemoryRecordStore>(); }

// A bare name is a SQLite file, so "sqlite:data.db" and "data.db" open the same one.
engine::Result<std::unique_ptr<RecordStore>> OpenRecordStore(const std::string& where) {
    if (where == "memory:") return MakeMemoryRecordStore();
    if (where.rfind("postgres://", 0) == 0 || where.rfind("postgresql://", 0) == 0) {
        auto postgres = PostgresRecordStore::Open(where);
        if (!postgres) return engine::Error{postgres.error()};
        return std::unique_ptr<RecordStore>(std::move(*postgres));
    }
    std::string file = where;
    if (where.rfind("sqlite:", 0) == 0) {
        file = where.substr(7);
    } else if (where.find("://") != std::string::npos) {
        // Without this a URI of an unknown scheme would be taken for a file name.
        return engine::Fail("no record store backend for a URI of that scheme");
    }
    if (file.empty()) return engine::Fail("a record store needs a file: \"sqlite:FILE\"");
    auto sqlite = SqliteRecordStore::Open(file);
    if (!sqlite) return engine::Error{sqlite.error()};
    return std::unique_ptr<RecordStore>(std::move(*sqlite));
}

}  // namespace server::storage
