#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Json.h"
#include "engine/Result.h"

namespace server::storage {

using Json = engine::OrderedJson;

// A node's path below the root: segments joined by '/', as "users/k3J9/ReferDetail/ReferredMe".
// A segment is 1 to 128 bytes of UTF-8 with no '/', '.', '#', '$', '[', ']' and no control
// character; a path has 1 to 16 segments.
inline constexpr std::size_t MAX_SEGMENT_BYTES = 128;
inline constexpr std::size_t MAX_PATH_SEGMENTS = 16;
engine::Result<std::vector<std::string>> SplitPath(std::string_view path);
// How deep a written value may nest arrays and objects; a deeper one is refused, so that no
// reader or writer of the tree has to recurse without bound.
inline constexpr std::size_t MAX_VALUE_DEPTH = 48;

// The tree is kept as documents. Below a collection ("users", "ReferralCodes" and every
// top-level name that starts with '_', the server's own) a document is the node of the first
// two segments; any other top-level node ("gamesettings") is one document. A collection's root
// itself is not a node: it is neither read nor written whole.
bool IsCollection(std::string_view topSegment);
// How many leading segments of `segments` name its document (1 or 2), or 0 when the path
// names a collection's root.
std::size_t DocumentDepth(const std::vector<std::string>& segments);

// What an update makes of a node's value, given the value it has now (nullopt: no node).
// Returning nullopt abandons the update: nothing is written and the completion sees the value
// as it is. Returning a JSON null removes the node. It runs on a store thread inside the
// store's transaction, may run more than once, and must be quick and free of side effects.
using UpdateFn = std::function<std::optional<Json>(const std::optional<Json>& current)>;
// A read's or an update's completion: the node's value (after the update), or nullopt when
// there is none, or an error. It runs on a store thread.
using NodeDone = std::function<void(engine::Result<std::optional<Json>>)>;

// The JSON tree record store. Every call may come from any thread; calls on one path complete
// in the order they were made. An update is acknowledged (its completion runs) only once it is
// durable: a crash after that loses nothing.
class RecordStore {
public:
    virtual ~RecordStore() = default;

    virtual void Read(std::string path, NodeDone done) = 0;
    // One atomic read-modify-write of the node at `path`.
    virtual void Update(std::string path, UpdateFn update, NodeDone done) = 0;
    // Returns once every call made before it has completed. Called from a completion it cannot
    // wait for the batch that completion belongs to, and returns at once; a store is never
    // closed or destroyed from one of its own completions.
    virtual void Flush() = 0;
    // "sqlite", "postgres" or "memory", for logs and metrics.
    virtual std::string Kind() const = 0;

    // Conveniences over Update.
    void Write(std::string path, Json value, NodeDone done);
    // Adds `by` to a whole-number node (an absent node counts as 0); a node holding anything
    // else is an error and stays as it is.
    void Increment(std::string path, std::int64_t by, NodeDone done);
    // Writes the node only if there is none; the completion sees the value that is there after.
    void Create(std::string path, Json value, NodeDone done);

    // Blocking forms, for tests and tools (never on an I/O thread).
    engine::Result<std::optional<Json>> ReadNow(std::string path);
    engine::Result<std::optional<Json>> UpdateNow(std::string path, UpdateFn update);
    engine::Result<std::optional<Json>> WriteNow(std::string path, Json value);
};

// Opens the store `where` names: "memory:" (nothing kept), "sqlite:FILE" or a plain file path
// (SQLite), or a "postgres://" / "postgresql://" connection URI.
engine::Result<std::unique_ptr<RecordStore>> OpenRecordStore(const std::string& where);

// A store in memory: tests, and the base the real backends are checked against.
std::unique_ptr<RecordStore> MakeMemoryRecordStore();

}  // namespace server::storage

namespace server::storage::detail {

// The node at `segments[depth...]` inside a document's value (nullopt when absent).
std::optional<Json> NodeIn(const std::optional<Json>& document, const std::vector<std::string>& segments,
                           std::size_t depth);
// The document with its node at `segments[depth...]` replaced by `node` (nullopt or JSON null
// removes it, and objects left empty by the removal go too). Nullopt when nothing remains.
// An error when a node on the way holds something other than an object.
engine::Result<std::optional<Json>> WithNode(std::optional<Json> document, const std::vector<std::string>& segments,
                                             std::size_t depth, std::optional<Json> node);
// Runs `update` on a document's node: the document after it (unchanged when the update is
// abandoned) and the node's value after it. The shared step of every backend's Update.
struct Edited {
    std::optional<Json> document;
    std::optional<Json> node;
    bool changed = false;
};
engine::Result<Edited> EditNode(const std::optional<Json>& document, const std::vector<std::string>& segments,
                                const UpdateFn& update);
// The document key of a path: its first DocumentDepth segments joined by '/'.
std::string DocumentKey(const std::vector<std::string>& segments);
// Whether `value` nests arrays and objects deeper than MAX_VALUE_DEPTH (looked at without
// recursion).
bool TooDeep(const Json& value);

}  // namespace server::storage::detail
