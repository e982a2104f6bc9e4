#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Result.h"
#include "server/net/NetworkServer.h"
#include "server/storage/RecordStore.h"

namespace server::records {

// The user id an access token was issued to, or why the token is refused. Called on I/O
// threads: it must not block (a signature check, no store lookup).
using AccessCheck = std::function<engine::Result<std::string>(std::string_view accessToken)>;

// The published game version "gamesettings" starts with.
inline constexpr std::string_view GAME_VERSION = "1.1";

struct RecordMetrics {
    std::uint64_t reads = 0;
    std::uint64_t writes = 0;        // acknowledged writes, creations, increments and takes
    std::uint64_t redemptions = 0;   // referral codes redeemed
    std::uint64_t refused = 0;       // UNAUTHORIZED and FORBIDDEN
    std::uint64_t conflicts = 0;     // CONFLICT
    std::uint64_t badRequests = 0;   // BAD_REQUEST
    std::uint64_t storeErrors = 0;   // UNAVAILABLE: the store failed
};

// The JSON tree over HTTP: GET and PUT /db/<path>, POST /db/<path>?op=create|increment|take,
// every request checked against the access rules (RecordRules.h) before the store is touched,
// and the rules that need stored values (a code's owner, who redeemed it) checked inside the
// store's atomic update.
class RecordApi : public std::enable_shared_from_this<RecordApi> {
public:
    // `store` must outlive every request this serves: stop the server, then Flush the store.
    RecordApi(storage::RecordStore& store, AccessCheck check);

    // Answers one request for a path below "/db/"; `reply` runs once, on a store thread or here.
    void Handle(const HttpRequest& request, HttpReply reply);

    RecordMetrics Metrics() const;

    struct Counters {
        std::atomic<std::uint64_t> reads{0}, writes{0}, redemptions{0}, refused{0}, conflicts{0}, badRequests{0},
            storeErrors{0};
    };

private:
    storage::RecordStore& store_;
    AccessCheck check_;
    std::shared_ptr<Counters> counters_;
};

// Serves the record API on `network` (before its Start) and returns it, for its metrics.
std::shared_ptr<RecordApi> AddRecordRoutes(NetworkServer& network, storage::RecordStore& store, AccessCheck check);

// Writes "gamesettings" = {"GameVersion": GAME_VERSION} unless the node is there. Blocking.
engine::Status EnsureGameSettings(storage::RecordStore& store);

}  // namespace server::records
